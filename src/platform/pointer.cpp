#include "platform/pointer.h"

#include <atomic>

namespace zev::platform {

namespace {

// System pointer handles are a fixed base plus the id, so a handle tells its id.
constexpr HPOINTER kSystemPointerBase = 0x5000;

constexpr HPOINTER systemPointer(std::int32_t id) {
    return kSystemPointerBase + static_cast<HPOINTER>(id);
}

constexpr bool isSystemPointer(HPOINTER pointer) {
    return pointer > kSystemPointerBase && pointer <= systemPointer(kLastSystemPointer);
}

// One pointer for the whole process, as on the desktop; imports of their own (item 67) may
// query and set it from several threads at once.
std::atomic<HPOINTER> shownPointer{systemPointer(SPTR_ARROW)};

} // namespace

HPOINTER WinQueryPointer(HWND desktop) {
    return desktop == HWND_DESKTOP ? shownPointer.load() : kNoPointer;
}

HPOINTER WinQuerySysPointer(HWND desktop, std::int32_t id, bool) {
    if (desktop != HWND_DESKTOP || id < 1 || id > kLastSystemPointer) return kNoPointer;
    return systemPointer(id);
}

bool WinSetPointer(HWND desktop, HPOINTER pointer) {
    if (desktop != HWND_DESKTOP || (pointer != kNoPointer && !isSystemPointer(pointer)))
        return false;
    shownPointer.store(pointer);
    return true;
}

HPOINTER currentPointer() { return shownPointer.load(); }

} // namespace zev::platform
