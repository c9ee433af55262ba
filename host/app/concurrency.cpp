// The thread plan of an import; see concurrency.h.
#include "app/concurrency.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace zevimport {
namespace {

// Each slice worker costs CPU time besides its records (its slices' starts, the pages they
// fault, the caches it shares). A fourth took 10 to 18 % more CPU than three for 5 to 20 % less
// wall time, where three already take under a quarter of pgdbf's (bench/README.md, "slices").
constexpr std::size_t mostSliceWorkers = 3;
// A table without memos gets one fewer: since its records cost less to convert, two already take
// about a quarter of pgdbf's wall time, and the third added 4 to 17 % of CPU for a quarter less of
// it. A memo table's slices spend part of their time in the reads of the memo file, which the
// third overlaps without more CPU (bench/README.md, "fourth round").
constexpr std::size_t mostSliceWorkersWithoutMemos = 2;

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
    } else {
        plan.sliceWorkers = std::min(plan.sliceWorkers, mostSliceWorkersWithoutMemos);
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

unsigned processorsLeftFree(unsigned processors, unsigned online, std::string_view loadavg) {
    // The fourth field: the runnable tasks, then '/'.
    std::size_t at = 0;
    for (int field = 0; field < 3; ++field) {
        at = loadavg.find(' ', at);
        if (at == std::string_view::npos) {
            return processors;
        }
        at = loadavg.find_first_not_of(' ', at);
    }
    unsigned runnable = 0;
    std::size_t digits = 0;
    for (; at + digits < loadavg.size() && digits < 9; ++digits) {
        const char c = loadavg[at + digits];
        if (c < '0' || c > '9') {
            break;
        }
        runnable = runnable * 10 + static_cast<unsigned>(c - '0');
    }
    if (digits == 0 || at + digits >= loadavg.size() || loadavg[at + digits] != '/' ||
        runnable == 0) {
        return processors;
    }
    const unsigned others = runnable - 1;
    const unsigned free = online > others ? online - others : 1;
    return std::max(1u, std::min(processors, free));
}

unsigned processorsFreeToRunOn() {
    const unsigned processors = processorsToRunOn();
    const int online = get_nprocs();
    const int descriptor = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t got = descriptor >= 0 ? ::read(descriptor, text, sizeof text) : -1;
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (processors == 0 || online <= 0 || got <= 0) {
        return processors;
    }
    return processorsLeftFree(processors, static_cast<unsigned>(online),
                              std::string_view(text, static_cast<std::size_t>(got)));
}

} // namespace zevimport
