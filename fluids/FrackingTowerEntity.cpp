/*
 * Runs a modular building that drills a one-cell column down to an ore vein and then turns fluid
 * from its input boxes into mining points of that vein. The vein is searched for in the terrain
 * when the tower is created and resolved by id after loading. Module changes set the throughput
 * and power multiplier that the tick works with. While enabled, a tick either drills or mines,
 * with the drill state deciding which, and struts grow at their own interval beside both. The
 * drilled column is held as a reserved area that is replaced as it deepens and released on
 * demolition.
 */
#include "fluids/FrackingTowerEntity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

#include "buildings/BuildingManager.h"
#include "buildings/PowerLineBlock.h"
#include "buildings/ReservedArea.h"
#include "entities/ManagedGenericEntity.h"
#include "entities/ModularEntityModule.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "fluids/IOFluidBox.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/SavedValues.h"
#include "items/QuorInventory.h"
#include "entities/parts/PowerConsumerManager.h"
#include "progression/WorldDecorEntity.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "templates/WorldTemplates.h"
#include "world/Chunk.h"
#include "world/LongChunkSystem.h"
#include "world/OreVeinSystem.h"
#include "buildings/PlacementRules.h"

namespace {

constexpr uint32_t ORE_VEIN_EXTERIOR_FLAG = TerrainBlockFlag::ORE_VEIN_EXTERIOR;
// Terrain with any of these flags ends the search for a vein. The drill step itself does not test
// them.
constexpr uint32_t DRILL_STOPPING_FLAGS = 0x17;
constexpr uint64_t STRUT_GROWTH_INTERVAL = 60;
constexpr uint8_t STRUTS_GREW = 1;
constexpr uint8_t STRUTS_STUCK = 2;
constexpr uint8_t STRUT_OWNER_TYPE = 2;
constexpr uint32_t DRILL_DECOR_SCRATCH_SLOTS = 10;
constexpr float FRACKING_TICKS_PER_SECOND = 60.0f;
constexpr float FRACKING_SECONDS_PER_HOUR = 3600.0f;

const BuildingTypeSpecificData::FrackingTower& frackingData(const BuildableEntity& tower) {
    return tower.buildableObjectTemplate->typeSpecificData.frackingTowerData;
}

AABB blockCell(const Int3& cell) {
    AABB box;
    box.set(cell.x, cell.y, cell.z, 1, 1, 1);
    return box;
}

// The terrain byte of a world cell, or -1 for a missing chunk (logged) or a height out of
// the chunk.
int32_t frackingTerrainAt(const Int3& cell, chunk_t** chunkOut, uint32_t* blockIdxOut) {
    chunk_t* chunk = chunks_getChunkByWorldCoords(cell.x, cell.z);
    if (chunk == nullptr) {
        logError("chunks_getTerrainDataForWorldCoord: chunk missing");
        return -1;
    }
    if (cell.y < 0 || cell.y >= CHUNKSIZE_Y) {
        return -1;
    }
    // Masking with 31 turns a world coordinate into one within the 32-wide chunk, and works below
    // zero too: -1 becomes 31.
    const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(cell.x & 31), static_cast<uint32_t>(cell.y),
                                                 static_cast<uint32_t>(cell.z & 31));
    // The optional outputs are written only on success, so callers must check for -1 before using
    // them.
    if (chunkOut != nullptr) {
        *chunkOut = chunk;
    }
    if (blockIdxOut != nullptr) {
        *blockIdxOut = blockIdx;
    }
    return chunks_getTerrainArray(chunk)[blockIdx];
}

// The points a litre count buys, at least one; a count past the int64 range is cut.
int64_t pointsFor(float litres, float litresPerPoint) {
    // With 0.5 litres per point, 3 litres give 6 points, and 0.1 litres floor to 0 and are raised
    // to 1. The divisor must be above zero.
    const double points = std::floor(static_cast<double>(litres / litresPerPoint));
    // Kept below the int64 maximum of about 9.22e18, so that the cast back from double stays in
    // range.
    constexpr double CEILING = 9.0e18;
    return std::max<int64_t>(points >= CEILING ? static_cast<int64_t>(CEILING) : static_cast<int64_t>(points), 1);
}

}  // namespace

