// Keys that the page holds for a finger, by PC set-1 scan code: a drag on the canvas
// or a held on-screen arrow. The SDL host adds them to the keyboard's at each sample,
// so the camera reads them as the cursor keys held: page_keys_web.cpp, and
// page_keys_none.cpp where no page holds keys.
#pragma once

// Whether the page holds the key of this set-1 code now.
bool IsKeyHeldByPage(int scanCode);
