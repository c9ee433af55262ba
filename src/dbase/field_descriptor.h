// The table's fields as the header describes them, in the order they lie in a record.
#pragma once

#include <cstdint>

namespace zev {

// One field of the table. The list starts with a made-up descriptor for the deletion byte that
// opens every record (name 0x1A, type C, length 1), so that a record can be consumed as a plain
// sequence of fixed-width pieces.
struct FieldDescriptor {
    char name[12];                // stored name up to its first NUL, translated, NUL-terminated
    char type;                    // type letter as stored
    std::uint8_t length;          // bytes the field takes in every record
    std::uint8_t decimals;        // as stored; nothing depends on it
    std::uint16_t selectionIndex; // 0: not imported; 1..n: place among the imported fields
    FieldDescriptor *next;
};

constexpr char kDeletionMarkName = 0x1A;

inline bool isDeletionMark(const FieldDescriptor &field) { return field.name[0] == kDeletionMarkName; }

// What the header reader learns of the table.
struct TableHeader {
    std::uint8_t tableVersion;
    std::uint8_t dbase4Format;  // version 0x43, 0x63 or 0x8B
    std::uint32_t recordCount;  // as the header claims; the walk does not rely on it
    FieldDescriptor *firstField; // the deletion-mark descriptor
    FieldDescriptor *lastField;
    // Descriptors appended, the deletion mark included; after field selection, one more than
    // the number of selected fields.
    std::int32_t fieldCount;
};

// Frees every descriptor from firstField on; the header is left empty.
void freeFieldList(TableHeader &header);

bool hasMemoField(const TableHeader &header);

} // namespace zev