// --- life cycle ---

void FrackingTowerEntity::initializeNew(uint64_t) {
    initializeNewModularBase();
    const Int3 drillPoint = transformLocalToWorldPos(frackingData(*this).drillOffset);
    // A failed search does not undo the tower: it stays with a null vein, and the tick then
    // returns before any pumping.
    oreVein = findOreVeinBelow(drillPoint, *buildableObjectTemplate);
    if (oreVein == nullptr) {
        logError("FrackingTowerEntity::initializeNew: couldn't link with vein.");
    }
}

void FrackingTowerEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // The drilled column would stay reserved for good otherwise.
    if (drillArea != nullptr && buildingManager != nullptr) {
        buildingManager->releaseReservedArea(drillArea);
        drillArea = nullptr;
    }
    ModularEntityBase::demolish(character, inventory, followUp);
}

void FrackingTowerEntity::enableModularEntity() {
    setEnabled(true);
    // With the vein already reached, the state is left for the tick to derive from power and the
    // vein.
    if (drillState != DRILL_VEIN_REACHED) {
        frackingTowerState = STATE_DRILLING;
    }
}

// Drill state, timer and piece count are kept, so a tower enabled again resumes its column where
// it stopped.
void FrackingTowerEntity::disableModularEntity() {
    setEnabled(false);
    frackingTowerState = STATE_DISABLED;
}

// Everything is recomputed from the current module count, whichever module came or went. In the
// multiplier 10000 stands for one: 3 pump modules at 50 percent each give (2 * 50 + 100) * 100 =
// 20000, twice the base demand.
void FrackingTowerEntity::onModulesChanged(const BuildableObjectTemplate&, bool) {
    const BuildingTypeSpecificData::FrackingTower& data = frackingData(*this);
    const auto counted = map_connectedModules.find(data.pumpModuleTemplateId);
    const int32_t n = counted != map_connectedModules.end() ? counted->second : 0;
    ElementTemplate* miningFluid = oreVein != nullptr && oreVein->oreVeinTemplate != nullptr
                                       ? oreVein->oreVeinTemplate->requiredMiningFluidElementTemplate
                                       : nullptr;
    if (oreVein != nullptr) {
        // Each input box is locked to the vein's fluid and emptied, so a module change discards
        // what the boxes held.
        for (const auto& [boxId, point] : map_pipeModuleInputs) {
            auto& box = *static_cast<IOFluidBox*>(point);
            box.filter.setFilter(miningFluid, false);
            box.content_l = 0.0f;
        }
    }
    // Two modules at 30 litres per second give 2 * 30 / 60 = 1 litre per tick.
    miningFluid_totalThroughput_perTick =
        static_cast<float>(n) * data.ratePerModulePerSecond / FRACKING_TICKS_PER_SECOND;
    // Without a mining-fluid module nothing is pumped and nothing drawn.
    powerConsumptionMultiplier_fpm =
        n > 0 ? (static_cast<fpm>(n - 1) * static_cast<fpm>(data.powerCostPercentPerModule) + 100) * 100 : 0;
    updateMissingModuleConnectionFlag();
}

// --- power ---

PowerConsumerInterface* FrackingTowerEntity::powerModuleConsumer() const {
    return powerModuleConsumerOf(*this);
}

float FrackingTowerEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    return powerModuleTransmissionShare(*this);
}

// --- the tick ---

