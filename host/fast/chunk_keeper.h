// Chunks that stay where they lie after a sink's call, so that a sink can refer to them instead
// of copying them: the TokenPump's batches. Each chunk lies in a lot (a batch); a sink that keeps
// chunks holds the lot for as long as it refers to it, and the lot is not filled again before
// every hold on it is dropped. Only the thread that hands in the chunks calls these.
#pragma once

#include <cstddef>

namespace zevimport {

class ChunkKeeper {
public:
    virtual ~ChunkKeeper() = default;
    // The lot of the chunks handed in now.
    virtual std::size_t currentLot() const = 0;
    virtual void hold(std::size_t lot) = 0;
    virtual void drop(std::size_t lot) = 0;
    // How many lots there are, and how many are held (the current one among them). A sink keeps
    // the held ones fewer than all but two, so that the next lot can always be filled.
    virtual std::size_t lots() const = 0;
    virtual std::size_t heldLots() const = 0;
};

} // namespace zevimport
