// The address-space ceiling on posix systems: setrlimit(RLIMIT_AS). Past it an allocation
// fails (new throws, malloc returns null) instead of the system running out of memory.
#include "platform/memory_limit.h"

#include <sys/resource.h>

// AddressSanitizer reserves terabytes of shadow address space: no ceiling under it.
#if defined(__SANITIZE_ADDRESS__)
#define SCENE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCENE_ADDRESS_SANITIZER 1
#endif
#endif

bool LimitProcessMemory(std::uint64_t bytes) {
#if defined(SCENE_ADDRESS_SANITIZER)
    (void)bytes;
    return false;
#else
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) {
        return false;
    }
    // Never raised above a ceiling that is already lower.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= bytes) {
        return true;
    }
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    return setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}
