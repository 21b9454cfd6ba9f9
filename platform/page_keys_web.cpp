// Keys held by the page (index.html): its touch handlers set them here as the finger
// holds and lets go, between two frames; the host reads them at its next sample.
#include <emscripten/emscripten.h>

#include "platform/page_keys.h"

constexpr int PAGE_KEY_COUNT = 128; // the set-1 codes without the extended prefix

namespace {

bool pageHeldKeys[PAGE_KEY_COUNT];

} // namespace

bool IsKeyHeldByPage(int scanCode) {
    return scanCode >= 0 && scanCode < PAGE_KEY_COUNT && pageHeldKeys[scanCode];
}

// Called by the page: holds (held != 0) or lets go of the key of this set-1 code.
// Codes outside the table are ignored.
extern "C" EMSCRIPTEN_KEEPALIVE void HoldKeyForPage(int scanCode, int held) {
    if (scanCode >= 0 && scanCode < PAGE_KEY_COUNT) {
        pageHeldKeys[scanCode] = held != 0;
    }
}
