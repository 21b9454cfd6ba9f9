// The desktop mode on Windows, which gives it back itself when the process ends:
// nothing to note.
#include "platform/desktop_mode.h"

void NoteDesktopMode(SDL_Window*) {}

void RestoreNotedDesktopMode() {}
