/*
 * Checks how entity ids are built from a tag and a running count, and how Ptr finds out on
 * dereference that its target is gone or wrong. The id counters and the pointer registry are
 * globals, so the fixture resets them around each test. The death tests change the registry in a
 * child process, which leaves the parent's copy as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "foundation/EntityRegistry.h"
#include "support/LogCapture.h"

namespace {

struct Target {
    uint64_t id;
};

std::map<uint64_t, Target*> targetRegistry;

}  // namespace

// The specialization has to stand before the first use that instantiates PtrRegistry for Target.
template <>
struct PtrRegistry<Target> {
    static std::map<uint64_t, Target*>& map() { return targetRegistry; }
};

namespace {

Ptr<Target> makePtr(uint64_t id, Target* target) {
    return Ptr<Target>{id, target};
}

class EntityIds : public testing::Test {
protected:
    void SetUp() override { clearIdCountersAndPtrRegistries(); }
    void TearDown() override { clearIdCountersAndPtrRegistries(); }
};

TEST_F(EntityIds, FirstIdAndRestoredCounter) {
    EXPECT_EQ(makeEntityId(0x2a), 0x2a00000000000001ULL);
    EXPECT_EQ(makeEntityId(0x2a), 0x2a00000000000002ULL);
    EXPECT_EQ(makeEntityId(0x06), 0x0600000000000001ULL);
    // A loaded game copies its saved counters back; ids go on from there.
    entityIdCounters[0x2a] = 41;
    EXPECT_EQ(makeEntityId(0x2a), 0x2a0000000000002aULL);
    EXPECT_EQ(makeEntityId(0xff), 0xff00000000000001ULL);
}

TEST_F(EntityIds, CountBeyondFortyBitsWrapsInsideTheTag) {
    // The counter itself is not masked: it runs on to 0x10000000001 while the id keeps only its
    // low 40 bits, so the tag in the top byte stays 0x2a.
    entityIdCounters[0x2a] = 0xFFFFFFFFFFULL - 1;
    EXPECT_EQ(makeEntityId(0x2a), 0x2a0000ffffffffffULL);
    EXPECT_EQ(makeEntityId(0x2a), 0x2a00000000000000ULL);
    EXPECT_EQ(makeEntityId(0x2a), 0x2a00000000000001ULL);
    EXPECT_EQ(entityIdCounters[0x2a], 0x10000000001ULL);
}

TEST_F(EntityIds, ValidatedPointersPassForRegisteredObjects) {
    Target target{0x1d00000000000001ULL};
    targetRegistry[target.id] = &target;
    const Ptr<Target> targetPtr{target.id, &target};
    EXPECT_EQ(targetPtr.operator->(), &target);
    // Id 0 with a pointer is not looked up.
    Target unregistered{77};
    const Ptr<Target> zero{0, &unregistered};
    EXPECT_EQ(zero.operator->(), &unregistered);
    // The registry holds the address of a local, so the entry goes before target leaves scope.
    targetRegistry.clear();
}

TEST_F(EntityIds, LogCorruptNamesTheId) {
    LogCapture log;
    Ptr<Target>::logCorrupt(12);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "Ptr with id=12 is corrupt.");
    EXPECT_EQ(log.lines[0].level, 2);
}

using EntityIdsDeathTest = EntityIds;

TEST_F(EntityIdsDeathTest, PtrChecks) {
    EXPECT_DEATH(
        {
            logToStandardError();
            const Ptr<Target> null = makePtr(5, nullptr);
            null->id = 1;
        },
        "Attempting to dereference null ptr");
    EXPECT_DEATH(
        {
            logToStandardError();
            Target target{6};
            const Ptr<Target> missing = makePtr(6, &target);
            missing->id = 1;
        },
        "Ptr with id=6 does not exist\\.");
    // Registry and pointer agree here; only the object's own id, 8, differs from the 7 it is
    // registered under.
    EXPECT_DEATH(
        {
            logToStandardError();
            Target target{8};
            targetRegistry[7] = &target;
            const Ptr<Target> corrupt = makePtr(7, &target);
            corrupt.validate();
        },
        "Ptr with id=7 is corrupt\\.");
}

}  // namespace
