// The display where SDL's own driver is the only one (Windows, the browser): always
// there to ask for, and no compositor takes the output from the program.
#include "platform/sdl_display.h"

const char* MissingDisplayReason() {
    return nullptr;
}

const char* UnreachableDisplayReason() {
    return "the display cannot be reached";
}

bool CompositorOwnsOutput() {
    return false;
}
