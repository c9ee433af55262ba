#include "filter/session_of_call.h"

#include <new>

#include "zev/host_abi.h"

namespace zev {
namespace {

struct ThreadImport {
    FilterSession *own;       // the thread's own session, from an open with item 67 to the close
    bool sessionNotAllocated; // such an open found no memory for it
};

thread_local ThreadImport thisThread{};

} // namespace

FilterSession *sessionForOpen(const unsigned char *list) {
    thisThread.sessionNotAllocated = false;
    if (thisThread.own != nullptr) return thisThread.own;
    if (!asksForThreadImport(list, ZEV_TOKEN_BUFFER_SIZE)) return &session;
    thisThread.own = new (std::nothrow) FilterSession{};
    thisThread.sessionNotAllocated = thisThread.own == nullptr;
    return thisThread.own;
}

FilterSession *sessionOfCall() {
    if (thisThread.own != nullptr) return thisThread.own;
    return thisThread.sessionNotAllocated ? nullptr : &session;
}

void endThreadSession() {
    delete thisThread.own;
    thisThread = ThreadImport{};
}

} // namespace zev
