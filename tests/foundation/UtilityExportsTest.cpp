// The small utility exports, through the loaded library where the host's view is
// enough, and through the linked-in code where the root block must be inspected.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/FoundationExports.h"
#include "foundation/PluginManager.h"
#include "foundation/Semaphore.h"
#include "foundation/platform/FloatControl.h"
#include "support/FreshLibrary.h"
#include "support/LibrarySettings.h"
#include "support/NativeHost.h"

namespace fs = std::filesystem;

namespace {

using CreateRandomFn = void* (*)(uint64_t);
using NextFn = uint64_t (*)(void*);
using SetSeedFn = void (*)(void*, uint64_t);
using HandleFn = void (*)(void*);
using IndexFn = void (*)(uint32_t);
using TryWaitFn = uint8_t (*)(uint32_t);
using BoundFn = uint64_t (*)(uint64_t);
using OneShotFn = uint8_t (*)(const void*, uint64_t, void*, uint64_t, int32_t*, uint64_t*);
using ContentSizeFn = uint64_t (*)(const void*, uint64_t);
using CreateContextFn = void* (*)();
using FreeContextFn = uint64_t (*)(void*);
using CompressContextFn = uint64_t (*)(void*, void*, int32_t, const void*, int32_t, int32_t);
using DecompressContextFn = uint64_t (*)(void*, void*, int32_t, const void*, int32_t);
using Bound32Fn = int32_t (*)(int32_t);
using ControlFpFn = int32_t (*)(uint32_t*, uint32_t, uint32_t);

// zstd returns an error as the negated code in an unsigned result, so -72 appears as 2^64 - 72.
// Any such value is far larger than a real size.
constexpr uint64_t ZSTD_SRC_SIZE_WRONG = static_cast<uint64_t>(-72);
constexpr uint64_t ZSTD_DST_SIZE_TOO_SMALL = static_cast<uint64_t>(-70);

using LoadedLibrary = LoadedLibraryTest;

// Bytes that compress like terrain: long runs of a few block values.
std::vector<char> terrainLikeBytes(size_t size) {
    std::vector<char> bytes(size);
    uint32_t state = 12345;
    for (size_t i = 0; i < size;) {
        // A fixed start value and unsigned arithmetic, which wraps by definition, give the same
        // bytes on every run, so a failure can be repeated.
        state = state * 1103515245u + 12345u;
        // Runs are 8 to 127 bytes long and the values go from 0 to 5. The inner loop also checks
        // the total, so the last run is cut to fit the size asked for.
        const size_t run = 8 + (state >> 16) % 120;
        const char value = static_cast<char>((state >> 8) % 6);
        for (size_t j = 0; j < run && i < size; ++j) {
            bytes[i++] = value;
        }
    }
    return bytes;
}

// A folder of its own for each test that exchanges files with the command-line tool. The
// destructor removes it with its contents, also when a failed ASSERT leaves the test early.
class TempFolder {
public:
    TempFolder() {
        char folderTemplate[] = "/tmp/vorlund_zstd_XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array
        // and not a string literal.
        path_ = mkdtemp(folderTemplate);
    }
    ~TempFolder() { fs::remove_all(path_); }
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

void writeFile(const fs::path& path, const void* data, size_t size) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // tool run next finds the whole file.
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<char> readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int runCommand(const std::string& command) {
    return std::system(command.c_str());
}

// The command-line tool unpacks a file into another.
int unpackWithTool(const fs::path& packed, const fs::path& out) {
    // -f lets the output of an earlier round be overwritten; without it the tool would not replace
    // the file when a test unpacks several times to the same name.
    return runCommand("zstd -q -d -f -o " + out.string() + " " + packed.string());
}

TEST_F(LoadedLibrary, DeterministicRandomIsTheStandardMersenneTwister64) {
    auto create = fn<CreateRandomFn>("DeterministicRandomWrapper_createRandomNumberGenerator");
    auto next = fn<NextFn>("DeterministicRandomWrapper_next");
    auto setSeed = fn<SetSeedFn>("DeterministicRandomWrapper_setSeed");
    auto destroy = fn<HandleFn>("DeterministicRandomWrapper_destroyRandomNumberGenerator");

    // Both generators get the same seed but keep separate state: b must replay from the start what
    // a has already produced.
    void* a = create(5489);
    void* b = create(5489);
    EXPECT_EQ(next(a), 14514284786278117030ULL);
    std::vector<uint64_t> sequence{14514284786278117030ULL};
    // Starts at 1 because the first output is already in the list, which makes the last element
    // the 10000th output.
    for (int i = 1; i < 10000; ++i) {
        sequence.push_back(next(a));
    }
    // The published check value: the 10000th output for the default seed.
    EXPECT_EQ(sequence.back(), 9981545732273789042ULL);
    // ASSERT rather than EXPECT, so a wrong sequence stops at its first difference instead of
    // reporting thousands.
    for (uint64_t expected : sequence) {
        ASSERT_EQ(next(b), expected);
    }
    // Seeding again drops the position reached: after 10000 outputs the sequence starts over from
    // its first value.
    setSeed(a, 5489);
    EXPECT_EQ(next(a), sequence[0]);
    EXPECT_EQ(next(a), sequence[1]);
    setSeed(a, 1);
    EXPECT_NE(next(a), sequence[0]);
    destroy(a);
    destroy(b);
    EXPECT_TRUE(NativeHost::takeLog().empty());
}

TEST_F(LoadedLibrary, ForeignPointersAreRefusedNotFreed) {
    auto create = fn<CreateRandomFn>("DeterministicRandomWrapper_createRandomNumberGenerator");
    auto next = fn<NextFn>("DeterministicRandomWrapper_next");
    auto destroy = fn<HandleFn>("DeterministicRandomWrapper_destroyRandomNumberGenerator");
    auto deleteObject = fn<HandleFn>("deleteNativeObject");
    auto createContext = fn<CreateContextFn>("ZSTDWrapper_createCCtx");
    auto freeDecompressionContext = fn<FreeContextFn>("ZSTDWrapper_freeDCtx");

    // deleteNativeObject frees what the library handed out, once.
    void* generator = create(7);
    deleteObject(generator);
    // Counting leaves the log in place, so the expected numbers for this message add up through
    // the test: 0, then 1, then 2.
    EXPECT_EQ(NativeHost::countMessage("deleteNativeObject: the pointer was not handed out by the library"), 0u);
    deleteObject(generator);
    EXPECT_EQ(NativeHost::countMessage("deleteNativeObject: the pointer was not handed out by the library", 2), 1u);
    int onTheStack = 0;
    deleteObject(&onTheStack);
    EXPECT_EQ(NativeHost::countMessage("deleteNativeObject: the pointer was not handed out by the library", 2), 2u);
    // Null is ignored without a message; the count of 2 at the end of the test would show one.
    deleteObject(nullptr);

    // A freed or foreign handle is refused by the functions of its kind.
    EXPECT_EQ(next(generator), 0u);
    EXPECT_EQ(NativeHost::countMessage("DeterministicRandomWrapper_next: not a random number generator of the library",
                                       2),
              1u);
    destroy(&onTheStack);
    EXPECT_EQ(NativeHost::countMessage("DeterministicRandomWrapper_destroyRandomNumberGenerator: not a random number "
                                       "generator of the library",
                                       2),
              1u);

    // A context of one kind is not freed as the other.
    void* context = createContext();
    // The refusal comes back as -1 in the unsigned result, and the context stays alive, so
    // deleteNativeObject can still free it below.
    EXPECT_EQ(freeDecompressionContext(context), static_cast<uint64_t>(-1));
    EXPECT_EQ(NativeHost::countMessage("ZSTDWrapper_freeDCtx: not a zstd context of the library", 2), 1u);
    deleteObject(context);
    // Still 2: neither the null pointer nor the live context added a refusal.
    EXPECT_EQ(NativeHost::countMessage("deleteNativeObject: the pointer was not handed out by the library"), 2u);
}

TEST_F(LoadedLibrary, SemaphoresCountAndIndicesAreChecked) {
    auto notify = fn<IndexFn>("unmanagedSemaphore_notify");
    auto tryWait = fn<TryWaitFn>("unmanagedSemaphore_tryWait");
    auto wait = fn<IndexFn>("unmanagedSemaphore_wait");
    // A semaphore starts at zero, so there is nothing to take before the first notify.
    EXPECT_EQ(tryWait(3), 0);
    notify(3);
    EXPECT_EQ(tryWait(4), 0) << "each index is its own semaphore";
    EXPECT_EQ(tryWait(3), 1);
    EXPECT_EQ(tryWait(3), 0);
    // Two notifies give a count of 2: the wait takes one and the tryWait after it the other.
    notify(15);
    notify(15);
    wait(15);  // does not block: the count is 2
    EXPECT_EQ(tryWait(15), 1);
    EXPECT_TRUE(NativeHost::takeLog().empty());

    // Indices run from 0 to 15, so 16 is the first one refused. The tryWait that follows answers
    // 0, the same as for an empty semaphore; only the log tells the two apart.
    notify(16);
    EXPECT_EQ(tryWait(16), 0);
    wait(0xFFFFFFFFu);  // refused, so it does not block
    // A refused acquire returns at once without taking a lock, so no matching release is needed.
    fn<IndexFn>("unmanagedSpinlock_acquire")(16);
    fn<IndexFn>("unmanagedSpinlock_release")(100);
    EXPECT_EQ(NativeHost::countMessage("unmanagedSemaphore_notify: index out of range: 16", 2), 1u);
    EXPECT_EQ(NativeHost::countMessage("unmanagedSemaphore_tryWait: index out of range: 16", 2), 1u);
    // The index is printed as unsigned, so the largest 32-bit value is logged as 4294967295 and
    // not as -1.
    EXPECT_EQ(NativeHost::countMessage("unmanagedSemaphore_wait: index out of range: 4294967295", 2), 1u);
    EXPECT_EQ(NativeHost::countMessage("unmanagedSpinlock_acquire: index out of range: 16", 2), 1u);
    EXPECT_EQ(NativeHost::countMessage("unmanagedSpinlock_release: index out of range: 100", 2), 1u);
}

// Notifies past INT32_MAX keep the count there: a wrapped count would block every wait.
TEST(Semaphore, TheCountSaturatesInsteadOfWrapping) {
    // One below the limit: the first notify reaches INT32_MAX and the next two change nothing. The
    // two takes that follow therefore end at INT32_MAX - 2; wait does not block, as the count is
    // still positive.
    Semaphore semaphore(INT32_MAX - 1);
    semaphore.notify();
    semaphore.notify();
    semaphore.notify();
    EXPECT_EQ(semaphore.count(), INT32_MAX);
    EXPECT_TRUE(semaphore.tryWait());
    semaphore.wait();
    EXPECT_EQ(semaphore.count(), INT32_MAX - 2);
}

TEST_F(LoadedLibrary, InitialisationResetsTheLentSemaphoresAndSpinLocks) {
    fn<IndexFn>("unmanagedSemaphore_notify")(2);
    // Left taken on purpose, and semaphore 2 left with a count of 1, so that only a reset can make
    // the checks after the restart pass.
    fn<IndexFn>("unmanagedSpinlock_acquire")(5);
    NativeHost::cleanup();
    NativeHost::initialize();
    EXPECT_EQ(fn<TryWaitFn>("unmanagedSemaphore_tryWait")(2), 0);
    // Would spin for ever if the word were still taken.
    fn<IndexFn>("unmanagedSpinlock_acquire")(5);
    fn<IndexFn>("unmanagedSpinlock_release")(5);
}

TEST(ZstdBounds, OneShotAndWrapperBounds) {
    auto bound = NativeHost::fn<BoundFn>("compressZSTD_getRequiredBufferSize");
    auto bound32 = NativeHost::fn<Bound32Fn>("ZSTDWrapper_compressBound");
    struct Case {
        uint64_t size;
        uint64_t expected;
    };
    // The bound is the size plus a 256th of it, plus, below 131072, a 2048th of what is missing to
    // 131072. For 2048 that is 2048 + 8 + 63 = 2119. The largest size accepted here gives
    // 0xFFFFFFFFFFFFFFFD, which still fits 64 bits; the next size tested is answered with the
    // error code.
    for (Case c : {Case{0, 64}, Case{1, 64}, Case{2048, 2048 + 8 + 63}, Case{131072, 131584},
                   Case{1000000, 1000000 + 3906},
                   Case{0xFF00FF00FF00FEFFULL, 0xFF00FF00FF00FEFFULL + 0xFF00FF00FF00FEULL},
                   Case{0xFF00FF00FF00FF00ULL, ZSTD_SRC_SIZE_WRONG}, Case{~0ULL, ZSTD_SRC_SIZE_WRONG}}) {
        EXPECT_EQ(bound(c.size), c.expected) << c.size;
    }
    struct Case32 {
        int32_t size;
        int32_t expected;
    };
    // The same bound in 32 bits: 2000000000 + 7812500 still fits. For INT32_MAX the sum would pass
    // the signed range, so it answers -72, as negative sizes do.
    for (Case32 c : {Case32{0, 64}, Case32{131072, 131584}, Case32{2000000000, 2007812500}, Case32{-1, -72},
                     Case32{INT32_MIN, -72}, Case32{INT32_MAX, -72}}) {
        EXPECT_EQ(bound32(c.size), c.expected) << c.size;
    }
}

TEST_F(LoadedLibrary, OneShotCompressionIsReadByTheCommandLineToolAndBack) {
    auto compress = fn<OneShotFn>("compressZSTD");
    auto decompress = fn<OneShotFn>("decompressZSTD");
    auto contentSize = fn<ContentSizeFn>("decompressZSTD_getRequiredBufferSize");
    auto bound = fn<BoundFn>("compressZSTD_getRequiredBufferSize");
    TempFolder folder;

    const std::vector<char> original = terrainLikeBytes(200000);
    std::vector<char> packed(bound(original.size()));
    // Neither 0 nor 1, so the check after the call proves that the function wrote the flag.
    int32_t isError = -1;
    uint64_t result = 0;
    ASSERT_EQ(compress(original.data(), original.size(), packed.data(), packed.size(), &isError, &result), 1);
    EXPECT_EQ(isError, 0);
    // Must stop the test on failure, because the result is used next as the number of bytes to
    // write. An error code, being huge as an unsigned number, fails here too.
    ASSERT_LT(result, original.size() / 4);
    writeFile(folder / "ours.zst", packed.data(), result);
    ASSERT_EQ(unpackWithTool(folder / "ours.zst", folder / "ours.out"), 0);
    EXPECT_EQ(readBytes(folder / "ours.out"), original);

    writeFile(folder / "theirs", original.data(), original.size());
    // The other direction: a frame the library did not make, packed by the tool at level 19. The
    // tool is given a plain file, so it can store the content size that is read back below.
    ASSERT_EQ(runCommand("zstd -q -19 -f -o " + (folder / "theirs.zst").string() + " " + (folder / "theirs").string()),
              0);
    const std::vector<char> theirs = readBytes(folder / "theirs.zst");
    ASSERT_EQ(contentSize(theirs.data(), theirs.size()), original.size());
    std::vector<char> unpacked(original.size());
    ASSERT_EQ(decompress(theirs.data(), theirs.size(), unpacked.data(), unpacked.size(), &isError, &result), 1);
    EXPECT_EQ(isError, 0);
    EXPECT_EQ(result, original.size());
    EXPECT_EQ(unpacked, original);
    EXPECT_TRUE(NativeHost::takeLog().empty());
}

TEST_F(LoadedLibrary, OneShotFailuresAnswerFalseWithTheErrorCodeAndAWarning) {
    auto compress = fn<OneShotFn>("compressZSTD");
    auto decompress = fn<OneShotFn>("decompressZSTD");
    auto contentSize = fn<ContentSizeFn>("decompressZSTD_getRequiredBufferSize");
    const std::vector<char> original = terrainLikeBytes(4096);
    // Eight bytes cannot hold the frame of 4096 bytes of input, so compression must run out of
    // room.
    std::vector<char> packed(8);
    int32_t isError = -1;
    uint64_t result = 0;
    EXPECT_EQ(compress(original.data(), original.size(), packed.data(), packed.size(), &isError, &result), 0);
    EXPECT_EQ(isError, 1);
    EXPECT_EQ(result, ZSTD_DST_SIZE_TOO_SMALL);
    // The one-shot functions log at level 1 with a prefix; the context functions log the same zstd
    // error at level 2 without it.
    EXPECT_EQ(NativeHost::countMessage("zstd error: Destination buffer is too small", 1), 1u);

    const char garbage[] = "not a zstd frame at all";
    std::vector<char> unpacked(64);
    EXPECT_EQ(decompress(garbage, sizeof(garbage), unpacked.data(), unpacked.size(), &isError, &result), 0);
    EXPECT_EQ(isError, 1);
    EXPECT_EQ(NativeHost::countMessage("zstd error: Unknown frame descriptor", 1), 1u);
    // zstd answers -2 for data whose frame header cannot be read, apart from -1, which stands for
    // a valid frame of unknown content size.
    EXPECT_EQ(contentSize(garbage, sizeof(garbage)), static_cast<uint64_t>(-2));

    // A missing buffer of non-zero size is refused before zstd sees it.
    EXPECT_EQ(compress(nullptr, 100, packed.data(), packed.size(), &isError, &result), 0);
    EXPECT_EQ(isError, 1);
    EXPECT_EQ(contentSize(nullptr, 100), static_cast<uint64_t>(-2));
}

TEST_F(LoadedLibrary, ContextCompressionRoundTripsWithTheCommandLineTool) {
    auto createC = fn<CreateContextFn>("ZSTDWrapper_createCCtx");
    auto freeC = fn<FreeContextFn>("ZSTDWrapper_freeCCtx");
    auto compress = fn<CompressContextFn>("ZSTDWrapper_compressCCtx");
    auto createD = fn<CreateContextFn>("ZSTDWrapper_createDCTx");
    auto freeD = fn<FreeContextFn>("ZSTDWrapper_freeDCtx");
    auto decompress = fn<DecompressContextFn>("ZSTDWrapper_decompressDCtx");
    auto bound = fn<Bound32Fn>("ZSTDWrapper_compressBound");
    TempFolder folder;

    void* cctx = createC();
    void* dctx = createD();
    ASSERT_NE(cctx, nullptr);
    ASSERT_NE(dctx, nullptr);
    const std::vector<char> original = terrainLikeBytes(150000);
    const int32_t size = static_cast<int32_t>(original.size());
    // Sized once by the worst case, 150000 + 585 = 150585 bytes, which holds for every level, so
    // the buffer serves all the rounds.
    std::vector<char> packed(static_cast<size_t>(bound(size)));
    // The context is reused across levels.
    for (int32_t level : {1, 3, 9}) {
        const uint64_t packedSize =
            compress(cctx, packed.data(), static_cast<int32_t>(packed.size()), original.data(), size, level);
        // This also catches a failed call, as error codes are near 2^64, before the result is used
        // as a file length.
        ASSERT_LT(packedSize, original.size());
        writeFile(folder / "ours.zst", packed.data(), packedSize);
        ASSERT_EQ(unpackWithTool(folder / "ours.zst", folder / "ours.out"), 0);
        EXPECT_EQ(readBytes(folder / "ours.out"), original) << level;
    }
    writeFile(folder / "theirs", original.data(), original.size());
    ASSERT_EQ(runCommand("zstd -q -f -o " + (folder / "theirs.zst").string() + " " + (folder / "theirs").string()), 0);
    const std::vector<char> theirs = readBytes(folder / "theirs.zst");
    std::vector<char> unpacked(original.size());
    // The context functions take the destination before the source, the reverse of the one-shot
    // functions. Both are untyped pointers, so the compiler would not notice a swap.
    EXPECT_EQ(decompress(dctx, unpacked.data(), size, theirs.data(), static_cast<int32_t>(theirs.size())),
              original.size());
    EXPECT_EQ(unpacked, original);
    EXPECT_TRUE(NativeHost::takeLog().empty());

    // Errors come back unchanged and their name is logged as an error line.
    EXPECT_EQ(decompress(dctx, unpacked.data(), 10, theirs.data(), static_cast<int32_t>(theirs.size())),
              ZSTD_DST_SIZE_TOO_SMALL);
    EXPECT_EQ(NativeHost::countMessage("Destination buffer is too small", 2), 1u);
    // Negative sizes are refused.
    EXPECT_EQ(compress(cctx, packed.data(), -5, original.data(), size, 1), ZSTD_DST_SIZE_TOO_SMALL);
    EXPECT_EQ(decompress(dctx, unpacked.data(), size, theirs.data(), -1), ZSTD_SRC_SIZE_WRONG);
    // Both sizes are logged, the valid one as well, so the line shows which of the two was wrong.
    EXPECT_EQ(NativeHost::countMessage(
                  "ZSTDWrapper_compressCCtx: negative buffer size (destination -5, source 150000)", 2),
              1u);
    EXPECT_EQ(NativeHost::countMessage(
                  "ZSTDWrapper_decompressDCtx: negative buffer size (destination 150000, source -1)", 2),
              1u);

    EXPECT_EQ(freeC(cctx), 0u);
    EXPECT_EQ(freeD(dctx), 0u);
    // Freeing null succeeds with 0, as in zstd itself.
    EXPECT_EQ(freeC(nullptr), 0u);
    // A freed context is no longer accepted.
    EXPECT_EQ(compress(cctx, packed.data(), 100, original.data(), 10, 1), static_cast<uint64_t>(-1));
    // The freed pointer is refused by the library's own check and answered with -1, not with one
    // of zstd's codes.
    EXPECT_EQ(NativeHost::countMessage("ZSTDWrapper_compressCCtx: not a zstd context of the library", 2), 1u);
}

TEST_F(LoadedLibrary, ControlWordFollowsTheMaskAndReachesTheFloatingPointUnit) {
    auto controlfp = fn<ControlFpFn>("controlfp_s");
    uint32_t initial = 0;
    // A mask of 0 changes nothing, so this call only reads the current word. It is kept to be put
    // back at the end of the test.
    ASSERT_EQ(controlfp(&initial, 0, 0), 0);
    // All exceptions masked, round to nearest, denormals kept, 53-bit precision.
    EXPECT_EQ(initial, 0x0009001Fu);

    // Volatile makes each division happen at run time, under the rounding mode then set. Otherwise
    // the compiler could compute one third once and reuse it for every mode.
    volatile float one = 1.0f;
    volatile float three = 3.0f;
    const float nearest = one / three;
    uint32_t word = 0;
    ASSERT_EQ(controlfp(&word, platform::FP_RC_CHOP, platform::FP_MCW_RC), 0);
    // Only the bits in the mask may change, and the word written back is the one after the change.
    EXPECT_EQ(word, (initial & ~platform::FP_MCW_RC) | platform::FP_RC_CHOP);
    const float chopped = one / three;
    // Strictly less, because the float nearest to one third lies above it: about 0.33333334
    // against 0.33333331 when chopped.
    EXPECT_LT(chopped, nearest);
    // Up and down each reach the unit as themselves, not as each other.
    ASSERT_EQ(controlfp(&word, platform::FP_RC_UP, platform::FP_MCW_RC), 0);
    const float up = one / three;
    ASSERT_EQ(controlfp(&word, platform::FP_RC_DOWN, platform::FP_MCW_RC), 0);
    EXPECT_EQ(word & platform::FP_MCW_RC, platform::FP_RC_DOWN);
    const float down = one / three;
    EXPECT_GT(up, down);
    // For a positive quotient, rounding down and chopping both go towards zero, so they must agree
    // exactly.
    EXPECT_EQ(down, chopped);

    ASSERT_EQ(controlfp(&word, platform::FP_DN_FLUSH, platform::FP_MCW_DN), 0);
    volatile float tiny = 1e-39f;  // a denormal
    // The smallest normal float is about 1.18e-38, so 1e-39 is a denormal. Without flushing,
    // multiplying by one would give it back unchanged.
    EXPECT_EQ(tiny * one, 0.0f);
    EXPECT_EQ(word & platform::FP_MCW_DN, platform::FP_DN_FLUSH);

    // Precision control cannot be set here: refused, nothing changes.
    uint32_t after = 0;
    EXPECT_EQ(controlfp(&after, platform::FP_PC_53, platform::FP_MCW_PC), platform::FP_EINVAL);
    // A refused call still writes the current word, so comparing it with the last one read shows
    // that nothing changed.
    EXPECT_EQ(after, word);
#if defined(__aarch64__)
    // Operands alone or results alone cannot be flushed here: refused, nothing changes.
    for (const uint32_t mode :
         {platform::FP_DN_FLUSH_OPERANDS_SAVE_RESULTS, platform::FP_DN_SAVE_OPERANDS_FLUSH_RESULTS}) {
        EXPECT_EQ(controlfp(&after, mode, platform::FP_MCW_DN), platform::FP_EINVAL);
        EXPECT_EQ(after, word);
    }
#endif
    // The denormal exception bit of the mask is ignored.
    ASSERT_EQ(controlfp(&after, 0, platform::FP_EM_DENORMAL), 0);
    // Unlike the precision bits, this bit is not an error: the call succeeds although the word
    // stays as it was.
    EXPECT_EQ(after, word);

    // The modes belong to the thread, so later tests would otherwise run rounding down and
    // flushing denormals. The first argument may be null when the word is not wanted.
    ASSERT_EQ(controlfp(nullptr, initial, platform::FP_MCW_RC | platform::FP_MCW_DN | platform::FP_MCW_EM), 0);
    ASSERT_EQ(controlfp(&word, 0, 0), 0);
    EXPECT_EQ(word, initial);
    EXPECT_EQ(one / three, nearest);
}

// ---- through the linked-in code: the root block is visible -----------------------

class RootBlock : public testing::Test {
protected:
    void SetUp() override {
        // Registered before initialising so that lines logged during it reach the host. The log is
        // cleared afterwards, so a test counts only what it caused itself.
        registerNativeDebugCallback(&NativeHost::onDebugLine);
        initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
        NativeHost::clearLog();
    }
    void TearDown() override {
        // Cleanup comes first, while the callback is still set, so what it logs is still received.
        cleanupNativePlugin();
        registerNativeDebugCallback(nullptr);
    }
};

TEST_F(RootBlock, InteropStringsAreCopiedWithATerminatorUntilCleanup) {
    std::string name = "Station Alpha";
    EXPECT_EQ(registerInteropString(name.data(), static_cast<uint32_t>(name.size())), 0u);
    name[0] = 'X';  // the table holds its own copy
    // The length decides, not the first zero byte: all 5 bytes are kept. The comparison below
    // takes 6, to include the terminator added after them.
    EXPECT_EQ(registerInteropString("ab\0cd", 5), 1u);
    // An empty string also takes an index, and its text is still a valid terminated string.
    EXPECT_EQ(registerInteropString("", 0), 2u);
    ASSERT_EQ(pluginManager.interopStrings.size(), 3u);
    EXPECT_STREQ(pluginManager.interopStrings[0].text, "Station Alpha");
    EXPECT_EQ(pluginManager.interopStrings[0].length, 13u);
    EXPECT_EQ(std::string(pluginManager.interopStrings[1].text, 6), std::string("ab\0cd\0", 6));
    EXPECT_EQ(pluginManager.interopStrings[2].text[0], '\0');

    // Null bytes with a length: logged, and the entry still made so indices stay in step.
    EXPECT_EQ(registerInteropString(nullptr, 10), 3u);
    // The length of 10 is not kept, as no bytes stand behind it.
    EXPECT_EQ(pluginManager.interopStrings[3].length, 0u);
    EXPECT_EQ(NativeHost::countMessage("registerInteropString: no bytes for a length of 10", 2), 1u);

    cleanupNativePlugin();
    EXPECT_TRUE(pluginManager.interopStrings.empty());
    // Started again so that the fixture has a running library to clean up, and to show that
    // indices begin again at 0 once the table has been emptied.
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
    EXPECT_EQ(registerInteropString("again", 5), 0u);
}

// Strings registered after the last cleanup go when the library is unloaded: the leak
// check at the end of this test's process finds them otherwise.
TEST(InteropStrings, ThoseRegisteredAfterTheLastCleanupAreFreedAtUnload) {
    FreshLibrary fresh;
    fresh.fn<native::RegisterDebugFn>("registerNativeDebugCallback")(NativeHost::onDebugLine);
    initializeWith(fresh.fn<native::InitializeFn>("initializeNativePlugin"), {.seed = 1, .workerThreads = 1});
    fresh.fn<native::VoidFn>("cleanupNativePlugin")();
    auto registerString = fresh.fn<uint32_t (*)(const char*, uint32_t)>("registerInteropString");
    // Registering works without a running library, and the index is 0 because cleanup left the
    // table empty.
    EXPECT_EQ(registerString("after cleanup", 13), 0u);
    EXPECT_EQ(registerString("", 0), 1u);
}

TEST_F(RootBlock, DebugRequestsAreIgnoredWhileOneIsPending) {
    _dbg_createBenchmarkFactory(0, 4, 2, 3);
    // Differs from the first request in every argument, so any field it overwrote would show in
    // the checks below.
    _dbg_createBenchmarkFactory(7, 9, 9, 9);
    // A reference, not a copy: the checks after the restart read the same variable again and see
    // its new state.
    const BenchmarkFactoryRequest& factory = pluginManager.benchmarkFactoryRequest;
    EXPECT_EQ(factory.step, 1);
    EXPECT_EQ(factory.subFactoryId, 0);
    EXPECT_EQ(factory.a, 4);
    EXPECT_EQ(factory.b, 2);
    EXPECT_EQ(factory.c, 3);

    // Only layout 0 exists: another keeps its step and logs every time.
    cleanupNativePlugin();
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
    EXPECT_EQ(factory.step, 0);
    _dbg_createBenchmarkFactory(7, 1, 1, 1);
    // The step handed in comes back unchanged, so the request does not move on; the second call
    // logs the message again, which makes two.
    EXPECT_EQ(buildingManager->benchmarkFactory_step(1), 1);
    EXPECT_EQ(buildingManager->benchmarkFactory_step(1), 1);
    EXPECT_EQ(NativeHost::countMessage("invalid subfactory id", 2), 2u);

    // Emptied first, as a request still pending would make the call below be ignored.
    pluginManager.resourceMapRequest = ResourceMapRequest{};
    // The last three arguments are host booleans: 1 and 0x101 are read as true and 2 as false.
    // Neither a test for non-zero nor a comparison of the full value with 1 would give this.
    _dbg_createResourceDistributionMap(64, 32, 2, 1, 2, 0x101);
    _dbg_createResourceDistributionMap(1, 1, 1, 1, 1, 1);
    const ResourceMapRequest& map = pluginManager.resourceMapRequest;
    EXPECT_EQ(map.step, 1);
    EXPECT_EQ(map.mapWidth, 64);
    EXPECT_EQ(map.mapHeight, 32);
    EXPECT_EQ(map.miningLayerFilter, 2);
    EXPECT_TRUE(map.drawOreVeins);
    EXPECT_FALSE(map.drawChunkResources) << "a host boolean of 2 is false";
    EXPECT_TRUE(map.worldDecorGenerationEnabled);
    // A map left unfinished does not reach the next game.
    cleanupNativePlugin();
    initializeLinkedLibrary({.seed = 1, .workerThreads = 1});
    EXPECT_EQ(map.step, 0);
    pluginManager.resourceMapRequest = ResourceMapRequest{};
}

TEST_F(RootBlock, SunAngleAndCraftingCheckProfile) {
    // The angle is stored in ten-thousandths, so -45 becomes -450000.
    setSunAngle(-45 * 10000);
    EXPECT_EQ(pluginManager.sunAngle_fpm, -450000);
    // Set back to zero, as the value lives in the global root block.
    setSunAngle(0);

    EXPECT_EQ(_dbg_profileCraftingCheck(25), 0u);
    std::vector<LogLine> log = NativeHost::takeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, 1);
    // The time differs on each run, so only its form is checked; the letter e and the minus sign
    // allow for very small values in scientific notation. The pattern must match the whole
    // message, and the parentheses are escaped to be taken literally.
    EXPECT_THAT(messageOf(log[0].text),
                testing::MatchesRegex("time: [0-9.e-]+ms for 25 executions, reinits: 0 \\(0 if UNITY_EDITOR is not "
                                      "defined\\)"));
}

}  // namespace
