// Stand-in for the Presentation Manager's mouse pointer: one process-wide current pointer that
// the filter switches to the wait pointer around the field-selection dialog and back, and that
// tests read through currentPointer().
#pragma once

#include <cstdint>

namespace zev::platform {

using HWND = std::uintptr_t;
using HPOINTER = std::uintptr_t;

inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HPOINTER kNoPointer = 0; // no pointer shown; also the failure result

// System pointer ids (WinQuerySysPointer); the known ones run from 1 to kLastSystemPointer.
inline constexpr std::int32_t SPTR_ARROW = 1;
inline constexpr std::int32_t SPTR_TEXT = 2;
inline constexpr std::int32_t SPTR_WAIT = 3;
inline constexpr std::int32_t kLastSystemPointer = 22;

// The pointer shown now on `desktop`; kNoPointer for any window but HWND_DESKTOP. A process
// starts with the arrow pointer.
HPOINTER WinQueryPointer(HWND desktop);

// The handle of system pointer `id`, or kNoPointer for an unknown id or a window other than
// HWND_DESKTOP. `copy` asks for a private copy; the stand-in hands out the shared handle
// either way, so nothing needs to be destroyed.
HPOINTER WinQuerySysPointer(HWND desktop, std::int32_t id, bool copy);

// Shows `pointer` (a handle from WinQuerySysPointer or WinQueryPointer, or kNoPointer to hide
// it). Returns false and changes nothing for another window or a handle we never handed out.
bool WinSetPointer(HWND desktop, HPOINTER pointer);

// What WinQueryPointer(HWND_DESKTOP) reports: for tests.
HPOINTER currentPointer();

} // namespace zev::platform
