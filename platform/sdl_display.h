// The display SDL is pointed at, as the system finds it: which display there is, why
// it shows nothing, and whether a compositor owns the output. One per system:
// sdl_display_posix.cpp (X11 and Wayland, from the environment), and
// sdl_display_none.cpp where SDL's own driver is the only display (Windows, the browser).
#pragma once

// Why no window can be opened, told before SDL is asked (SDL would otherwise try
// every driver and end on one that shows nothing); nullptr when SDL should try, after
// leaving out the drivers whose display is not there.
const char* MissingDisplayReason();

// Why the display that SDL was pointed at shows nothing: the words of the refusal when
// SDL has ended on a driver that shows nothing.
const char* UnreachableDisplayReason();

// Whether the window lives on a compositor that owns the output (Wayland): no client
// can change the output's mode (SDL only imitates one by stretching 1024 x 768 over the
// whole output, which bends the scene out of shape), the compositor sizes the window
// itself, and its own full-screen command changes SDL's flags. Asked once SDL is up.
bool CompositorOwnsOutput();
