// The thread plan of an import; see concurrency.h.
#include "app/concurrency.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace zevimport {
namespace {

// Past four, a slice worker shortens the import by less than the few milliseconds it costs to
// start and to map its slices (bench/README.md, "slices").
constexpr std::size_t mostSliceWorkers = 4;

} // namespace

Concurrency decideConcurrency(std::optional<unsigned> threads, unsigned processors) {
    const unsigned planned = threads.value_or(processors == 0 ? 2 : processors);
    Concurrency plan;
    plan.filterThread = planned >= 2;
    plan.readAhead = planned >= 6;
    plan.writerThreads = planned >= 6 ? 3 : planned >= 4 ? 2 : 0;
    plan.typedWriterThreads = 2 * plan.writerThreads;
    plan.sliceWorkers = planned >= 2 ? std::min<std::size_t>(planned, mostSliceWorkers) : 0;
    return plan;
}

Concurrency planForColumns(Concurrency plan, bool deliversMemo) {
    if (deliversMemo) {
        plan.writerThreads = 0;
    }
    return plan;
}

unsigned processorsToRunOn() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    return std::thread::hardware_concurrency();
}

} // namespace zevimport
