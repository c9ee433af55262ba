// Seed inputs for the fuzz targets, written from tables the test table writer builds, and the
// inputs of findings kept as code so that the replay test runs them in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace zevfuzz {

struct Seed {
    std::string name;
    Bytes bytes;
};

using Entry = int (*)(const std::uint8_t *data, std::size_t size);

// "fuzz_import", "fuzz_parameters", "fuzz_charset", "fuzz_dialog".
const std::vector<std::string> &targetNames();
// The entry function of a target; null for an unknown name.
Entry entryOf(const std::string &target);

std::vector<Seed> seedsFor(const std::string &target);
std::vector<Seed> reproducersFor(const std::string &target);

} // namespace zevfuzz
