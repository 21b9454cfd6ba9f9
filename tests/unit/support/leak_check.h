// The leak checker's switch for tests that read meshes: the reader abandons arrays by
// design (a second "#vert" or "#tri"), which the leak checker would report.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SCENE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCENE_UNDER_ASAN 1
#endif
#endif
#ifdef SCENE_UNDER_ASAN
#include <sanitizer/lsan_interface.h>
#endif

// What is allocated between these two is not reported as a leak; without
// AddressSanitizer they do nothing.
inline void PauseLeakChecks() {
#ifdef SCENE_UNDER_ASAN
    __lsan_disable();
#endif
}

inline void ResumeLeakChecks() {
#ifdef SCENE_UNDER_ASAN
    __lsan_enable();
#endif
}
