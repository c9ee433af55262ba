// How a module learns its own handle: the load address of the library or program that
// holds a given address, as the loader reports it.
#pragma once

#include <cstdint>

namespace zev::platform {

// The handle (load address) of the module that contains `address`, or 0 when no loaded module
// contains it. WinLoadString accepts what this returns.
std::uintptr_t moduleHandleOf(const void *address);

} // namespace zev::platform
