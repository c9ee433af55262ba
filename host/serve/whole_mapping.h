// A regular file mapped whole once, read from any thread: the table of a sliced import. The host
// reads each slice's deletion bytes out of it and the slices' imports read their records out of
// it, so that no slice maps, or copies out of the page cache, the file for itself (a mapping made
// and dropped per slice stops every thread of the process each time).
//
// Touched pages of a mapping count in the resident set: the pages behind what is still to be
// read are given back (giveBack), so that it holds the slices under way, not the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zevimport {

class WholeMapping {
public:
    // Maps `descriptor` (which stays the caller's) as long as the file is now; nothing is mapped
    // when it is no regular file, holds nothing, or the address space has no room for it.
    explicit WholeMapping(int descriptor);
    ~WholeMapping();
    WholeMapping(const WholeMapping &) = delete;
    WholeMapping &operator=(const WholeMapping &) = delete;

    int descriptor() const { return descriptor_; }
    const unsigned char *base() const { return base_; } // null when nothing is mapped
    std::size_t length() const { return length_; }

    // The pages before `below`, which no read needs any more, go back (a megabyte at a time). On
    // one thread.
    void giveBack(uint64_t below);

private:
    int descriptor_;
    unsigned char *base_ = nullptr;
    std::size_t length_ = 0;
    uint64_t dropped_ = 0; // the pages before this were given back
};

} // namespace zevimport