void FrackingTowerEntity::tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) {
    if (isEnabled == 0) {
        logError("FrackingTowerEntity::tickUpdate: not enabled!");
        return;
    }
    if (tick % STRUT_GROWTH_INTERVAL == 0) {
        if (auto* struts = static_cast<StrutManager*>(sm.component())) {
            // One growing column is enough to keep the whole set going. A pass in which none grows
            // marks the struts stuck, and this check then stops further attempts.
            if (struts->lastState != STRUTS_STUCK && struts->lastState != StrutManager::STATE_STRUTS_REMOVED) {
                struts->lastState = growStruts() ? STRUTS_GREW : STRUTS_STUCK;
            }
        }
    }
    if (frackingTowerState == STATE_DRILLING && drillState != DRILL_VEIN_REACHED) {
        // From a reload of 180 the timer counts down for 180 ticks and the tick after that drills.
        // A blocked attempt reloads it as well, so a retry waits the full interval.
        if (tickTimer_drillingMode > 0) {
            tickTimer_drillingMode -= 1;
        } else {
            tryBuildNextDrillPiece();
            tickTimer_drillingMode = drillingTimerReload;
        }
        // Drilling ticks end here, including the one that meets the vein, so mining starts on the
        // following tick at the earliest.
        return;
    }
    PowerConsumerInterface* consumer = powerModuleConsumer();
    if (consumer == nullptr || consumer->getPowerSatisfactionFPM() == 0) {
        frackingTowerState = STATE_NO_POWER;
        return;
    }
    if (oreVein == nullptr) {
        return;
    }
    // The state is chosen before pumping, so a vein refilled from zero in this tick still shows as
    // exhausted until the next. Pumping runs in both states, since it is what raises the points. A
    // vein whose maximum is 0 counts as mining.
    frackingTowerState = oreVein->miningProgressAvailableForConsumption_fpm <= 0 &&
                                 oreVein->maxMiningProgressAvailableForConsumption_fpm > 0
                             ? STATE_VEIN_EXHAUSTED
                             : STATE_MINING;
    pumpMiningFluid();
}

// Needs a non-null vein, which the tick has checked before calling.
void FrackingTowerEntity::pumpMiningFluid() {
    const float throughput = miningFluid_totalThroughput_perTick;
    const OreVeinTemplate* veinTemplate = oreVein->oreVeinTemplate;
    // No mining-fluid module, or a vein whose fluid buys no points: nothing to pump.
    if (!(throughput > 0.0f) || veinTemplate == nullptr) {
        return;
    }
    // The vein template's mining fluid per hour, as litres per point.
    const float litresPerPoint = veinTemplate->oreVeinFloat / FRACKING_SECONDS_PER_HOUR / 10000.0f;
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // values; the result is a divisor below.
    if (!(litresPerPoint > 0.0f)) {
        return;
    }
    PowerConsumerInterface* consumer = powerModuleConsumer();
    for (const auto& [boxId, point] : map_pipeModuleInputs) {
        auto& box = *static_cast<IOFluidBox*>(point);
        const float content = box.content_l;
        ElementTemplate* element = box.filter.element;
        if (!(content > 0.0f) || element == nullptr) {
            continue;
        }
        // Read again for each box, because an earlier box in the same pass may have used up the
        // room.
        const fpm free = oreVein->maxMiningProgressAvailableForConsumption_fpm -
                         oreVein->miningProgressAvailableForConsumption_fpm;
        if (free <= 0) {
            continue;
        }
        // With 5000 points free at 0.0001 litres each, 0.5 litres are wanted even if the
        // throughput allows 2.
        const float wanted = std::min(static_cast<float>(free) * litresPerPoint, throughput);
        const float used = std::min(content, wanted);
        oreVein->miningProgressAvailableForConsumption_fpm += pointsFor(used, litresPerPoint);
        // Points come from float arithmetic and may round past the maximum. That is only logged;
        // the free room is then negative and boxes are skipped until the level falls.
        if (oreVein->miningProgressAvailableForConsumption_fpm > oreVein->maxMiningProgressAvailableForConsumption_fpm) {
            logError("mp overflow ore vein");
        }
        box.removeContent(element, used);
        usedMiningFluidLastTick = used;
        // Power follows the fluid actually used: 0.5 of 2 litres is a share of 2500, which with a
        // multiplier of 20000 comes to half the base demand.
        const auto share = static_cast<fpm>(std::round(used / throughput * 10000.0f));
        const fpm energy = fpm_mulRounded(buildableObjectTemplate->energyDemand_kjPerTick_fpm,
                                          fpm_mulRounded(share, powerConsumptionMultiplier_fpm));
        if (consumer != nullptr) {
            // At least one unit is drawn, so pumping a tiny amount is not free when the product
            // rounds to 0.
            consumer->consumeEnergy(std::max<fpm>(energy, 1), pcmModule->buildableObjectTemplate);
        }
    }
}

