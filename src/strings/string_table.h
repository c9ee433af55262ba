// The filter's string table, stored as a ZEV note inside the library (see
// platform/string_note.h for the layout).
#pragma once

namespace zev {

// The address of the table's note. Being inside the filter library, it also tells the
// library's own module handle (moduleHandleOf), and referring to it keeps the table linked
// into every program that uses the string source.
const void *filterStringTable();

} // namespace zev
