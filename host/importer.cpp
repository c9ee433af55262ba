// The import; see importer.h.
#include "importer.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "delimited_pool.h"
#include "dialog.h"
#include "file_services.h"
#include "host_services.h"
#include "locale_settings.h"
#include "output_buffer.h"
#include "progress.h"
#include "token_decoder.h"
#include "token_pump.h"
#include "writers.h"

namespace zevimport {

namespace {

// The filter writes at most ZEV_TOKEN_BUFFER_SIZE bytes per call, but the field-name list at open
// is written without a room test: a table of many long names needs more. 64 KB holds any list.
constexpr std::size_t tokenBufferSize = 65536 + 16;
// The length byte of an item holds one more than its payload, so 254 gives 255, the most a byte
// can say.
constexpr std::size_t namedPayloadLimit = 254;
constexpr std::string_view fieldsItemName = "fields";

// Appends one item: tag, length byte, payload. The length is the payload's size plus one, so an
// empty payload gives 1. The payload must not exceed 254 bytes, or the length would wrap round.
void putItem(std::vector<uint8_t>& list, uint8_t tag, const std::vector<uint8_t>& payload) {
    list.push_back(tag);
    list.push_back(static_cast<uint8_t>(1 + payload.size()));
    list.insert(list.end(), payload.begin(), payload.end());
}

// The address as an item's payload, lowest byte first. Only the address is copied, so what it
// points to must stay in place for as long as the list's reader uses it.
std::vector<uint8_t> addressPayload(const void* address) {
    std::vector<uint8_t> payload;
    auto value = reinterpret_cast<uintptr_t>(address);
    for (std::size_t i = 0; i < sizeof(void*); ++i) {
        payload.push_back(static_cast<uint8_t>(value & 0xFF));
        value >>= 8;
    }
    return payload;
}

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link to a regular file counts. An empty path, or one that stat
// fails on, gives false.
bool isFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The result keeps its trailing slash, so findLocations can append a relative path directly. It is
// empty when the link cannot be read.
std::string executableDir() {
    char buffer[4096];
    // readlink adds no terminator, so one byte of the buffer is held back for it.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    buffer[length] = '\0';
    std::string path(buffer);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An unset variable and an empty one both give an empty string, which findLocations takes as not
// given.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string cstPath(const std::string& cstDir, int codePage) {
    return cstDir + "/" + charsetFileName(static_cast<int16_t>(codePage));
}

// Changes a-z only and does not consult the locale, so bytes from 128 on, whose meaning depends on
// the code page, stay as they are.
std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return text;
}

// Splits at commas, spaces and tabs. A run of separators gives no empty names: "A,, B" gives A and
// B.
std::vector<std::string> splitNames(std::string_view text) {
    std::vector<std::string> names;
    std::string name;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!name.empty()) {
                names.push_back(name);
            }
            name.clear();
        } else {
            name.push_back(c);
        }
    }
    if (!name.empty()) {
        names.push_back(name);
    }
    return names;
}

// Owns the loaded library and the three entry points found in it. The pointers lead into the
// library's code, so none may be called after the destructor has closed the handle.
struct FilterModule {
    void* handle = nullptr;
    ZevOpenImportFilter open = nullptr;
    ZevGetFilterToken get = nullptr;
    ZevCloseImportFilter close = nullptr;

    ~FilterModule() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
};

// Fills `module` and returns true only when all three entry points were found. When one is missing
// the handle stays in `module`, whose destructor closes it.
bool loadFilter(const std::string& path, FilterModule& module, std::string& error) {
    // RTLD_NOW binds every symbol here, so an unresolved one makes the load fail with a message
    // and not a later call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded
    // after it.
    module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + path;
        return false;
    }
    module.open = reinterpret_cast<ZevOpenImportFilter>(dlsym(module.handle, "OpenImportFilter"));
    module.get = reinterpret_cast<ZevGetFilterToken>(dlsym(module.handle, "GetFilterToken"));
    module.close = reinterpret_cast<ZevCloseImportFilter>(dlsym(module.handle, "CloseImportFilter"));
    if (module.open == nullptr || module.get == nullptr || module.close == nullptr) {
        error = path + ": not the import filter (its entry points are missing)";
        return false;
    }
    return true;
}

// For remarks that do not end the run, which quiet mode drops. Failures go through fail, which
// prints in quiet mode too.
void note(const Options& options, const std::string& table, const std::string& text) {
    if (!options.quiet) {
        std::fprintf(stderr, "zevimport: %s: %s\n", table.c_str(), text.c_str());
    }
}

