// The names under which the host keeps the table of a character set.
//
// Every id is tried first as "zev<id>.cst", the id written as an unsigned 16-bit number
// (850 gives zev850.cst, -1 gives zev65535.cst); some negative ids have a second name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev {

// Room for the longest name, "zev65535.cst", and its NUL.
constexpr std::size_t kTableNameSize = 13;

// Writes the first name of the id into `name`.
void firstTableName(std::int16_t id, char (&name)[kTableNameSize]);

// The second name of the id, or null when the catalogue has none (0, -7, -8, -9, ids below
// -22 and every positive id).
const char *secondTableName(std::int16_t id);

} // namespace zev
