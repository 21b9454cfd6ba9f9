// The desktop's display mode kept aside before the program changes it, so that a
// fault handler can give it back without SDL: desktop_mode_x11.cpp, and
// desktop_mode_none.cpp where nothing needs noting.
#pragma once

struct SDL_Window;

// Notes the modes the window's display shows now, before a mode switch.
void NoteDesktopMode(SDL_Window* window);

// Sets the noted modes again over a connection of its own (SDL's may be held by the
// code a fault interrupted). For a signal handler of a process that is ending.
void RestoreNotedDesktopMode();
