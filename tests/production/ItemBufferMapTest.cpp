// The item-buffer map of the crafting buildings: which slot each map position gives the
// host's records and the slot lookup, what is logged where none does, and the order of
// the buffered items in the demolition refund.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "exports/EntityExports.h"
#include "production/AutoProducerEntity.h"
#include "production/DissolverEntity.h"
#include "production/GreenhouseEntity.h"
#include "production/ProducerEntity.h"
#include "support/LogCapture.h"
#include "tests/production/ProductionTestSupport.h"

namespace {

// Counts that name the slot they stand in: fuel 3, residual 4, own slot k 10 + k.
constexpr uint16_t MAP_FUEL_COUNT = 3;
// Together with the own slots' 10 to 25 these counts are all different, and none equals 999 or -1,
// so a wrong slot shows up as a wrong number.
constexpr uint16_t MAP_RESIDUAL_COUNT = 4;
constexpr uint16_t MAP_OWN_BASE = 10;
// A record the building left untouched.
constexpr int32_t MAP_UNTOUCHED = 999;
// A position the lookup answered with no slot.
constexpr int32_t MAP_NO_SLOT = -1;

// One building kind with or without solid fuel, and what the three ways to reach its buffers must
// give: the host's records, the slot lookup and the demolition refund. Counts stand in for slots
// throughout.
struct MapCase {
    const char* name;
    int32_t typeCode;
    bool burnsSolidFuel;
    // The record of each map position: fuel, residual, kind-0 positions (two past the
    // building's own slots), then an unknown kind.
    std::vector<int32_t> records;
    std::vector<std::string> recordLog;
    // The lookup's slot of each position and one past the map.
    std::vector<int32_t> lookups;
    std::vector<std::string> lookupLog;
    // The refund's counts in order.
    std::vector<int32_t> refund;
};

// Gives the test access to the slots of four building kinds through one flat list, so a single
// loop can fill and check all of them.
class ItemBufferMaps : public ProductionWorld {
protected:
    // The building's own slots in the order its kind-0 positions take them.
    static std::vector<ItemBufferSlot*> ownSlots(BuildableEntity& building) {
        // The order in this list is the expected order of the kind-0 positions: inputs first, then
        // outputs. A building of some other kind gives an empty list, which the test catches with
        // an assertion.
        std::vector<ItemBufferSlot*> slots;
        if (auto* producer = dynamic_cast<ProducerEntity*>(&building)) {
            for (auto* run : {&producer->itemBuffer_input, &producer->itemBuffer_output}) {
                for (ItemBufferSlot& slot : *run) {
                    slots.push_back(&slot);
                }
            }
        } else if (auto* autoProducer = dynamic_cast<AutoProducerEntity*>(&building)) {
            slots.push_back(&autoProducer->itemBuffer_input);
            for (ItemBufferSlot& slot : autoProducer->itemBuffer_output) {
                slots.push_back(&slot);
            }
        } else if (auto* greenhouse = dynamic_cast<GreenhouseEntity*>(&building)) {
            for (ItemBufferSlot& slot : greenhouse->itemBuffer_input) {
                slots.push_back(&slot);
            }
            slots.push_back(&greenhouse->itemBuffer_output);
        } else if (auto* dissolver = dynamic_cast<DissolverEntity*>(&building)) {
            slots.push_back(&dissolver->itemBuffer);
        }
        return slots;
    }

