#pragma once
// Test access to the built library through its C interface, loaded once per test
// process by path, as the host loads it. Log lines are captured for assertions.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/NativeLibrary.h"
#include "support/LibrarySettings.h"
#include "support/LogText.h"

struct LogLine {
    std::string text;
    int32_t level;
};

class NativeHost {
public:
    static NativeLibrary& library();
    // The library's code linked into the test program, reached by export name like the
    // loaded library (the test programs export their symbols): for driving the linked
    // code with the host's own content registration.
    static NativeLibrary& linkedLibrary();

    template <typename Fn>
    static Fn fn(const char* name) {
        return library().get<Fn>(name);
    }

    // Registers the capturing debug callback and initialises with the given settings.
    static void initialize(const LibrarySettings& settings = {});
    static void cleanup();

    static std::vector<LogLine> takeLog();
    static void clearLog();
    // Lines whose first line (the message) equals the text.
    static size_t countMessage(const std::string& message, int32_t level = -1);
    static void onDebugLine(const char* text, int32_t level);

private:
    static std::mutex logMutex_;
    static std::vector<LogLine> log_;
};

// Lines of a level; each one is also reported as a test failure, so its text shows.
size_t countUnexpectedLines(const std::vector<LogLine>& log, int32_t level);

// A test with the loaded library initialised and its log emptied; cleaned up after.
class LoadedLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        NativeHost::initialize();
        NativeHost::clearLog();
    }
    void TearDown() override { NativeHost::cleanup(); }

    template <typename Fn>
    static Fn fn(const char* name) {
        return NativeHost::fn<Fn>(name);
    }
};
