// The list of kinds' rows and its compile-time check against the list of building kinds:
// two test kinds of their own show what the check catches, the library's list passes it and
// finds every kind's row by type code and by tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/records/RecordOps.h"
#include "templates/BuildingKinds.h"

namespace {

// Kinds of their own: tags and type codes no library kind uses.
class FirstTestKindEntity : public InertBuildableEntity {
public:
    // Has to equal the tag of the first entry in TEST_KINDS. The row check compares the tag
    // carried by a row's building class with the tag listed for that row's type code.
    static constexpr uint8_t TYPE_TAG = 0x7c;
    using InertBuildableEntity::InertBuildableEntity;
};

class SecondTestKindEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = 0x7d;
    using InertBuildableEntity::InertBuildableEntity;
};

// The second kind names no container, yet it still needs a row: leaving it out is expected to give
// MISSING_ROW just as for the first.
constexpr BuildingKind TEST_KINDS[] = {{0x7c, 71, KindContainer::OWN}, {0x7d, 72, KindContainer::NONE}};

// Sets only what the check's cases vary. The fields not named here keep their defaults, so two
// rows made here differ in the arguments alone.
constexpr KindProcs testRow(int32_t typeCode, BuildingClass building, const char* key, uint8_t place,
                            int32_t loadRank) {
    return KindProcs{{.sectionKey = {key, SectionPart::EXTRA, place}, .loadRank = loadRank}, typeCode, building};
}

// FIRST and SECOND are the passing pair: different keys, places 1 and 2 with no gap, ranks 65 and
// 66. The failing rows further down are SECOND with one thing changed.
constexpr KindProcs FIRST = testRow(71, buildingClassOf<FirstTestKindEntity>(), "vec_firstTestKinds", 1, 65);
constexpr KindProcs SECOND = testRow(72, buildingClassOf<SecondTestKindEntity>(), "vec_secondTestKinds", 2, 66);

// Constexpr objects at namespace scope have static storage, so their addresses are constant
// expressions and these arrays can be used in a static_assert.
constexpr const KindProcs* BOTH[] = {&FIRST, &SECOND};
constexpr const KindProcs* WITHOUT_SECOND[] = {&FIRST};
constexpr const KindProcs* WITHOUT_FIRST[] = {&SECOND};

// At compile time, as the library's list is checked.
static_assert(kindListFault(BOTH, TEST_KINDS) == KindListFault::NONE);
static_assert(kindListFault(WITHOUT_SECOND, TEST_KINDS) == KindListFault::MISSING_ROW);
static_assert(kindListFault(WITHOUT_FIRST, TEST_KINDS) == KindListFault::MISSING_ROW);

TEST(KindList, TheCheckCatchesEveryWayARowListFailsItsKinds) {
    // Type code 72 is listed with tag 0x7d, but this building class carries 0x7c, so the row
    // exists and is the wrong one.
    const KindProcs wrongTag = testRow(72, buildingClassOf<FirstTestKindEntity>(), "vec_secondTestKinds", 2, 66);
    const KindProcs sameKey = testRow(72, buildingClassOf<SecondTestKindEntity>(), "vec_firstTestKinds", 2, 66);
    const KindProcs samePlace = testRow(72, buildingClassOf<SecondTestKindEntity>(), "vec_secondTestKinds", 1, 66);
    const KindProcs sameRank = testRow(72, buildingClassOf<SecondTestKindEntity>(), "vec_secondTestKinds", 2, 65);
    // With FIRST at place 1 and this row at 3, no row holds place 2.
    const KindProcs gap = testRow(72, buildingClassOf<SecondTestKindEntity>(), "vec_secondTestKinds", 3, 66);
    KindProcs recordWithoutKey = SECOND;
    recordWithoutKey.sectionKey = {};
    const RecordOps someRecord;
    recordWithoutKey.record = &someRecord;
    struct Case {
        std::string what;
        std::vector<const KindProcs*> rows;
        KindListFault fault;
    };
    // The order of the checks shows in "a row more": the repeated SECOND also shares its key,
    // place and rank, yet EXTRA_ROW is the fault expected.
    const std::vector<Case> cases = {
        {"one row per kind", {&FIRST, &SECOND}, KindListFault::NONE},
        {"the second kind without its row", {&FIRST}, KindListFault::MISSING_ROW},
        {"the first kind without its row", {&SECOND}, KindListFault::MISSING_ROW},
        {"a row more", {&FIRST, &SECOND, &SECOND}, KindListFault::EXTRA_ROW},
        {"another kind's tag", {&FIRST, &wrongTag}, KindListFault::WRONG_ROW},
        {"a shared section key", {&FIRST, &sameKey}, KindListFault::SHARED_SECTION_ENTRY},
        {"a shared place", {&FIRST, &samePlace}, KindListFault::SHARED_SECTION_ENTRY},
        {"a shared load rank", {&FIRST, &sameRank}, KindListFault::SHARED_SECTION_ENTRY},
        {"a gap among the places", {&FIRST, &gap}, KindListFault::NO_SECTION_ENTRY},
        {"records without a section key", {&FIRST, &recordWithoutKey}, KindListFault::NO_SECTION_ENTRY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kindListFault(c.rows, TEST_KINDS), c.fault) << c.what;
    }
}

TEST(KindList, TheLibrarysListFindsEveryKindsRowByTypeCodeAndTag) {
    EXPECT_EQ(kindListFault(kindList.rows, BUILDING_KINDS), KindListFault::NONE);
    ASSERT_EQ(kindList.rows.size(), std::size(BUILDING_KINDS));
    for (const BuildingKind& kind : BUILDING_KINDS) {
        const KindProcs* row = kindList.ofTypeCode(kind.typeCode);
        ASSERT_NE(row, nullptr) << kind.typeCode;
        EXPECT_EQ(row->building.typeTag, kind.tag);
        // Both lookups must return the same row object, so the pointers are compared, not the
        // contents.
        EXPECT_EQ(kindList.ofTag(kind.tag), row);
        EXPECT_NE(row->building.createNew, nullptr);
        EXPECT_NE(row->building.createFromSavegame, nullptr);
    }
    // 71 belongs to a test kind above, which must not have entered the library's list. The
    // negative and the large code must answer null as well.
    for (const int32_t code : {6, 9, 11, 26, 27, 51, 71, -1, 300}) {
        EXPECT_EQ(kindList.ofTypeCode(code), nullptr) << code;
    }
}

}  // namespace
