// The columns of one import; see import_columns.h.
#include "app/import_columns.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "output/column_choice.h"
#include "output/columns.h"
#include "table/header_checks.h"
#include "table/live_records.h"

namespace zevimport {

namespace {

void say(const Import &run, const std::string &text, bool evenQuiet = false) {
    if (evenQuiet || !run.options.quiet) {
        std::fprintf(stderr, "zevimport: %s: %s\n", run.tableName.c_str(), text.c_str());
    }
}

// Columns of text named by the stream, for a table whose header the host could not read.
std::vector<Column> columnsOfNames(const std::vector<std::string> &rawNames,
                                   const Utf8Converter &converter) {
    const std::vector<std::string> names = uniqueColumnNames(converter.convert(rawNames));
    std::vector<Column> columns(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        columns[i].name = names[i];
        columns[i].rawName = names[i];
        columns[i].type = 'C';
    }
    return columns;
}

// The dialog's choice: the header's columns that the stream's names stand for, in table order.
std::vector<Column> columnsChosenInDialog(const Import &run, const std::vector<Column> &all) {
    std::vector<Column> chosen;
    const std::vector<std::size_t> indices = fieldIndicesOfNames(run.rawNames, *run.info);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] != noField && indices[i] < all.size()) {
            chosen.push_back(all[indices[i]]);
        } else {
            chosen.push_back(columnsOfNames({run.rawNames[i]}, run.codePage.converter).front());
        }
    }
    return chosen;
}

bool isMemo(const Column &column) { return column.type == 'M'; }

// The memo file the filter could not open: a failure when a written column is a memo, unless
// the user said to go on; the memo columns then carry nothing.
int checkMemoFile(Import &run) {
    const FileCounters &files = run.files->counters();
    if (!files.memoOpenFailed) {
        return exitOk;
    }
    std::string wanted;
    for (const Column &column : run.outputColumns) {
        if (isMemo(column)) {
            wanted += (wanted.empty() ? "" : ", ") + column.name;
        }
    }
    for (std::vector<Column> *list : {&run.columns, &run.outputColumns}) {
        for (Column &column : *list) {
            column.delivered = column.delivered && !isMemo(column);
        }
    }
    if (wanted.empty()) {
        return exitOk; // no written column needs the memo file
    }
    const std::string reason = !files.memoRefusal.empty() ? "it is " + files.memoRefusal
                               : files.memoOpenError != 0 ? std::strerror(files.memoOpenError)
                                                          : "cannot be opened";
    const std::string memo = files.memoPath.empty() ? std::string("the memo file") : files.memoPath;
    if (!run.options.ignoreMissingMemo) {
        say(run,
            "cannot open the memo file " + memo + ": " + reason + " (the memo fields " + wanted +
                "; --ignore-missing-memo imports the table with them empty)",
            true);
        return exitMemoMissing;
    }
    say(run, "cannot open the memo file " + memo + ": " + reason + "; the memo fields (" + wanted +
                 ") are left empty");
    return exitOk;
}

// Whether the header the host read describes the stream: each of the stream's names is one of
// its fields, in its order (the list may stop short of the last ones).
bool headerMatchesStream(const Import &run) {
    if (!run.info) {
        return false;
    }
    const std::vector<std::size_t> indices = fieldIndicesOfNames(run.rawNames, *run.info);
    const auto unmatched = std::find(indices.begin(), indices.end(), noField);
    if (unmatched == indices.end()) {
        return true;
    }
    // The list ends at the token buffer's end, maybe inside a name: the last may be a piece.
    if (unmatched + 1 != indices.end()) {
        return false;
    }
    const std::size_t next = indices.size() > 1 ? indices[indices.size() - 2] + 1 : 0;
    const std::string &piece = run.rawNames.back();
    return next < run.info->fields.size() &&
           run.info->fields[next].name.compare(0, piece.size(), piece) == 0;
}

} // namespace

int settleColumns(Import &run) {
    const Utf8Converter &converter = run.codePage.converter;
    const bool fromHeader = headerMatchesStream(run);
    const ImportCodePage &page = run.codePage;
    run.columns =
        !fromHeader ? columnsOfNames(run.rawNames, converter)
        : page.decoder
            ? columnsOf(*run.info, [&page](const std::string &raw) { return page.toUtf8(raw); })
            : columnsOf(*run.info, converter);
    if (fromHeader && run.selection.kind == Selection::dialog) {
        run.columns = columnsChosenInDialog(run, run.columns);
    }
    run.choice.clear();
    run.outputColumns = run.columns;
    if (run.options.fields) {
        const ColumnChoice choice = chooseColumns(run.columns, *run.options.fields);
        if (!choice.unknown.empty()) {
            // The first unknown name, and how many more there are: a list of hundreds helps nobody.
            const std::size_t more = choice.unknown.size() - 1;
            say(run,
                "the field list was not accepted: " + choice.unknown.front() +
                    " is not a field of the table" +
                    (more == 0 ? std::string()
                               : " (nor " +
                                     std::string(more == 1 ? "is 1 more name"
                                                           : "are " + std::to_string(more) +
                                                                 " more names") +
                                     " of the list)"),
                true);
            return exitSelection;
        }
        run.choice = choice.columns;
        run.outputColumns = chosenColumns(run.columns, run.choice);
    }
    if (run.info) {
        for (const std::string &warning : headerWarnings(*run.info)) {
            say(run, warning);
        }
    }
    if (const std::string note = undeliveredNote(run.outputColumns); !note.empty()) {
        say(run, note);
    }
    const int code = checkMemoFile(run);
    const bool deliversMemo = std::any_of(run.columns.begin(), run.columns.end(),
                                          [](const Column &c) { return c.delivered && isMemo(c); });
    run.concurrency = planForColumns(run.concurrency, deliversMemo);
    return code;
}

bool emptyStreamHoldsARecord(const Import &run) {
    if (!headerMatchesStream(run)) {
        return false;
    }
    std::size_t delivered = 0;
    for (const Column &column : run.columns) {
        delivered += column.delivered ? 1 : 0;
    }
    if (delivered == 0 || !emptyStreamIsAmbiguous(delivered)) {
        return false;
    }
    return hasLiveRecord(run.options.table, *run.info).value_or(false);
}

} // namespace zevimport
