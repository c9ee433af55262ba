// Stand-in for the Presentation Manager's string resources: WinLoadString reads a text by id
// from the string table that a loaded module carries as an ELF note (see string_note.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev::platform {

// Copies the text `id` of the string table of `module` into `buffer` and returns its length
// (without the NUL). `module` is a module handle: the load address of a library or program
// that is loaded into this process (what moduleHandleOf gives), or any address inside one of
// its loaded segments. At most `capacity` - 1 bytes of the text are copied, always followed by
// a NUL. The anchor block `hab` is not used.
//
// An unknown module or id gives 0 and an empty text; a null buffer or a capacity of 0 or less
// gives 0 and writes nothing. The text is read anew on every call.
std::uint32_t WinLoadString(std::uintptr_t hab, std::uintptr_t module, std::uint32_t id,
                            std::int32_t capacity, char *buffer);

// A stored text: where it is and how long; found is false (and the rest null) when there is none.
struct StoredText {
    const unsigned char *bytes;
    std::size_t length;
    bool found;
};

// Looks for text `id` in the ZEV string-table notes of one PT_NOTE segment of `size` bytes
// whose notes are padded to `alignment` (4 or 8; anything else counts as 4). The segment is
// hostile input: nothing outside [segment, segment + size) is read, and a malformed note ends
// the walk of the segment.
StoredText findStoredText(const unsigned char *segment, std::size_t size, std::size_t alignment,
                          std::uint32_t id);

} // namespace zev::platform
