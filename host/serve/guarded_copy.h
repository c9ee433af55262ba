// A copy out of a mapped file that survives the file being cut under the mapping.
//
// Touching a page of a mapping that lies past the file's end (another program truncated the
// file after it was mapped) raises SIGBUS. While a BusErrorGuard lives, a handler is installed
// that turns such a fault inside runGuarded (copyOutOfMapping), on whichever thread it runs, into
// a false return; a SIGBUS anywhere else is raised again with the action it had before the guard
// (by default: the program ends on it, as it would have).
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

// Runs `work(context)` on this thread with the way back from a fault set: false when a read of a
// mapping in it faulted (SIGBUS), and then `work` stopped there. Only while a BusErrorGuard lives;
// `work` must be safe to leave at any point (no locks, nothing owned).
bool runGuarded(void (*work)(void *), void *context);

// memcpy of `count` bytes under runGuarded; false when a page of `from` could not be read, and
// then some or none of the bytes are copied.
bool copyOutOfMapping(void *to, const void *from, std::size_t count);

} // namespace zevimport
