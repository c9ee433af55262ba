#include "platform/pointer.h"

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

// The filter starts no threads and the host calls it one call at a time, so a plain variable
// is all the process-wide state needs.
HPOINTER shownPointer = systemPointer(SPTR_ARROW);

} // namespace

HPOINTER WinQueryPointer(HWND desktop) {
    return desktop == HWND_DESKTOP ? shownPointer : kNoPointer;
}

HPOINTER WinQuerySysPointer(HWND desktop, std::int32_t id, bool) {
    if (desktop != HWND_DESKTOP || id < 1 || id > kLastSystemPointer) return kNoPointer;
    return systemPointer(id);
}

bool WinSetPointer(HWND desktop, HPOINTER pointer) {
    if (desktop != HWND_DESKTOP || (pointer != kNoPointer && !isSystemPointer(pointer)))
        return false;
    shownPointer = pointer;
    return true;
}

HPOINTER currentPointer() { return shownPointer; }

} // namespace zev::platform
