// String tables stored inside a library as an ELF note, and the compile-time encoder that
// turns their readable UTF-8 source text into the bytes of the table's code page.
//
// A library carries its table as one note in a section named ".note.zev.<something>". The
// linker gives every SHT_NOTE section a place in a loaded PT_NOTE segment, so the table is in
// memory as soon as the library is, needs no exported symbol, and `readelf -n` shows it.
//
// Note layout (every number little-endian, the note header in the ELF's own byte order,
// which is little-endian on every target we build for):
//
//   offset  size  field
//   0       4     namesz = 4
//   4       4     descsz = length of the description below, without padding
//   8       4     type   = kStringTableNoteType
//   12      4     name   = "ZEV\0"
//   16      2     codePage (437, 850, ...)
//   18      2     entryCount
//   20      ...   entryCount entries, each: u16 id, u16 length, `length` bytes of text
//                 (no NUL), then zero padding of the note to a multiple of 4
//
// The reader (resources.cpp) trusts none of this: every length is checked against the bytes
// that are really there.
//
// The encoder runs at compile time only. A character the code page lacks, a malformed UTF-8
// sequence, a NUL inside a text, a text longer than 65535 bytes or an id used twice makes the
// build fail, so a table that compiles is a table that is stored exactly as written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zev::platform {

inline constexpr char kStringNoteOwner[4] = {'Z', 'E', 'V', '\0'};
// High half "ZS" (a ZEV string table), low half the layout version.
inline constexpr std::uint32_t kStringTableNoteType = 0x5A530001;

inline constexpr std::size_t kNoteHeaderSize = 12;       // namesz, descsz, type
inline constexpr std::size_t kStringNoteNameSize = 4;    // "ZEV\0", already a multiple of 4
inline constexpr std::size_t kStringTableHeaderSize = 4; // codePage, entryCount
inline constexpr std::size_t kStringEntryHeaderSize = 4; // id, length

inline constexpr std::uint16_t kCodePage437 = 437;
inline constexpr std::uint16_t kCodePage850 = 850;

// Bytes 0x80 to 0xFF of the two code pages, as Unicode scalar values. Bytes below 0x80 are
// ASCII in both.
inline constexpr char32_t kCodePage437Upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // 0xF8
};

inline constexpr char32_t kCodePage850Upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 0xA0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, // 0xB0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, // 0xC8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, // 0xD0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, // 0xD8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, // 0xE0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, // 0xE8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, // 0xF0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0, // 0xF8
};

constexpr int findInUpperHalf(const char32_t (&upper)[128], char32_t character) {
    for (int index = 0; index < 128; ++index) {
        if (upper[index] == character) return 0x80 + index;
    }
    return -1;
}

// The byte that stands for `character` in `codePage`, or -1 when the page has none (or the
// page is not one we carry). U+0000 has none: a stored text never holds a NUL.
constexpr int encodeCharacter(char32_t character, std::uint16_t codePage) {
    if (character == 0) return -1;
    if (character < 0x80) return static_cast<int>(character);
    if (codePage == kCodePage437) return findInUpperHalf(kCodePage437Upper, character);
    if (codePage == kCodePage850) return findInUpperHalf(kCodePage850Upper, character);
    return -1;
}

// One character decoded from UTF-8: its value and the bytes it took, or length 0 when the
// bytes at `position` are not a well-formed, shortest-form scalar value.
struct Utf8Character {
    char32_t value;
    std::size_t length;
};

constexpr Utf8Character decodeUtf8(std::u8string_view text, std::size_t position) {
    const Utf8Character bad{0, 0};
    if (position >= text.size()) return bad;
    const auto lead = static_cast<std::uint8_t>(text[position]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) return Utf8Character{lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return bad;
    }
    if (text.size() - position < length) return bad;
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<std::uint8_t>(text[position + index]);
        if ((next & 0xC0) != 0x80) return bad;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return bad;
    return Utf8Character{value, length};
}

// The number of bytes `text` takes in a single-byte code page (its number of characters), or
// std::u8string_view::npos when it is not well-formed UTF-8.
constexpr std::size_t encodedLength(std::u8string_view text) {
    std::size_t count = 0;
    for (std::size_t position = 0; position < text.size(); ++count) {
        const Utf8Character character = decodeUtf8(text, position);
        if (character.length == 0) return std::u8string_view::npos;
        position += character.length;
    }
    return count;
}