void fail(const std::string& table, const std::string& text) {
    std::fprintf(stderr, "zevimport: %s: %s\n", table.c_str(), text.c_str());
}

}  // namespace

// Builds "fields" followed by a byte 1 and the name for each field: "A,B" gives 6 + 2 + 2 = 10
// bytes. Returns nothing when the whole exceeds the item's limit, so with names of ten bytes 22
// fit (6 + 242 = 248) and 23 do not (259).
std::optional<std::vector<uint8_t>> fieldsItemPayload(std::string_view fields) {
    std::vector<uint8_t> payload(fieldsItemName.begin(), fieldsItemName.end());
    for (const std::string& name : splitNames(fields)) {
        payload.push_back(1);
        payload.insert(payload.end(), name.begin(), name.end());
    }
    if (payload.size() > namedPayloadLimit) {
        return std::nullopt;
    }
    return payload;
}

// Writes the items one after another and closes them with the end tag. A selection of kind dialog
// adds no item of its own. The two slot tables are passed by address and must outlive the filter's
// use of them.
std::vector<uint8_t> buildParameterList(const ZevSlot* fileServices, const ZevSlot* hostServices,
                                        int16_t codePage, const Selection& selection) {
    std::vector<uint8_t> list;
    putItem(list, ZEV_TAG_FILE_SERVICES, addressPayload(fileServices));
    putItem(list, ZEV_TAG_HOST_SERVICES, addressPayload(hostServices));
    // The page goes out as two bytes, low byte first: 437 (0x01B5) as B5 01, and -1, used for
    // UTF-8 tables, as FF FF. The unsigned copy keeps the shift free of sign bits.
    const auto page = static_cast<uint16_t>(codePage);
    putItem(list, ZEV_TAG_CODE_PAGE, {static_cast<uint8_t>(page & 0xFF), static_cast<uint8_t>(page >> 8)});
    if (selection.kind == Selection::all) {
        putItem(list, ZEV_TAG_ALL_FIELDS, {});
    } else if (selection.kind == Selection::list) {
        // A list too long for the item would be left out here without a word. runZevimport makes
        // the same test beforehand and switches to the dialog.
        if (const auto payload = fieldsItemPayload(selection.fields)) {
            putItem(list, ZEV_TAG_NAMED, *payload);
        }
    }
    putItem(list, ZEV_TAG_FIELD_NAMES, {});
    list.push_back(ZEV_TAG_END);
    return list;
}

// Tells for each column of the filter's list whether its field's type delivers a value. Both lists
// are walked in table order and a match moves `from` past the field, so two columns of one name
// take two successive fields. With fields A, M, B and columns A, B, the second search starts at M
// and ends at B.
std::vector<bool> columnsWithValues(const std::vector<std::string>& rawNames, const TableInfo& info) {
    // A column that matches no field keeps true, and `from` stays where it was, so the columns
    // after it can still match.
    std::vector<bool> receives(rawNames.size(), true);
    std::size_t from = 0;
    for (std::size_t i = 0; i < rawNames.size(); ++i) {
        for (std::size_t f = from; f < info.fields.size(); ++f) {
            // The filter shows a control character of a name as '*'.
            std::string stored = info.fields[f].name;
            for (char& c : stored) {
                if (static_cast<unsigned char>(c) < 32) {
                    c = '*';
                }
            }
            if (stored == rawNames[i]) {
                receives[i] = deliversValue(info.fields[f].type);
                from = f + 1;
                break;
            }
        }
    }
    return receives;
}

