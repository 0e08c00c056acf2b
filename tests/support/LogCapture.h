#pragma once
// Captures the log lines of the library's code linked into a test (not through the
// loaded library): the message part of each line with its level.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/exports/FoundationExports.h"

struct CapturedLogLine {
    std::string message;
    int32_t level;
};

class LogCapture {
public:
    LogCapture() {
        current() = &lines;
        logLimitEnabled = false;
        registerNativeDebugCallback([](const char* text, int32_t level) {
            std::string line(text);
            // Generation workers log too.
            const std::lock_guard guard(lock());
            current()->push_back({line.substr(0, line.find('\n')), level});
        });
    }
    ~LogCapture() {
        registerNativeDebugCallback(nullptr);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    size_t count(const std::string& message, int32_t level) const {
        size_t n = 0;
        for (const CapturedLogLine& line : lines) {
            n += line.message == message && line.level == level;
        }
        return n;
    }

    std::vector<CapturedLogLine> lines;

private:
    static std::mutex& lock() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<CapturedLogLine>*& current() {
        static std::vector<CapturedLogLine>* lines = nullptr;
        return lines;
    }
};

// For death tests: the dying process writes its log lines to standard error, where the
// death assertion matches them.
inline void logToStandardError() {
    registerNativeDebugCallback([](const char* text, int32_t) { std::fprintf(stderr, "%s\n", text); });
}
