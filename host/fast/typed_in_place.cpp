// Typed values decided in place; see typed_in_place.h.
#include "fast/typed_in_place.h"

#include <cstring>
#include <string_view>

#include "output/typed_value.h"

namespace zevimport {

bool isCanonicalNumberByBytes(const char *at, const char *end, bool integer) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (end - at > 64) {
        return false;
    }
    if (at < end && *at == '-') {
        ++at;
    }
    if (at == end || !digit(*at)) {
        return false;
    }
    if (*at++ != '0') {
        while (at < end && digit(*at)) {
            ++at;
        }
    }
    if (at == end) {
        return true;
    }
    if (integer || *at != '.' || ++at == end) {
        return false;
    }
    while (at < end && digit(*at)) {
        ++at;
    }
    return at == end;
}

namespace {

bool onlyBlanks(const char *at, const char *end) {
    for (; at < end; ++at) {
        if (*at != ' ') {
            return false;
        }
    }
    return true;
}

} // namespace

CellKind cellKindOf(const Column &column) {
    if (!column.delivered) {
        return CellKind::none;
    }
    switch (column.kind) {
    case ColumnKind::text: return CellKind::text;
    case ColumnKind::integer: return CellKind::integer;
    case ColumnKind::number:
    case ColumnKind::currency: return CellKind::number;
    case ColumnKind::logical: return CellKind::logical;
    case ColumnKind::date: return CellKind::date;
    case ColumnKind::binary: return CellKind::none;
    default: return CellKind::other;
    }
}

std::vector<CellKind> cellKindsOf(const std::vector<Column> &columns) {
    std::vector<CellKind> kinds;
    kinds.reserve(columns.size());
    for (const Column &column : columns) {
        kinds.push_back(cellKindOf(column));
    }
    return kinds;
}

char *typeInPlace(const Column &column, CellKind kind, char *text, char *end, uint64_t &invalid) {
    switch (kind) {
    case CellKind::none: return nullptr;
    case CellKind::text:
        return text == end || (*text == ' ' && onlyBlanks(text, end)) ? nullptr : end;
    case CellKind::integer:
    case CellKind::number:
        if (isCanonicalNumber(text, end, kind == CellKind::integer)) {
            return end;
        }
        break;
    case CellKind::logical:
        if (end - text == 1) {
            const std::string_view word = logicalWordOf(*text);
            if (!word.empty()) {
                std::memcpy(text, word.data(), word.size());
                return text + word.size();
            }
        }
        break;
    case CellKind::date:
        if (keptAsItStands(kind, text, end)) {
            return end;
        }
        break;
    case CellKind::other: break;
    }
    const TypedValue value =
        typedValue(column, std::string_view(text, static_cast<std::size_t>(end - text)));
    if (value.null) {
        invalid += value.invalid ? 1 : 0;
        return nullptr;
    }
    std::memmove(text, value.text.data(), value.text.size());
    return text + value.text.size();
}

} // namespace zevimport
