// What the host reads of a table by itself, without the filter: for --info, for the field list of
// the dialog, for the language driver, for the memo file, and to explain a refused open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zevimport {

struct TableField {
    std::string name; // raw bytes of the stored name up to its first NUL (at most 11; dBase 7: 31)
    char type = 0;
    uint8_t length = 0;
    uint8_t decimals = 0;
    uint8_t flags = 0; // Visual FoxPro: 0x01 system, 0x02 nullable, 0x04 binary, 0x08 autoincrement
    bool system = false; // _NullFlags: no column, no value
};

// The families of layouts the host tells apart.
enum class TableDialect { dbase, foxPro, visualFoxPro, dbase7 };

struct TableInfo {
    uint64_t fileSize = 0;
    // A table from a pipe: only its head was read, and fileSize counts the head alone.
    bool sizeKnown = true;
    bool empty = true; // the file has no byte at all
    uint8_t version = 0;
    bool readable = false; // a version byte the filter reads (zevimport asks for every dialect)
    bool dbase4 = false;
    TableDialect dialect = TableDialect::dbase;
    std::string languageDriverName; // dBase 7 header bytes 32-63
    std::string backlink;           // Visual FoxPro: the database container the table belongs to
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t languageDriver = 0;  // header byte 29 (dBase III/IV)
    bool encrypted = false;      // dBase IV encryption flag (byte 15)
    bool headerComplete = false; // the descriptors were read up to their end
    std::vector<TableField> fields;

    bool hasMemoFields() const;
    // The fields whose values carry no text (G, P, Q, W, B as a binary memo): they arrive empty.
    std::vector<std::string> binaryFieldNames() const;
    // ".fpt" for FoxPro tables, ".dbt" for every other.
    std::string memoExtension() const;
};

// The version byte's meaning, for messages: "dBase III", "FoxPro 2 with memo", ...
std::string describeVersion(uint8_t version);
bool isReadableVersion(uint8_t version);

// Parses the head of a table file (the first bytes, however many there are); bounded throughout.
TableInfo parseTableHead(std::span<const uint8_t> head, uint64_t fileSize);
// Reads the first 64 KB of the file; nothing when it cannot be opened (errno tells why).
std::optional<TableInfo> readTableInfo(const std::string &path);

// The types whose values the filter delivers; a selected field of another type gives no value.
// In the later dialects their own types deliver values too (binary ones an empty value).
bool deliversValue(char type);
bool deliversValue(char type, TableDialect dialect);
// A field of `type` holds binary data in that dialect.
bool isBinaryType(char type, TableDialect dialect);

// For each name of the field-name list, the index of its field in the header, matched in table
// order; noField for a name that matches none.
inline constexpr std::size_t noField = static_cast<std::size_t>(-1);
std::vector<std::size_t> fieldIndicesOfNames(const std::vector<std::string> &rawNames,
                                             const TableInfo &info);

} // namespace zevimport
