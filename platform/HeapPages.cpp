#include "HeapPages.h"

#include <cstddef>
#include <cstdint>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define QUENVAR_HEAP_PAGES 1
#endif

namespace quenvar {

#ifdef QUENVAR_HEAP_PAGES

namespace {

constexpr std::size_t HeapStep = std::size_t{64} << 20;
constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;

// The end of the heap up to which advice was given (or, before any, the end
// when preparing): only the part beyond it is new.
std::uintptr_t advisedUpTo = 0;

std::uintptr_t HeapEnd() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

}  // namespace

void PrepareHeapForManyObjects() {
    if (advisedUpTo != 0) return;
    ::mallopt(M_TOP_PAD, static_cast<int>(HeapStep));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * HeapStep));
    advisedUpTo = HeapEnd();
}

void AdviseHugePagesForHeapGrowth() {
    if (advisedUpTo == 0) return;
    const std::uintptr_t end = HeapEnd();
    if (end <= advisedUpTo) return;
    // Whole huge pages only: a part-page at either end stays as it is.
    const std::uintptr_t from = (advisedUpTo + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t to = end & ~(HugePage - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    advisedUpTo = end;
}

#else

void PrepareHeapForManyObjects() {}
void AdviseHugePagesForHeapGrowth() {}

#endif

}  // namespace quenvar
