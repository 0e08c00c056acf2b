/*
 * Pumps a reservoir's element out of the ground into IO box 0. Placement and creation share
 * findDrillDepth, which searches downward for a drillable block; creation follows that block's
 * data to the reservoir, locks the box to its element and reserves the cells of the drill pipe.
 * Each tick checks power, room and reservoir in that order, then adds the yield to the box and
 * takes the same amount from the reservoir. Chunk, element and reserved area are pointers while
 * running but ids in the record, so a load has to look each of them up again.
 */
#include "fluids/PumpjackEntity.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "buildings/PowerLineBlock.h"
#include "buildings/ReservedArea.h"
#include "entities/parts/BuildingPollingHeader.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/IOFluidBox.h"
#include "foundation/FixedPoint.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/Prefetch.h"
#include "power/PoleGrid.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/WorldGenTables.h"
#include "buildings/PlacementRules.h"

namespace {

constexpr int64_t PUMPJACK_TICKS_PER_SECOND = 60;
// Each level of the yield research adds a tenth.
constexpr fpm PUMPJACK_YIELD_PER_LEVEL = 1000;

// The element a reservoir gives, or null when its kind is unknown.
ElementTemplate* reservoirElement(const Reservoir& reservoir) {
    if (chunkManager == nullptr) {
        return nullptr;
    }
    const auto found = chunkManager->reservoirTypesById.find(reservoir.reservoirTypeId);
    return found != chunkManager->reservoirTypesById.end() && found->second != nullptr ? found->second->element
                                                                                      : nullptr;
}

// Asked apart from reservoirElement, whose null can mean either an unknown kind or a known kind
// without an element.
bool reservoirKindKnown(const Reservoir& reservoir) {
    if (chunkManager == nullptr) {
        return false;
    }
    const auto found = chunkManager->reservoirTypesById.find(reservoir.reservoirTypeId);
    return found != chunkManager->reservoirTypesById.end() && found->second != nullptr;
}

// How often the endless pumpjack-yield research was completed; 0, logged, while no
// research records exist.
int64_t pumpjackYieldLevel() {
    constexpr uint64_t PUMPJACK_YIELD_RESEARCH = 0x7E9BC143C391CA12ULL;
    // Level 0 leaves the yield factor at 1, so a pumpjack still pumps at its template's rate
    // without research records.
    if (buildingManager == nullptr || buildingManager->completedResearches == nullptr) {
        logError("BuildingManager::getEndlessResearchLevel_pumpjackYield");
        return 0;
    }
    return buildingManager->completedResearches->getAmountCompletedResearches(PUMPJACK_YIELD_RESEARCH);
}

// Searches this chunk's list only, so the id must come with the chunk it was found in. Null
// entries are skipped.
Reservoir* reservoirInChunk(const chunk_t& chunk, uint64_t reservoirId) {
    for (Reservoir* reservoir : chunk.vec_reservoirs) {
        if (reservoir != nullptr && reservoir->id == reservoirId) {
            return reservoir;
        }
    }
    return nullptr;
}

}  // namespace

IOFluidBox* PumpjackEntity::outputBox() {
    return fbm ? fbm->findIOFluidBox(0) : nullptr;
}

void PumpjackEntity::checkConfiguration() const {
    // Looks the box up itself because outputBox is not const. A wrong box is only logged; the
    // pumpjack is built all the same.
    const IOFluidBox* out = fbm ? fbm->findIOFluidBox(0) : nullptr;
    if (out == nullptr || out->isInput || out->type != 0) {
        logError("PumpjackEntity {} has wrongly configured iofb!", identifier());
    }
}

