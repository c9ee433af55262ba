// The state of an import, made of the records that each part of the filter owns: the library's
// one session, and one of its own for each thread that opened an import with item 67. Only the
// entry points see all of it.
#pragma once

#include <cstdint>

#include "dbase/date_format.h"
#include "dbase/field_descriptor.h"
#include "dbase/input_buffer.h"
#include "dbase/memo_file.h"
#include "dbase/record_walk.h"
#include "dbase/whole_records.h"
#include "filter/parameter_list.h"
#include "selection/field_selection.h"
#include "tokens/token_writer.h"

namespace zev {

struct CharsetTranslator;
struct StringSource;

// The character set in which table text is read: the host's set -1.
constexpr std::int16_t kTableTextCodePage = -1;

struct FilterSession {
    ParameterSettings parameters;
    SelectionRequest selection;
    SelectionMessages messages;
    CharsetTranslator *translator;
    std::int16_t textCodePage;
    StringSource *stringSource;
    InputBuffer input;
    TableHeader header;
    RecordWalk walk;
    RecordPlan recordPlan;
    DateSettings dates;
    MemoReader memo;
    TokenWriter writer;
    std::int32_t recordLength;   // the deletion byte and every field
    std::uint8_t importOpen;     // OpenImportFilter returned 0 and no close came since
    std::uint8_t holdsResources; // an open made something that a close must release
    std::uint8_t tableFileTaken; // tableFile came from the host: a close closes it
    std::uint8_t finished;       // the call that met the end of the table has returned
    std::uint8_t pointerHeld;    // the dialog began a pointer hold that the close ends
};

// The library's one session, for every thread without an import of its own. Every field is
// zero when the library is loaded, as in a session of a thread's own when it is made.
extern FilterSession session;

// Puts the session into the start state of an import writing into `tokenBuffer`, with the
// host's date and number settings. False when the heap has no room for the string source.
bool resetImport(FilterSession &session, unsigned char *tokenBuffer,
                 const std::uint32_t *hostValue);

// Allocates the field-value buffer at the widest field's length plus one. False without memory.
bool allocateFieldText(FilterSession &session);

// Closes the files and frees everything an import made; what is already gone is skipped.
void releaseImport(FilterSession &session);

} // namespace zev
