#pragma once
#include <atomic>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <string_view>

#include "foundation/StringHash.h"

// The library's one failure channel: every line goes to the host's debug callback as
// (message + "\n" + stack text, level) with level 0 info, 1 warning, 2 error.

extern bool logLimitEnabled;
// Plain counters in spirit; atomic only so that logging workers do not race.
extern std::atomic<int32_t> warningLogCount;
extern std::atomic<int32_t> errorLogCount;

std::string buildLogMessageWithCallstack(std::string_view message);

void logInfoText(std::string_view message);
void logWarningText(std::string_view message);
void logErrorText(std::string_view message);
void logErrorCString(const char* message);
void logErrorMissingImplementation();
void logWarningMissingImplementation();

template <typename... Args>
void logInfo(fmt::format_string<Args...> format, Args&&... args) {
    logInfoText(fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void logWarning(fmt::format_string<Args...> format, Args&&... args) {
    logWarningText(fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void logError(fmt::format_string<Args...> format, Args&&... args) {
    logErrorText(fmt::format(format, std::forward<Args>(args)...));
}

// Replaces the "{}" of a format with a text, e.g. "virtual getPCM called! ({})".
std::string formatWithString(std::string_view format, std::string_view text);

// Logs "quor_assert failed: <expression>" and traps unless a debugger is attached.
void quorAssertFailed(const char* expressionText);
// Logs "quor_assert failed: <expression>" as an error and goes on: for outside data
// (content, savegames, export arguments) that fails a check and is refused, where a trap
// would let one bad record end the game.
void logFailedAssertion(const char* expressionText);
// Logs an error and traps whatever is attached: for broken registries.
[[noreturn]] void fatalError(std::string_view message);

#define quor_assert(expression)                \
    do {                                       \
        if (!(expression)) {                   \
            quorAssertFailed(#expression);     \
        }                                      \
    } while (0)
