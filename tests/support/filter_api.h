// The three entry points of the filter, reached either in-process (the static library the tests
// link) or through the real libzevdbaso.so loaded with dlopen, as a host would.
#pragma once

#include <string>

#include "zev/host_abi.h"

namespace zevtest {

struct FilterApi {
    ZevOpenImportFilter open = nullptr;
    ZevGetFilterToken getToken = nullptr;
    ZevCloseImportFilter close = nullptr;
};

// The entry points linked into the test executable.
FilterApi linkedFilter();

// The entry points of the built libzevdbaso.so, loaded once per process with
// RTLD_NOW | RTLD_LOCAL; aborts the test with a message when it does not load.
FilterApi loadedFilter();

// Where the build put things, and the real tables of others (may be absent).
std::string filterModulePath();
std::string resourceModulePath();
std::string cstBuildDir();
std::string sourceDir();
std::string binaryDir();
std::string realDataDir();
bool haveRealData();

} // namespace zevtest