std::optional<ResolvedEncoding> resolveEncoding(const std::string& option, const TableInfo* info,
                                                const std::string& tablePath,
                                                const std::string& cstDir, std::string& note,
                                                std::string& error) {
    // UTF-8 text is passed through, so it needs no table file. For the others only the file's
    // presence is tested, and loading it can still fail later.
    const auto usable = [&](const Encoding& encoding) {
        return encoding.utf8 || isFile(cstPath(cstDir, encoding.codePage));
    };
    // An encoding asked for by name has no fallback: an unknown name or a missing table ends the
    // search with an error.
    if (option != "auto") {
        const auto encoding = parseEncodingName(option);
        if (!encoding) {
            error = "unknown encoding '" + option + "' (see --list-encodings)";
            return std::nullopt;
        }
        if (!usable(*encoding)) {
            error = "no character-set table for code page " + std::to_string(encoding->codePage) +
                    " in " + cstDir + " (see --list-encodings)";
            return std::nullopt;
        }
        return ResolvedEncoding{*encoding, "--encoding"};
    }
    if (info != nullptr && info->languageDriver != 0) {
        char id[8];
        std::snprintf(id, sizeof id, "0x%02X", info->languageDriver);
        // Both ways of failing here leave a note and go on to the .cpg file.
        if (const LanguageDriver* driver = findLanguageDriver(info->languageDriver)) {
            const Encoding encoding{driver->codePage, false};
            if (usable(encoding)) {
                return ResolvedEncoding{encoding, std::string("language driver ") + id};
            }
            note = std::string("language driver ") + id + " names code page " +
                   std::to_string(driver->codePage) + ", which has no character-set table";
        } else {
            note = std::string("unknown language driver ") + id;
        }
    }
    const std::string cpg = findSiblingPath(tablePath, ".cpg");
    if (std::FILE* file = std::fopen(cpg.c_str(), "rb")) {
        char text[128] = {};
        // At most 127 bytes are read, and the count goes along with them, so the parser does not
        // depend on a terminator.
        const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        if (const auto encoding = parseCpgText(std::string_view(text, got))) {
            if (usable(*encoding)) {
                // The driver's note would say that its page could not be used, but a usable .cpg
                // has settled the question, so no remark is left to make.
                if (!note.empty()) {
                    note.clear();
                }
                return ResolvedEncoding{*encoding, baseName(cpg)};
            }
            // Joined to the driver's note by "; " when there is one, so one message tells of both
            // failed sources.
            note += (note.empty() ? "" : "; ") + baseName(cpg) + " names code page " +
                    std::to_string(encoding->codePage) + ", which has no character-set table";
        }
    }
    const Encoding fallback{1252, false};
    // The last resort needs its table too; without it no encoding is left to try.
    if (!usable(fallback)) {
        error = "no character-set table for code page 1252 in " + cstDir;
        return std::nullopt;
    }
    // The remark about 1252 is made only when some source named an encoding in vain. A table that
    // names none gets the default silently.
    if (!note.empty()) {
        note += "; reading it as code page 1252 (choose another with --encoding)";
    }
    return ResolvedEncoding{fallback, "default"};
}

// Turns the filter's open status into the message for the user. `openError` is the errno of the
// failed open, or 0, and `fieldMessageShown` tells a field list that was refused with a message
// from a dialog that was cancelled.
std::string openFailureText(uint16_t status, const TableInfo* info, int openError,
                            bool fieldMessageShown) {
    char version[8] = "";
    if (info != nullptr && !info->empty) {
        std::snprintf(version, sizeof version, "0x%02X", info->version);
    }
    switch (status) {
    case ZEV_OPEN_NO_MEMORY:
        return "the filter ran out of memory while opening the table";
    case ZEV_OPEN_UNKNOWN_VERSION:
        if (info == nullptr || info->empty) {
            return "not a dBase II, III or IV table (the file is empty)";
        }
        return std::string("not a dBase II, III or IV table (version byte ") + version + ": " +
               describeVersion(info->version) + ")";
    case ZEV_OPEN_CANNOT_OPEN:
        // An error number of 0 would be worded as success, so ENOENT takes its place.
        return std::string("cannot open the table: ") + std::strerror(openError != 0 ? openError : ENOENT);
    case ZEV_OPEN_CANNOT_READ:
        return "cannot read the table's first byte";
    case ZEV_OPEN_BAD_HEADER:
        if (info != nullptr && info->encrypted) {
            return "the table is encrypted (dBase IV encryption flag set)";
        }
        return std::string("the table header was refused (version byte ") + version +
               ": damaged or incomplete field descriptors)";
    case ZEV_OPEN_DIALOG_FAILED:
        return fieldMessageShown ? "the field list was not accepted"
                                 : "the field selection was cancelled";
    default:
        return "the filter refused the table with the undocumented status " + std::to_string(status);
    }
}

// Gives each open status an exit code of its own, so a calling script can tell the causes apart.
// Any other value becomes exitUnknownStatus.
int exitCodeForOpenStatus(uint16_t status) {
    switch (status) {
    case ZEV_OPEN_OK: return exitOk;
    case ZEV_OPEN_NO_MEMORY: return exitNoMemory;
    case ZEV_OPEN_UNKNOWN_VERSION: return exitNotDbase;
    case ZEV_OPEN_CANNOT_OPEN: return exitCannotOpen;
    case ZEV_OPEN_CANNOT_READ: return exitCannotRead;
    case ZEV_OPEN_BAD_HEADER: return exitBadHeader;
    case ZEV_OPEN_DIALOG_FAILED: return exitSelection;
    default: return exitUnknownStatus;
    }
}

