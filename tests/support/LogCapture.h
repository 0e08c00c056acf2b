#pragma once
// Captures the log lines of the library's code linked into a test (not through the
// loaded library): the message part of each line with its level.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "exports/FoundationExports.h"
#include "foundation/Log.h"
#include "support/LogText.h"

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
            // Generation workers log too.
            const std::lock_guard guard(lock());
            current()->push_back({messageOf(text), level});
        });
    }
    ~LogCapture() {
        registerNativeDebugCallback(nullptr);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages in order, each followed by its level as " (level N)" when it is not
    // an error, so that one comparison pins both.
    std::vector<std::string> messages() const {
        std::vector<std::string> found;
        for (const CapturedLogLine& line : lines) {
            found.push_back(line.level == 2 ? line.message
                                            : line.message + " (level " + std::to_string(line.level) + ")");
        }
        return found;
    }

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
