// What each writer of a DelimitedPool runs over its parts of the stream: a sink that can be
// told what the record break in front of its part did, and that hands its finished output on.
#pragma once

#include <cstdint>
#include <vector>

#include "output/cache_line.h"
#include "output/token_decoder.h"

namespace zevimport {

// On cache lines of its own: writers on several threads write their state for every value.
class alignas(cacheLine) PartWriter : public TokenSink {
public:
    // What the record break behind a part does to the record before it (the last value's end,
    // the columns that got none, the line end).
    virtual void endRecord() = 0;
    // The state that break leaves, so that the next part can go on behind its break.
    virtual void afterRecordBreak() = 0;
    // Hands what is finished to the output buffer's destination; an unfinished value may stay.
    virtual void handOver() = 0;
    // For each written column, the values that were invalid (left empty, or null).
    virtual std::vector<uint64_t> invalidCounts() const = 0;
};

} // namespace zevimport