// --- drilling ---

void FrackingTowerEntity::tryBuildNextDrillPiece() {
    const Int3 top = transformLocalToWorldPos(frackingData(*this).drillOffset);
    // The piece count gives the depth: with the top at height 40 and 3 pieces placed, the next
    // cell is at 37.
    const Int3 cell{top.x, top.y - amountPlacedDrills, top.z};
    if (cell.y <= 0) {
        logError("FrackingTowerEntity::tryBuildNextDrillPiece: reached invalid check position");
        return;
    }
    const AABB box = blockCell(cell);
    // All three obstacle checks run before the step gives up, and a later one overwrites the
    // recorded reason: a power line replaces a building, and a foreign reserved area replaces
    // both.
    bool blocked = false;
    std::map<uint64_t, BuildableEntity*> buildings;
    // The hits are gathered in a local map, so destroying decor inside the loop does not disturb
    // the iteration.
    buildingManager->quadTree_buildings.query(box, &buildings);
    for (const auto& [id, entity] : buildings) {
        // The tower's own box may reach into its first drill cell.
        if (entity == this) {
            continue;
        }
        if (entity->buildableObjectTemplate->typeCode == BuildableTypeCode::WORLD_DECOR) {
            // Drilled away without drops.
            QuorInventory scratch;
            scratch.addSlots(DRILL_DECOR_SCRATCH_SLOTS);
            destroyWorldDecor(static_cast<WorldDecorEntity*>(entity), &scratch, false);
            continue;
        }
        drillState = DRILL_BLOCKED_BY_BUILDING;
        blocked = true;
    }
    std::map<uint64_t, PowerLineBlock*> lineBlocks;
    buildingManager->quadTree_powerLineBlocks.query(box, &lineBlocks);
    if (!lineBlocks.empty()) {
        drillState = DRILL_BLOCKED_BY_POWER_LINE;
        blocked = true;
    }
    std::map<uint64_t, ReservedArea*> areas;
    buildingManager->quadTree_reservedAreas.query(box, &areas);
    for (const auto& [id, area] : areas) {
        // Its own drill column stops above the cell; another tower's may not.
        if (area != drillArea) {
            drillState = DRILL_BLOCKED_BY_RESERVED_AREA;
            blocked = true;
        }
    }
    if (blocked) {
        return;
    }
    chunk_t* chunk = nullptr;
    uint32_t blockIdx = 0;
    const int32_t block = frackingTerrainAt(cell, &chunk, &blockIdx);
    // A missing chunk or a height outside it leaves the drill state as it was, and the step is
    // tried again after the next reload.
    if (block < 0) {
        return;
    }
    // Values from this index up are building parts, not terrain types, so they must be sorted out
    // before the type table is read.
    if (block >= BUILDING_PART_ARRAY_IDX_START) {
        drillState = DRILL_BLOCKED_BY_BUILDING_PART;
        return;
    }
    // An empty cell needs no removal and goes straight on to being counted as a piece.
    if (block != 0) {
        const TerrainBlockType* type = templateManager->terrainBlockTypesByIdx[block];
        if (type == nullptr) {
            return;
        }
        // Tested before removal, so the vein's exterior block stays in place and is not counted as
        // a piece.
        if ((type->flags & ORE_VEIN_EXTERIOR_FLAG) != 0) {
            drillState = DRILL_VEIN_REACHED;
            return;
        }
        uint8_t removed = 0;
        if (!chunk->removeTerrainBlock(blockIdx, &removed)) {
            logError("FrackingTowerEntity::tryBuildNextDrillPiece: could not remove block {}", blockIdx);
        }
    }
    amountPlacedDrills += 1;
    if (drillArea != nullptr) {
        buildingManager->releaseReservedArea(drillArea);
        drillArea = nullptr;
    }
    AABB column;
    // The box starts at the lowest cell and extends upward, so the count must be raised first.
    // With the top at 40, the fourth piece is at 37 and a height of 4 covers 37 to 40.
    column.set(cell.x, cell.y, cell.z, 1, amountPlacedDrills, 1);
    drillArea = buildingManager->reserveArea(column);
    drillState = DRILL_DRILLING;
}

