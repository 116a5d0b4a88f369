#include "platform/HeapTuning.h"

#include <cstdlib>  // defines __GLIBC__ where it is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepHeapNearItsUse()
{
#if defined(__GLIBC__)
    // A fixed threshold: blocks of 128 KB and more are mapped and unmapped on their own.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Two heaps besides the main one instead of eight per core.
    mallopt(M_ARENA_MAX, 2);
#endif
}
