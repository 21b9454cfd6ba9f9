// The desktop mode where nothing needs noting: Windows gives it back itself when the
// process ends, and a page changes no display mode.
#include "platform/desktop_mode.h"

void NoteDesktopMode(SDL_Window*) {}

void RestoreNotedDesktopMode() {}
