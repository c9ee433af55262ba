// libFuzzer's entry, compiled once per target with ZEV_FUZZ_ENTRY naming its function.
#include <cstddef>
#include <cstdint>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    return zevfuzz::ZEV_FUZZ_ENTRY(data, size);
}
