#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Text built in a buffer of fixed size, with no allocation, lock or locale: safe inside
// a signal handler, where the crash handling builds its texts. What does not fit is cut
// off; the text is always NUL-terminated.
namespace platform {

class TextWriter {
public:
    TextWriter(char* data, size_t capacity) : data_(data), capacity_(capacity) { data_[0] = '\0'; }
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    TextWriter& append(std::string_view text) {
        const size_t room = capacity_ - 1 - length_;
        const size_t n = text.size() < room ? text.size() : room;
        std::memcpy(data_ + length_, text.data(), n);
        length_ += n;
        data_[length_] = '\0';
        return *this;
    }
    TextWriter& append(char c) { return append(std::string_view(&c, 1)); }

    // Lower-case hexadecimal with at least minDigits digits.
    TextWriter& appendHex(uint64_t value, int minDigits = 1) { return appendNumber(value, 16, minDigits); }
    TextWriter& appendDecimal(uint64_t value, int minDigits = 1) { return appendNumber(value, 10, minDigits); }

    // Spaces until the text since position from is width characters long.
    TextWriter& padTo(size_t from, size_t width) {
        while (length_ < from + width && length_ + 1 < capacity_) {
            append(' ');
        }
        return *this;
    }

    void resize(size_t length) {
        if (length < length_) {
            length_ = length;
            data_[length_] = '\0';
        }
    }
    void clear() { resize(0); }

    const char* c_str() const { return data_; }
    char* data() { return data_; }
    size_t size() const { return length_; }
    std::string_view view() const { return {data_, length_}; }

private:
    TextWriter& appendNumber(uint64_t value, unsigned base, int minDigits) {
        char digits[64];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && count < 64);
        while (count < minDigits && count < 64) {
            digits[count++] = '0';
        }
        while (count > 0) {
            append(digits[--count]);
        }
        return *this;
    }

    char* data_;
    size_t capacity_;
    size_t length_ = 0;
};

template <size_t CAPACITY>
struct FixedTextStorage {
    char storage[CAPACITY];
};

// The storage is a base so that it exists before the writer is built over it.
template <size_t CAPACITY>
class FixedText : private FixedTextStorage<CAPACITY>, public TextWriter {
public:
    FixedText() : TextWriter(FixedTextStorage<CAPACITY>::storage, CAPACITY) {}
};

}  // namespace platform
