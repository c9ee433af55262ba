// The bytes of one part of an output, which a writer on a thread of its own writes while the
// parts before it are written: a block that passes between the writer's buffer and whoever
// writes the parts in order whole, without a copy (OutputBuffer's part mode).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace zevimport {

class OutputPart {
public:
    // Never a null pointer, even before the part had any room: a copy of no bytes from null is
    // undefined.
    std::string_view view() const {
        static constexpr char none[] = "";
        return {bytes_ == nullptr ? none : bytes_.get(), size_};
    }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    void swap(OutputPart &other) noexcept {
        std::swap(bytes_, other.bytes_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    // Copies `text` behind the bytes held, in room grown as it must.
    void append(std::string_view text) {
        if (capacity_ - size_ < text.size()) {
            reserve(size_ + text.size());
        }
        if (!text.empty()) {
            std::memcpy(bytes_.get() + size_, text.data(), text.size());
        }
        size_ += text.size();
    }

private:
    friend class OutputBuffer;
    void reserve(std::size_t wanted) {
        std::size_t grown = capacity_ < 64 ? 64 : capacity_;
        while (grown < wanted) {
            grown *= 2;
        }
        std::unique_ptr<char[]> larger(new char[grown]);
        if (size_ > 0) {
            std::memcpy(larger.get(), bytes_.get(), size_);
        }
        bytes_ = std::move(larger);
        capacity_ = grown;
    }

    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace zevimport
