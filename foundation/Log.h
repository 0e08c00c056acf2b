#pragma once
#include <atomic>
#include <cstdint>
#include "foundation/Formatting.h"
#include <map>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "foundation/StringHash.h"

// The library's one failure channel: every line goes to the host's debug callback as
// (message + "\n" + stack text, level) with level 0 info, 1 warning, 2 error.

extern bool logLimitEnabled;
// Plain counters in spirit; atomic only so that logging workers do not race.
extern std::atomic<int32_t> warningLogCount;
extern std::atomic<int32_t> errorLogCount;

std::string buildLogMessageWithCallstack(std::string_view message);

// While one lives on a thread, that thread's warnings and errors are delivered in full only
// for the first few of a kind (lines of one format, or of one text where there is no
// format) and then counted; its end logs one line per kind with what it held back. A
// savegame load keeps one: a document of many bad records must not cost a line with a
// stack text each.
class RepeatedLogLineSummary {
public:
    static constexpr int32_t LINES_IN_FULL = 5;
    RepeatedLogLineSummary();
    ~RepeatedLogLineSummary();
    RepeatedLogLineSummary(const RepeatedLogLineSummary&) = delete;
    RepeatedLogLineSummary& operator=(const RepeatedLogLineSummary&) = delete;

    // Whether a line of the kind and level is delivered; counts it either way.
    static bool admits(std::string_view kind, int32_t level);

private:
    struct Kind {
        std::string text;
        int32_t level = 0;
        int32_t count = 0;
    };
    RepeatedLogLineSummary* outer_ = nullptr;
    // In the order they first came: the summary lines follow the load's own order.
    std::vector<Kind> kinds_;
    std::map<std::pair<int32_t, std::string>, size_t, std::less<>> indexOf_;
};

void logInfoText(std::string_view message);
void logWarningText(std::string_view message);
void logErrorText(std::string_view message);
// The same, counted by a summary as a line of the kind (the format it was made from).
void logWarningTextOfKind(std::string_view kind, std::string_view message);
void logErrorTextOfKind(std::string_view kind, std::string_view message);

namespace logDetail {
// A line a summary admitted already.
void deliverWarningText(std::string_view message);
void deliverErrorText(std::string_view message);
}  // namespace logDetail
void logErrorCString(const char* message);
void logErrorMissingImplementation();
void logWarningMissingImplementation();

template <typename... Args>
void logInfo(fmt::format_string<Args...> format, Args&&... args) {
    logInfoText(fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void logWarning(fmt::format_string<Args...> format, Args&&... args) {
    const fmt::string_view view = format;
    const std::string_view kind(view.data(), view.size());
    if (RepeatedLogLineSummary::admits(kind, 1)) {
        logDetail::deliverWarningText(fmt::format(format, std::forward<Args>(args)...));
    }
}
template <typename... Args>
void logError(fmt::format_string<Args...> format, Args&&... args) {
    const fmt::string_view view = format;
    const std::string_view kind(view.data(), view.size());
    if (RepeatedLogLineSummary::admits(kind, 2)) {
        logDetail::deliverErrorText(fmt::format(format, std::forward<Args>(args)...));
    }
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
