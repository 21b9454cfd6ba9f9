// The window facility and the clock of the program, on SDL2.
//
// A host supplies: OpenWindow, PresentFrame, IsKeyHeld, TakeKeyPress, SetCaption,
// CloseAndExit (window.h) and ReadClock (clock.h). This one opens a real window;
// headless_host.cpp is the offscreen one for tests and tools. What differs by system
// is in sdl_system_<system>.cpp and the other pieces that platform/CMakeLists.txt lists
// for the host: the display, the clock, the outer loop, the window manager's view.
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/desktop_mode.h"
#include "platform/executable.h"
#include "platform/exit_signals.h"
#include "platform/heap.h"
#include "platform/key_queue.h"
#include "platform/letterbox.h"
#include "platform/page_keys.h"
#include "platform/scan_codes.h"
#include "platform/sdl_display.h"
#include "platform/sdl_system.h"
#include "platform/window.h"
#include "platform/window_manager.h"

constexpr int WINDOW_WIDTH = 1024, WINDOW_HEIGHT = 768;
constexpr int CAPTION_LIMIT = 127;
constexpr int HELD_KEY_COUNT = 128;

struct SdlHost {
    SDL_Window* window;
    SDL_GLContext context;
    bool active;                   // the window has the input focus
    bool fullScreen;               // switched to the 1024 x 768 mode
    bool wmFullScreen;             // last seen in the window manager's full-screen state
    bool grown;                    // made resizable for that state, on a display without the mode
    bool heldKeys[HELD_KEY_COUNT]; // by PC set-1 scan code
    KeyQueue keyQueue;
    // While the window is not 1024 x 768 the host moves the app's viewport into the
    // window's letterbox area, keeping what it borrowed to give it back.
    bool letterboxed;
    GLint appViewport[4];
    GLint appScissorBox[4];
    GLboolean appScissorTest;
};

namespace {

SdlHost host;

} // namespace

[[noreturn]] static void RefuseToStart(const char* what, const char* why) {
    ShowStartFailure(std::string("scene: cannot open the window: ") + what + ": " + why);
    std::exit(1);
}

namespace {

// Without a display SDL quietly falls back to a driver that shows nothing; the
// program would then run invisibly, so such a driver is taken only when asked for.
bool IsInvisibleDriver(const char* driver) {
    if (driver == nullptr) {
        return true;
    }
    bool invisible = std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    return invisible && (requested == nullptr || std::strcmp(requested, driver) != 0);
}

// The display that holds the mouse pointer, or the primary one.
int DisplayUnderPointer() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_Point pointer = {x, y};
    int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds)) {
            return i;
        }
    }
    return 0;
}

void RequestContext(bool accelerated) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, 32);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    RequestContextProfile();
    if (accelerated) {
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    }
}

// Creates the window and its context; false when this request cannot be met.
bool CreateWindowAndContext(bool accelerated, int display) {
    RequestContext(accelerated);
    host.window =
        SDL_CreateWindow(ExecutableCaption().c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                         SDL_WINDOWPOS_CENTERED_DISPLAY(display), WINDOW_WIDTH, WINDOW_HEIGHT,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (host.window == nullptr) {
        return false;
    }
    host.context = SDL_GL_CreateContext(host.window);
    if (host.context == nullptr) {
        SDL_DestroyWindow(host.window);
        host.window = nullptr;
        return false;
    }
    return true;
}

} // namespace

