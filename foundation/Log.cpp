/*
 * Carries log lines to the host's debug callback, each with the stack text of the calling thread
 * appended. Warnings and errors pass two gates on the way: the innermost summary alive on the
 * thread, which counts repeats by kind, then a process-wide limit for their level. Info lines skip
 * both. The assertion and fatal helpers log through the same path before they trap, so their text
 * goes through the gates too.
 */
#include "foundation/Log.h"

#include <cstdio>
#include <mutex>

#include "foundation/Callbacks.h"
#include "foundation/platform/SpinLock.h"
#include "foundation/platform/StackText.h"

bool logLimitEnabled = false;
std::atomic<int32_t> warningLogCount{0};
std::atomic<int32_t> errorLogCount{0};

namespace {

// One walker for all threads; the text is copied before the lock is released so the
// host callback runs outside it.
SpinLock stackWalkerLock;
constexpr int LOG_FRAME_SKIP = 0;

// The value before the increment decides: counts 0 to 4 pass, 5 prints the notice to stdout, and
// later ones are dropped silently. Counting goes on while the limit is off, so lines logged
// earlier use up the allowance once it is turned on.
bool passesLimit(std::atomic<int32_t>& counter, const char* notice) {
    int32_t count = counter.fetch_add(1, std::memory_order_relaxed);
    if (!logLimitEnabled) {
        return true;
    }
    if (count == 5) {
        std::fputs(notice, stdout);
        std::fflush(stdout);
        return false;
    }
    return count < 5;
}

void logDeliverLine(std::string_view message, int32_t level) {
    std::string line = buildLogMessageWithCallstack(message);
    invokeCallback(managedCallbacks.debug, line.c_str(), level);
}

thread_local RepeatedLogLineSummary* activeLogLineSummary = nullptr;

}  // namespace

void logDetail::deliverWarningText(std::string_view message) {
    if (passesLimit(warningLogCount, "(warning limit reached)")) {
        logDeliverLine(message, 1);
    }
}

// The debugger break comes before the limit check, so an error that the limit drops still stops
// there.
void logDetail::deliverErrorText(std::string_view message) {
    if (platform::isDebuggerPresent()) {
        platform::breakIntoDebugger();
    }
    if (passesLimit(errorLogCount, "(error limit reached)")) {
        logDeliverLine(message, 2);
    }
}

// Summaries nest as a per-thread stack linked through outer_, so they must end in reverse order of
// creation, on the thread that made them.
RepeatedLogLineSummary::RepeatedLogLineSummary() : outer_(activeLogLineSummary) {
    activeLogLineSummary = this;
}

RepeatedLogLineSummary::~RepeatedLogLineSummary() {
    activeLogLineSummary = outer_;
    for (const Kind& kind : kinds_) {
        if (kind.count <= LINES_IN_FULL) {
            continue;
        }
        // With 8 lines of a kind, 5 were delivered and this reports 3 more. Delivering directly
        // keeps an outer summary from counting the line, though the limit still does.
        const std::string line =
            fmt::format("... {} more {} like: {}", kind.count - LINES_IN_FULL,
                        kind.level == 2 ? "errors" : "warnings", kind.text);
        if (kind.level == 2) {
            logDetail::deliverErrorText(line);
        } else {
            logDetail::deliverWarningText(line);
        }
    }
}

bool RepeatedLogLineSummary::admits(std::string_view text, int32_t level) {
    RepeatedLogLineSummary* summary = activeLogLineSummary;
    if (summary == nullptr) {
        return true;
    }
    // The level is part of the key, so one text logged as warning and as error is counted
    // separately.
    std::pair<int32_t, std::string> key(level, text);
    const auto found = summary->indexOf_.find(key);
    if (found != summary->indexOf_.end()) {
        return ++summary->kinds_[found->second].count <= LINES_IN_FULL;
    }
    // The size before the push is the index the new entry gets.
    summary->indexOf_.emplace(std::move(key), summary->kinds_.size());
    summary->kinds_.push_back({std::string(text), level, 1});
    return true;
}

std::string buildLogMessageWithCallstack(std::string_view message) {
    std::string stack;
    {
        std::lock_guard guard(stackWalkerLock);
        stack = platform::captureStackText(LOG_FRAME_SKIP);
    }
    std::string line;
    line.reserve(message.size() + 1 + stack.size());
    line.append(message);
    line.push_back('\n');
    line.append(stack);
    return line;
}

void logInfoText(std::string_view message) {
    logDeliverLine(message, 0);
}

void logWarningText(std::string_view message) {
    logWarningTextOfKind(message, message);
}

void logErrorText(std::string_view message) {
    logErrorTextOfKind(message, message);
}

void logWarningTextOfKind(std::string_view kind, std::string_view message) {
    if (RepeatedLogLineSummary::admits(kind, 1)) {
        logDetail::deliverWarningText(message);
    }
}

void logErrorTextOfKind(std::string_view kind, std::string_view message) {
    if (RepeatedLogLineSummary::admits(kind, 2)) {
        logDetail::deliverErrorText(message);
    }
}

void logErrorCString(const char* message) {
    logErrorText(message);
}

void logErrorMissingImplementation() {
    logErrorText("MISSING IMPLEMENTATION!");
}

void logWarningMissingImplementation() {
    logWarningText("MISSING IMPLEMENTATION!");
}

std::string formatWithString(std::string_view format, std::string_view text) {
    // The format is known only at run time, so fmt checks it here and throws on a malformed one.
    return fmt::format(fmt::runtime(format), text);
}

void quorAssertFailed(const char* expressionText) {
    logErrorText(std::string("quor_assert failed: ") + expressionText);
    if (!platform::isDebuggerPresent()) {
        platform::trapBreakpoint();
    }
}

void logFailedAssertion(const char* expressionText) {
    logErrorText(std::string("quor_assert failed: ") + expressionText);
}

void fatalError(std::string_view message) {
    logErrorText(message);
    platform::trapBreakpoint();
}
