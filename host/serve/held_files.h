// Small files read once and served from memory: the character-set tables the first import of a
// sliced table opened, which every slice's import opens again (three files, each an open, a
// status, a seek, reads and a close, hundreds of times an import).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zevimport {

// The bytes of each file, by the path it was read from.
using HeldFiles = std::map<std::string, std::vector<uint8_t>>;

// Reads each of `paths` that is a regular file of at most heldFileLimit bytes whole; the others
// are left out (and are then opened as they are where they are asked for).
inline constexpr std::size_t heldFileLimit = std::size_t{1} << 20;
std::shared_ptr<const HeldFiles> holdFiles(const std::vector<std::string> &paths);

} // namespace zevimport