void OpenWindow() {
    SetUpHeap();
    // Asked without any display, SDL would try every driver (printing their
    // complaints) and end on one that shows nothing.
    if (const char* reason = MissingDisplayReason()) {
        RefuseToStart("no display", reason);
    }
    SetSystemHints();
    // SIGINT and SIGTERM arrive as close requests through SDL's own handlers.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        RefuseToStart("no video", SDL_GetError());
    }
    if (IsInvisibleDriver(SDL_GetCurrentVideoDriver())) {
        RefuseToStart("no display", UnreachableDisplayReason());
    }
    int display = DisplayUnderPointer();
    // Accelerated where the system offers the choice; otherwise whatever it has.
    if (!CreateWindowAndContext(true, display) && !CreateWindowAndContext(false, display)) {
        RefuseToStart("no OpenGL context", SDL_GetError());
    }
    ExitWithSessionEnd(host.window);
    SDL_DisableScreenSaver();
    SDL_ShowWindow(host.window);
    SDL_RaiseWindow(host.window);
    // Without a window manager nothing else hands the new window the keyboard.
    SDL_SetWindowInputFocus(host.window);
    SDL_GL_MakeCurrent(host.window, host.context);
    host.active = (SDL_GetWindowFlags(host.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    CatchExitSignals();
    // The window manager's state changes arrive only as the system's own events.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

namespace {

void CentreFramedWindow() {
    int display = SDL_GetWindowDisplayIndex(host.window);
    if (display < 0) {
        display = 0;
    }
    SDL_SetWindowPosition(host.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

// A compositor that owns the output can put the window in or out of full screen by its
// own command (sway's fullscreen); SDL's flags follow it, so that one Alt+Enter always
// toggles.
void FollowCompositor() {
    if (CompositorOwnsOutput()) {
        host.fullScreen = (SDL_GetWindowFlags(host.window) & SDL_WINDOW_FULLSCREEN) != 0;
    }
}

// Switches to a real 1024 x 768 display mode; a display that lacks that mode
// keeps the framed window. Where a compositor owns the output, the window takes the
// output as it is.
void EnterFullScreen() {
    if (CompositorOwnsOutput()) {
        host.fullScreen = SDL_SetWindowFullscreen(host.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
        return;
    }
    int display = SDL_GetWindowDisplayIndex(host.window);
    SDL_DisplayMode wanted = {SDL_PIXELFORMAT_RGB888, WINDOW_WIDTH, WINDOW_HEIGHT, 0, nullptr};
    SDL_DisplayMode closest;
    if (display < 0 || SDL_GetClosestDisplayMode(display, &wanted, &closest) == nullptr ||
        closest.w != WINDOW_WIDTH || closest.h != WINDOW_HEIGHT) {
        return;
    }
    closest.refresh_rate = 0; // the system's default rate
    // Without a window manager nobody moves a full-screen window: the mode switch
    // would show the screen's top-left corner and whatever lies there.
    SDL_Rect bounds;
    if (!WindowManagerDoesFullScreen(host.window) && SDL_GetDisplayBounds(display, &bounds) == 0) {
        SDL_SetWindowPosition(host.window, bounds.x, bounds.y);
    }
    NoteDesktopMode(host.window);
    if (SDL_SetWindowDisplayMode(host.window, &closest) != 0 ||
        SDL_SetWindowFullscreen(host.window, SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(host.window, 0);
        CentreFramedWindow();
        return;
    }
    host.fullScreen = true;
}

void LeaveFullScreen() {
    SDL_SetWindowFullscreen(host.window, 0);
    host.fullScreen = false;
    // Some window managers (xfwm4) give a window that leaves full screen the size of
    // the screen it had there, whatever its fixed size. A compositor that owns the
    // output sizes the window itself (sway gives back the tile): a smaller buffer would leave most
    // of the tile empty.
    if (!CompositorOwnsOutput()) {
        SDL_SetWindowSize(host.window, WINDOW_WIDTH, WINDOW_HEIGHT);
    }
    CentreFramedWindow();
}

// The window manager's own full-screen command asks for the window to be made big,
// as maximising does: it gets the real 1024 x 768 mode too. Leaving that state by the
// same command gives the desktop mode back, as Alt+Enter does.
void FollowWindowManager() {
    if ((SDL_GetWindowFlags(host.window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
        // Away (SDL has given the desktop mode back meanwhile); the state that
        // counts is the one seen once the window is back.
        host.wmFullScreen = false;
        return;
    }
    bool held = IsFullScreenByWindowManager(host.window);
    if (held && !host.wmFullScreen && !host.fullScreen) {
        EnterFullScreen();
        if (!host.fullScreen && !host.grown) {
            // No mode to switch to: a fixed size would keep the window in a corner
            // of the screen, so it may grow, and the scene is letterboxed in it.
            SDL_SetWindowResizable(host.window, SDL_TRUE);
            host.grown = true;
        }
    } else if (!held && host.wmFullScreen) {
        // Without the focus it is SDL that took the state away, as it minimises the
        // window: full screen comes back with the focus.
        if (host.fullScreen && host.active) {
            LeaveFullScreen();
        } else if (host.grown) {
            SDL_SetWindowResizable(host.window, SDL_FALSE);
            SDL_SetWindowSize(host.window, WINDOW_WIDTH, WINDOW_HEIGHT);
            host.grown = false;
        }
    }
    host.wmFullScreen = held;
}

// The app draws a 1024 x 768 frame. In a window of another size with no mode switch
// to follow (a tiling layout, a compositor's full screen, a display without the
// mode) the next frame goes into the largest centred 4:3 area with black around it.
// Runs after every swap, since the new back buffer's contents are undefined.
void FitSceneToWindow() {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(host.window, &width, &height);
    if (width == WINDOW_WIDTH && height == WINDOW_HEIGHT) {
        if (host.letterboxed) {
            glViewport(host.appViewport[0], host.appViewport[1], host.appViewport[2],
                       host.appViewport[3]);
            glScissor(host.appScissorBox[0], host.appScissorBox[1], host.appScissorBox[2],
                      host.appScissorBox[3]);
            if (!host.appScissorTest) {
                glDisable(GL_SCISSOR_TEST);
            }
            host.letterboxed = false;
        }
        return;
    }
    if (!host.letterboxed) {
        glGetIntegerv(GL_VIEWPORT, host.appViewport);
        glGetIntegerv(GL_SCISSOR_BOX, host.appScissorBox);
        host.appScissorTest = glIsEnabled(GL_SCISSOR_TEST);
        host.letterboxed = true;
    }
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    // The app's clear then fills only the scene's area with its sky.
    SceneArea area = LetterboxArea(width, height);
    glViewport(area.x, area.y, area.width, area.height);
    glScissor(area.x, area.y, area.width, area.height);
    glEnable(GL_SCISSOR_TEST);
}

void ClearHeldKeys() {
    std::memset(host.heldKeys, 0, sizeof host.heldKeys);
}

// A key press as a queue entry: keys that type a character come as text input;
// Escape and the control keys give their character; every other key gives 255
// and its extended code.
void QueueKeyDown(const SDL_KeyboardEvent& key) {
    SDL_Keycode sym = key.keysym.sym;
    Uint16 mod = key.keysym.mod;
    switch (sym) {
    case SDLK_ESCAPE:
        PushKeyEntry(host.keyQueue, std::string(1, char(27)));
        return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        PushKeyEntry(host.keyQueue, std::string(1, '\r'));
        return;
    case SDLK_BACKSPACE:
        PushKeyEntry(host.keyQueue, std::string(1, '\b'));
        return;
    case SDLK_TAB:
        PushKeyEntry(host.keyQueue, std::string(1, '\t'));
        return;
    default:
        break;
    }
    bool typesText = sym >= 32 && sym < 127;
    if (typesText && (mod & KMOD_CTRL) != 0 && sym >= 'a' && sym <= 'z') {
        PushKeyEntry(host.keyQueue, std::string(1, char(sym - 'a' + 1)));
        return;
    }
    if (typesText && (mod & (KMOD_CTRL | KMOD_ALT)) == 0) {
        return; // its character arrives as text input
    }
    int code = SetOneScanCode(key.keysym.scancode);
    if (code == 0 || typesText) {
        return;
    }
    PushKeyEntry(host.keyQueue, std::string{char(255), char(code)});
}

// Typed text: each character of code 1 to 255 is one entry.
void QueueText(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        unsigned int codePoint = *p++;
        if (codePoint >= 0xC0 && codePoint < 0xE0 && (*p & 0xC0) == 0x80) {
            codePoint = ((codePoint & 0x1F) << 6) | (*p++ & 0x3F);
        } else if (codePoint >= 0x80) {
            while ((*p & 0xC0) == 0x80) {
                ++p;
            }
            continue;
        }
        PushKeyEntry(host.keyQueue, std::string(1, char(codePoint)));
    }
}

void HandleEvent(const SDL_Event& event, bool& focusChanged, bool& stateChanged) {
    switch (event.type) {
    case SDL_QUIT:
        // A close request only queues its entry; the window stays until the
        // program takes it from the queue.
        PushKeyEntry(host.keyQueue, CLOSE_ENTRY);
        break;
    case SDL_KEYDOWN:
        if ((event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) &&
            (event.key.keysym.mod & KMOD_ALT) != 0) {
            if (event.key.repeat == 0) {
                FollowCompositor();
                host.fullScreen ? LeaveFullScreen() : EnterFullScreen();
            }
            break;
        }
        QueueKeyDown(event.key);
        break;
    case SDL_TEXTINPUT:
        QueueText(event.text.text);
        break;
    case SDL_SYSWMEVENT:
        stateChanged = stateChanged || IsWindowManagerStateChange(event);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            host.active = true;
            focusChanged = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            host.active = false;
            focusChanged = true;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            SDL_RestoreWindow(host.window);
            if (!host.fullScreen) {
                EnterFullScreen();
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// Releases the context, puts back the display mode, destroys the window, gives back
// the screen saver.
void CloseWindow() {
    if (host.window != nullptr) {
        if (host.fullScreen) {
            SDL_SetWindowFullscreen(host.window, 0); // puts the display mode back
            host.fullScreen = false;
        }
        SDL_GL_MakeCurrent(host.window, nullptr);
        SDL_GL_DeleteContext(host.context);
        SDL_DestroyWindow(host.window);
        host.window = nullptr;
        SDL_EnableScreenSaver();
    }
    SDL_Quit();
}

} // namespace

void PresentFrame() {
    SDL_GL_SwapWindow(host.window);
    bool focusChanged = false, stateChanged = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        HandleEvent(event, focusChanged, stateChanged);
    }
    if (int signalNumber = PendingEndSignal()) {
        CloseWindow();
        EndBySignal(signalNumber);
    }
    if (stateChanged) {
        FollowWindowManager();
    }
    FitSceneToWindow();
    ClearHeldKeys();
    // A focus change leaves every key released until the next sample.
    if (focusChanged || !host.active) {
        return;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int code = 0; code < count; ++code) {
        if (state[code] != 0) {
            int setOne = SetOneScanCode(static_cast<SDL_Scancode>(code));
            if (setOne > 0) {
                host.heldKeys[setOne] = true;
            }
        }
    }
    // A finger on the page holds keys as the keyboard does, under the same focus rule.
    for (int code = 1; code < HELD_KEY_COUNT; ++code) {
        host.heldKeys[code] = host.heldKeys[code] || IsKeyHeldByPage(code);
    }
}

bool IsKeyHeld(int scanCode) {
    return scanCode >= 0 && scanCode < HELD_KEY_COUNT && host.heldKeys[scanCode];
}

std::string TakeKeyPress() {
    return PopKeyEntry(host.keyQueue);
}

void SetCaption(std::string_view text) {
    char caption[CAPTION_LIMIT + 1];
    std::size_t length = text.size() < CAPTION_LIMIT ? text.size() : CAPTION_LIMIT;
    std::memcpy(caption, text.data(), length);
    caption[length] = '\0';
    SDL_SetWindowTitle(host.window, caption);
}

// From a fault handler: SDL's own connection may be held by the code the fault
// interrupted, so the mode goes back over a connection of its own.
void PutBackDisplayMode() {
    if (host.window != nullptr && host.fullScreen) {
        RestoreNotedDesktopMode();
    }
}

void CloseAndExit(int exitCode) {
    CloseWindow();
    std::exit(exitCode);
}
