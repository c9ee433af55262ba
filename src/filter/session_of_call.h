// Which session a call of the host acts on. A thread that opened an import of its own (item 67)
// has a session of its own until its CloseImportFilter; every other call, on whatever thread,
// acts on the library's one session, as it always did.
#pragma once

#include "filter/filter_session.h"

namespace zev {

// The session an OpenImportFilter with the parameter list `list` (ZEV_TOKEN_BUFFER_SIZE
// bytes) acts on: the calling thread's own while it has one; else, when the list carries item
// 67, a new one of the thread's own; else the library's. Null when there was no memory for a
// new session: the thread's GetFilterToken calls then find no import, and its close is harmless.
FilterSession *sessionForOpen(const unsigned char *list);

// The session a GetFilterToken or CloseImportFilter on this thread acts on; null after an open
// that found no memory for the thread's own session.
FilterSession *sessionOfCall();

// After the close: frees the thread's own session, if it has one, and makes the thread's calls
// act on the library's session again.
void endThreadSession();

} // namespace zev
