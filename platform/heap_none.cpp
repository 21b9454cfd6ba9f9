// The heap where the C library is not glibc: nothing for the program to set. The
// browser's memory never shrinks; on Windows the GL driver's heap is the system's, and
// under Wine it is the glibc that Wine runs on, which only GLIBC_TUNABLES reaches.
#include "platform/heap.h"

void SetUpHeap() {}
