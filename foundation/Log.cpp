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

}  // namespace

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
    if (passesLimit(warningLogCount, "(warning limit reached)")) {
        logDeliverLine(message, 1);
    }
}

void logErrorText(std::string_view message) {
    if (platform::isDebuggerPresent()) {
        platform::breakIntoDebugger();
    }
    if (passesLimit(errorLogCount, "(error limit reached)")) {
        logDeliverLine(message, 2);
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
