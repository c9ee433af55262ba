// Translation of text from the set it is read in into the translator's code page.
//
// Every byte becomes the byte that shows the same character in the output set; a byte
// without a counterpart, and every result below 32, becomes '*'. With code page 932 a lead
// byte and the byte after it are copied unchanged, so double-byte characters stay whole.
//
// A null translator (the host sent no code page) passes every byte unchanged, except bytes
// below 32, which become '*'.
#pragma once

#include <cstddef>
#include <cstdint>

#include "charset/translator.h"

namespace zev {

// True when the byte opens a double-byte character: only with code page 932 (after any
// fallback), the bytes 0x81 to 0x9F and 0xE0 to 0xFC.
bool isLeadByte(const CharsetTranslator *translator, std::uint8_t byte);

// The byte of `outputTable` for byte `c` of `textTable`, 0 when there is none (a table is
// missing, the byte has no character, or the output set lacks it). The result keeps the
// table's full 16-bit byte value; translation stores its low 8 bits.
std::uint16_t mapCharacter(const CodePageTable *textTable, const CodePageTable *outputTable,
                           std::uint8_t c);

// The table's byte value for the common code, 0 when it has none; a binary search over the
// pairs that never reads outside them.
std::uint16_t lookupFromCommon(const CodePageTable *table, std::uint16_t commonCode);

// Translates the NUL-terminated `source` into `destination`: as many bytes as the source has
// before its NUL, at the same positions, and no NUL of its own unless a lead byte stands
// directly before the source's NUL (then that NUL is copied too). The two may be the same
// buffer. The first call for a text code page loads its table.
void translateText(CharsetTranslator *translator, std::int16_t textCodePage,
                   unsigned char *destination, const unsigned char *source);

// The same for `length` bytes that need no NUL (a piece of a value): equal to translateText
// on those bytes, except that a lead byte as the last byte is copied alone.
void translateBytes(CharsetTranslator *translator, std::int16_t textCodePage,
                    unsigned char *destination, const unsigned char *source, std::size_t length);

// The byte map through which text of `textCodePage` is translated, for callers that walk the
// text themselves: the pass-through map without a translator, the translator's byteMap (its
// text table loaded first when it is not yet known) otherwise; `map` is null for code page
// 932, whose double-byte characters need the walk of translateBytes. Call it only when a byte
// is about to be translated, so that the text table is loaded as late as translateBytes would
// load it.
struct TextByteMap {
    const unsigned char *map;
    KeptBytes keeps; // the bytes the map leaves as they are (all of them without a translator)
};
TextByteMap loadTextByteMap(CharsetTranslator *translator, std::int16_t textCodePage);

// The same; inline for the common case of a map already made for this text code page, which
// the token writer meets once per value.
inline TextByteMap textByteMap(CharsetTranslator *translator, std::int16_t textCodePage) {
    if (translator != nullptr && translator->cachedCodePage == textCodePage &&
        translator->codePage != kDoubleByteCodePage)
        return TextByteMap{translator->byteMap, translator->byteMapKeeps};
    return loadTextByteMap(translator, textCodePage);
}

// True when text goes through the double-byte walk (code page 932 after any fallback); inline,
// because the token writer asks once per value.
inline bool usesDoubleBytes(const CharsetTranslator *translator) {
    return translator != nullptr && translator->codePage == kDoubleByteCodePage;
}

// Fills the translator's byteMap for its current textTable and outputTable.
void buildByteMap(CharsetTranslator *translator);

} // namespace zev
