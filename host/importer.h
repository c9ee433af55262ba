// The import itself: finding the filter and the tables, choosing the code page, writing the
// parameter list, driving OpenImportFilter / GetFilterToken / CloseImportFilter, and turning
// every status into a message and an exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codepage.h"
#include "options.h"
#include "table_info.h"
#include "zev/host_abi.h"

namespace zevimport {

// How the fields are chosen.
struct Selection {
    enum Kind { all, list, dialog } kind = all;
    std::string fields;  // list: names separated by commas, in the table's code page
};

// The payload of item 8 holds at most 254 bytes: "fields", then each name behind a byte 1.
// Nothing when the list does not fit.
std::optional<std::vector<uint8_t>> fieldsItemPayload(std::string_view fields);

// The parameter list: 13, 14, 19 and the selection (8 or 24, never 8 behind 10, where the filter
// would read it as a "merge" item), then 10 and the end tag. A list selection that does not fit
// item 8 is left out: the host then answers the dialog with it.
std::vector<uint8_t> buildParameterList(const ZevSlot* fileServices, const ZevSlot* hostServices,
                                        int16_t codePage, const Selection& selection);

// Which columns of the field-name list receive a value: a selected field of a type the filter
// does not convert sends none. Names are matched in table order against the header's fields.
std::vector<bool> columnsWithValues(const std::vector<std::string>& rawNames, const TableInfo& info);

struct ResolvedEncoding {
    Encoding encoding;
    std::string source;  // "language driver 0x57", ".cpg file", "default", "--encoding"
};

// --encoding auto|CP: the language driver byte, then a .cpg file beside the table, then 1252.
// Only code pages with a .cst table in `cstDir` are taken; `note` receives why a choice was
// passed over, `error` why an explicit one cannot be had.
std::optional<ResolvedEncoding> resolveEncoding(const std::string& option, const TableInfo* info,
                                                const std::string& tablePath,
                                                const std::string& cstDir, std::string& note,
                                                std::string& error);

// The message for a failed OpenImportFilter, without the "zevimport: TABLE: " in front.
std::string openFailureText(uint16_t status, const TableInfo* info, int openError,
                            bool fieldMessageShown);
int exitCodeForOpenStatus(uint16_t status);

// Where things are, in order: an option, the environment, beside the installed program, the
// build tree.
struct Locations {
    std::string filter;
    std::string cstDir;
    std::string dataDir;  // the folder of zevdbasw.xsk, ending in '/'
};
Locations findLocations(const Options& options);

// --info.
std::string describeTable(const std::string& path, const TableInfo& info, const std::string& cstDir,
                          const std::string& memoOption);

// The whole program after the command line; returns the exit code.
int runZevimport(const Options& options);

}  // namespace zevimport
