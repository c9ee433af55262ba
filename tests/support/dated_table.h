// A dBase IV table of CODE C(4), PRICE N(9,2), PAID L and DUE D, with a deleted record in front
// of every seventh and, with `blankDateEvery`, a blank date in every so many records: records
// whose values are of every kind the record pass converts, for imports that take many chunks.
#pragma once

#include <string>

#include "dbf_builder.h"

namespace zevtest {

inline zevgen::DbfBuilder datedTable(int records, int blankDateEvery = 0) {
    zevgen::DbfBuilder table(zevgen::dbase4);
    table.field("CODE", 'C', 4)
        .field("PRICE", 'N', 9, 2)
        .field("PAID", 'L', 1)
        .field("DUE", 'D', 8);
    for (int i = 0; i < records; ++i) {
        if (i % 7 == 3) table.deletedRecord({"gone", "0.00", "F", "19991231"});
        const bool blank = blankDateEvery != 0 && i % blankDateEvery == 0;
        table.record({"c" + std::to_string(i % 100), std::to_string(i) + ".25", i % 2 ? "T" : "F",
                      blank ? "" : "19" + std::to_string(70 + i % 30) + "0228"});
    }
    return table;
}

} // namespace zevtest
