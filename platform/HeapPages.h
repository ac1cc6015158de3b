#pragma once
// Huge pages for a heap that is about to fill with many small objects.
//
// A zone transfer of 100,000 records leaves some 20 MiB of record objects,
// owner names and data copies on the heap, each page touched for the first
// time. On 4 KiB pages that is one page fault per 4 KiB, and the faults cost
// more than reading and decoding the zone. The kernel's transparent huge
// pages (2 MiB) cut the faults 512-fold, but in its usual setting only memory
// advised with MADV_HUGEPAGE gets them, and the C library does not advise its
// heap. So the heap is made to grow in large steps, and each step is advised
// as it appears. Process-wide settings, for a program's main thread.

namespace quenvar {

// From now on the heap grows in large steps (its untouched part costs no
// memory) and is not trimmed back at once. Nothing happens where the C
// library or the kernel offers no such control.
void PrepareHeapForManyObjects();

// Advises huge pages for the heap grown since the last call. Cheap when the
// heap has not grown; to be called now and then while objects pile up.
void AdviseHugePagesForHeapGrowth();

}  // namespace quenvar
