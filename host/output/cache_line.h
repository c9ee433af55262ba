// The span of memory that processors take from one another whole when one of them writes into
// it. What a writer on one thread writes for every value (its output buffer's size, its place in
// the record, its counts) sits on lines of its own: writers made one after another on the main
// thread would otherwise lie side by side, and each write on one thread would take the line away
// from the processor of another (four slices' COPY rows cost a fifth more CPU for it).
#pragma once

#include <cstddef>

namespace zevimport {

inline constexpr std::size_t cacheLine = 64;

} // namespace zevimport
