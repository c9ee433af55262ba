// The library's start-up and shut-down: _DLL_InitTerm, and the ELF constructor and destructor
// that call it when a process loads and frees the library.
//
// On Linux the C and C++ runtime is up before any constructor of a library runs, and static
// objects are constructed and destroyed by the runtime itself, so _DLL_InitTerm has nothing
// to bring up or down and cannot fail at load. Each process that loads the library also gets
// its own copy of the library's data (the recorded handle included), where the original
// platform shared one instance among all processes; the filter keeps one import at a time
// per process either way, and nothing more of that sharing is emulated.
#include <cstdint>

#include "filter/export.h"
#include "platform/module_handle.h"
#include "strings/string_source.h"
#include "strings/string_table.h"
#include "zev/host_abi.h"

namespace {

constexpr std::uint32_t kReasonLoad = 0;
constexpr std::uint32_t kReasonFree = 1;

std::uintptr_t recordedModuleHandle = 0;

// The logic of _DLL_InitTerm. The constructor and destructor below call it directly rather
// than through the exported name, which a program loading us could interpose with its own.
std::uint32_t initTerm(std::uintptr_t moduleHandle, std::uint32_t reason) {
    switch (reason) {
    case kReasonLoad:
        recordedModuleHandle = moduleHandle;
        return 1;
    case kReasonFree:
        // The handle stays recorded: the library's data goes away with the process or the
        // unload anyway, and a host that calls this by hand must not lose its strings.
        return 1;
    default:
        return 0;
    }
}

} // namespace

extern "C" ZEV_EXPORT std::uint32_t _DLL_InitTerm(std::uintptr_t moduleHandle,
                                                  std::uint32_t reason) {
    return initTerm(moduleHandle, reason);
}

namespace zev {

std::uintptr_t filterModuleHandle() { return recordedModuleHandle; }

namespace {

// The string table lies inside this library (or inside the program that links the filter
// statically), so its address names our own module.
std::uintptr_t ownModuleHandle() { return platform::moduleHandleOf(filterStringTable()); }

__attribute__((constructor)) void loadLibrary() { initTerm(ownModuleHandle(), kReasonLoad); }

__attribute__((destructor)) void freeLibrary() { initTerm(ownModuleHandle(), kReasonFree); }

} // namespace

} // namespace zev
