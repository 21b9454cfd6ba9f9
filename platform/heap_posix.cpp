// glibc's heap, set up so that the memory freed within a frame stays in the process.
//
// Where GL is drawn in software (llvmpipe), Mesa frees its per-draw memory inside
// glDrawElements. With glibc's default trim threshold the heap then hands the free top
// back to the system, and the next draw faults it in again: about 30 brk calls a frame,
// and a third of the frame spent in page faults.
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "platform/heap.h"

// Measured on llvmpipe at 1024 x 768: the free top reaches about 10 MB within a frame of
// the default figure and more than 32 MB with three meshes of 65,535 triangles, so a
// threshold of 256 MB keeps both (a 4 or 8 MB threshold still trims thousands of times
// in 256 frames, 32 MB still does for the largest meshes). What it keeps is never more
// than the frame's own peak, which was resident anyway: the peak resident memory stays
// as it was, the resident memory between frames rises to it. Setting the threshold also
// fixes the mmap threshold at its 128 kB (glibc stops moving both); a frame of ours
// maps nothing that large.
constexpr int TRIM_THRESHOLD = 256 * 1024 * 1024;
// With the largest meshes the frame's peak creeps up, and the heap grew by a brk call
// every few frames; growing it 16 MB at a time (address space, not memory, until
// touched) stops that.
constexpr int TOP_PAD = 16 * 1024 * 1024;

void SetUpHeap() {
    // Whoever set glibc's heap through its tunables gets what they set.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.") != nullptr) {
        return;
    }
    mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD);
    mallopt(M_TOP_PAD, TOP_PAD);
}
