// The filter's heap: every allocation of the filter goes through zevAllocate/zevRelease so that
// tests can count what is live and make the n-th allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev {

// A block of at least `size` bytes, or null when the heap is exhausted (or a test said so).
// The block is zero-filled, so a record allocated here starts in its all-zero state.
void *heapAllocate(std::size_t size);

// Returns a block from heapAllocate; null is ignored.
void heapRelease(void *block);

// Allocates one zero-initialised T (a plain record) on the filter's heap, or null.
template <typename T> T *heapNew() { return static_cast<T *>(heapAllocate(sizeof(T))); }

struct HeapStats {
    std::uint64_t allocations; // successful heapAllocate calls since the last reset
    std::uint64_t releases;    // heapRelease calls on a non-null block since the last reset
    std::uint64_t failures;    // heapAllocate calls that were made to fail
    std::int64_t live;         // blocks allocated and not yet released
};

// Test hooks. They touch only counters; the filter's behaviour changes only through failures.
HeapStats heapStats();
void heapResetStats(); // counters to 0; `live` is kept, since blocks may still be out

// From the next call on, heapAllocate calls number 1, 2, ...: call `first` and the
// `repeat` - 1 calls after it fail (repeat 0: every call from `first` on). first = 0 disarms.
void heapFailAt(std::uint64_t first, std::uint64_t repeat = 1);

} // namespace zev
