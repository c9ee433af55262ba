// The parameter list a host writes at the head of its token buffer before it opens an import:
// tagged items, each a tag byte, a length byte L that counts itself and the payload, and L - 1
// payload bytes; the tag 0 ends the list. Items 2, 3, 10, 24 and 33 always take two bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zev/host_abi.h"

namespace zev {

struct SelectionRequest;

struct ParameterSettings {
    std::uint8_t outputMode;     // 2: delimited; 3: cells (the filter writes the delimited form)
    std::uint8_t wantFieldNames; // item 10: write the field-name list at open
    std::uint8_t mergePrefix;    // a named item "merge" after item 10
    std::uint16_t item33Seen;    // open the table file with mode 32
    const ZevSlot *fileServices;
    const ZevSlot *hostServices;
    std::uint8_t codePageGiven; // item 19 came, with:
    std::int16_t codePage;
    std::uint8_t dialects;     // ZEV_DIALECT_... bits of item 64
    std::uint8_t reportDamage; // item 66: tell the host of memos the memo file cut short
    std::uint8_t threadImport; // item 67: the import is the calling thread's own
    // The bytes a call may write into the host's token buffer: ZEV_TOKEN_BUFFER_SIZE, or what
    // item 68 said the buffer holds (up to ZEV_TOKEN_BUFFER_MOST).
    std::uint32_t tokenBufferSize;
};

// Reads the list from `list`, never past `size` bytes (the token buffer). Every setting starts
// from its default, the selection included, so an import never inherits the previous one's.
// A list that runs to the end of the buffer without its tag 0 ends there; an item whose
// payload would reach past the buffer is not applied.
void parseParameterList(ParameterSettings &settings, SelectionRequest &selection,
                        const unsigned char *list, std::size_t size);

// Whether the list (read as parseParameterList reads it) carries item 67.
bool asksForThreadImport(const unsigned char *list, std::size_t size);

} // namespace zev
