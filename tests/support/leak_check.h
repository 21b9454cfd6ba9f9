// Whether the build runs under AddressSanitizer: there its runtime counts the heap in
// use, and its leak checker reports, when the process ends, every block nothing points to.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SCENE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCENE_UNDER_ASAN 1
#endif
#endif