// Finds the filter, the character-set tables and the dialog scripts. Nothing here fails: a path
// that leads nowhere shows up when its file is loaded.
Locations findLocations(const Options& options) {
    Locations where;
    const std::string exeDir = executableDir();
    // The first source that gives a path wins: option, environment variable, the place relative to
    // the program, the build tree. Only the third is tested with `exists`. A program in /usr/bin/
    // tries /usr/bin/../lib/zev/libzevdbaso.so for the filter.
    const auto pick = [&](const std::string& option, const char* variable, const std::string& installed,
                          const std::string& built, bool (*exists)(const std::string&)) {
        if (!option.empty()) {
            return option;
        }
        const std::string fromEnvironment = environment(variable);
        if (!fromEnvironment.empty()) {
            return fromEnvironment;
        }
        if (!exeDir.empty() && exists(exeDir + installed)) {
            return exeDir + installed;
        }
        return built;
    };
#ifndef ZEV_INSTALLED_FILTER
// One test governs all six macros, so a build that defines ZEV_INSTALLED_FILTER must define the
// other five as well.
#define ZEV_INSTALLED_FILTER "../lib/zev/libzevdbaso.so"
#define ZEV_INSTALLED_CST_DIR "../share/zev/cst"
#define ZEV_INSTALLED_DATA_DIR "../share/zev"
#define ZEV_BUILD_FILTER "lib/libzevdbaso.so"
#define ZEV_BUILD_CST_DIR "cst"
#define ZEV_BUILD_DATA_DIR "data"
#endif
    where.filter = pick(options.filter, "ZEV_FILTER", ZEV_INSTALLED_FILTER, ZEV_BUILD_FILTER, isFile);
    where.cstDir = pick(options.cstDir, "ZEV_CST_DIR", ZEV_INSTALLED_CST_DIR, ZEV_BUILD_CST_DIR, isDirectory);
    // The data directory has neither option nor variable, and the presence of the dialog script
    // decides between the two places.
    const std::string installedData = exeDir + ZEV_INSTALLED_DATA_DIR;
    where.dataDir = !exeDir.empty() && isFile(installedData + "/zevdbasw.xsk") ? installedData
                                                                              : ZEV_BUILD_DATA_DIR;
    // Users of dataDir append file names directly, so it must end in a slash. back() needs a
    // non-empty string, so ZEV_BUILD_DATA_DIR must not be empty.
    if (where.dataDir.back() != '/') {
        where.dataDir.push_back('/');
    }
    return where;
}

// Builds the text for the info option and prints nothing itself. An empty file ends the
// description after the version line, since there is no header to describe.
std::string describeTable(const std::string& path, const TableInfo& info, const std::string& cstDir,
                          const std::string& memoOption) {
    std::string text;
    // Holds one formatted line at a time, and snprintf cuts what does not fit. The paths are
    // appended to `text` directly and so are not bound by its size.
    char line[256];
    text += "table:            " + path + "\n";
    if (info.empty) {
        return text + "version byte:     none (the file is empty)\n";
    }
    std::snprintf(line, sizeof line, "version byte:     0x%02X (%s)%s\n", info.version,
                  describeVersion(info.version).c_str(), info.readable ? "" : ", not read by the filter");
    text += line;
    if (info.version != 0x02) {
        const LanguageDriver* driver = findLanguageDriver(info.languageDriver);
        if (info.languageDriver == 0) {
            text += "language driver:  0x00 (none given)\n";
        } else if (driver != nullptr) {
            std::snprintf(line, sizeof line, "language driver:  0x%02X (%s: code page %d)\n",
                          info.languageDriver, driver->description, driver->codePage);
            text += line;
        } else {
            std::snprintf(line, sizeof line, "language driver:  0x%02X (unknown)\n", info.languageDriver);
            text += line;
        }
    }
    std::string note;
    std::string error;
    // The encoding is worked out as "auto", whatever --encoding said. If none is found the line is
    // left out, and the note and error are dropped.
    if (const auto encoding = resolveEncoding("auto", &info, path, cstDir, note, error)) {
        text += "code page:        " + describeEncoding(encoding->encoding) + ", from " +
                encoding->source + "\n";
    }
    std::snprintf(line, sizeof line, "records:          %u (in the header)\n", info.recordCount);
    text += line;
    std::snprintf(line, sizeof line, "header, record:   %u bytes, %u bytes\n", info.headerLength,
                  info.recordLength);
    text += line;
    if (info.encrypted) {
        text += "encrypted:        yes\n";
    }
    text += "fields:           " + std::to_string(info.fields.size()) +
            (info.headerComplete ? "" : " (the descriptors end early)") + "\n";
    // Converts the field names for display. For UTF-8, or when the table cannot be loaded, the
    // bytes pass through unchanged, so the fields are listed either way.
    const Utf8Converter converter = [&] {
        std::string ignored;
        std::string unused;
        const auto encoding = resolveEncoding("auto", &info, path, cstDir, unused, ignored);
        if (encoding && !encoding->encoding.utf8) {
            if (const auto table = loadCharsetTable(cstPath(cstDir, encoding->encoding.codePage))) {
                return Utf8Converter(*table);
            }
        }
        return Utf8Converter::passThrough();
    }();
    for (const TableField& field : info.fields) {
        // A type byte outside printable ASCII, as a damaged descriptor may hold, is shown as '?'.
        std::snprintf(line, sizeof line, "  %-11s %c %3u %2u\n", converter.convert(field.name).c_str(),
                      field.type >= 32 && field.type < 127 ? field.type : '?', field.length,
                      field.decimals);
        text += line;
    }
    if (info.hasMemoFields()) {
        const std::string memo = memoOption.empty() ? findSiblingPath(path, ".dbt") : memoOption;
        text += "memo file:        " + memo + (isFile(memo) ? " (found)" : " (not found)") + "\n";
    } else {
        text += "memo file:        none needed\n";
    }
    return text;
}