// --- struts ---

bool FrackingTowerEntity::growStruts() {
    // The component is not checked for null here; the tick does that before calling.
    auto* struts = static_cast<StrutManager*>(sm.component());
    bool grew = false;
    for (StrutManager::StrutPillar& pillar : struts->vec_strutPillars) {
        for (StrutManager::VoxelColumn& column : pillar.vec_columns) {
            // The call stands before the "or" so that every column gets its try; the other way
            // round, the first success would skip the rest.
            grew = tryPlaceNextStrutPiece(column) || grew;
        }
    }
    return grew;
}

bool FrackingTowerEntity::tryPlaceNextStrutPiece(StrutManager::VoxelColumn& column) {
    // The number of struts built gives the depth: with the top at 20 and 2 built, the next goes to
    // 18.
    const Int3 cell{column.worldPosTop.x,
                    column.worldPosTop.y - static_cast<int32_t>(column.vec_builtStruts.size()), column.worldPosTop.z};
    if (cell.y <= 0) {
        return false;
    }
    // Any reserved area blocks a strut, the tower's own drill column included, whereas the drill
    // exempts its own.
    if (buildingManager->quadTree_buildings.findAtBlock(cell.x, cell.y, cell.z) != nullptr ||
        buildingManager->quadTree_powerLineBlocks.findAtBlock(cell.x, cell.y, cell.z) != nullptr ||
        buildingManager->quadTree_reservedAreas.findAtBlock(cell.x, cell.y, cell.z) != nullptr) {
        return false;
    }
    // Only an empty cell passes; the -1 for a missing chunk is refused by the same comparison.
    if (frackingTerrainAt(cell, nullptr, nullptr) != 0) {
        return false;
    }
    BuildableObjectTemplate* strut = buildableObjectTemplate->strutPillarTemplate;
    if (strut == nullptr) {
        return false;
    }
    uint8_t reason = 0;
    if (!buildingManager->validateConstruction_buildableEntity(cell, 0, Quaternion{}, *strut, &reason, false)) {
        return false;
    }
    BuildableEntity* built = buildingManager->constructBuildable(cell, *strut, 0, 0, Quaternion{}, 0, 0);
    // Casting a null pointer yields null, so a failed construction ends here as well.
    auto* owned = dynamic_cast<ManagedGenericEntity*>(built);
    if (owned == nullptr) {
        return false;
    }
    // The strut carries the tower's id and the column stores the strut's id, so neither side holds
    // a pointer to the other.
    owned->ownerType = STRUT_OWNER_TYPE;
    owned->relatedEntityId = id;
    column.vec_builtStruts.push_back(owned->id);
    return true;
}

// --- hash, polling, savegame ---

