// The content registry as the host sees it: the library loaded by path, driven by
// export name with the host's sample content.
#include <gtest/gtest.h>

#include "host/ContentHash.h"
#include "host/SampleContent.h"
#include "host/TemplateExportTypes.h"
#include "support/NativeHost.h"

namespace {

// Drives the loaded library by export name, the way a host does, and judges it by its log and the
// host's own summary. A game here runs game start, content registration, post-processing and
// cleanup in that order, three times in one process, so state left over from one round would show
// in the next. The other tests cover refused registrations and the host's id hashing.
TEST(TemplateExports, ThreeGameStartsWithTheWholeSampleContent) {
    for (int game = 0; game < 3; ++game) {
        NativeHost::initialize();
        NativeHost::clearLog();
        NativeHost::fn<native::VoidFn>("templateManager_initialize_gameStart")();
        const host::ContentSummary summary = host::registerSampleContent(NativeHost::library(), VORLUND_SOURCE_DIR "/host/content");
        NativeHost::fn<native::VoidFn>("templateManager_postProcess")();
        NativeHost::cleanup();
        // Taken after cleanup, so lines logged while shutting down are counted too.
        const std::vector<LogLine> log = NativeHost::takeLog();
        EXPECT_EQ(countUnexpectedLines(log, 1), 0u) << "game " << game;
        EXPECT_EQ(countUnexpectedLines(log, 2), 0u) << "game " << game;
        EXPECT_EQ(summary.items, 31);
        EXPECT_EQ(summary.buildings, 94);
    }
}

TEST(TemplateExports, RefusedRegistrationsAreReportedThroughTheLog) {
    NativeHost::fn<native::RegisterDebugFn>("registerNativeDebugCallback")(NativeHost::onDebugLine);
    NativeHost::fn<native::VoidFn>("templateManager_initialize_gameStart")();
    NativeHost::clearLog();
    const uint32_t offset[3] = {};
    auto registerItem = NativeHost::fn<native::RegisterItemTemplateFn>("templateManager_registerItemTemplate");
    auto setFlag = NativeHost::fn<native::SetItemTemplateFlagFn>("templateManager_setItemTemplateFlag");
    // Index 512 is one past the last slot, so the item is not stored. The flag call that follows
    // then fails for an unknown id, giving the second expected line.
    registerItem(5, "too_far", 0, "", "", "", 1, 0, 0, 512, 0, 0, 0, offset, 0, 0, 0, 0);
    setFlag(5, 0x10);
    // The counterpart at the upper bound: 511 is accepted, and neither call for item 6 may log.
    registerItem(6, "fine", 0, "", "", "", 1, 0, 0, 511, 0, 0, 0, offset, 0, 0, 0, 0);
    setFlag(6, 0x10);
    EXPECT_EQ(NativeHost::countMessage("templateManager_registerItemTemplate: running index 512 of too_far is outside "
                                       "0 to 511",
                                       2),
              1u);
    EXPECT_EQ(NativeHost::countMessage("templateManager_setItemTemplateFlag: unknown template id 5", 2), 1u);
    EXPECT_EQ(NativeHost::takeLog().size(), 2u);
}

TEST(SampleContent, IdsAreTheGamesIdentifierHashes) {
    // The kind decides the prefix put before the identifier: bot_ for buildings, lt_ for liquids
    // and none for crafting tags. As these identifiers start with an underscore themselves, the
    // hashed text has two in a row.
    EXPECT_EQ(host::templateId(host::TemplateKind::BuildableObject, "_base_baseStation01"),
              host::caseInsensitiveStringHash("bot__base_baseStation01"));
    EXPECT_EQ(host::templateId(host::TemplateKind::CraftingTag, "character"),
              host::caseInsensitiveStringHash("character"));
    EXPECT_EQ(host::templateId(host::TemplateKind::Liquid, "_base_water"),
              host::caseInsensitiveStringHash("lt__base_water"));
    // The host's copy of the hash agrees with the library's own values.
    EXPECT_EQ(host::caseInsensitiveStringHash(""), 0x403ecec527a90ULL);
    // Compared with a literal, because the id checks above use the host's hash on both sides and
    // would not notice if it changed.
    EXPECT_EQ(host::caseInsensitiveStringHash("ABC"), 0x418d3776bdeb0887ULL);
}

}  // namespace
