// The desktop mode where nothing needs noting: a page changes no display mode.
#include "platform/desktop_mode.h"

void NoteDesktopMode(SDL_Window*) {}

void RestoreNotedDesktopMode() {}
