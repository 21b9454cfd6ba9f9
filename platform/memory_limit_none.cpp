// The address-space ceiling on systems without one for a process (the browser, whose
// memory the page bounds; Windows, where it would take a job object): none.
#include "platform/memory_limit.h"

bool LimitProcessMemory(std::uint64_t) {
    return false;
}
