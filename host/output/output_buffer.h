// Output through one large buffer, written in big blocks, whatever the table's size.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "output/output_part.h"

namespace zevimport {

class OutputBuffer {
public:
    explicit OutputBuffer(std::FILE *file, std::size_t capacity = 1 << 20);
    // A buffer whose writes go to the end of `collected` instead of a file: for a writer that
    // works on one part of the output while the caller writes the parts in order.
    explicit OutputBuffer(std::string &collected, std::size_t capacity = 1 << 16);
    // A buffer for one writer's parts: it grows to hold what the writer writes until the writer
    // hands it over, and then gives its block to `part` whole when `part` holds nothing yet,
    // taking `part`'s room for the next one (which the caller may have filled with a larger
    // one), with the unfinished tail the writer keeps copied into it; otherwise the bytes are
    // copied behind those of `part`.
    explicit OutputBuffer(OutputPart &part, std::size_t capacity = 1 << 16);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    void append(std::string_view text) {
        if (text.size() > capacity_ - size_) {
            appendLarge(text);
            return;
        }
        std::memcpy(data_.get() + size_, text.data(), text.size());
        size_ += text.size();
    }
    void put(char c) {
        if (size_ == capacity_) {
            if (part_ != nullptr) {
                grow(1);
            } else {
                flush();
            }
        }
        data_[size_++] = c;
    }
    // Writes `text` behind what is buffered; a large one (a writer thread's output) goes to the
    // file as it stands, without a copy into the buffer.
    void write(std::string_view text);

    // Writing in place, for writers that build their output straight in the buffer: the bytes
    // buffered so far, and room for `count` more behind them. When they do not fit, what is
    // buffered is written, except the last `keep` bytes (a value that is not finished yet),
    // which move to the front; the buffer grows when even they leave too little room. Pointers
    // into the buffer are invalid after makeRoom.
    char *data() { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    void makeRoom(std::size_t count, std::size_t keep);
    void setSize(std::size_t size) { size_ = size; }
    // Writes what is buffered but the last `keep` bytes, which move to the front.
    void release(std::size_t keep) { writeHead(size_ - (keep < size_ ? keep : size_)); }

    // Writes what is buffered; false (and errno kept in error()) once a write failed.
    bool flush();
    // Writes what is buffered and lets go of the file, which the caller may then close: nothing
    // touches it afterwards, the destructor's flush included. False as for flush().
    bool finish();
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

private:
    void appendLarge(std::string_view text);
    void grow(std::size_t count);
    // Writes the first `count` bytes and moves the rest to the front.
    void writeHead(std::size_t count);

    std::FILE *file_;
    std::string *collected_ = nullptr;
    OutputPart *part_ = nullptr;
    std::size_t capacity_;
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    int error_ = 0;
};

} // namespace zevimport
