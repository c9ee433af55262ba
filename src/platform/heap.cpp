// The filter's heap over the C library's calloc/free, with the counters and the failure
// countdown that tests use (in the manner of SQLite's test_malloc.c).
//
// Imports of their own (item 67) run on several threads at once, all on this one heap: the
// counters and the countdown are atomics, so that they stay whole. One thread alone sees them
// count as plain numbers would.
#include "platform/heap.h"

#include <atomic>
#include <cstdlib>

namespace zev {
namespace {

std::atomic<std::uint64_t> allocations{0};
std::atomic<std::uint64_t> releases{0};
std::atomic<std::uint64_t> failures{0};
std::atomic<std::int64_t> live{0};
std::atomic<std::uint64_t> callNumber{0}; // heapAllocate calls since the last heapFailAt
std::atomic<std::uint64_t> failFirst{0};
std::atomic<std::uint64_t> failRepeat{1};

constexpr auto kRelaxed = std::memory_order_relaxed;

bool shouldFail() {
    const std::uint64_t call = callNumber.fetch_add(1, kRelaxed) + 1;
    const std::uint64_t first = failFirst.load(kRelaxed);
    if (first == 0 || call < first) return false;
    const std::uint64_t repeat = failRepeat.load(kRelaxed);
    return repeat == 0 || call < first + repeat;
}

} // namespace

void *heapAllocate(std::size_t size) {
    if (shouldFail()) {
        failures.fetch_add(1, kRelaxed);
        return nullptr;
    }
    void *block = std::calloc(1, size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    allocations.fetch_add(1, kRelaxed);
    live.fetch_add(1, kRelaxed);
    return block;
}

void heapRelease(void *block) {
    if (block == nullptr) return;
    releases.fetch_add(1, kRelaxed);
    live.fetch_sub(1, kRelaxed);
    std::free(block);
}

HeapStats heapStats() {
    return HeapStats{allocations.load(kRelaxed), releases.load(kRelaxed), failures.load(kRelaxed),
                     live.load(kRelaxed)};
}

void heapResetStats() {
    allocations.store(0, kRelaxed);
    releases.store(0, kRelaxed);
    failures.store(0, kRelaxed);
}

void heapFailAt(std::uint64_t first, std::uint64_t repeat) {
    callNumber.store(0, kRelaxed);
    failFirst.store(first, kRelaxed);
    failRepeat.store(repeat, kRelaxed);
}

} // namespace zev
