// The read windows kept on each thread; see window_pool.h.
#include "serve/window_pool.h"

#include <new>
#include <utility>
#include <vector>

namespace zevimport {
namespace {

// The table's and the memo file's of one slice, and one more.
constexpr std::size_t mostKept = 3;

struct Kept {
    std::unique_ptr<uint8_t[]> window;
    std::size_t capacity;
};

thread_local std::vector<Kept> kept;

} // namespace

std::unique_ptr<uint8_t[]> takeWindow(std::size_t capacity) {
    for (std::size_t k = kept.size(); k-- > 0;) {
        if (kept[k].capacity == capacity) {
            std::unique_ptr<uint8_t[]> window = std::move(kept[k].window);
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
            return window;
        }
    }
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[capacity]);
}

void keepWindow(std::unique_ptr<uint8_t[]> window, std::size_t capacity) {
    if (window == nullptr) {
        return;
    }
    if (kept.size() == mostKept) {
        kept.erase(kept.begin()); // the one kept longest
    }
    kept.push_back({std::move(window), capacity});
}

} // namespace zevimport
