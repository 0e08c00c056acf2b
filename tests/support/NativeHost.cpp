/*
 * Loads the library on first use and gathers its log lines, through one static callback, in a
 * vector shared by the whole process. Tests then drain, clear or count that vector. The callback
 * and these readers hold the same mutex, because the library's worker threads may log too.
 */
#include "support/NativeHost.h"

std::mutex NativeHost::logMutex_;
std::vector<LogLine> NativeHost::log_;

namespace {

// ctest runs the tests of a suite in one process: each starts with an empty log, as it
// would in a process of its own, whatever an earlier test left in it.
class EmptyLogPerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { NativeHost::clearLog(); }
};

// Registered during static initialisation, before the tests run; the listener list takes
// ownership, hence the bare new.
[[maybe_unused]] const bool emptyLogPerTest = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EmptyLogPerTest);
    return true;
}();

}  // namespace

NativeLibrary& NativeHost::library() {
    static NativeLibrary instance(VORLUND_LIB_PATH);
    return instance;
}

NativeLibrary& NativeHost::linkedLibrary() {
    static NativeLibrary instance{NativeLibrary::RunningProgram{}};
    return instance;
}

void NativeHost::onDebugLine(const char* text, int32_t level) {
    std::lock_guard guard(logMutex_);
    log_.push_back(LogLine{text, level});
}

void NativeHost::initialize(const LibrarySettings& settings) {
    // The callback goes in first so that lines logged during initialisation are captured as well.
    fn<native::RegisterDebugFn>("registerNativeDebugCallback")(onDebugLine);
    initializeWith(fn<native::InitializeFn>("initializeNativePlugin"), settings);
}

void NativeHost::cleanup() {
    fn<native::VoidFn>("cleanupNativePlugin")();
}

std::vector<LogLine> NativeHost::takeLog() {
    std::lock_guard guard(logMutex_);
    std::vector<LogLine> taken;
    // Taking and emptying happen under one lock, so a line logged meanwhile lands in the next take
    // instead of being lost.
    taken.swap(log_);
    return taken;
}

void NativeHost::clearLog() {
    std::lock_guard guard(logMutex_);
    log_.clear();
}

size_t NativeHost::countMessage(const std::string& message, int32_t level) {
    std::lock_guard guard(logMutex_);
    size_t count = 0;
    for (const LogLine& line : log_) {
        // A negative level, the default, matches lines of any level.
        if (messageOf(line.text) == message && (level < 0 || line.level == level)) {
            ++count;
        }
    }
    return count;
}

size_t countUnexpectedLines(const std::vector<LogLine>& log, int32_t level) {
    size_t count = 0;
    for (const LogLine& line : log) {
        if (line.level == level) {
            ++count;
            ADD_FAILURE() << line.text;
        }
    }
    return count;
}
