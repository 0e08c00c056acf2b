/*
 * Wraps the long positional export calls in argument structs with defaults, so a test names only
 * the fields it cares about. A test builds on RegistryTest, which empties the registry first, then
 * registers content through these helpers and inspects the result through registry(), the getters
 * and the captured log. Refused calls go through expectEachLogsItsError, which works on the
 * fixture's own log and clears it before each case.
 */
#pragma once
// Registration helpers for the registry tests that link the library's code: they call
// the exports as C functions and then look at the registry from inside.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exports/FoundationExports.h"
#include "exports/TemplateExports.h"
#include "support/LogCapture.h"
#include "templates/TemplateManager.h"

namespace templatetest {

using ::LogCapture;

// Field order matters: the short registerItem overload fills the first three by position, and
// designated initialisers must follow the declaration order.
struct ItemArgs {
    uint64_t id = 0;
    std::string identifier;
    int32_t runningIdx = 0;
    uint32_t renderIdx = 0;
    HostBool isNotIndexed = 0;
    uint64_t linkedItemId = 0;
    uint64_t rubbleRecyclingResultId = 0;
};

inline void registerItem(const ItemArgs& a) {
    const uint32_t offset[3] = {0, 0, 0};
    templateManager_registerItemTemplate(a.id, a.identifier.c_str(), 0, "name", "sort", "fourth", 50, 0,
                                         a.isNotIndexed, a.runningIdx, 0, a.linkedItemId, 0, offset, a.renderIdx, 0,
                                         0, a.rubbleRecyclingResultId);
}

inline void registerItem(uint64_t id, const std::string& identifier, int32_t runningIdx) {
    registerItem(ItemArgs{id, identifier, runningIdx});
}

struct BotArgs {
    uint64_t id = 0;
    std::string identifier;
    uint64_t itemTemplateId = 0;
    // Tests about a particular kind of building have to set this themselves.
    int32_t typeCode = 8;
    std::array<int32_t, 3> size{1, 1, 1};
    int32_t powerRole = 0;
    uint32_t loaderInterfaceByte = 1;
    HostBool supportsPipeLoaders = 0;
    HostBool isNotIndexed = 0;
    int32_t runningIdx_all = 0;
    int32_t energyProducerIdx = 0;
    int32_t transformerIdx = 0;
};

inline void registerBot(const BotArgs& a) {
    const int32_t poleOffset[3] = {0, 0, 0};
    // The arguments are matched by position only, so a change to the export's parameter list has
    // to be repeated here exactly.
    templateManager_registerBuildableObjectTemplate(
        a.id, a.identifier.c_str(), 0, "name", a.itemTemplateId, a.typeCode, 0, 0, 0, a.size.data(), 0, 0, 0, 0, 0, 0,
        0, a.powerRole, 0, 0, 0, 0, 0, poleOffset, 0, 0, 0, 0, a.loaderInterfaceByte, a.supportsPipeLoaders, 0, 0, 0,
        0, 0, 0, a.isNotIndexed, a.runningIdx_all, a.energyProducerIdx, a.transformerIdx, 0, 0, 255, 255, 255, -1);
}

inline void registerRecipe(uint64_t id, const std::string& identifier, int32_t sortPriority, int32_t runningIdx) {
    templateManager_registerCraftingRecipe(id, identifier.c_str(), 0, "name", "third", 60, sortPriority, runningIdx);
}

inline void registerElement(uint64_t id, const std::string& identifier, int32_t runningIdx = 0) {
    templateManager_registerElementTemplate(id, identifier.c_str(), 0, "name", "third", runningIdx);
}

// A call the exports refuse: the one error it must log and what must hold afterwards
// (that nothing changed).
struct RefusedCall {
    std::function<void()> call;
    std::string message;
    // A case that gives no condition checks only the message.
    std::function<bool()> holds = [] { return true; };
};

inline void expectEachLogsItsError(LogCapture& log, const std::vector<RefusedCall>& cases) {
    for (const RefusedCall& c : cases) {
        log.lines.clear();
        c.call();
        // Guards the reads of lines[0]. On failure it leaves this helper, skipping the remaining
        // cases, but the calling test carries on.
        ASSERT_EQ(log.lines.size(), 1u) << c.message;
        EXPECT_EQ(log.lines[0].message, c.message);
        EXPECT_EQ(log.lines[0].level, 2) << c.message;
        EXPECT_TRUE(c.holds()) << c.message;
    }
}

// Every test starts from an empty registry, as a game start makes it.
class RegistryTest : public testing::Test {
protected:
    // A fixture that overrides this must call it, or its tests skip the reset.
    void SetUp() override { templateManager_initialize_gameStart(); }
    TemplateManager& registry() { return *templateManager; }
    LogCapture log;
};

}  // namespace templatetest
