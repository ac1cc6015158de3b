// Memory for record objects: one free list per size, per thread. A reply
// makes a record object per resource record and the next lookup frees them
// all; keeping their blocks spares the general allocator most of that work.

#include <array>
#include <cstddef>
#include <new>

#include "RecordMemory.h"
#include "Records.h"

// Under AddressSanitizer every record goes to the general allocator, so that
// a use of a freed record is caught instead of hidden in a kept block.
#if defined(__SANITIZE_ADDRESS__)
#define QUENVAR_KEEP_RECORD_MEMORY 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENVAR_KEEP_RECORD_MEMORY 0
#endif
#endif
#ifndef QUENVAR_KEEP_RECORD_MEMORY
#define QUENVAR_KEEP_RECORD_MEMORY 1
#endif

namespace quenvar {

namespace {

constexpr std::size_t Granule = 16;
constexpr std::size_t LargestPooled = 256;
// Blocks kept per size at most: enough for any ordinary reply, while a large
// zone transfer gives most of its memory back.
constexpr std::size_t MostKept = 4096;

struct FreeBlock {
    FreeBlock* Next;
};

struct FreeList {
    FreeBlock* First = nullptr;
    std::size_t Count = 0;

};

// Set when the thread's lists are gone: records freed later (by objects that
// outlive them at thread exit) go straight back to the general allocator.
thread_local bool listsClosed = false;

struct FreeLists {
    std::array<FreeList, LargestPooled / Granule> BySize;

    ~FreeLists() {
        listsClosed = true;
        for (FreeList& list : BySize) {
            while (list.First != nullptr) {
                FreeBlock* block = list.First;
                list.First = block->Next;
                ::operator delete(block);
            }
        }
    }
};

thread_local FreeLists freeLists;

std::size_t SizeClass(std::size_t size) { return (size + Granule - 1) / Granule - 1; }

// Value lists kept for the next records, per thread, as many as blocks.
struct SpareValueLists {
    std::vector<std::vector<TFieldValue>> Lists;
    ~SpareValueLists() { listsClosed = true; }
};

thread_local SpareValueLists spareValueLists;

}  // namespace

std::vector<TFieldValue> TakeValueBuffer() {
    if (listsClosed || spareValueLists.Lists.empty()) return {};
    std::vector<TFieldValue> values = std::move(spareValueLists.Lists.back());
    spareValueLists.Lists.pop_back();
    return values;
}

void KeepValueBuffer(std::vector<TFieldValue>&& values) {
    if (listsClosed || values.capacity() == 0 || spareValueLists.Lists.size() >= MostKept) return;
    values.clear();
    spareValueLists.Lists.push_back(std::move(values));
}

void* TResultRecord::operator new(std::size_t size) {
    if (!QUENVAR_KEEP_RECORD_MEMORY || size > LargestPooled || listsClosed) return ::operator new(size);
    const std::size_t sizeClass = SizeClass(size);
    FreeList& list = freeLists.BySize[sizeClass];
    if (list.First == nullptr) return ::operator new((sizeClass + 1) * Granule);
    FreeBlock* block = list.First;
    list.First = block->Next;
    --list.Count;
    return block;
}

void TResultRecord::operator delete(void* memory, std::size_t size) noexcept {
    if (memory == nullptr) return;
    if (!QUENVAR_KEEP_RECORD_MEMORY || size > LargestPooled || listsClosed) return ::operator delete(memory);
    FreeList& list = freeLists.BySize[SizeClass(size)];
    if (list.Count >= MostKept) return ::operator delete(memory);
    auto* block = static_cast<FreeBlock*>(memory);
    block->Next = list.First;
    list.First = block;
    ++list.Count;
}

}  // namespace quenvar
