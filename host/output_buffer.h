// Output through one large buffer, written in big blocks, whatever the table's size.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zevimport {

class OutputBuffer {
public:
    explicit OutputBuffer(std::FILE* file, std::size_t capacity = 1 << 20);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void append(std::string_view text) {
        if (text.size() > capacity_ - buffer_.size()) {
            appendLarge(text);
            return;
        }
        buffer_.append(text);
    }
    void put(char c) {
        if (buffer_.size() == capacity_) {
            flush();
        }
        buffer_.push_back(c);
    }
    // Writes what is buffered; false (and errno kept in error()) once a write failed.
    bool flush();
    bool failed() const { return error_ != 0; }
    int error() const { return error_; }

private:
    void appendLarge(std::string_view text);

    std::FILE* file_;
    std::size_t capacity_;
    std::string buffer_;
    int error_ = 0;
};

}  // namespace zevimport