uint64_t FrackingTowerEntity::calculateHash_entitySpecific() {
    // Linked objects enter by id, because pointer values differ between peers, and the throughput
    // enters by its exact bits. Peers must fold the same values in the same order to agree.
    uint64_t h = calculateModularBaseHash();
    h = hashFold(h, oreVein != nullptr ? oreVein->id : 0);
    h = hashFold(h, std::bit_cast<uint32_t>(miningFluid_totalThroughput_perTick));
    h = hashFold(h, frackingTowerState);
    h = hashFold(h, signExtended(tickTimer_drillingMode));
    h = hashFold(h, signExtended(amountPlacedDrills));
    h = hashFold(h, drillState);
    return hashFold(h, drillArea != nullptr ? drillArea->id : 0);
}

void FrackingTowerEntity::populatePollingData(FrackingTowerPollingData* record) {
    populateBuildingPollingHeader(*this, powerModuleConsumer(), record->header);
    record->powerModuleId = pcmModule != nullptr ? pcmModule->id : 0;
    // Only the first input box is reported. Without one the input fields are not written, so the
    // record should arrive with its defaults.
    if (!map_pipeModuleInputs.empty()) {
        const auto& box = *static_cast<const IOFluidBox*>(map_pipeModuleInputs.begin()->second);
        record->inputContent_l = box.content_l;
        // 0xffff marks a box without a filter element.
        record->inputFilterRunningIdx =
            box.filter.element != nullptr ? static_cast<uint16_t>(box.filter.element->runningIdx) : 0xffff;
        record->hasInputBox = 1;
    }
    record->amountPlacedDrills = amountPlacedDrills;
    record->frackingTowerState = frackingTowerState;
    record->drillState = drillState;
    record->usedMiningFluidLastTick = usedMiningFluidLastTick;
    record->miningFluidPerHour_l = miningFluid_totalThroughput_perTick * 60.0f * 60.0f;
    record->oreVeinTemplateId = oreVein != nullptr ? oreVein->templateId() : 0;
}

void FrackingTowerEntity::fillSavegameRecord(FrackingTowerEntityData& record) {
    populateModularEntityBaseData(record);
    record.relatedOreVeinEntityId = oreVein != nullptr ? oreVein->id : 0;
    // Copies the members that are saved as they stand; the vein, timer, piece count and drill area
    // differ in form and are written by hand around it.
    FrackingTowerSaved::Fields::save(record, *this);
    record.tickTimer_drillingMode = static_cast<uint32_t>(tickTimer_drillingMode);
    record.amountPlacedDrills = static_cast<uint32_t>(amountPlacedDrills);
    record.reservedAreaId_drill = drillArea != nullptr ? drillArea->id : 0;
}

void FrackingTowerEntity::initFromSavegame(const BuildableEntityData& data) {
    initModularBaseFromSavegame(data);
    const auto* record = dynamic_cast<const FrackingTowerEntityData*>(&data);
    // With a record of another type only the modular base is restored, and the tower's own members
    // keep their values.
    if (record == nullptr) {
        return;
    }
    // A tower that never found its vein was saved with vein 0.
    oreVein = nullptr;
    if (record->relatedOreVeinEntityId != 0) {
        // Ids are turned into pointers here, so the veins, and likewise the reserved areas looked
        // up below, must be loaded before the tower.
        const auto* veins = SystemManager::getSystem<OreVeinSystem>("OreVeinSystem");
        oreVein = veins != nullptr ? veins->getOreVeinById(record->relatedOreVeinEntityId) : nullptr;
        if (oreVein == nullptr) {
            logError("FrackingTowerEntity::initFromSavegame: missing ore vein entity");
        }
    }
    FrackingTowerSaved::Fields::restore(*this, *record, id);
    // Unsigned in the document, signed in play: a count beyond the signed range is refused.
    for (auto [member, saved, field] : {std::tuple{&tickTimer_drillingMode, record->tickTimer_drillingMode,
                                                   "tickTimer_drillingMode"},
                                        std::tuple{&amountPlacedDrills, record->amountPlacedDrills, "amountPlacedDrills"}}) {
        // Seeded with the member's current value, so a refused count leaves it as it was.
        uint32_t value = static_cast<uint32_t>(*member);
        takeSavedValue<uint32_t>(value, saved, 0, static_cast<uint32_t>(INT32_MAX), field, id);
        *member = static_cast<int32_t>(value);
    }
    drillArea = record->reservedAreaId_drill != 0 && buildingManager != nullptr
                    ? buildingManager->getReservedAreaById(record->reservedAreaId_drill)
                    : nullptr;
}

