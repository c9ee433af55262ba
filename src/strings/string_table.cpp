// The filter's string table: the texts as written, stored in code page 437 by the
// compile-time encoder. Ids and texts are fixed: callers compose messages from them.
#include "strings/string_table.h"

#include "platform/string_note.h"
#include "strings/string_source.h"

namespace zev {

namespace {

using platform::StringTableEntry;

constexpr StringTableEntry kFilterStrings[] = {
    {kStringNamePrefix, u8""},
    {kStringInvalidField, u8" - Is not a valid field for this database."},
    {kStringTitle, u8"dBase Import"},
    {kStringMemoQuestion,
     u8"Unable to open the memo file for the database you have chosen to import.  "
     u8"Do you want to continue the import without the memo fields?"},
};

// In a ".note." section the compilers mark it SHT_NOTE, so the linker puts it into a
// loaded PT_NOTE segment where WinLoadString finds it.
[[gnu::section(".note.zev.strings"), gnu::used, gnu::aligned(4)]]
#if defined(__clang__)
// A red zone behind the note would only add empty bytes, but keep the segment exact.
[[clang::no_sanitize("address")]]
#endif
const auto filterStringNote = platform::makeStringNote<kFilterStrings, platform::kCodePage437>();

} // namespace

const void *filterStringTable() { return &filterStringNote; }

} // namespace zev
