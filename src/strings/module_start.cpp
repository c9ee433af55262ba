// The library's start-up and shut-down: what _DLL_InitTerm does, and the ELF constructor and
// destructor that do it when a process loads and frees the library.
//
// On Linux the C and C++ runtime is up before any constructor of a library runs, and static
// objects are constructed and destroyed by the runtime itself, so the start-up has nothing
// to bring up or down and cannot fail at load. Each process that loads the library also gets
// its own copy of the library's data (the recorded handle included), where the original
// platform shared one instance among all processes; the library's one session serves one
// import at a time per process either way (imports of a thread's own, item 67, come on top),
// and nothing more of that sharing is emulated.
#include <atomic>
#include <cstdint>

#include "platform/module_handle.h"
#include "strings/string_source.h"
#include "strings/string_table.h"

namespace zev {
namespace {

constexpr std::uint32_t kReasonLoad = 0;
constexpr std::uint32_t kReasonFree = 1;

// Recorded at load, before any import, and read by every import's string source, on whatever
// thread it runs; an atomic, since a host may also call _DLL_InitTerm by hand at any time.
std::atomic<std::uintptr_t> recordedModuleHandle{0};

// The string table lies inside this library (or inside the program that links the filter
// statically), so its address names our own module.
std::uintptr_t ownModuleHandle() { return platform::moduleHandleOf(filterStringTable()); }

// The constructor and destructor call the logic directly rather than through the exported
// name, which a program loading us could interpose with its own.
__attribute__((constructor)) void loadLibrary() { filterInitTerm(ownModuleHandle(), kReasonLoad); }

__attribute__((destructor)) void freeLibrary() { filterInitTerm(ownModuleHandle(), kReasonFree); }

} // namespace

std::uint32_t filterInitTerm(std::uintptr_t moduleHandle, std::uint32_t reason) {
    switch (reason) {
    case kReasonLoad: recordedModuleHandle.store(moduleHandle); return 1;
    case kReasonFree:
        // The handle stays recorded: the library's data goes away with the process or the
        // unload anyway, and a host that calls this by hand must not lose its strings.
        return 1;
    default: return 0;
    }
}

std::uintptr_t filterModuleHandle() { return recordedModuleHandle.load(); }

} // namespace zev
