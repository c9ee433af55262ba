// Whether an import runs as slices; see slice_plan.h.
#include "app/slice_plan.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/import.h"
#include "fast/delimited_pool.h"

namespace zevimport {
namespace {

bool oneSinglePass(const Import &run) {
    const Format format = run.options.format;
    const bool oneByOne = format == Format::csv || format == Format::tsv ||
                          format == Format::jsonl || format == Format::sql;
    return oneByOne && run.choice.empty();
}

bool layoutSlices(const TableInfo &info) {
    if (!info.readable || !info.headerComplete || info.encrypted || info.version == 0x02) {
        return false; // dBase II keeps its count elsewhere; the others where the view patches it
    }
    uint64_t fieldBytes = 1;
    for (const TableField &field : info.fields) {
        fieldBytes += field.length;
    }
    // The filter steps through the records by their fields; where the header says otherwise,
    // the whole table's import is what tells where the records lie.
    // Records behind those the header counts are read too, all in the last slice: only a table
    // that holds no more than them (and an end mark, a record cut short) is sliced evenly.
    const uint64_t counted = info.headerLength + uint64_t{info.recordCount} * info.recordLength;
    return fieldBytes == info.recordLength && info.headerLength >= 32 &&
           info.fileSize <= counted + info.recordLength;
}

std::size_t deliveredColumns(const Import &run) {
    return static_cast<std::size_t>(std::count_if(run.columns.begin(), run.columns.end(),
                                                  [](const Column &c) { return c.delivered; }));
}

// A record's share of the memo file the filter opened (0 without one).
uint64_t memoBytesPerRecord(const Import &run) {
    const std::string &memo = run.files->counters().memoPath;
    struct stat status {};
    if (memo.empty() || run.info->recordCount == 0 || ::stat(memo.c_str(), &status) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(status.st_size) / run.info->recordCount;
}

// About what a record gives: its bytes, for a table with memos its share of the memo file, and in
// JSON Lines the names that every record repeats.
uint64_t bytesPerRecord(const Import &run) {
    uint64_t bytes = run.info->recordLength + memoBytesPerRecord(run);
    if (run.options.format == Format::jsonl) {
        for (const Column &column : run.columns) {
            bytes += column.delivered ? column.name.size() + 4 : 0;
        }
    }
    return bytes;
}

} // namespace

uint32_t SlicePlan::recordCountOf(uint64_t slice) const {
    const uint64_t first = firstRecordOf(slice);
    if (isLast(slice)) {
        return static_cast<uint32_t>(headerCount - first);
    }
    return static_cast<uint32_t>(sliceRecords);
}

std::optional<SlicePlan> planSlices(const Import &run, std::size_t workers) {
    if (workers == 0 || !run.info || run.stream != nullptr || !oneSinglePass(run) ||
        run.codePage.decoder || run.codePage.utf8 || run.selection.kind == Selection::dialog ||
        (run.selection.kind == Selection::list && !fieldsItemPayload(run.selection.fields)) ||
        deliveredColumns(run) < 2 || !layoutSlices(*run.info)) {
        return std::nullopt;
    }
    const TableInfo &info = *run.info;
    SlicePlan plan;
    plan.headerLength = info.headerLength;
    plan.recordLength = info.recordLength;
    plan.headerCount = info.recordCount;
    plan.workers = workers;
    // A few slices for every worker, so that they finish close together; none larger than
    // sliceTableBytes, none smaller than fewestSliceRecords.
    const uint64_t even = (uint64_t{info.recordCount} + 4 * workers - 1) / (4 * workers);
    const uint64_t largest = std::max(fewestSliceRecords, sliceTableBytes / bytesPerRecord(run));
    plan.sliceRecords = std::clamp(even, fewestSliceRecords, largest);
    plan.slices = (uint64_t{info.recordCount} + plan.sliceRecords - 1) / plan.sliceRecords;
    if (plan.slices < 2) {
        return std::nullopt; // one slice is the whole table: nothing to share out
    }
    return plan;
}

} // namespace zevimport
