// The SDL host's system pieces on Windows: there is always a display to ask SDL for,
// the message appears in a message box (a windowed program has no console), and the
// end of the session is caught in the window's own procedure, since SDL 2.26 leaves
// WM_QUERYENDSESSION and WM_ENDSESSION to the default one, after which Windows
// ends the process without the program's exit.
#include "platform/sdl_system.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <windows.h>

#include <string>

#include "formats/wide_text.h"
#include "platform/window.h"

namespace {

WNDPROC sdlWindowProcedure = nullptr;

} // namespace

void ShowStartFailure(const std::string& message) {
    std::wstring text;
    if (!WideFromUtf8(message, text)) {
        text = L"scene cannot start";
    }
    MessageBoxW(nullptr, text.c_str(), L"scene", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

namespace {

// The window procedure the system calls: the session's end closes the program
// before Windows ends it; everything else goes on to SDL's procedure. Agreeing to
// the end (WM_QUERYENDSESSION) is SDL's default answer already.
LRESULT CALLBACK SessionEndProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENDSESSION && wParam != FALSE) {
        CloseAndExit(0);
    }
    return CallWindowProcW(sdlWindowProcedure, window, message, wParam, lParam);
}

} // namespace

void ExitWithSessionEnd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) {
        return;
    }
    HWND handle = info.info.win.window;
    sdlWindowProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(handle, GWLP_WNDPROC));
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SessionEndProcedure));
}

// A compatibility-profile context serves the fixed-function calls.
// SDL's defaults serve here.
void SetSystemHints() {}

void RequestContextProfile() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}
