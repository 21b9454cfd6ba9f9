// The heap's set-up for drawing frames, where the system's allocator needs one.
#pragma once

// Called by each host as it opens its window, before anything is drawn.
void SetUpHeap();
