// The window facility and the clock for tests, tools and benchmarks: an offscreen
// Mesa context (EGL, surfaceless platform, 1024 x 768 pbuffer), a clock that can be
// scripted, scripted keys, and read-back of the caption and of the frame.
//
// A host supplies: OpenWindow, PresentFrame, IsKeyHeld, TakeKeyPress, SetCaption,
// CloseAndExit (window.h) and ReadClock (clock.h).
#include "platform/headless_host.h"

#include <sys/resource.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/executable.h"
#include "platform/heap.h"
#include "platform/key_queue.h"
#include "platform/window.h"

// Counted in bytes: the same limit that CaptionFromExecutableName applies, so the initial caption
// and later ones are cut alike.
constexpr int CAPTION_LIMIT = 127;
// Scan codes 0 to 127 are kept; any other is ignored when set and reads as not held.
constexpr int HELD_KEY_COUNT = 128;

struct HeadlessHost {
    EGLDisplay display;
    EGLSurface surface;
    EGLContext context;
    bool clockScripted;
    double clockReading;
    bool scriptedKeys[HELD_KEY_COUNT]; // what the keyboard holds now
    bool heldKeys[HELD_KEY_COUNT];     // what the last present sampled
    KeyQueue pendingEntries;           // arrive in the queue at the next present
    KeyQueue keyQueue;
    std::string caption;
};

namespace {

HeadlessHost host;

} // namespace

// The printed code is that of the latest EGL call: 0x3000 (EGL_SUCCESS) if the call worked but
// found nothing, such as no matching configuration.
[[noreturn]] static void RefuseToStart(const char* what) {
    std::fprintf(stderr, "scene: cannot open the headless context: %s (EGL error 0x%x)\n", what,
                 static_cast<unsigned>(eglGetError()));
    std::exit(1);
}

namespace {

// llvmpipe starts a rasteriser thread for every core, and each takes its stack and a heap
// arena of glibc's, some 70 MB of address space: under an address-space limit some of
// them cannot start, and Mesa then waits for them for ever (or crashes). Under a limit
// the drawing stays in this thread, unless LP_NUM_THREADS says otherwise; the picture
// is the same, only slower.
void FitRasteriserThreadsToTheAddressSpace() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        setenv("LP_NUM_THREADS", "0", 0);
    }
}

void OpenDisplay() {
    FitRasteriserThreadsToTheAddressSpace();
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        RefuseToStart("no eglGetPlatformDisplayEXT");
    }
    host.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (host.display == EGL_NO_DISPLAY || !eglInitialize(host.display, nullptr, nullptr)) {
        RefuseToStart("no surfaceless Mesa display");
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        RefuseToStart("no desktop OpenGL");
    }
}

void CloseContext() {
    if (host.context != EGL_NO_CONTEXT) {
        eglMakeCurrent(host.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(host.display, host.context);
        eglDestroySurface(host.display, host.surface);
        host.context = EGL_NO_CONTEXT;
        host.surface = EGL_NO_SURFACE;
    }
}

} // namespace

// Each call starts afresh: a new context with default state, the initial caption,
// an empty key queue and no keys held. The clock keeps its script.
void OpenWindow() {
    SetUpHeap();
    if (host.display == EGL_NO_DISPLAY) {
        OpenDisplay();
    }
    CloseContext();

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       16,
                                       EGL_STENCIL_SIZE,
                                       0,
                                       EGL_SAMPLE_BUFFERS,
                                       0,
                                       EGL_NONE};
    EGLConfig config;
    EGLint configCount = 0;
    if (!eglChooseConfig(host.display, configAttributes, &config, 1, &configCount) ||
        configCount < 1) {
        RefuseToStart("no RGBA8 configuration with a 16-bit depth buffer");
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, HEADLESS_WIDTH, EGL_HEIGHT, HEADLESS_HEIGHT,
                                        EGL_NONE};
    host.surface = eglCreatePbufferSurface(host.display, config, surfaceAttributes);
    if (host.surface == EGL_NO_SURFACE) {
        RefuseToStart("no 1024 x 768 pbuffer");
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    host.context = eglCreateContext(host.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (host.context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(host.display, host.surface, host.surface, host.context)) {
        RefuseToStart("no compatibility-profile context");
    }

    std::memset(host.scriptedKeys, 0, sizeof host.scriptedKeys);
    std::memset(host.heldKeys, 0, sizeof host.heldKeys);
    ClearKeyQueue(host.pendingEntries);
    ClearKeyQueue(host.keyQueue);
    host.caption = ExecutableCaption();
}

void PresentFrame() {
    glFinish();
    eglSwapBuffers(host.display, host.surface);
    // Window events: queued entries arrive, and the keyboard is sampled.
    while (host.pendingEntries.count > 0) {
        PushKeyEntry(host.keyQueue, PopKeyEntry(host.pendingEntries));
    }
    std::memcpy(host.heldKeys, host.scriptedKeys, sizeof host.heldKeys);
}

bool IsKeyHeld(int scanCode) {
    return scanCode >= 0 && scanCode < HELD_KEY_COUNT && host.heldKeys[scanCode];
}

std::string TakeKeyPress() {
    return PopKeyEntry(host.keyQueue);
}

void SetCaption(std::string_view text) {
    host.caption.assign(text.substr(0, CAPTION_LIMIT));
}

void CloseAndExit(int exitCode) {
    CloseContext();
    if (host.display != EGL_NO_DISPLAY) {
        eglTerminate(host.display);
    }
    std::exit(exitCode);
}

// Unscripted, the seconds count from an arbitrary start and never run backwards; only differences
// between readings mean anything.
double ReadClock() {
    if (host.clockScripted) {
        return host.clockReading;
    }
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first call switches ReadClock to the script for good; the reading then stands still until
// the next call here.
void SetHeadlessClock(double seconds) {
    host.clockScripted = true;
    host.clockReading = seconds;
}

void SetHeadlessKey(int scanCode, bool held) {
    if (scanCode >= 0 && scanCode < HELD_KEY_COUNT) {
        host.scriptedKeys[scanCode] = held;
    }
}

// Clears the sampled state as well, so keys read as released at once, without waiting for a
// present as SetHeadlessKey does. Queued entries stay.
void ClearHeadlessKeys() {
    std::memset(host.scriptedKeys, 0, sizeof host.scriptedKeys);
    std::memset(host.heldKeys, 0, sizeof host.heldKeys);
}

// TakeKeyPress cannot return the entry before the next PresentFrame has moved it to keyQueue.
void QueueHeadlessKeyEntry(const std::string& entry) {
    PushKeyEntry(host.pendingEntries, entry);
}

std::string HeadlessCaption() {
    return host.caption;
}

// Returns tightly packed RGBA bytes, top row first: 1024 * 4 = 4096 bytes a row, 3145728 in all.
// The context from OpenWindow must be current.
std::vector<std::uint8_t> ReadHeadlessFrame() {
    const std::size_t rowBytes = HEADLESS_WIDTH * 4;
    std::vector<std::uint8_t> bottomUp(rowBytes * HEADLESS_HEIGHT);
    // Read-back leaves the context's pixel-store state as it found it.
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, HEADLESS_WIDTH, HEADLESS_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int row = 0; row < HEADLESS_HEIGHT; ++row) {
        // OpenGL gives the bottom row first, so rows are swapped end for end: row 0 of the result
        // comes from row 767, at byte 767 * 4096 = 3141632.
        std::memcpy(&topDown[row * rowBytes], &bottomUp[(HEADLESS_HEIGHT - 1 - row) * rowBytes],
                    rowBytes);
    }
    return topDown;
}
