// A copy out of a mapped file that survives the file being cut under the mapping.
//
// Touching a page of a mapping that lies past the file's end (another program truncated the
// file after it was mapped) raises SIGBUS. While a BusErrorGuard lives, a handler is installed
// that turns such a fault inside copyOutOfMapping, on whichever thread it runs, into a false
// return; a SIGBUS anywhere else is raised again with the action it had before the guard (by
// default: the program ends on it, as it would have).
#pragma once

#include <cstddef>

namespace zevimport {

// Installs the handler while at least one guard lives (guards may nest and live on any thread);
// the last one to go puts back the action there was.
class BusErrorGuard {
public:
    BusErrorGuard();
    ~BusErrorGuard();
    BusErrorGuard(const BusErrorGuard &) = delete;
    BusErrorGuard &operator=(const BusErrorGuard &) = delete;
};

// memcpy of `count` bytes; false when a page of `from` could not be read (SIGBUS), and then
// some or none of the bytes are copied. Only while a BusErrorGuard lives.
bool copyOutOfMapping(void *to, const void *from, std::size_t count);

// Whether the `count` bytes at `from` are all zero; false, as copyOutOfMapping, when they could
// not all be read.
bool zerosInMapping(const void *from, std::size_t count, bool &zeros);

} // namespace zevimport