// Encodes `text` into `output` (room for `capacity` bytes). Returns the bytes written, or
// npos when a character is malformed or missing from the page or the room is too small.
constexpr std::size_t encodeText(std::u8string_view text, std::uint16_t codePage,
                                 unsigned char *output, std::size_t capacity) {
    std::size_t written = 0;
    for (std::size_t position = 0; position < text.size(); ++written) {
        const Utf8Character character = decodeUtf8(text, position);
        if (character.length == 0 || written >= capacity) return std::u8string_view::npos;
        const int byte = encodeCharacter(character.value, codePage);
        if (byte < 0) return std::u8string_view::npos;
        output[written] = static_cast<unsigned char>(byte);
        position += character.length;
    }
    return written;
}

struct StringTableEntry {
    std::uint16_t id;
    std::u8string_view text;
};

constexpr std::size_t roundUpTo4(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// The description size of a table (without padding); npos when a text is malformed.
constexpr std::size_t stringTableDescSize(std::span<const StringTableEntry> entries) {
    std::size_t size = kStringTableHeaderSize;
    for (const StringTableEntry &entry : entries) {
        const std::size_t length = encodedLength(entry.text);
        if (length == std::u8string_view::npos) return length;
        size += kStringEntryHeaderSize + length;
    }
    return size;
}

// Reached only while a table is being built at compile time; being no constant expression,
// it turns every fault in a table into a compile error that names this function.
void stringTableCannotBeStored();

namespace detail {

constexpr void putLittleEndian(unsigned char *at, std::uint32_t value, std::size_t size) {
    for (std::size_t index = 0; index < size; ++index) {
        at[index] = static_cast<unsigned char>(value >> (8 * index));
    }
}

template <const auto &Entries>
inline constexpr std::size_t kDescSize = stringTableDescSize(std::span{Entries});

} // namespace detail

// The complete note of a table, built at compile time:
//   [[gnu::section(".note.zev.strings"), gnu::used, gnu::aligned(4)]]
//   const auto note = makeStringNote<kEntries, kCodePage437>();
template <const auto &Entries, std::uint16_t CodePage> consteval auto makeStringNote() {
    constexpr std::span<const StringTableEntry> entries{Entries};
    constexpr std::size_t descSize = detail::kDescSize<Entries>;
    if constexpr (descSize == std::u8string_view::npos || entries.size() > 0xFFFF) {
        stringTableCannotBeStored();
        return std::array<unsigned char, 4>{};
    } else {
        std::array<unsigned char, kNoteHeaderSize + kStringNoteNameSize + roundUpTo4(descSize)>
            note{};
        unsigned char *at = note.data();
        detail::putLittleEndian(at, kStringNoteNameSize, 4);
        detail::putLittleEndian(at + 4, static_cast<std::uint32_t>(descSize), 4);
        detail::putLittleEndian(at + 8, kStringTableNoteType, 4);
        for (std::size_t index = 0; index < kStringNoteNameSize; ++index) {
            at[12 + index] = static_cast<unsigned char>(kStringNoteOwner[index]);
        }
        unsigned char *desc = at + kNoteHeaderSize + kStringNoteNameSize;
        detail::putLittleEndian(desc, CodePage, 2);
        detail::putLittleEndian(desc + 2, static_cast<std::uint32_t>(entries.size()), 2);
        std::size_t offset = kStringTableHeaderSize;
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const StringTableEntry &entry = entries[index];
            for (std::size_t earlier = 0; earlier < index; ++earlier) {
                if (entries[earlier].id == entry.id) stringTableCannotBeStored();
            }
            unsigned char *text = desc + offset + kStringEntryHeaderSize;
            const std::size_t length =
                encodeText(entry.text, CodePage, text, descSize - offset - kStringEntryHeaderSize);
            if (length == std::u8string_view::npos || length > 0xFFFF) stringTableCannotBeStored();
            detail::putLittleEndian(desc + offset, entry.id, 2);
            detail::putLittleEndian(desc + offset + 2, static_cast<std::uint32_t>(length), 2);
            offset += kStringEntryHeaderSize + length;
        }
        return note;
    }
}

} // namespace zev::platform
