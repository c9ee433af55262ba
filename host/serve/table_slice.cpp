// A table served as a slice of its records; see table_slice.h.
#include "serve/table_slice.h"

#include <algorithm>
#include <limits>

namespace zevimport {

namespace {

// Beyond any file (and below what an off_t holds): a position held here reads as the file's end.
constexpr uint64_t unreachable = uint64_t{1} << 62;

// The record count in a table's header: bytes 4..7.
constexpr uint64_t countOffset = 4;
constexpr uint64_t countSize = 4;

uint64_t heldSum(uint64_t a, uint64_t b) {
    return a >= unreachable - std::min(b, unreachable) ? unreachable : a + b;
}

uint64_t heldProduct(uint64_t a, uint64_t b) {
    if (a != 0 && b > unreachable / a) {
        return unreachable;
    }
    return a * b;
}

} // namespace

SliceView::SliceView(const TableSlice &slice)
    : headerLength_(std::min(slice.headerLength, unreachable)),
      recordsStart_(heldSum(headerLength_, heldProduct(slice.firstRecord, slice.recordLength))),
      viewEnd_(slice.last
                   ? std::numeric_limits<uint64_t>::max()
                   : heldSum(headerLength_, heldProduct(slice.recordCount, slice.recordLength))),
      count_{static_cast<uint8_t>(slice.recordCount), static_cast<uint8_t>(slice.recordCount >> 8),
             static_cast<uint8_t>(slice.recordCount >> 16),
             static_cast<uint8_t>(slice.recordCount >> 24)} {}

SliceView::Piece SliceView::pieceAt(uint64_t at, std::size_t count) const {
    if (at < headerLength_) {
        return {at, static_cast<std::size_t>(std::min<uint64_t>(count, headerLength_ - at))};
    }
    if (at >= viewEnd_) {
        return {unreachable, 0};
    }
    const uint64_t position = heldSum(recordsStart_, at - headerLength_);
    const uint64_t left = std::min(viewEnd_ - at, unreachable - position);
    return {position, static_cast<std::size_t>(std::min<uint64_t>(count, left))};
}

uint64_t SliceView::filePosition(uint64_t at) const {
    // The header's end is where the header ends in the file too, not where the records begin.
    return at <= headerLength_ ? at : heldSum(recordsStart_, at - headerLength_);
}

void SliceView::patchHeader(uint64_t at, uint8_t *bytes, std::size_t count) const {
    const uint64_t end = at + count;
    const uint64_t from = std::max(at, countOffset);
    const uint64_t to = std::min({end, countOffset + countSize, headerLength_});
    for (uint64_t position = from; position < to; ++position) {
        bytes[position - at] = count_[position - countOffset];
    }
}

} // namespace zevimport
