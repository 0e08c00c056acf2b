#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads a text file of /proc line by line with plain system calls into a buffer of its
// own: safe inside a signal handler. A line longer than the buffer is cut to its start.
namespace platform {

class ProcLineReader {
public:
    explicit ProcLineReader(const char* path);
    ~ProcLineReader();
    ProcLineReader(const ProcLineReader&) = delete;
    ProcLineReader& operator=(const ProcLineReader&) = delete;

    // The next line without its newline; false at the end or when the file is missing.
    // The line stays valid until the next call.
    bool next(std::string_view& line);

private:
    static constexpr size_t CAPACITY = 4096;

    int fd_ = -1;
    size_t start_ = 0;
    size_t end_ = 0;
    bool skippingRest_ = false;
    bool atEnd_ = false;
    char buffer_[CAPACITY];
};

// Parses leading hexadecimal or decimal digits of text, advancing it past them; false
// when there are none.
bool parseHex(std::string_view& text, uint64_t& value);
bool parseDecimal(std::string_view& text, uint64_t& value);

}  // namespace platform