    // Writes the slot directly, so locks and limits play no part and each slot can hold an item
    // and count of its own.
    static void fill(ItemBufferSlot& slot, ItemTemplate* item, uint16_t count) {
        slot.itemTemplate = item;
        slot.itemCount = count;
    }
};

// Both ends are included: ownRun(0, 5) gives 10 to 15, the six slots of a greenhouse.
std::vector<int32_t> ownRun(int32_t first, int32_t last) {
    std::vector<int32_t> run;
    for (int32_t k = first; k <= last; ++k) {
        run.push_back(MAP_OWN_BASE + k);
    }
    return run;
}

std::vector<int32_t> joined(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const std::vector<int32_t>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<std::string> repeated(const std::string& line, size_t times) {
    return std::vector<std::string>(times, line);
}

std::vector<std::string> joinedLines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Runs each case through the same steps: place the building, write the map, fill the slots with
// telling counts, then compare records, lookups and refund together with their log lines.
TEST_F(ItemBufferMaps, EachBuildingMapsItsPositionsLogsTheRestAndRefundsInOrder) {
    const std::string producerText = "ProducerEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    const std::string autoText = "AutoProducerEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    const std::string greenhouseText = "GreenhouseEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    const std::string dissolverFill = "DissolverEntity::populateItemBufferData: MISSING IMPLEMENTATION";
    const std::string dissolverLookup = "DissolverEntity::getItemBufferSlotById: MISSING IMPLEMENTATION";
    const int32_t u = MAP_UNTOUCHED;
    const int32_t none = MAP_NO_SLOT;
    const int32_t f = MAP_FUEL_COUNT;
    const int32_t r = MAP_RESIDUAL_COUNT;
    // The sixth own slot of the greenhouse, which is its output.
    const int32_t own5 = MAP_OWN_BASE + 5;
    const int32_t own0 = MAP_OWN_BASE;
    // The base refund lists the building's item first (count 1), the fuel manager's fuel
    // and residual items after it.
    const std::vector<MapCase> cases = {
        {"producer", BuildableTypeCode::PRODUCER, true, joined({{f, r}, ownRun(0, 15), {u, u, u}}),
         {producerText}, joined({{f, r}, ownRun(0, 15), {none, none, none, none}}),
         repeated(producerText, 4), joined({{1, f, r}, ownRun(0, 15)})},
        {"producer without fuel", BuildableTypeCode::PRODUCER, false, joined({{u, u}, ownRun(0, 15), {u, u, u}}),
         repeated(producerText, 3), joined({{none, none}, ownRun(0, 15), {none, none, none, none}}),
         repeated(producerText, 6), joined({{1}, ownRun(0, 15)})},
        {"auto producer", BuildableTypeCode::AUTO_PRODUCER, true, joined({{f, r}, ownRun(0, 8), {u, u, u}}),
         repeated(autoText, 3), joined({{f, r}, ownRun(0, 8), {none, none, none, none}}), repeated(autoText, 4),
         joined({{1, f, r}, ownRun(0, 8)})},
        {"auto producer without fuel", BuildableTypeCode::AUTO_PRODUCER, false,
         joined({{u, u}, ownRun(0, 8), {u, u, u}}), repeated(autoText, 5),
         joined({{none, none}, ownRun(0, 8), {none, none, none, none}}), repeated(autoText, 6),
         joined({{1}, ownRun(0, 8)})},
        {"greenhouse", BuildableTypeCode::GREENHOUSE, true, joined({{u, u}, ownRun(0, 5), {u, u, u}}),
         repeated(greenhouseText, 5), joined({{none, none}, ownRun(0, 5), {own5, own5, none, none}}),
         repeated(greenhouseText, 4), joined({{1, f, r}, ownRun(0, 5)})},
        {"greenhouse without fuel", BuildableTypeCode::GREENHOUSE, false, joined({{u, u}, ownRun(0, 5), {u, u, u}}),
         repeated(greenhouseText, 5), joined({{none, none}, ownRun(0, 5), {own5, own5, none, none}}),
         repeated(greenhouseText, 4), joined({{1}, ownRun(0, 5)})},
        {"dissolver", BuildableTypeCode::DISSOLVER, true, {f, r, own0, own0, own0, u}, {dissolverFill},
         {f, r, own0, own0, own0, none, none}, repeated(dissolverLookup, 2), {own0, 1, f, r}},
        {"dissolver without fuel", BuildableTypeCode::DISSOLVER, false, {u, u, own0, own0, own0, u},
         joinedLines({{dissolverLookup, dissolverFill, dissolverLookup, dissolverFill}, {dissolverFill}}),
         {none, none, own0, own0, own0, none, none}, repeated(dissolverLookup, 4), {own0, 1}},
    };
    ItemTemplate& fuelItem = stackedItem(9951, "item_map_coal", 100, 51, ItemFlag::SOLID_FUEL);
    ItemTemplate& residualItem = stackedItem(9952, "item_map_ash", 100, 52);
    ItemTemplate& buildingItem = stackedItem(9953, "item_map_building", 100, 53);
    std::vector<ItemTemplate*> slotItems;
    // Sixteen items are enough for the longest run, the producer's. Each slot gets a different
    // one, so the refund can be compared slot by slot.
    for (int32_t k = 0; k < 16; ++k) {
        slotItems.push_back(&stackedItem(9960 + static_cast<uint64_t>(k), "item_map_slot", 100, 60 + k));
    }
    uint64_t templateId = 8960;
    int32_t column = 0;
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildableObjectTemplate& tmpl = poweredTemplate(templateId++, c.name, c.typeCode);
        // A building runs either on solid fuel or on the grid. The second variant therefore has no
        // fuel manager to answer the first two positions.
        tmpl.hasFuelManagerSolid = c.burnsSolidFuel;
        tmpl.hasEnergyGridManager = !c.burnsSolidFuel;
        tmpl.itemTemplate = &buildingItem;
        tmpl.typeSpecificData.producerData.craftingSpeed_fpm = 10000;
        tmpl.typeSpecificData.autoProducerData = {10000, -1, 0};
        tmpl.typeSpecificData.dissolverData = {60.0f, 10000, false};
        BuildableEntity& building = placed<BuildableEntity>(tmpl, {1 + 2 * column++, 20, 4});
        const std::vector<ItemBufferSlot*> own = ownSlots(building);
        ASSERT_FALSE(own.empty());
        // The map can only be written after placement, as its length depends on the number of own
        // slots. This works because the building reads the map from its template at each call.
        tmpl.vec_itemBufferMap = {1, 2};
        // The resize counts the two entries already there, so it adds own.size() + 2 zeros, two
        // more than there are slots. With the dissolver's one slot the finished map is 1, 2, 0, 0,
        // 0, 7.
        tmpl.vec_itemBufferMap.resize(own.size() + 4, 0);
        tmpl.vec_itemBufferMap.push_back(7);
        for (size_t k = 0; k < own.size(); ++k) {
            fill(*own[k], slotItems[k], static_cast<uint16_t>(MAP_OWN_BASE + k));
        }
        // Null for the cases without solid fuel, which then have no fuel or residual slot to fill.
        if (auto* fuel = static_cast<FuelManagerSolid*>(building.getFMS())) {
            fill(fuel->itemBuffer_fuel, &fuelItem, MAP_FUEL_COUNT);
            fill(fuel->itemBuffer_residual, &residualItem, MAP_RESIDUAL_COUNT);
        }

        // One record more than the map has positions. It is passed along in the size and must stay
        // untouched.
        std::vector<ItemBufferPollingData> records(tmpl.vec_itemBufferMap.size() + 1);
        for (ItemBufferPollingData& record : records) {
            record.itemCount = MAP_UNTOUCHED;
        }
        std::vector<int32_t> seen;
        {
            // Each phase has a capture in its own scope, so that lines from filling the records do
            // not count towards the lookup.
            LogCapture log;
            buildableEntity_populateItemBufferData(building.id, records.data(), static_cast<int32_t>(records.size()));
            EXPECT_EQ(log.messages(), c.recordLog);
        }
        for (size_t p = 0; p < tmpl.vec_itemBufferMap.size(); ++p) {
            seen.push_back(records[p].itemCount);
        }
        EXPECT_EQ(seen, c.records);
        EXPECT_EQ(records.back().itemCount, MAP_UNTOUCHED);

        seen.clear();
        {
            LogCapture log;
            // The bound is inclusive on purpose: the last p lies one past the map and must give no
            // slot and a log line.
            for (uint32_t p = 0; p <= tmpl.vec_itemBufferMap.size(); ++p) {
                const ItemBufferSlot* slot = building.getItemBufferSlotById(p);
                seen.push_back(slot != nullptr ? slot->itemCount : MAP_NO_SLOT);
            }
            EXPECT_EQ(log.messages(), c.lookupLog);
        }
        EXPECT_EQ(seen, c.lookups);

        ItemSet refund;
        EXPECT_TRUE(building.populateDemolitionItems(refund));
        seen.clear();
        for (int32_t i = 0; i < refund.count; ++i) {
            seen.push_back(refund.counts[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(seen, c.refund);
    }
}

}  // namespace
