/*
 * Checks the small foundation pieces one at a time: printed reports, two kinds of bounded text, a
 * file stream, profiler scopes, a timer and zeroed memory. Text and stream calls go through
 * operation tables held in the records themselves, so the tests exercise the tables as well as the
 * functions behind them. Printed text is caught by capturing standard output. The profiler test
 * works through global callbacks and a shared list of calls, and it must clear the callbacks
 * before it ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/Callbacks.h"
#include "foundation/Profiler.h"
#include "foundation/Report.h"

namespace {

TEST(Report, PrintsFormattedTextUnchanged) {
    testing::internal::CaptureStdout();
    reportPrintf("%d%% done%s", 50, "\n");
    reportPrintf("plain 100%%");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "50% done\nplain 100%");
}

TEST(Report, LongReportIsCutAtCapacity) {
    // 100 characters too many, and exactly REPORT_BUFFER_CAPACITY must come out: the terminator
    // takes nothing from the printable length.
    std::string longText(REPORT_BUFFER_CAPACITY + 100, 'x');
    testing::internal::CaptureStdout();
    reportPrintf("%s", longText.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), REPORT_BUFFER_CAPACITY);
}

TEST(TextRecord, OperationsStayWithinCapacity) {
    // One byte more than the capacity of 8 given to the record, for the terminator.
    char storage[9];
    TextRecord text{storage, &TEXT_OPERATIONS, 0, 8, false};
    text.ops->assign(text, "abc");
    text.ops->appendN(text, "defghijk", 3);
    EXPECT_STREQ(text.data, "abcdef");
    // The count of 10 exceeds both the source and the room left: 6 characters are held, so only 2
    // of the z's fit.
    text.ops->appendN(text, "zzzzzz", 10);
    EXPECT_EQ(text.length, 8u);
    EXPECT_STREQ(text.data, "abcdefzz");
    char otherStorage[9];
    TextRecord other{otherStorage, &TEXT_OPERATIONS, 0, 8, false};
    other.ops->copy(other, text);
    EXPECT_STREQ(other.data, "abcdefzz");
}

TEST(VStr, AppendsAndThrowsOnOverflowKeepingEarlierText) {
    vStr text;
    EXPECT_EQ(text.capacity(), vStr::CAPACITY);
    EXPECT_EQ(text.append("energy %d kJ\n", 42), 13u);
    std::string big(vStr::CAPACITY, 'y');
    // The overflow message is printed as well as thrown, so the output is captured around the
    // throw.
    testing::internal::CaptureStdout();
    EXPECT_THROW(
        {
            try {
                text.append("%s", big.c_str());
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "vStr::append, buffer overflow");
                // Thrown on so that EXPECT_THROW still sees it; the inner catch is there only to
                // check the message.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vStr::append, buffer overflow\n");
    EXPECT_STREQ(text.c_str(), "energy 42 kJ\n");
    EXPECT_EQ(text.length(), 13u);
}

TEST(FileStream, WritesThroughTheOperationTable) {
    char path[] = "/tmp/vorlund_stream_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp leaves the file open; only its name is needed here.
    close(fd);
    StreamRecord stream;
    ASSERT_TRUE(openFileStream(stream, path));
    EXPECT_EQ(stream.ops->write(stream.handle, "hello world", 11), 11u);
    EXPECT_EQ(stream.ops->tell(stream.handle), 11);
    EXPECT_EQ(stream.ops->size(stream.handle), 11u);
    stream.ops->seek64(stream.handle, 0);
    // Six zeroed bytes for a read of five, so the text is terminated.
    char buffer[6] = {};
    EXPECT_EQ(stream.ops->read(stream.handle, buffer, 5), 5u);
    EXPECT_STREQ(buffer, "hello");
    stream.ops->close(stream.handle);
    EXPECT_EQ(stream.handle, nullptr);
    std::remove(path);
}

struct ProfilerCall {
    bool begin;
    int32_t id;
    std::string name;
    int32_t length;
};
std::vector<ProfilerCall> profilerCalls;

TEST(Profiler, ScopesCallBeginAndEndWithIdNameAndLength) {
    // The lambdas capture nothing, so the calls are recorded in the namespace-level list.
    managedCallbacks.nativeProfilerBegin = [](int32_t id, const char* name, int32_t length) {
        profilerCalls.push_back({true, id, name, length});
    };
    managedCallbacks.nativeProfilerEnd = [](int32_t id, const char* name, int32_t length) {
        profilerCalls.push_back({false, id, name, length});
    };
    NativeProfilerSample outer("native_lockstep_tickUpdate");
    NativeProfilerSample inner("chunks_compressData");
    EXPECT_EQ(inner.id(), outer.id() + 1);
    {
        NativeProfilerScope a(outer);
        NativeProfilerScope b(inner);
    }
    // Scopes close in reverse order: outer begins, inner begins, inner ends, outer ends.
    ASSERT_EQ(profilerCalls.size(), 4u);
    EXPECT_TRUE(profilerCalls[0].begin);
    EXPECT_EQ(profilerCalls[0].name, "native_lockstep_tickUpdate");
    EXPECT_EQ(profilerCalls[0].length, 26);
    EXPECT_EQ(profilerCalls[1].id, inner.id());
    EXPECT_FALSE(profilerCalls[2].begin);
    EXPECT_EQ(profilerCalls[2].id, inner.id());
    EXPECT_EQ(profilerCalls[3].id, outer.id());
    managedCallbacks.nativeProfilerBegin = nullptr;
    managedCallbacks.nativeProfilerEnd = nullptr;
}

TEST(HighResolutionTimer, EqualReadingsGiveZero) {
    HighResolutionTimer timer;
    timer.setTicks(500, 500);
    EXPECT_EQ(timer.getElapsedMs(), 0.0);
    // 2000000 ticks make 2.0 ms, so one tick is a nanosecond.
    timer.setTicks(0, 2000000);
    EXPECT_DOUBLE_EQ(timer.getElapsedMs(), 2.0);
}

TEST(AllocZeroed, GivesZeroFilledMemory) {
    auto* bytes = static_cast<unsigned char*>(allocZeroed(64));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(bytes[i], 0);
    }
    std::free(bytes);
}

}  // namespace
