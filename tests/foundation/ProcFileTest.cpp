/*
 * Checks a buffered line reader and two number parsers from the platform code. The splitting test
 * writes each content to a temporary file, reads it back through readAllLines and compares the
 * lines; the parsing test works on strings in memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/platform/ProcFile.h"

namespace fs = std::filesystem;

namespace {

// Copies each view into a string before the next read, so the result does not rely on the reader's
// storage.
std::vector<std::string> readAllLines(const char* path) {
    platform::ProcLineReader reader(path);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) {
        lines.emplace_back(line);
    }
    return lines;
}

// The reader's buffer holds 4096 bytes: lines around and beyond it, and a last line
// without its newline, come out whole or cut to their start, never merged or lost.
TEST(ProcLineReader, SplitsLinesAcrossItsBufferAndCutsOverlongOnes) {
    const std::string longLine(5000, 'x');
    // With its newline this line fills the 4096-byte buffer exactly.
    const std::string fullLine(4095, 'y');
    struct Case {
        std::string content;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {fullLine + "\nnext\n", {fullLine, "next"}},
        {longLine + "\nafter\n", {std::string(4096, 'x'), "after"}},
        {std::string(3000, 'z') + "\n" + std::string(3000, 'w') + "\nend", {std::string(3000, 'z'),
                                                                             std::string(3000, 'w'), "end"}},
        {"first\n" + longLine, {"first", std::string(4096, 'x')}},
    };
    const fs::path path = fs::temp_directory_path() / ("vorlund_proc_" + std::to_string(getpid()));
    for (const Case& c : cases) {
        // The unnamed stream is flushed and closed at the end of this statement, before the file
        // is read back.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(readAllLines(path.c_str()), c.expected) << c.content.size();
    }
    fs::remove(path);
    EXPECT_TRUE(readAllLines("/nonexistent/file").empty());
}

TEST(ProcLineReader, ParsesLeadingNumbers) {
    std::string_view text = "7f3a-ff rest";
    uint64_t value = 0;
    // Both parsers eat the digits from the front of the view and stop at the first other
    // character, leaving the rest.
    ASSERT_TRUE(platform::parseHex(text, value));
    EXPECT_EQ(value, 0x7f3au);
    EXPECT_EQ(text, "-ff rest");
    text = "12345\tx";
    ASSERT_TRUE(platform::parseDecimal(text, value));
    EXPECT_EQ(value, 12345u);
    EXPECT_EQ(text, "\tx");
    // The view now starts with a tab, so there is no digit to take.
    EXPECT_FALSE(platform::parseDecimal(text, value));
}

}  // namespace