void PumpjackEntity::initializeNew(uint64_t) {
    checkConfiguration();
    Int3 reservoirBlock;
    // The search runs again here because validatePlacement drops the depth and the block it found.
    if (!findDrillDepth({aabb.x, aabb.y, aabb.z}, *buildableObjectTemplate, orientationY, &drillDepth,
                        &reservoirBlock)) {
        logWarning("PumpjackEntity.initializeNew: getDrillDepth failed!");
    }
    // A failed search leaves the block at the origin, which carries no reservoir data: the
    // pumpjack stays unlinked and pumps nothing.
    chunk_t* chunk = chunks_getChunkByWorldCoords(reservoirBlock.x, reservoirBlock.z);
    if (chunk == nullptr) {
        logError("chunks_getTerrainDataForWorldCoord: chunk missing");
    } else if (reservoirBlock.y >= 0 && reservoirBlock.y < CHUNKSIZE_Y) {
        // Masking with 31 gives the cell within the chunk for negative coordinates too: x = -1
        // becomes 31. The height was checked first because it goes into the index unmasked.
        const uint32_t blockIdx =
            chunks_getBlockIdx(static_cast<uint32_t>(reservoirBlock.x & 31), static_cast<uint32_t>(reservoirBlock.y),
                               static_cast<uint32_t>(reservoirBlock.z & 31));
        const auto data = chunk->map_additionalBlockData.find(blockIdx);
        if (data != chunk->map_additionalBlockData.end() && data->second != nullptr) {
            // Chunk and id are kept even if the reservoir is not in the chunk's list or its kind
            // is unknown; linkedReservoir tests both again at each call.
            reservoirChunk = chunk;
            relatedReservoirId = data->second->refId;
            const Reservoir* reservoir = reservoirInChunk(*chunk, relatedReservoirId);
            if (reservoir != nullptr && reservoirKindKnown(*reservoir)) {
                reservoirOutputElement = reservoirElement(*reservoir);
                if (IOFluidBox* out = outputBox()) {
                    // The box is locked to this one element here, and the tick adds nothing else
                    // to it.
                    out->filter.setFilter(reservoirOutputElement, true);
                    out->content_l = 0.0f;
                }
            }
        }
    }
    // At depth 1 the target lies directly under the drill, so there is no pipe between them and
    // nothing to reserve.
    if (drillDepth > 1) {
        drillPos = transformLocalToWorldPos(buildableObjectTemplate->typeSpecificData.pumpjackData.drillOffset);
        AABB column;
        // Covers the cells between drill and target, without either: with the drill at y 50 and
        // depth 4 it starts at 47 and is 3 high, so 47 to 49, above the target at 46.
        column.set(drillPos.x, drillPos.y - drillDepth + 1, drillPos.z, 1, drillDepth - 1, 1);
        drillPipeArea = buildingManager != nullptr ? buildingManager->reserveArea(column) : nullptr;
        if (drillPipeArea == nullptr) {
            logError("PumpjackEntity::initializeNew: could not reserve drill pipe area!");
        }
    }
}

void PumpjackEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // An area left behind would go on blocking the column, since findDrillDepth refuses cells in
    // reserved areas.
    if (drillPipeArea != nullptr && buildingManager != nullptr) {
        buildingManager->releaseReservedArea(drillPipeArea);
        drillPipeArea = nullptr;
    }
    InertLockstepEntity::demolish(character, inventory, followUp);
}

float PumpjackEntity::iofb_getTransmissionSpeedModifierFPM(int32_t) {
    // A disabled pumpjack's box transfers nothing; otherwise the power satisfaction sets the
    // speed, 5000 giving 0.5.
    if (isEnabled == 0) {
        return 0.0f;
    }
    return std::clamp(static_cast<float>(poleGridManager.getPowerSatisfactionFPM()) / 10000.0f, 0.0f, 1.0f);
}

uint64_t PumpjackEntity::calculateHash_entitySpecific() {
    // The chunk goes in by its id, since a pointer's value differs from one run to the next.
    // Signed values are widened with their sign.
    uint64_t h = hashFold(0, signExtended(drillDepth));
    h = hashFold(h, signExtended(drillPos.x));
    h = hashFold(h, signExtended(drillPos.y));
    h = hashFold(h, signExtended(drillPos.z));
    h = hashFold(h, relatedReservoirId);
    h = hashFold(h, reservoirChunk != nullptr ? reservoirChunk->id : 0);
    return hashFold(h, signExtended(currentState));
}

Reservoir* PumpjackEntity::linkedReservoir() const {
    if (reservoirChunk == nullptr) {
        return nullptr;
    }
    // Looked up anew each time rather than kept as a pointer, so a reservoir no longer in the list
    // simply reads as null.
    Reservoir* reservoir = reservoirInChunk(*reservoirChunk, relatedReservoirId);
    return reservoir != nullptr && reservoirKindKnown(*reservoir) ? reservoir : nullptr;
}

void PumpjackEntity::prefetchTick() const {
    // Only a cache hint for the satisfaction that tickUpdate asks for first; it changes no state,
    // and a pumpjack without a grid skips it.
    if (const PoleGrid* grid = poleGridManager.poleGrid.ptr) {
        prefetchLine(&grid->energySatisfactionLevel);
    }
}

void PumpjackEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    const fpm satisfaction = poleGridManager.getPowerSatisfactionFPM();
    // The standing demand is left alone here, unlike in the two stops below: only the pumping path
    // at the end restores a demand of 0, and without power the tick never gets that far.
    if (satisfaction <= 0) {
        currentState = STATE_NO_POWER;
        return;
    }
    IOFluidBox* out = outputBox();
    // A template without its output box was logged when the pumpjack was made.
    if (out == nullptr) {
        return;
    }
    const float room = std::max(out->capacity_l - out->content_l, 0.0f);
    // A full box gives up the power demand. The first tick that pumps again sets it back.
    if (room <= 0.0f) {
        currentState = STATE_OUTPUT_FULL;
        poleGridManager.setPermanentPowerDemand(0);
        return;
    }
    Reservoir* reservoir = linkedReservoir();
    // Without a reservoir the tick ends with state and demand as they were.
    if (reservoir == nullptr) {
        return;
    }
    // Below 0 counts as empty too, because the yield is capped by the room in the box and not by
    // what is left: with 5000 left and 13000 taken the amount becomes -8000, and the next tick
    // stops here.
    if (reservoir->amount_fpm <= 0) {
        // The polling data then reports element 0, while the box keeps its filter and content.
        reservoirOutputElement = nullptr;
        currentState = STATE_RESERVOIR_EMPTY;
        poleGridManager.setPermanentPowerDemand(0);
        return;
    }
    // A reservoir kind without element gives nothing to pump.
    if (reservoirOutputElement == nullptr) {
        return;
    }
    const int64_t level = pumpjackYieldLevel();
    const auto perSecond = static_cast<fpm>(buildableObjectTemplate->typeSpecificData.pumpjackData.yieldPerSecond_fpm);
    // A yield of 1200000 a second (120 L) is 20000 a tick; research level 3 makes the factor
    // 13000, so 26000; at half power, 5000, that leaves 13000, or 1.3 L.
    const fpm yield = fpm_mul(fpm_mul(perSecond / PUMPJACK_TICKS_PER_SECOND, level * PUMPJACK_YIELD_PER_LEVEL + 10000),
                              satisfaction);
    const float litres = std::min(static_cast<float>(yield) / 10000.0f, room);
    const float added = out->addContent(reservoirOutputElement, litres);
    // The reservoir loses what the box took, not what was offered, converted back to
    // ten-thousandths of a litre.
    reservoir->amount_fpm -= static_cast<int64_t>(added * 10000.0f);
    if (poleGridManager.desiredPermanentDemand_kjPerTick_fpm == 0) {
        poleGridManager.setPermanentPowerDemand(buildableObjectTemplate->energyDemand_kjPerTick_fpm);
    }
    currentState = STATE_PUMPING;
}

void PumpjackEntity::populatePollingData(PumpjackPollingData* record) {
    populateBuildingPollingHeader(*this, &poleGridManager, record->header);
    record->drillDepth = drillDepth;
    record->currentState = currentState;
    record->outputElementId = reservoirOutputElement != nullptr ? reservoirOutputElement->id : 0;
    // Without the box these two fields keep what the record held before. An index of 0xffff means
    // that no element is set.
    if (const IOFluidBox* out = outputBox()) {
        record->outputContent_l = out->content_l;
        record->outputFilterRunningIdx =
            out->filter.element != nullptr ? static_cast<uint16_t>(out->filter.element->runningIdx) : 0xffff;
    }
}

void PumpjackEntity::fillSavegameRecord(PumpjackEntityData& record) {
    populateBuildableEntityData(record);
    PumpjackSaved::Fields::copy(record, *this);
    // Links are written as ids, with 0 where there is none.
    record.drillPos = {drillPos.x, drillPos.y, drillPos.z};
    record.relatedReservoirChunkId = reservoirChunk != nullptr ? reservoirChunk->id : 0;
    record.elementTemplate_reservoirOutputId = reservoirOutputElement != nullptr ? reservoirOutputElement->id : 0;
    record.reservedDrillPipeAreaId = drillPipeArea != nullptr ? drillPipeArea->id : 0;
}

void PumpjackEntity::initFromSavegame(const BuildableEntityData& data) {
    checkConfiguration();
    const auto* record = dynamic_cast<const PumpjackEntityData*>(&data);
    if (record == nullptr) {
        return;
    }
    PumpjackSaved::Fields::copy(*this, *record);
    drillPos = {record->drillPos[0], record->drillPos[1], record->drillPos[2]};
    // A pumpjack that never found its reservoir has no chunk to look for (reservoir ids are
    // never 0; chunk id 0 is the chunk at the origin).
    reservoirChunk = nullptr;
    if (record->relatedReservoirId != 0) {
        // The chunk must already be there when the pumpjack loads; otherwise the link stays null
        // and the tick pumps nothing.
        reservoirChunk = chunkManager != nullptr ? chunkManager->findChunk(record->relatedReservoirChunkId) : nullptr;
        if (reservoirChunk == nullptr) {
            logError("PumpjackEntity::initFromSavegame: chunk missing");
        }
    }
    // Taken from the record and not from the reservoir, so a pumpjack saved after its reservoir
    // ran dry comes back without an element.
    reservoirOutputElement = record->elementTemplate_reservoirOutputId != 0 && templateManager != nullptr
                                 ? templateManager->umap_elementTemplates.find(record->elementTemplate_reservoirOutputId)
                                 : nullptr;
    // The area is looked up, not reserved a second time, so the reserved areas have to be restored
    // before the pumpjacks.
    drillPipeArea = record->reservedDrillPipeAreaId != 0 && buildingManager != nullptr
                        ? buildingManager->getReservedAreaById(record->reservedDrillPipeAreaId)
                        : nullptr;
}

