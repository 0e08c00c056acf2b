/*
 * Checks the text, level and limits of log lines, the two ways the process is made to trap, and
 * the string hashes. Most log tests start with a LogLineCapture, which registers a callback and
 * resets the global limit and counters; log calls then arrive as text with a level, the message
 * first and the call stack on the lines below. The callback reaches its store through one global
 * pointer, so captures must not overlap. The death tests read standard error instead, because
 * their logging happens in a child process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/FoundationExports.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"

namespace {

struct CapturedLine {
    std::string text;
    int32_t level;
};
// The callback is a plain function pointer, so its lambda can capture nothing and finds the
// current store through this global.
std::vector<CapturedLine>* captured = nullptr;

struct LogLineCapture {
    LogLineCapture() {
        captured = &lines;
        registerNativeDebugCallback([](const char* text, int32_t level) { captured->push_back({text, level}); });
        // Limit and counters are process-wide and would carry over from an earlier test; a used-up
        // limit would swallow lines the next test counts.
        logLimitEnabled = false;
        warningLogCount = 0;
        errorLogCount = 0;
    }
    // The callback is removed before the pointer is cleared, so a line logged in between cannot
    // reach a null store. The vector itself outlives this body.
    ~LogLineCapture() {
        registerNativeDebugCallback(nullptr);
        captured = nullptr;
        logLimitEnabled = false;
    }
    std::vector<CapturedLine> lines;
};

// Being volatile, the store after a log call cannot be optimised away, which leaves real work
// behind the call and so keeps the caller's frame on the stack.
volatile int probeCalls = 0;

__attribute__((noinline)) void stackProbeFunction() {
    logInfo("probe");
    probeCalls = probeCalls + 1;  // keeps the log call from being a tail call
}

TEST(Log, LevelsAndStackText) {
    LogLineCapture capture;
    logInfo("info {}", 1);
    logWarning("warning {} {}", "a", 2);
    logError("error");
    ASSERT_EQ(capture.lines.size(), 3u);
    EXPECT_EQ(capture.lines[0].level, 0);
    EXPECT_EQ(capture.lines[1].level, 1);
    EXPECT_EQ(capture.lines[2].level, 2);
    // The captured text goes on with the call stack, so messageOf is needed to compare the message
    // alone.
    EXPECT_EQ(messageOf(capture.lines[0].text), "info 1");
    EXPECT_EQ(messageOf(capture.lines[1].text), "warning a 2");
    EXPECT_EQ(messageOf(capture.lines[2].text), "error");
}

TEST(Log, StackTextNamesTheCallerWithFileAndLine) {
    LogLineCapture capture;
    stackProbeFunction();
    ASSERT_EQ(capture.lines.size(), 1u);
    const std::string& text = capture.lines[0].text;
    // GCC's line tables name a function of an unnamed namespace alone, clang's with it.
    EXPECT_THAT(text, testing::ContainsRegex("\n([^\n]*::)?stackProbeFunction \\(\\) \\(at LogTest\\.cpp:"));
    // Each frame line reads "name () (at file:line)".
    size_t start = text.find('\n') + 1;
    // Here start is the first character of a frame and end its newline. The last frame ends in a
    // newline too, which brings start to text.size() and stops the walk.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string frame = text.substr(start, end - start);
        EXPECT_NE(frame.find(" () (at "), std::string::npos) << frame;
        EXPECT_EQ(frame.back(), ')') << frame;
        // A slash would mean a directory got in: frames give the bare file name.
        EXPECT_EQ(frame.find('/'), std::string::npos) << frame;
        start = end + 1;
    }
    // The stack text leaves out the logger's own frames and the C library's start-up frames.
    EXPECT_EQ(text.find("buildLogMessageWithCallstack"), std::string::npos);
    EXPECT_EQ(text.find("__libc_start"), std::string::npos);
}

TEST(Log, LimitsPerLevel) {
    LogLineCapture capture;
    logLimitEnabled = true;
    // The limit notices go to standard output, not to the callback. Seven warnings and six errors
    // leave five lines of each level and one notice per level, although two warnings were over the
    // limit.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 7; ++i) {
        logWarning("w{}", i);
    }
    for (int i = 0; i < 6; ++i) {
        logError("e{}", i);
    }
    logInfo("info is never limited");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "(warning limit reached)(error limit reached)");
    int warnings = 0;
    int errors = 0;
    for (const auto& line : capture.lines) {
        warnings += line.level == 1;
        errors += line.level == 2;
    }
    EXPECT_EQ(warnings, 5);
    EXPECT_EQ(errors, 5);
    EXPECT_EQ(messageOf(capture.lines.back().text), "info is never limited");
}

// Six calls of each level use up both limits. After the second initialisation the warning is still
// swallowed and the error comes through, so one line of level 2 remains. The lines are cleared
// after that initialisation so that whatever it logs is not counted.
TEST(Log, InitialisationRestartsOnlyTheErrorLimit) {
    LogLineCapture capture;
    testing::internal::CaptureStdout();
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1, .logLimit = 1});
    for (int i = 0; i < 6; ++i) {
        logWarning("w");
        logError("e");
    }
    cleanupNativePlugin();
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1, .logLimit = 1});
    capture.lines.clear();
    logWarning("after");
    logError("after");
    cleanupNativePlugin();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].level, 2);
}

TEST(Log, FormatWithStringAndMissingImplementation) {
    LogLineCapture capture;
    EXPECT_EQ(formatWithString("virtual getPCM called! ({})", "bot__conveyor"),
              "virtual getPCM called! (bot__conveyor)");
    logErrorMissingImplementation();
    logWarningMissingImplementation();
    logErrorCString("plain text");
    ASSERT_EQ(capture.lines.size(), 3u);
    EXPECT_EQ(messageOf(capture.lines[0].text), "MISSING IMPLEMENTATION!");
    EXPECT_EQ(capture.lines[0].level, 2);
    EXPECT_EQ(capture.lines[1].level, 1);
    EXPECT_EQ(messageOf(capture.lines[2].text), "plain text");
}

// The statement runs in a child process and the pattern is matched against that child's standard
// error. Lines captured in the child's memory would be lost to the parent, hence
// logToStandardError first.
TEST(LogDeathTest, QuorAssertLogsTheExpressionAndTraps) {
    EXPECT_DEATH(
        {
            logToStandardError();
            int one = 1;
            quor_assert(one == 2);
        },
        "quor_assert failed: one == 2");
}

TEST(LogDeathTest, FatalErrorTrapsAlways) {
    EXPECT_DEATH(
        {
            logToStandardError();
            fatalError("broken registry");
        },
        "broken registry");
}

TEST(CaseInsensitiveStringHash, KnownValues) {
    EXPECT_EQ(caseInsensitiveStringHash(""), 0x403ecec527a90ULL);
    EXPECT_EQ(caseInsensitiveStringHash("abc"), 0x418d3776bdeb0887ULL);
    EXPECT_EQ(caseInsensitiveStringHash("ABC"), 0x418d3776bdeb0887ULL);
    EXPECT_EQ(caseInsensitiveStringHash("bot__base_baseStation01"),
              caseInsensitiveStringHash("BOT__BASE_BASESTATION01"));
    // Bytes above 127 are taken signed (sign-extended to 64 bits, whether char is signed
    // or not) and never folded: values computed apart from this code, from the algorithm.
    EXPECT_EQ(caseInsensitiveStringHash("\xC4"), 0x063a8a873d862818ULL);
    // C4 and E4 differ by 0x20, just as ASCII upper and lower case do, yet their hashes differ:
    // folding stops at ASCII. The two-byte pair below shows the same for UTF-8.
    EXPECT_EQ(caseInsensitiveStringHash("\xE4"), 0x063a8a873d863b18ULL);
    EXPECT_EQ(caseInsensitiveStringHash("\xC3\x84"), 0x3c9ea41666ce0aa3ULL);
    EXPECT_EQ(caseInsensitiveStringHash("\xC3\xA4"), 0x3c9ea41666ce1ba3ULL);
    // The literal is split because a hex escape takes in every hex digit after it, and the b and e
    // of "ber" are hex digits. The A below is split off for the same reason.
    EXPECT_EQ(caseInsensitiveStringHash("_base_\xC3\x9C" "ber"), 0xb52a0a4315ef421cULL);
    EXPECT_EQ(caseInsensitiveStringHash("\xFF\x80" "A"), 0x418d37764e528d17ULL);
    EXPECT_NE(caseInsensitiveStringHash("a"), caseInsensitiveStringHash("b"));
}

// The arguments are added before the rotation: 0x7F + 1 is 0x80, and bit 7 moves to bit 0. Bit 0
// wraps round to bit 64 - 7 = 57.
TEST(HashFold, RotatesRightBySeven) {
    EXPECT_EQ(hashFold(0, 0x80), 1u);
    EXPECT_EQ(hashFold(0x7F, 1), 1u);
    EXPECT_EQ(hashFold(0, 1), 1ULL << 57);
}

}  // namespace

namespace {

TEST(Log, LambdaFramesKeepTheirWholeName) {
    LogLineCapture capture;
    // As in stackProbeFunction, noinline and the store after the log call keep a frame for the
    // lambda itself.
    auto probe = []() __attribute__((noinline)) {
        logInfo("from a lambda");
        probeCalls = probeCalls + 1;
    };
    probe();
    ASSERT_EQ(capture.lines.size(), 1u);
    const std::string& text = capture.lines[0].text;
    // A call operator keeps its own parentheses; nothing is cut inside a name.
    // (clang qualifies it with its closure's name).
    EXPECT_THAT(text, testing::ContainsRegex("\n([^\n]*::)?operator\\(\\) \\(\\) \\(at LogTest\\.cpp:"));
}

}  // namespace
