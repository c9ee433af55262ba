// The columns of one import, settled once, right after OpenImportFilter, in run.columns,
// run.choice and run.outputColumns (import.h); every writer is made from them.
//
// They come from the table's header (output/columns.h): the field-name list of the stream stops
// at the token buffer's end. Only the dialog (--choose) leaves the choice to the filter; then the
// stream's names say which of the header's fields came. Without a header the host could read,
// the stream's names are all there is.
#pragma once

#include "app/import.h"

namespace zevimport {

// Fills run.columns, run.choice and run.outputColumns; says once on stderr what the header does
// not add up to and which columns carry no text. A --fields name that matches no column gives
// exitSelection; a missing or unreadable memo file that a written column needs gives
// exitMemoMissing unless --ignore-missing-memo, with which those columns stay, empty. The filter
// is still open: the caller closes it on a failure. The thread plan is fitted to the columns
// (planForColumns).
int settleColumns(Import &run);

// Whether the stream that ended without a byte behind its name list holds one record: the
// stream cannot tell a one-column table's record with an empty value from no record at all.
bool emptyStreamHoldsARecord(const Import &run);

} // namespace zevimport
