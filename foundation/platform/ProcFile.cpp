/*
 * Hands out the lines of a file from one fixed buffer and parses the numbers in them. The unread
 * bytes lie between start_ and end_; next() takes lines from there and reads more when no newline
 * is left. The parsers shorten the caller's view as they go, so calls can be chained along a line.
 */
#include "foundation/platform/ProcFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

ProcLineReader::ProcLineReader(const char* path) {
    do {
        fd_ = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
}

ProcLineReader::~ProcLineReader() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool ProcLineReader::next(std::string_view& line) {
    if (fd_ < 0 || atEnd_) {
        return false;
    }
    for (;;) {
        if (const void* newline = std::memchr(buffer_ + start_, '\n', end_ - start_)) {
            const size_t at = static_cast<size_t>(static_cast<const char*>(newline) - buffer_);
            // This newline may end a line whose start was already handed out. Of a line of 5000
            // characters the first 4096 are returned, and the other 904 are dropped here.
            const bool skipped = skippingRest_;
            line = std::string_view(buffer_ + start_, at - start_);
            start_ = at + 1;
            skippingRest_ = false;
            if (!skipped) {
                return true;
            }
            continue;
        }
        if (start_ == 0 && end_ == CAPACITY) {
            // A line longer than the buffer: hand out its start, drop the rest.
            line = std::string_view(buffer_, end_);
            const bool skipped = skippingRest_;
            start_ = end_ = 0;
            skippingRest_ = true;
            if (!skipped) {
                return true;
            }
            continue;
        }
        // Moving the unread bytes to the front leaves room for at least one more, so a read of 0
        // means the end of the file and not a full buffer.
        std::memmove(buffer_, buffer_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
        ssize_t count;
        do {
            count = read(fd_, buffer_ + end_, CAPACITY - end_);
        } while (count < 0 && errno == EINTR);
        // A read error ends the file like a normal end. What is left counts as a line unless it is
        // empty or the tail of a cut one.
        if (count <= 0) {
            // The last line may lack its newline.
            atEnd_ = true;
            line = std::string_view(buffer_, end_);
            return end_ > 0 && !skippingRest_;
        }
        end_ += static_cast<size_t>(count);
    }
}

namespace {

// "1a-" in base 16 gives 1 * 16 + 10 = 26 and leaves "-". There is no prefix handling: "0x1f"
// gives 0 and stops at the x. Without digits value is 0 and text is unchanged; beyond 64 bits the
// value wraps around.
bool parseDigits(std::string_view& text, uint64_t& value, unsigned base) {
    value = 0;
    size_t used = 0;
    for (; used < text.size(); ++used) {
        const char c = text[used];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        value = value * base + digit;
    }
    text.remove_prefix(used);
    return used > 0;
}

}  // namespace

bool parseHex(std::string_view& text, uint64_t& value) {
    return parseDigits(text, value, 16);
}

bool parseDecimal(std::string_view& text, uint64_t& value) {
    return parseDigits(text, value, 10);
}

}  // namespace platform
