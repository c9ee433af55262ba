// The worker that calls GetFilterToken: every chunk in order and whole, the statuses where the
// import has to stop, the counters of the calls, a stop in the middle of an endless stream, and
// batches held by a sink that are not filled again while held.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fast/token_pump.h"

namespace zevimport {
namespace {

// A filter that hands out scripted chunks, one per call, then the scripted last status again
// and again (or chunks without end).
struct Script {
    std::vector<std::string> chunks;
    uint16_t lastStatus = ZEV_TOKEN_END;
    bool endless = false;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(TokenPump::chunkLimit); // the host's
    FileCounters counters;
    std::size_t calls = 0;
};
Script *script = nullptr;

uint16_t scriptedToken() {
    Script &s = *script;
    const std::size_t call = s.calls++;
    s.counters.tableBytesRead = call + 1;
    if (s.endless || call < s.chunks.size()) {
        const std::string chunk =
            s.endless ? std::string(300, static_cast<char>('a' + call % 26)) : s.chunks[call];
        std::memcpy(s.buffer.data(), chunk.data(), chunk.size());
        s.buffer[chunk.size()] = 0;
        return ZEV_TOKEN_CHUNK;
    }
    std::memcpy(s.buffer.data(), "tail", 5);
    s.counters.readError = 5;
    return s.lastStatus;
}

// A chunk of the batch up to its NUL, as a sink finds it.
std::string chunkText(const TokenPump::Batch &batch, std::size_t index) {
    const std::span<const uint8_t> buffer = batch.buffer(index);
    const auto *data = reinterpret_cast<const char *>(buffer.data());
    return std::string(data, strnlen(data, buffer.size()));
}

struct Drained {
    std::vector<std::string> chunks;
    uint16_t status = 0;
    uint64_t tableBytesRead = 0;
    int readError = 0;
};

Drained drain(TokenPump &pump) {
    Drained drained;
    for (;;) {
        const TokenPump::Batch &batch = pump.next();
        for (std::size_t i = 0; i < batch.chunks(); ++i) {
            drained.chunks.push_back(chunkText(batch, i));
        }
        drained.tableBytesRead = batch.tableBytesRead;
        drained.readError = batch.readError;
        if (batch.status != ZEV_TOKEN_CHUNK) {
            drained.status = batch.status;
            return drained;
        }
    }
}

TEST(TokenPump, ChunksInOrderAndTheStatusThatEndsThem) {
    std::vector<std::string> chunks;
    for (int i = 0; i < 500; ++i)
        chunks.push_back(std::string(1 + (i * 397) % TokenPump::tokenBufferBytes,
                                     static_cast<char>('A' + i % 26)));
    chunks.push_back(std::string(TokenPump::tokenBufferBytes, 'z'));
    chunks.push_back("");
    // 4 and 5 hand out the chunk before the failure; the end and an unknown status do not.
    const std::pair<uint16_t, bool> endings[] = {{ZEV_TOKEN_END, false},
                                                 {ZEV_TOKEN_READ_ERROR, true},
                                                 {ZEV_TOKEN_NO_MEMORY, true},
                                                 {7, false}};
    for (const bool threaded : {true, false}) {
        for (const auto &[status, withTail] : endings) {
            Script s;
            s.chunks = chunks;
            s.lastStatus = status;
            script = &s;
            TokenPump pump(&scriptedToken, s.buffer.data(), s.counters, threaded);
            EXPECT_EQ(pump.threaded(), threaded);
            const Drained drained = drain(pump);
            pump.stop();
            std::vector<std::string> expected = chunks;
            if (withTail) expected.push_back("tail");
            EXPECT_EQ(drained.chunks, expected) << status;
            EXPECT_EQ(drained.status, status);
            EXPECT_EQ(drained.tableBytesRead, chunks.size() + 1);
            EXPECT_EQ(drained.readError, 5);
            EXPECT_EQ(s.calls, chunks.size() + 1); // never called past the end
        }
    }
}

TEST(TokenPump, StopEndsAnEndlessStream) {
    Script s;
    s.endless = true;
    script = &s;
    TokenPump pump(&scriptedToken, s.buffer.data(), s.counters, true);
    std::size_t seen = 0;
    for (int i = 0; i < 10; ++i) {
        const TokenPump::Batch &batch = pump.next();
        ASSERT_EQ(batch.status, ZEV_TOKEN_CHUNK);
        for (std::size_t c = 0; c < batch.chunks(); ++c, ++seen) {
            ASSERT_EQ(chunkText(batch, c), std::string(300, static_cast<char>('a' + seen % 26)));
        }
    }
    pump.stop();
    EXPECT_FALSE(pump.threaded());
    const std::size_t calls = s.calls;
    EXPECT_GE(calls, seen);
    pump.stop(); // a second stop does nothing
    EXPECT_EQ(s.calls, calls);
}

// A sink that holds every batch it gets, up to all but two, as the writer pool does: a held
// batch keeps its chunks until it is dropped, whatever the worker does meanwhile.
TEST(TokenPump, AHeldBatchIsNotFilledAgain) {
    Script s;
    s.endless = true;
    script = &s;
    TokenPump pump(&scriptedToken, s.buffer.data(), s.counters, true);
    ASSERT_GT(pump.lots(), 2u);
    struct Held {
        const TokenPump::Batch *batch;
        std::size_t lot;
        std::vector<std::string> chunks;
    };
    std::vector<Held> held;
    std::size_t seen = 0;
    for (int i = 0; i < 200; ++i) {
        const TokenPump::Batch &batch = pump.next();
        ASSERT_EQ(batch.status, ZEV_TOKEN_CHUNK);
        Held kept{&batch, pump.currentLot(), {}};
        for (std::size_t c = 0; c < batch.chunks(); ++c, ++seen) {
            kept.chunks.push_back(chunkText(batch, c));
            ASSERT_EQ(kept.chunks.back(), std::string(300, static_cast<char>('a' + seen % 26)));
        }
        pump.hold(kept.lot);
        held.push_back(std::move(kept));
        if (pump.heldLots() + 2 > pump.lots()) {
            pump.drop(held.front().lot);
            held.erase(held.begin());
        }
        for (const Held &h : held) { // every held batch as it was handed out
            ASSERT_EQ(h.batch->chunks(), h.chunks.size());
            for (std::size_t c = 0; c < h.chunks.size(); ++c) {
                ASSERT_EQ(chunkText(*h.batch, c), h.chunks[c]) << "batch " << h.lot;
            }
        }
    }
    for (const Held &h : held) {
        pump.drop(h.lot);
    }
    EXPECT_EQ(pump.heldLots(), 1u); // the current batch, which next() holds
    pump.stop();
}

} // namespace
} // namespace zevimport
