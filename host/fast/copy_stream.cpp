// The COPY rows of -f sql straight from the token stream; see copy_stream.h.
#include "fast/copy_stream.h"

#include <cstring>

#include "output/columns.h"
#include "output/sql_script.h"

namespace zevimport {

namespace {

constexpr char nullValue[2] = {'\\', 'N'}; // COPY's null

} // namespace

CopyStream::CopyStream(OutputBuffer &out, const Utf8Converter &converter,
                       std::vector<Column> columns, RowCounts &counts)
    : ByteTableStream(out, converter), columnList_(std::move(columns)),
      kinds_(cellKindsOf(columnList_)), counts_(counts) {
    counts_.invalid.resize(columnList_.size(), 0);
    // Each byte as RecordAssembler holds it in a value, then as COPY's text has it.
    std::string written;
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        written.clear();
        {
            OutputBuffer escaped(written);
            appendCopyText(escaped, heldAs(converter, byte));
        }
        setPiece(byte, written, 0);
    }
    settle("\\", {});
}

void CopyStream::fieldNames(const std::vector<std::string> &) {
    places_.setUp(deliveredFlags(columnList_));
}

char *CopyStream::putNulls(char *at, std::size_t from, std::size_t to) {
    at = room(at, from < to ? 3 * (to - from) : 0);
    for (std::size_t c = from; c < to; ++c) {
        *at = '\t';
        at += c > 0 ? 1 : 0;
        std::memcpy(at, nullValue, sizeof nullValue);
        at += 2;
    }
    return at;
}

char *CopyStream::openValue(char *at) {
    const std::size_t filled = places_.filled;
    const std::size_t slot = places_.place();
    // Each column without a value is null; a surplus value is written and dropped at its end.
    at = putNulls(at, filled, slot);
    at = room(at, 1);
    if (slot > 0 && slot < places_.columns) {
        *at++ = '\t';
    }
    return valueBegins(at, 0);
}

char *CopyStream::closeValue(char *at) {
    if (!valueOpen_) {
        at = openValue(at);
    }
    const std::size_t slot = places_.slot;
    if (slot < places_.columns) {
        if ((flags_ & notAscii) != 0) {
            at = repairUtf8(at, valueStart_);
        }
        at = room(at, 8); // a typed form may be four bytes longer
        char *start = out_.data() + valueStart_;
        at = typeInPlace(columnList_[slot], kinds_[slot], start, at, counts_.invalid[slot]);
        if (at == nullptr) {
            std::memcpy(start, nullValue, sizeof nullValue);
            at = start + 2;
        }
    } else {
        at = out_.data() + valueStart_; // a database table has no place for it
    }
    places_.valueEnded();
    valueOpen_ = false;
    return at;
}

char *CopyStream::closeRecord(char *at) {
    at = closeValue(at);
    const std::size_t filled = places_.filled;
    const std::size_t columns = places_.columns;
    at = putNulls(at, filled, columns);
    at = room(at, 1);
    *at++ = '\n';
    counts_.surplusRecords += filled > columns ? 1 : 0;
    places_.recordEnded();
    started_ = false;
    return at;
}

} // namespace zevimport
