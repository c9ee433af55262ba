// A copy out of a mapped file that survives the file being cut; see guarded_copy.h.
#include "serve/guarded_copy.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace zevimport {

namespace {

// Where a fault inside runGuarded returns to on this thread; null outside its work. The
// handler reads it, so it lives in the thread's static block (no lazy allocation on access).
__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf *volatile copyUnderWay = nullptr;

std::mutex guardsMutex;
std::size_t guards = 0;             // BusErrorGuards alive
struct sigaction previousAction {}; // SIGBUS's action before the first of them

void onBusError(int signal, siginfo_t *, void *) {
    sigjmp_buf *jump = copyUnderWay;
    if (jump != nullptr) {
        copyUnderWay = nullptr;
        siglongjmp(*jump, 1);
    }
    // Not a copy out of a mapping: the fault is not ours to mend. With the action there was put
    // back, the signal raised again is handled by it as soon as this handler returns.
    sigaction(signal, &previousAction, nullptr);
    raise(signal);
}

} // namespace

BusErrorGuard::BusErrorGuard() {
    std::lock_guard<std::mutex> lock(guardsMutex);
    if (guards++ > 0) {
        return;
    }
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousAction);
}

BusErrorGuard::~BusErrorGuard() {
    std::lock_guard<std::mutex> lock(guardsMutex);
    if (--guards == 0) {
        sigaction(SIGBUS, &previousAction, nullptr);
    }
}

bool runGuarded(void (*work)(void *), void *context) {
    sigjmp_buf jump;
    // The signal mask is not saved (that would be a system call per copy): the handler, which
    // ran with SIGBUS blocked, did not return, so it is unblocked here.
    if (sigsetjmp(jump, 0) != 0) {
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
        return false;
    }
    copyUnderWay = &jump;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    work(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copyUnderWay = nullptr;
    return true;
}

bool copyOutOfMapping(void *to, const void *from, std::size_t count) {
    struct Copy {
        void *to;
        const void *from;
        std::size_t count;
    } copy{to, from, count};
    return runGuarded(
        [](void *context) {
            const Copy &c = *static_cast<const Copy *>(context);
            std::memcpy(c.to, c.from, c.count);
        },
        &copy);
}

} // namespace zevimport
