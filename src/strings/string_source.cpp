#include "strings/string_source.h"

#include "platform/heap.h"
#include "platform/resources.h"

namespace zev {

StringSource *createStringSource() {
    StringSource *source = heapNew<StringSource>();
    if (source != nullptr) source->moduleHandle = filterModuleHandle();
    return source;
}

void destroyStringSource(StringSource *source) { heapRelease(source); }

std::uint16_t loadString(const StringSource *source, std::uint16_t id, char *buffer,
                         std::uint16_t capacity) {
    if (source == nullptr) {
        if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
        return 0;
    }
    // Anchor block 0: the stand-in needs none, and the filter never had one of its own.
    return static_cast<std::uint16_t>(
        platform::WinLoadString(0, source->moduleHandle, id, capacity, buffer));
}

} // namespace zev
