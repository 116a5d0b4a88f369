#pragma once
// A station runs for weeks. The C library's allocator on Linux raises its threshold for
// giving large blocks back to the system after the first one is freed, and opens a heap
// of its own for every new thread (a decoder, a connection given up and replaced): freed
// photos then stay in those heaps and resident memory climbs in steps. Called first thing
// in main, this keeps large blocks (a decoded photo, a few hundred KB) outside the heaps,
// so that freeing one returns it, and keeps the heaps few. Does nothing elsewhere.
void KeepHeapNearItsUse();
