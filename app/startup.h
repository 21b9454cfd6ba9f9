// Start-up: the window, the viewport and projection, the loading point, the fixed
// render state and the two lights.
#pragma once

void StartUp();