// Steps down from the drill cell through empty cells until something stops it. A block flagged
// PUMPJACK_TARGET gives true with its depth and position; any obstacle, the bottom of the world or
// the depth limit gives false. It works from position and template alone, so it can be asked
// before the building exists.
bool PumpjackEntity::findDrillDepth(const Int3& p, const BuildableObjectTemplate& tmpl, uint8_t orientation,
                                    int32_t* depth, Int3* reservoirBlock) {
    *depth = 0;
    *reservoirBlock = {};
    if (tmpl.canBeRotatedAroundXAxis) {
        logError("no support for orientation unlocked");
    }
    const Int3& offset = tmpl.typeSpecificData.pumpjackData.drillOffset;
    const Int3& size = tmpl.size;
    int32_t x = p.x + offset.x;
    int32_t z = p.z + offset.z;
    // Turns the offset with the building. For a 5 by 5 base and an offset of x 1, z 2, the four
    // orientations give (1, 2), (2, 3), (3, 2) and (2, 1). The - 1 is there because cells count
    // from 0.
    switch (orientation & 3u) {
        case 1:
            x = p.x + offset.z;
            z = p.z + size.z - offset.x - 1;
            break;
        case 2:
            x = p.x + size.x - offset.x - 1;
            z = p.z + size.z - offset.z - 1;
            break;
        case 3:
            x = p.x + size.x - offset.z - 1;
            z = p.z + offset.x;
            break;
        default:
            break;
    }
    const int32_t maxDepth = tmpl.typeSpecificData.pumpjackData.maxDrillDepth;
    for (int32_t i = 1; i <= maxDepth; ++i) {
        // Added in 64 bits so that extreme positions cannot overflow before the range checks.
        const int64_t y64 = static_cast<int64_t>(p.y) + offset.y - i;
        if (y64 < 1) {
            return false;
        }
        const auto y = static_cast<int32_t>(y64);
        // Cells above the world hold nothing to test, but they still count toward the depth.
        if (y >= CHUNKSIZE_Y) {
            continue;
        }
        // Anything built or reserved in the column refuses it, including the drill pipe of another
        // pumpjack.
        if (buildingManager->quadTree_buildings.findAtBlock(x, y, z) != nullptr ||
            buildingManager->quadTree_powerLineBlocks.findAtBlock(x, y, z) != nullptr ||
            buildingManager->quadTree_reservedAreas.findAtBlock(x, y, z) != nullptr) {
            return false;
        }
        chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
        if (chunk == nullptr) {
            logError("chunks_getTerrainDataForWorldCoord: chunk missing");
            return false;
        }
        const uint8_t block = chunks_getTerrainArray(chunk)[chunks_getBlockIdx(
            static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31))];
        // Ends the search before the table lookup, so the table is only indexed with values below
        // 128.
        if (block >= 128) {
            return false;
        }
        const TerrainBlockType* type = block != 0 ? templateManager->terrainBlockTypesByIdx[block] : nullptr;
        // Block 0 and an index without a type both let the drill pass.
        if (type == nullptr) {
            continue;
        }
        // The first typed block decides: a target further down does not help if ordinary terrain
        // lies above it.
        if ((type->flags & TerrainBlockFlag::PUMPJACK_TARGET) == 0) {
            return false;
        }
        *depth = i;
        *reservoirBlock = {x, y, z};
        return true;
    }
    return false;
}

// --- the kind's row ---

// A drillable block must lie below it.
uint8_t PumpjackEntity::validatePlacement(const PlacementQuery& query) {
    // Depth and block are needed only for the call; the answer alone decides, with 0 for allowed.
    int32_t depth = 0;
    Int3 reservoirBlock;
    return findDrillDepth(query.position, query.tmpl, query.orientation, &depth, &reservoirBlock)
               ? 0
               : PlacementRefusal::NO_DRILL_DEPTH;
}
