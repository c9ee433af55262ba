// The read windows of the files a thread closed, kept for the next files it opens.
//
// An import of many slices opens the table and the memo file again for every slice, on each of
// its threads: fresh windows of a megabyte would come from the system each time (page faults to
// fill them, and the flush of every processor's address cache when they go back), where the
// window of the slice before serves as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zevimport {

// A window of `capacity` bytes that this thread kept, or a new one (null without memory).
std::unique_ptr<uint8_t[]> takeWindow(std::size_t capacity);
// Keeps `window` of `capacity` bytes for this thread's next takeWindow; a few at most, the
// others are freed.
void keepWindow(std::unique_ptr<uint8_t[]> window, std::size_t capacity);

} // namespace zevimport
