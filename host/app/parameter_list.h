// The parameter list zevimport writes at the head of the token buffer for OpenImportFilter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zev/host_abi.h"

namespace zevimport {

// How the fields are chosen.
struct Selection {
    enum Kind { all, list, dialog } kind = all;
    std::string fields; // list: names separated by commas, in the table's code page
};

// The payload of item 8 holds at most 254 bytes: "fields", then each name behind a byte 1.
// Nothing when the list does not fit.
std::optional<std::vector<uint8_t>> fieldsItemPayload(std::string_view fields);

// The parameter list: 13, 14, 19 and the selection (8 or 24, never 8 behind 10, where the filter
// would read it as a "merge" item), 66 (damage reports), then 10, 64 (every dialect), with
// `threadImport` 67 (an import of the calling thread's own), for a token buffer larger than the
// least one 68 (its size), and the end tag. A list selection that does not fit item 8 is left
// out: the host then answers the dialog with it.
std::vector<uint8_t> buildParameterList(const ZevSlot *fileServices, const ZevSlot *hostServices,
                                        int16_t codePage, const Selection &selection,
                                        bool threadImport = false,
                                        uint32_t tokenBuffer = ZEV_TOKEN_BUFFER_SIZE);

} // namespace zevimport
