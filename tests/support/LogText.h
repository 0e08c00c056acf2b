#pragma once
#include <string>

// The message part of a log line: the library appends the stack text after a newline.
inline std::string messageOf(const std::string& line) {
    return line.substr(0, line.find('\n'));
}
