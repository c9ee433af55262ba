// The thread plan of an import: what --threads N gives, and what the machine's processors give
// without it.
#include <gtest/gtest.h>

#include <sched.h>

#include <optional>

#include "app/concurrency.h"

namespace zevimport {
namespace {

TEST(Concurrency, ThreadsOptionAndProcessors) {
    struct Case {
        std::optional<unsigned> threads;
        unsigned processors;
        bool filterThread;
        bool readAhead;
        std::size_t writers;
        std::size_t sliceWorkers; // where the table can be sliced, in place of all the others
    };
    const Case cases[] = {
        {1u, 15, false, false, 0,
         0}, // --threads 1: nothing beside the main thread, whatever the machine
        {2u, 1, true, false, 0, 2},
        {3u, 15, true, false, 0, 3},
        {4u, 1, true, false, 2, 3},
        {5u, 15, true, false, 2, 3},
        {6u, 2, true, true, 3, 3},
        {64u, 2, true, true, 3, 3},
        {std::nullopt, 0, true, false, 0, 2},  // a machine that does not say keeps two threads
        {std::nullopt, 1, false, false, 0, 0}, // one processor: the main thread alone
        {std::nullopt, 4, true, false, 2, 3},
        {std::nullopt, 15, true, true, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "threads " << c.threads.value_or(0) << ", processors " << c.processors);
        const Concurrency plan = decideConcurrency(c.threads, c.processors);
        EXPECT_EQ(plan.filterThread, c.filterThread);
        EXPECT_EQ(plan.readAhead, c.readAhead);
        EXPECT_EQ(plan.writerThreads, c.writers);
        EXPECT_EQ(plan.sliceWorkers, c.sliceWorkers);
        EXPECT_EQ(plan.typedWriterThreads,
                  2 * c.writers); // JSON Lines costs about twice per record
    }
}

// A table with a memo field keeps the filter's thread but no one-pass writers: they would only
// wait for the filter. A table without one gets one slice worker fewer.
TEST(Concurrency, MemoTablesGetNoWriterThreads) {
    const Concurrency plan = decideConcurrency(std::nullopt, 15);
    const Concurrency memo = planForColumns(plan, true);
    EXPECT_TRUE(memo.filterThread);
    EXPECT_EQ(memo.writerThreads, 0u);
    EXPECT_EQ(memo.typedWriterThreads, plan.typedWriterThreads);
    EXPECT_EQ(planForColumns(plan, false).writerThreads, plan.writerThreads);
    // Slices: three workers for a memo table, two for one without memos, none where none were.
    EXPECT_EQ(memo.sliceWorkers, 3u);
    EXPECT_EQ(planForColumns(plan, false).sliceWorkers, 2u);
    EXPECT_EQ(planForColumns(decideConcurrency(1u, 15), false).sliceWorkers, 0u);
}

// Pinned to one processor (taskset -c N), an import plans for one, however many the machine has.
TEST(Concurrency, ProcessorsAreThoseThisProcessMayRunOn) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    ASSERT_EQ(processorsToRunOn(), static_cast<unsigned>(CPU_COUNT(&saved)));
    int first = 0;
    while (!CPU_ISSET(first, &saved)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = processorsToRunOn();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(pinned, 1u);
    EXPECT_FALSE(decideConcurrency(std::nullopt, pinned).filterThread);
}

// Without --threads an import plans for the processors other tasks leave free when it starts: on
// a busy machine (tables converted in parallel) each import takes the plan of one.
TEST(Concurrency, ProcessorsLeftFreeByTheMachinesOtherTasks) {
    struct Case {
        const char *loadavg;
        unsigned processors, online, free;
    };
    const Case cases[] = {
        {"0.50 2.34 3.33 1/219 20021\n", 15, 15, 15}, // this import alone runs
        {"0.50 2.34 3.33 3/219 20021\n", 15, 15, 13},
        {"9.00 9.00 9.00 15/219 20021\n", 15, 15, 1}, // fourteen others: one left
        {"40.0 40.0 40.0 40/900 20021\n", 15, 15, 1}, // more than there are processors
        {"0.50 2.34 3.33 3/219 20021\n", 4, 15, 4},   // pinned to four, others elsewhere
        {"0.50 2.34 3.33 12/219 20021\n", 4, 15, 4},
        {"0.50 2.34 3.33 14/219 20021\n", 4, 15, 2},
        // What does not say leaves all of them.
        {"", 15, 15, 15},
        {"0.50 2.34 3.33", 15, 15, 15},
        {"0.50 2.34 3.33 x/219", 15, 15, 15},
        {"0.50 2.34 3.33 0/219", 15, 15, 15},
        {"0.50 2.34 3.33 12", 15, 15, 15},
        {"0.50 2.34 3.33 99999999999999/219", 15, 15, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loadavg);
        EXPECT_EQ(processorsLeftFree(c.processors, c.online, c.loadavg), c.free);
    }
    const unsigned now = processorsFreeToRunOn();
    EXPECT_GE(now, 1u);
    EXPECT_LE(now, processorsToRunOn());
}

} // namespace
} // namespace zevimport
