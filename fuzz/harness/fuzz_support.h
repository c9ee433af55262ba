// What the fuzz targets share: a reader over the fuzzer's bytes, the check that stops a run
// on a broken invariant, and one import driven to its end under watch.
//
// The targets' entry functions (fuzz_targets.h) are plain functions, so the same code runs
// under libFuzzer (fuzz/) and in the replay test of the ordinary test suites.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_host.h"

namespace zevfuzz {

using Bytes = std::vector<std::uint8_t>;

// Reads the fuzzer's bytes front to back; past the end every read gives zeros (or nothing),
// so any input decodes to some case.
class FuzzReader {
public:
    FuzzReader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte();
    std::uint16_t word();          // little-endian
    Bytes take(std::size_t count); // at most what is left
    Bytes rest();
    std::size_t left() const { return size_ - position_; }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Writes the same layout: the seed generator and the tests build inputs with it.
class FuzzWriter {
public:
    FuzzWriter &byte(std::uint8_t value);
    FuzzWriter &word(std::uint16_t value);
    FuzzWriter &bytes(const Bytes &value);
    FuzzWriter &text(const std::string &value);
    const Bytes &result() const { return bytes_; }

private:
    Bytes bytes_;
};

// A broken invariant: the message goes to stderr and the process aborts, which libFuzzer
// reports as a finding with the input that caused it (and the replay test as a crash).
[[noreturn]] void fail(const std::string &message);
inline void check(bool condition, const char *message) {
    if (!condition) fail(message);
}

// Which fault a run injects, if any.
enum class FaultKind : std::uint8_t {
    none,
    heap,     // the n-th allocation of the filter's heap
    readFile, // the n-th call of the host's FileServices / HostServices of that name
    openFile,
    seekFile,
    siblingFile,
    findFile,
    allocate,
    newItemList,
    count, // number of kinds, not a kind
};
const char *faultCall(FaultKind kind); // the TestHost call prefix ("readFile"), null for heap/none

struct Fault {
    FaultKind kind = FaultKind::none;
    int nth = 0; // from 1
};
Fault readFault(FuzzReader &reader);
void armFault(zevtest::TestHost &host, const Fault &fault);

// The outcome of one watched import.
struct WatchedImport {
    std::uint16_t openStatus = 0xFFFF;
    std::vector<std::uint16_t> statuses; // of every GetFilterToken call, the end's repeat included
    std::string stream;                  // the chunks joined
    int calls = 0;
};

// Opens the import with `parameterList` in a guarded token buffer, calls GetFilterToken until
// it stops giving chunks (at most `maxCalls` times), once more to see the end repeat, and
// closes. The token buffer holds `bufferSize` bytes (what item 68 of the list said). Checks on
// the way: the open's status is a known one, no call writes past the token buffer, every chunk ends
// with a NUL inside it, a chunk status comes with an empty chunk only when the end follows, every
// stop (end, read error, no memory) is followed by the end with an empty chunk, and the import ends
// within `maxCalls`. After the close: the filter's heap holds as many blocks as before, and every
// host object, open file and host block is given back.
WatchedImport watchImport(zevtest::TestHost &host, const Bytes &parameterList, int maxCalls,
                          std::size_t bufferSize = ZEV_TOKEN_BUFFER_SIZE);

// A .cst table whose common code of byte b is b, made once.
const Bytes &identityTable();
// Serves the identity table under the first name of each id (as TestHost::addIdentityCharset
// does, without building the table again for every input).
void addIdentityTables(zevtest::TestHost &host, std::initializer_list<std::int16_t> ids);

// True when the status is one a read failure or an exhausted heap may give.
bool isFailureStatus(std::uint16_t tokenStatus);

} // namespace zevfuzz