// Runs the whole import and returns the exit code. Everything the user can get wrong in the
// options is settled before the filter is loaded. The filter is then opened with the parameter
// list, the output is created, and the pump's chunks go to a sink until a status or a write error
// ends the loop. From the filter's opening on, each way out closes it first.
int runZevimport(const Options& options) {
    const Locations where = findLocations(options);

    // Answered before the table is looked at, so it needs no table.
    if (options.listEncodings) {
        const std::vector<int> pages = availableCodePages(where.cstDir);
        if (pages.empty()) {
            std::fprintf(stderr, "zevimport: no character-set tables in %s\n", where.cstDir.c_str());
            return exitSetup;
        }
        for (int page : pages) {
            const std::string name = codePageName(page);
            std::printf("%-6d %s\n", page, name.c_str());
        }
        std::printf("utf-8  tables whose text is UTF-8 (passed through)\n");
        return exitOk;
    }

    const std::string& tablePath = options.table;
    const std::string tableName = baseName(tablePath);
    // Cleared first, so that tableError is 0 and not a leftover when reading fails without setting
    // errno.
    errno = 0;
    const std::optional<TableInfo> info = readTableInfo(tablePath);
    // Saved at once, because the calls that follow may change errno. It serves as the reason for a
    // failed open when the file services recorded none.
    const int tableError = errno;
    if (options.info) {
        // A table that cannot be read ends only the info request here. An import goes on without
        // `info` and leaves the verdict to the filter's open status.
        if (!info) {
            fail(tableName, std::string("cannot open the table: ") + std::strerror(tableError));
            return exitCannotOpen;
        }
        std::fputs(describeTable(tablePath, *info, where.cstDir, options.memo).c_str(), stdout);
        return exitOk;
    }

    // The code page: the filter reads the table in it, we turn it into UTF-8.
    std::string encodingNote;
    std::string encodingError;
    const auto encoding = resolveEncoding(options.encoding, info ? &*info : nullptr, tablePath,
                                          where.cstDir, encodingNote, encodingError);
    if (!encoding) {
        if (options.encoding != "auto") {
            std::fprintf(stderr, "zevimport: %s\n", encodingError.c_str());
            // A name that parses failed for want of its table, which is a matter of setup; one
            // that does not parse is a usage error.
            return parseEncodingName(options.encoding) ? exitSetup : exitUsage;
        }
        fail(tableName, encodingError);
        return exitSetup;
    }
    // A table of a kind the filter does not read will be refused anyway, so a remark about its
    // encoding would only distract.
    if (!encodingNote.empty() && info && info->readable) {
        note(options, tableName, encodingNote);
    }
    FileSettings files;
    files.tablePath = tablePath;
    files.memoPath = options.memo;
    files.cstDir = where.cstDir;
    files.scriptDir = where.dataDir;
    // Threads beside the filter's where the machine has the processors for them: the next
    // windows of the table and memo file read ahead, and writers (below).
    const unsigned processors = std::thread::hardware_concurrency();
    files.readAhead = processors >= 6;
    // Stays empty for UTF-8 tables, which makes both conversions below pass text through
    // unchanged.
    std::optional<CharsetTable> table;
    int16_t itemCodePage = -1;
    if (encoding->encoding.utf8) {
        // The filter translates set -1 into set -1 unchanged; the bytes stay UTF-8.
        files.tableTextCharsetBytes = encodeCharsetTable(identityCharsetTable());
    } else {
        files.tableTextCharset = cstPath(where.cstDir, encoding->encoding.codePage);
        // resolveEncoding only saw that the file exists; its content is read here, so this can
        // still fail.
        table = loadCharsetTable(files.tableTextCharset);
        if (!table) {
            fail(tableName, "cannot read the character-set table " + files.tableTextCharset);
            return exitSetup;
        }
        itemCodePage = static_cast<int16_t>(encoding->encoding.codePage);
    }
    const Utf8Converter converter = table ? Utf8Converter(*table) : Utf8Converter::passThrough();
    // The way back from the converter: field names typed by the user become bytes in the table's
    // code page, as the filter holds them.
    const auto toTableText = [&](const std::string& utf8) {
        return table ? encodeFromUtf8(utf8, *table) : utf8;
    };

    // Date and numbers.
    HostSettings hostSettings;
    std::string dateError;
    hostSettings.datePattern = resolveDatePattern(options.dateFormat, dateError);
    if (hostSettings.datePattern.empty()) {
        std::fprintf(stderr, "zevimport: --date-format: %s\n", dateError.c_str());
        return exitUsage;
    }
    // An explicit separator wins over the locale's.
    hostSettings.decimalSeparator = options.decimalSeparator.value_or(localeDecimalSeparator());
    // The messages are converted from code page 437, whatever the table's own page is. Without
    // that table the settings keep their default converter, and the import goes on.
    if (const auto messages = loadCharsetTable(cstPath(where.cstDir, 437))) {
        hostSettings.messageConverter = Utf8Converter(*messages);
    }

    // The selection, and the dialog that answers the filter.
    const bool interactive = isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
    Selection selection;
    // Set only for a field list too long for the parameter list, and then handed over by the
    // dialog callback below.
    std::optional<std::string> scriptedFields;
    if (options.all) {
        selection.kind = Selection::all;
    } else if (options.fields) {
        selection.kind = Selection::list;
        selection.fields = toTableText(*options.fields);
        // Tested after the conversion, because the limit counts bytes in the table's code page and
        // not those of the UTF-8 option.
        if (!fieldsItemPayload(selection.fields)) {
            // Too long for item 8: the dialog hands it over instead.
            selection.kind = Selection::dialog;
            // Splitting and joining again leaves one comma between names, whatever mix of commas,
            // spaces and tabs the option had.
            const std::vector<std::string> names = splitNames(selection.fields);
            std::string joined;
            for (const std::string& name : names) {
                joined += (joined.empty() ? "" : ",") + name;
            }
            scriptedFields = joined;
        }
    } else {
        // Without a terminal nobody could answer the dialog, so all fields are taken.
        selection.kind = interactive ? Selection::dialog : Selection::all;
    }
    std::vector<DialogField> dialogFields;
    if (info) {
        for (const TableField& field : info->fields) {
            dialogFields.push_back({converter.convert(field.name), field.type, field.length});
        }
    }
    // Answers the filter's request for a field selection: from the scripted list if there is one,
    // with empty values when there is no terminal, otherwise by running the dialog. It refers to
    // locals of this function and must not outlive it.
    const DialogRunner dialog = [&](const std::string& scriptPath) -> DialogValues {
        if (scriptedFields) {
            DialogAnswer answer{DialogAnswer::selected, *scriptedFields};
            // The list answers one request only. A further one is treated as if no list had been
            // given.
            scriptedFields.reset();
            return dialogValuesFor(answer);
        }
        if (!interactive) {
            return DialogValues{};
        }
        std::string error;
        auto script = loadDialogScript(scriptPath, error);
        if (!script) {
            std::string fallbackError;
            // The script the filter named is tried first, then the one in the data directory. If
            // both fail, the first error is reported, as it concerns the file that was asked for.
            script = loadDialogScript(where.dataDir + "zevdbasw.xsk", fallbackError);
        }
        if (!script) {
            fail(tableName, "cannot run the field-selection dialog: " + error);
            return DialogValues{};
        }
        DialogAnswer answer = runTerminalDialog(*script, tableName, dialogFields, stdin, stderr);
        if (answer.kind == DialogAnswer::selected) {
            // The dialog showed converted names, so the answer goes back into the table's code
            // page, with a-z in upper case.
            answer.fields = upperAscii(toTableText(answer.fields));
        }
        return dialogValuesFor(answer);
    };

    // Both hosts are declared before the filter module and so destroyed after it: the library is
    // unloaded while the slots it was given still exist. `files` and `hostSettings` are moved from
    // here on and must not be used again.
    FileServicesHost fileHost(std::move(files));
    HostServicesHost host(std::move(hostSettings), dialog);
    // Shows each message as it arrives. Whether there were any decides the wording below when the
    // selection fails.
    host.onMessage = [&](const std::string& message) { fail(tableName, message); };

    FilterModule filter;
    std::string loadError;
    if (!loadFilter(where.filter, filter, loadError)) {
        std::fprintf(stderr, "zevimport: cannot load the filter: %s\n", loadError.c_str());
        return exitSetup;
    }

    // One buffer serves in turn for the parameter list, the field names that open writes back, and
    // the token chunks.
    std::vector<uint8_t> buffer(tokenBufferSize, 0);
    const std::vector<uint8_t> parameters =
        buildParameterList(fileHost.slots(), host.slots(), itemCodePage, selection);
    // The list fits with much room: with eight-byte addresses and the longest field item it has 10
    // + 10 + 4 + 256 + 2 + 1 = 283 bytes.
    std::memcpy(buffer.data(), parameters.data(), parameters.size());
    const uint32_t hostValue = 0;
    const uint16_t openStatus = filter.open(0, &hostValue, buffer.data());
    if (openStatus != ZEV_OPEN_OK) {
        // The filter is closed after a refused open as well. The counters used for the message
        // belong to the file host and outlive the call.
        filter.close();
        fail(tableName, openFailureText(openStatus, info ? &*info : nullptr,
                                        fileHost.counters().tableOpenError != 0
                                            ? fileHost.counters().tableOpenError
                                            : tableError,
                                        !host.messages().empty()));
        return exitCodeForOpenStatus(openStatus);
    }

    // Decoded before the pump starts, since the pump is given the same buffer. A list that cannot
    // be decoded gives no names.
    const std::vector<std::string> rawNames =
        decodeFieldNameList(std::span<const uint8_t>(buffer.data(), buffer.size())).value_or(
            std::vector<std::string>{});

    // The memo fields are left out when their file cannot be opened; say so once.
    if (info && info->hasMemoFields() && fileHost.counters().memoOpenFailed) {
        std::vector<std::string> wanted;
        for (const TableField& field : info->fields) {
            if (field.type != 'M') {
                continue;
            }
            // Only an explicit list can rule a memo field out here. After a dialog the choice is
            // not known at this point, so each memo field is named.
            const bool chosen = selection.kind != Selection::list ||
                                [&] {
                                    // The option's names may be in lower case, so they are raised
                                    // before the comparison. Both sides are in the table's code
                                    // page; only the names for the message are converted.
                                    for (const std::string& name : splitNames(upperAscii(selection.fields))) {
                                        if (name == field.name) return true;
                                    }
                                    return false;
                                }();
            if (chosen) {
                wanted.push_back(converter.convert(field.name));
            }
        }
        if (!wanted.empty()) {
            std::string list;
            for (const std::string& name : wanted) {
                list += (list.empty() ? "" : ", ") + name;
            }
            note(options, tableName, "cannot open the memo file " + baseName(fileHost.counters().memoPath) +
                                         "; the memo fields (" + list + ") are left out");
        }
    }

    std::FILE* out = stdout;
    // Owns the output file only when one was opened, so standard output is not closed here.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> outFile(nullptr, &std::fclose);
    if (!options.output.empty() && options.output != "-") {
        // Opened only after the filter has accepted the table: "wb" empties an existing file, and
        // a refused table must not cost the user an earlier result.
        outFile.reset(std::fopen(options.output.c_str(), "wb"));
        if (!outFile) {
            filter.close();
            std::fprintf(stderr, "zevimport: %s: %s\n", options.output.c_str(), std::strerror(errno));
            return exitWriteError;
        }
        out = outFile.get();
    }
    OutputBuffer output(out);
    std::unique_ptr<RecordWriter> writer;
    std::unique_ptr<TokenSink> sink;
    if (options.format == Format::tokens) {
        // Tokens go straight to the output without being assembled into records, so neither a
        // record writer nor `receives` is needed.
        sink = std::make_unique<TokensWriter>(output, converter);
    } else {
        // Without table information the vector is empty, as no types are known.
        std::vector<bool> receives = info ? columnsWithValues(rawNames, *info) : std::vector<bool>{};
        if (options.format == Format::jsonl) {
            writer = std::make_unique<JsonLinesWriter>(output);
            sink = std::make_unique<RecordAssembler>(converter, *writer, std::move(receives));
        } else {
            // Three writers keep up with the filter on memo text, two nearly so; with fewer
            // processors the pool converts on this thread.
            const std::size_t writers = processors >= 6 ? 3 : processors >= 4 ? 2 : 0;
            sink = std::make_unique<DelimitedPool>(output, converter, options.format, options.header,
                                                   std::move(receives), writers);
        }
    }
    // The names must reach the sink before the first chunk.
    sink->fieldNames(rawNames);

    const uint64_t size = info ? info->fileSize : 0;
    // Quiet mode wins over --progress. Without either, the bar appears only on a terminal and for
    // tables larger than the threshold.
    const bool showProgress =
        !options.quiet && (options.progress || (isatty(STDERR_FILENO) == 1 && size > progressThreshold));
    ProgressBar progress(stderr, size, showProgress);

    int exitCode = exitOk;
    TokenPump pump(filter.get, buffer.data(), fileHost.counters(), true);
    // Each round takes one batch, feeds its chunks to the sink and then acts on the status of its
    // last call.
    for (bool more = true; more;) {
        const TokenPump::Batch& batch = pump.next();
        const uint16_t status = batch.status;
        // Every call but the batch's last gave a chunk; the last one's status decides.
        const bool statusChunk = status == ZEV_TOKEN_READ_ERROR || status == ZEV_TOKEN_NO_MEMORY;
        bool writeFailed = false;
        for (std::size_t i = 0; i < batch.chunks(); ++i) {
            sink->chunk(batch.buffer(i));  // the sink finds the chunk's end
            // A write error stops the run at once, except on the last chunk of a batch that ends
            // in a read or memory error. There the status is still handled, so the filter's
            // failure is reported and sets the exit code.
            if (output.failed() && !(statusChunk && i + 1 == batch.chunks())) {
                writeFailed = true;
                break;
            }
        }
        progress.update(batch.tableBytesRead);
        // After a write error exitCode is still exitOk; the message and code for it come from the
        // flush below.
        if (writeFailed || status == ZEV_TOKEN_END) {
            break;
        }
        switch (status) {
        case ZEV_TOKEN_CHUNK:
            more = !output.failed();
            break;
        case ZEV_TOKEN_READ_ERROR: {
            // The bar is ended before the message is printed, since both go to standard error.
            progress.finish();
            // 0 when no error number was recorded, and the message then gives no reason.
            const int error = batch.readError;
            fail(tableName, std::string("reading the table failed") +
                                (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) +
                                "; the records before the failure were written");
            exitCode = exitReadError;
            more = false;
            break;
        }
        case ZEV_TOKEN_NO_MEMORY:
            progress.finish();
            fail(tableName, "the filter ran out of memory; the records before were written");
            exitCode = exitNoMemory;
            more = false;
            break;
        default:
            progress.finish();
            fail(tableName, "the filter answered with the undocumented status " + std::to_string(status));
            exitCode = exitUnknownStatus;
            more = false;
            break;
        }
    }
    // The pump is what calls the filter's get function, so it must be stopped before the filter is
    // closed.
    pump.stop();
    filter.close();
    // Reached after failures too, so the records received before one can still be written. It must
    // come before the flush, which can only send what the sink has handed over.
    sink->streamEnd();
    // Set for JSON Lines only; the other sinks have no separate writer to finish.
    if (writer) {
        writer->finish();
    }
    // The failure branches have already ended the bar.
    if (exitCode == exitOk) {
        progress.finish();
    }
    if (!output.flush()) {
        std::fprintf(stderr, "zevimport: %s: %s\n",
                     options.output.empty() || options.output == "-" ? "standard output" : options.output.c_str(),
                     std::strerror(output.error()));
        // An earlier failure keeps its exit code, because it came first and explains more than the
        // write error that followed.
        return exitCode == exitOk ? exitWriteError : exitCode;
    }
    // Closed by hand because the smart pointer would ignore fclose's result, and a write error may
    // show only when the last buffered bytes go out. release() keeps the file from being closed
    // twice.
    if (outFile) {
        std::FILE* file = outFile.release();
        if (std::fclose(file) != 0 && exitCode == exitOk) {
            std::fprintf(stderr, "zevimport: %s: %s\n", options.output.c_str(), std::strerror(errno));
            return exitWriteError;
        }
    }
    return exitCode;
}

}  // namespace zevimport
