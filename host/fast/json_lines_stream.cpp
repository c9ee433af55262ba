// Typed JSON Lines straight from the token stream; see json_lines_stream.h.
#include "fast/json_lines_stream.h"

#include <cstring>

#include "fast/typed_in_place.h"
#include "output/columns.h"
#include "output/json_text.h"

namespace zevimport {

JsonLinesStream::JsonLinesStream(OutputBuffer &out, const Utf8Converter &converter,
                                 std::vector<Column> columns)
    : ByteTableStream(out, converter), columnList_(std::move(columns)),
      invalid_(columnList_.size(), 0) {
    // Each byte as RecordAssembler holds it in a value, then as it stands in a JSON string.
    for (std::size_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        const std::string_view value = heldAs(converter, byte);
        if (passThrough_ && byte >= 0x80) {
            setPiece(byte, value, 0); // checked, with its line separators, at the value's end
            continue;
        }
        std::string quoted;
        appendJsonText(quoted, value);
        const std::string_view written = std::string_view(quoted).substr(1, quoted.size() - 2);
        setPiece(byte, written, 0);
    }
    settle("\"\\\x7F", "\x7F");

    std::vector<std::string> names;
    for (const Column &column : columnList_) {
        names.push_back(column.name);
    }
    names.push_back("_extra");
    const std::string extraName = uniqueColumnNames(names).back();
    kinds_ = cellKindsOf(columnList_);
    for (std::size_t i = 0; i < columnList_.size(); ++i) {
        const ColumnKind kind = columnList_[i].kind;
        const bool quoted =
            kinds_[i] != CellKind::none &&
            (kind == ColumnKind::text || kind == ColumnKind::date || kind == ColumnKind::timestamp);
        std::string key(1, i == 0 ? '{' : ',');
        appendJsonText(key, columnList_[i].name);
        key.push_back(':');
        quoted_.push_back(quoted ? 1 : 0);
        prefixes_.push_back(prefixOf(quoted ? key + '"' : key));
        nulls_.push_back(prefixOf(key + "null"));
    }
    for (std::size_t i = 0; i < columnList_.size(); ++i) {
        const std::size_t next = i + 1 < columnList_.size() ? i + 1 : 0;
        QuickStep step{};
        std::memcpy(step.key, prefixes_[next].bytes, sizeof step.key);
        step.keyLength = prefixes_[next].length;
        step.quoted = quoted_[next];
        // Behind a column whose next key takes more than one store, no value is ended quickly.
        step.kind = step.keyLength != 0 ? kinds_[i] : CellKind::none;
        steps_.push_back(step);
    }
    std::string extraKey(1, columnList_.empty() ? '{' : ',');
    appendJsonText(extraKey, extraName);
    firstExtra_ = prefixOf(extraKey + ":[\"");
}

JsonLinesStream::Prefix JsonLinesStream::prefixOf(std::string text) {
    Prefix prefix{};
    prefix.length = static_cast<uint8_t>(text.size() <= sizeof prefix.bytes ? text.size() : 0);
    std::memcpy(prefix.bytes, text.data(), prefix.length);
    prefix.whole = std::move(text);
    return prefix;
}

char *JsonLinesStream::putPrefix(char *at, const Prefix &prefix) {
    if (prefix.length == 0) {
        return put(at, prefix.whole);
    }
    at = room(at, sizeof prefix.bytes);
    std::memcpy(at, prefix.bytes, sizeof prefix.bytes);
    return at + prefix.length;
}

void JsonLinesStream::fieldNames(const std::vector<std::string> &) {
    places_.setUp(deliveredFlags(columnList_));
}

char *JsonLinesStream::openValue(char *at) {
    const std::size_t filled = places_.filled;
    const std::size_t slot = places_.place();
    for (std::size_t c = filled; c < slot; ++c) {
        at = putPrefix(at, nulls_[c]);
    }
    if (slot < places_.columns) {
        at = putPrefix(at, prefixes_[slot]);
        openQuote_ = quoted_[slot];
    } else {
        at = slot == places_.columns ? putPrefix(at, firstExtra_) : put(at, ",\"");
        openQuote_ = 1;
    }
    return valueBegins(at, openQuote_);
}

// Passed-through text made well-formed, and its U+2028 and U+2029 escaped as appendJsonText
// escapes them (a piece of a memo may end inside one, so only the whole value can tell).
char *JsonLinesStream::escapeLineSeparators(char *at) {
    const std::size_t from = valueStart_ + openQuote_;
    at = repairUtf8(at, from);
    const std::string_view text(out_.data() + from,
                                static_cast<std::size_t>(at - out_.data()) - from);
    if (text.find("\xE2\x80") == std::string_view::npos) {
        return at;
    }
    scratch_.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() &&
            (static_cast<uint8_t>(text[i + 2]) | 1) == 0xA9) {
            scratch_ += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        scratch_.push_back(text[i]);
    }
    return put(out_.data() + from, scratch_);
}

char *JsonLinesStream::writeNull(char *start) {
    constexpr char null[4] = {'n', 'u', 'l', 'l'};
    std::memcpy(start, null, sizeof null);
    flags_ = 0;
    return start + sizeof null;
}

// What the value becomes as typedValue has it: text stays a string unless it is blank; a
// number already canonical stays as it is; anything else is rewritten into its typed form.
char *JsonLinesStream::typeValue(char *at) {
    at = room(at, 8); // a typed form may be four bytes longer; the closing quote
    const std::size_t slot = places_.slot;
    char *start = out_.data() + valueStart_;
    char *end =
        typeInPlace(columnList_[slot], kinds_[slot], start + openQuote_, at, invalid_[slot]);
    if (end == nullptr) {
        return writeNull(start);
    }
    if (openQuote_ != 0) {
        *end++ = '"';
    }
    return end;
}

char *JsonLinesStream::closeValue(char *at) {
    if (!valueOpen_) {
        at = openValue(at);
    }
    if ((flags_ & notAscii) != 0) {
        at = escapeLineSeparators(at);
    }
    if (places_.slot < places_.columns) {
        at = typeValue(at);
    } else {
        at = put(at, "\""); // a surplus value is a string as it came
    }
    places_.valueEnded();
    valueOpen_ = false;
    return at;
}

char *JsonLinesStream::closeRecord(char *at) {
    at = closeValue(at);
    for (std::size_t c = places_.filled; c < places_.columns; ++c) {
        at = putPrefix(at, nulls_[c]);
    }
    at = put(at, places_.filled > places_.columns ? "]}\n" : "}\n");
    places_.recordEnded();
    started_ = false;
    return at;
}

} // namespace zevimport
