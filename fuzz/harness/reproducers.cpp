// Inputs of findings, kept as code so that every build replays them. Each one names what it
// found; its bytes are the fuzzer's input as it was minimised.
#include "seeds.h"

namespace zevfuzz {

std::vector<Seed> reproducersFor(const std::string &target) {
    std::vector<Seed> found;
    (void)target;
    return found;
}

} // namespace zevfuzz
