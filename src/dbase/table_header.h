// The dBase II and dBase III/IV table headers, read into the list of field descriptors.
#pragma once

#include <cstdint>

#include "dbase/field_descriptor.h"

namespace zev {

struct InputBuffer;
struct CharsetTranslator;

// Why a header reader gave up.
enum class HeaderResult : std::uint8_t {
    accepted,
    refused,   // not a table this filter reads, or a header that contradicts itself
    truncated, // the file ended inside the header, or could not be read
    noMemory,  // no room for a descriptor
};

// What the readers need besides the header record: the bytes, and the translation of names.
struct HeaderSource {
    InputBuffer &input;
    CharsetTranslator *translator;
    std::int16_t textCodePage;
};

bool isKnownVersion(std::uint8_t versionByte);
bool isDbase4Version(std::uint8_t versionByte);

// Both read the header behind the version byte (already consumed) through nextBytes and build
// the descriptor list in `header`. Descriptors made before a refusal stay in the list.
HeaderResult readDbase3Header(TableHeader &header, HeaderSource source);
HeaderResult readDbase2Header(TableHeader &header, HeaderSource source);

} // namespace zev