OreVeinEntity* FrackingTowerEntity::findOreVeinBelow(const Int3& drillBlock, const BuildableObjectTemplate& tmpl) {
    const int32_t maxDepth = tmpl.typeSpecificData.frackingTowerData.maxSearchDepth;
    // Both ends are included: from height 10 a depth of 3 looks at 10, 9, 8 and 7.
    for (int32_t i = 0; i <= maxDepth; ++i) {
        // Computed in 64 bits so that the subtraction cannot overflow for extreme heights or
        // depths.
        const int64_t y64 = static_cast<int64_t>(drillBlock.y) - i;
        if (y64 < 1) {
            return nullptr;
        }
        const auto y = static_cast<int32_t>(y64);
        // Cells above the chunk are passed over but still use up search depth.
        if (y >= CHUNKSIZE_Y) {
            continue;
        }
        chunk_t* chunk = chunks_getChunkByWorldCoords(drillBlock.x, drillBlock.z);
        if (chunk == nullptr) {
            logError("chunks_getTerrainDataForWorldCoord: chunk missing");
            return nullptr;
        }
        const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(drillBlock.x & 31), static_cast<uint32_t>(y),
                                                     static_cast<uint32_t>(drillBlock.z & 31));
        const uint8_t block = chunks_getTerrainArray(chunk)[blockIdx];
        // Air and values from 128 up are passed through, which also keeps them away from the type
        // table.
        if (block == 0 || block >= 128) {
            continue;
        }
        const TerrainBlockType* type = templateManager->terrainBlockTypesByIdx[block];
        if (type == nullptr) {
            return nullptr;
        }
        // Tested ahead of the stopping rules, so an exterior block counts as found even if its
        // type is not removable.
        if ((type->flags & ORE_VEIN_EXTERIOR_FLAG) != 0) {
            const auto* veins = SystemManager::getSystem<OreVeinSystem>("OreVeinSystem");
            if (veins != nullptr) {
                // The block only shows that a vein is there; which one is decided by the long
                // chunk containing the column.
                const auto found = veins->oreVeinEntitiesByLongChunkId.find(
                    LongChunk::worldCoordsToLongChunkId(drillBlock.x, drillBlock.z));
                if (found != veins->oreVeinEntitiesByLongChunkId.end()) {
                    return found->second;
                }
            }
            logError("It should be impossible to have an ore vein exterior block which does not have an ore vein "
                     "exterior associated with it.");
            return nullptr;
        }
        // Only removable terrain without a stopping flag lets the search continue downward.
        if ((type->flags & DRILL_STOPPING_FLAGS) != 0 || !type->isRemovable) {
            return nullptr;
        }
    }
    return nullptr;
}

// --- the kind's row ---

// An ore vein must lie below its drill block.
uint8_t FrackingTowerEntity::validatePlacement(const PlacementQuery& query) {
    // No tower exists yet, so the drill block is derived from the queried position, size and
    // orientation. The search is the one used at creation, so an accepted spot had a vein in reach
    // when it was checked.
    const Int3 drill = templateOffsetToWorld(query.position, query.size, query.orientation,
                                             query.tmpl.typeSpecificData.frackingTowerData.drillOffset);
    return findOreVeinBelow(drill, query.tmpl) != nullptr ? 0 : PlacementRefusal::NO_ORE_VEIN;
}
