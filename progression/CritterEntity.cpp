/*
 * Moves critters over the block grid and handles how characters hold and talk to them. A step of
 * tickUpdate runs down the interaction timers and then takes the first case that applies: free a
 * stuck critter, let it fall, keep it still while held, or walk one cell. Moves into another
 * column go through standOn, which also hands the critter to the chunk it now stands in and so
 * keeps the simulation list and the rendering in line. Walks are computed from the tick and the id
 * by integer arithmetic, so equal state and tick give an equal move.
 */
#include "progression/CritterEntity.h"

#include <cstdlib>
#include <limits>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/EntityIdTags.h"
#include "foundation/ChunkConstants.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/SystemManager.h"
#include "progression/CritterData.h"
#include "progression/CritterManager.h"
#include "templates/TemplateManager.h"
#include "templates/WorldTemplates.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/LiquidIntakeExample.h"
#include "world/LiquidSystem.h"

namespace {

// Cells step with the wrap of 32-bit words: a critter at the end of the block range finds
// no chunk beyond it instead of overflowing.
int32_t critterCoordinate(int32_t value, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(delta));
}

Int3 critterCellAt(const Int3& cell, int32_t dx, int32_t dy, int32_t dz) {
    return {critterCoordinate(cell.x, dx), critterCoordinate(cell.y, dy), critterCoordinate(cell.z, dz)};
}

Int3 critterCellBelow(const Int3& cell) {
    return critterCellAt(cell, 0, -1, 0);
}

Int3 critterCellAbove(const Int3& cell) {
    return critterCellAt(cell, 0, 1, 0);
}

// One cell in a walk direction (0 +x, 1 +z, 2 -x, 3 -z), distance cells away.
Int3 critterCellInDirection(const Int3& cell, uint8_t direction, int32_t distance) {
    static constexpr int32_t STEP_X[4] = {1, 0, -1, 0};
    static constexpr int32_t STEP_Z[4] = {0, 1, 0, -1};
    // The mask keeps the table index within 0 to 3. Direction 2 with distance 3 gives the cell at
    // x - 3, same y and z.
    return critterCellAt(cell, STEP_X[direction & 3] * distance, 0, STEP_Z[direction & 3] * distance);
}

// What occupies the cell (OccupancyFlag bits); 0 is free.
uint8_t critterCellFlags(const Int3& cell) {
    AABB box;
    box.x = cell.x;
    box.y = cell.y;
    box.z = cell.z;
    box.wx = box.wy = box.wz = 1;
    box.x2 = critterCoordinate(cell.x, 1);
    box.y2 = critterCoordinate(cell.y, 1);
    box.z2 = critterCoordinate(cell.z, 1);
    return buildingManager->getOccupancyFlagsForAABB(box, nullptr);
}

// Other occupancy bits still count as support, since a fall stops on any non-zero flags, but not
// as solid ground for the walk rules.
bool critterGroundIsSolid(uint8_t flags) {
    return (flags & (OccupancyFlag::TERRAIN_BLOCK | OccupancyFlag::BUILDING_PART_BLOCK | OccupancyFlag::CONVEYOR)) != 0;
}

bool critterIsLiquidCell(const Int3& cell) {
    if (cell.y < 0 || cell.y >= CHUNKSIZE_Y) {
        return false;
    }
    SystemManager::getSystem<LiquidSystem>("LiquidSystem");
    uint8_t liquidIdx = 0;
    uint8_t amount = 0;
    // The mask turns world coordinates into chunk-local ones and works below zero too: x = -1
    // becomes CHUNKSIZE_XZ - 1. It relies on CHUNKSIZE_XZ being a power of two.
    return tryGetLiquidCellContents(chunkIdOfBlock(cell.x, cell.z), cell.x & (CHUNKSIZE_XZ - 1), cell.y,
                                    cell.z & (CHUNKSIZE_XZ - 1), &liquidIdx, &amount);
}

// The unstuck search: the eight neighbours (x outer, z inner), then four cells two away.
constexpr int32_t UNSTUCK_CANDIDATES[12][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1},  {1, -1},
                                               {1, 0},   {1, 1},  {-2, -2}, {-2, 2}, {2, -2}, {2, 2}};
// A longer fall is spread over several steps: 20 free cells take three, of 8, 8 and 4.
constexpr int32_t MAX_FALL_PER_STEP = 8;
constexpr uint8_t MAX_FAILED_TETHER_ATTEMPTS = 20;
constexpr uint64_t ANGRY_WINDOW_TICKS = 7200;
constexpr uint64_t CHAT_DISABLED_TICKS = 18000;
constexpr uint8_t ANGRY_LINES_BEFORE_DISABLING = 2;

bool refuseCritterRecord(const CritterData& record, const char* reason) {
    logError("CritterEntity::initFromSavegame: critter {} refused: {}", record.id, reason);
    return false;
}

// What the tick relies on beyond the template and the chunk.
bool critterRecordUsable(const CritterData& record) {
    if (record.id == 0 || entityIdTag(record.id) != EntityIdTag::CRITTER) {
        return refuseCritterRecord(record, "not a critter id");
    }
    // The chunk is looked up by its saved id and not from the position, so both must name the same
    // one; the tick compares chunks only when the critter changes its cell.
    if (chunkIdOfBlock(record.position.x, record.position.z) != record.parentChunkId) {
        return refuseCritterRecord(record, "its cell lies outside its chunk");
    }
    if (record.tetherDistance > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return refuseCritterRecord(record, "tether distance out of range");
    }
    if (record.queuedDirection > 3) {
        return refuseCritterRecord(record, "no such walk direction");
    }
    // nextChatIsAngry tests the size for equality and chat drops one entry for each it adds, so a
    // longer list would stay too long and never count as full.
    if (record.vec_lastChatInteractionTickIds.size() > CritterEntity::CHAT_MEMORY) {
        return refuseCritterRecord(record, "more chats remembered than a critter keeps");
    }
    return true;
}

}  // namespace

// Creates a critter and enters it in its chunk and in the manager. It returns null, with nothing
// registered, when the column has no chunk, there is no manager or the id is taken; callers have
// to check.
CritterEntity* CritterEntity::initNew(CritterTemplate& critterTemplate, const Int3& cell) {
    chunk_t* chunk = chunks_getChunkByWorldCoords(cell.x, cell.z);
    if (chunk == nullptr || critterManager == nullptr) {
        logError("CritterEntity::initNew: parent chunk doesn't exist");
        return nullptr;
    }
    // A savegame whose counter lags behind its critters hands out a restored critter's id.
    const uint64_t id = makeEntityId(EntityIdTag::CRITTER);
    if (critterManager->findCritter(id) != nullptr) {
        logError("CritterEntity::initNew: id {} is taken", id);
        return nullptr;
    }
    auto* critter = new CritterEntity();
    critter->id = id;
    critter->critterTemplate = &critterTemplate;
    critter->position = cell;
    critter->parentChunk = chunk;
    // Id, template, position and chunk are set by now because activating the rendering reads the
    // id, the template and the position.
    chunk->registerCritter(critter->id, critter);
    if (chunk->isVisible != 0) {
        critter->setRenderingActive(true);
    }
    critterManager->addCritter(critter);
    return critter;
}

// Rebuilds a critter from its record, or returns null with the reason logged. Unlike initNew it
// does not enter the critter in the chunk or the manager; that is left to the caller.
CritterEntity* CritterEntity::initFromSavegame(const CritterData& record) {
    CritterTemplate* critterTemplate = templateManager_getCritterTemplate(record.critterTemplateId);
    if (critterTemplate == nullptr) {
        logError("CritterEntity::initFromSavegame: invalid critter template {}", record.critterTemplateId);
        return nullptr;
    }
    chunk_t* chunk = chunkManager != nullptr ? chunkManager->findChunk(record.parentChunkId) : nullptr;
    if (chunk == nullptr) {
        logError("CritterEntity::initFromSavegame: invalid parent chunk {}", record.parentChunkId);
        return nullptr;
    }
    if (!critterRecordUsable(record)) {
        return nullptr;
    }
    auto* critter = new CritterEntity();
    critter->id = record.id;
    critter->critterTemplate = critterTemplate;
    critter->parentChunk = chunk;
    // The copy comes before the rendering is switched on, which draws the critter at its saved
    // position with its saved state.
    CritterSaved::Fields::copy(*critter, record);
    if (chunk->isVisible != 0) {
        critter->setRenderingActive(true);
    }
    return critter;
}

void CritterEntity::fillSavegameRecord(CritterData& record) const {
    record.id = id;
    record.critterTemplateId = critterTemplate->id;
    record.parentChunkId = parentChunk != nullptr ? parentChunk->id : 0;
    CritterSaved::Fields::copy(record, *this);
}

bool CritterEntity::withinTether(const Int3& cell) const {
    // Widened to 64 bits because two 32-bit coordinates can lie further apart than 32 bits can
    // hold. Height does not count. From a tether at x 10, z 10 the cell x 13, z 8 is 3 + 2 = 5
    // away, so it is inside with a tether distance of 5 and outside with 4.
    const int64_t distance = std::llabs(int64_t{cell.z} - tetherPos.z) + std::llabs(int64_t{cell.x} - tetherPos.x);
    return distance <= tetherDistance;
}

// Puts the critter into a cell and renews what depends on it. The position must be set first,
// since the chunk is found from it. Whether the cell is free is the caller's concern.
void CritterEntity::standOn(const Int3& cell, uint8_t updateType) {
    position = cell;
    lastUpdateType = updateType;
    isOnTopOfConveyor = (critterCellFlags(critterCellBelow(cell)) & OccupancyFlag::CONVEYOR) != 0;
    refreshChunkOwnership();
}

void CritterEntity::teleportTo(const Int3& cell) {
    standOn(cell, CritterUpdateType::RELOCATED);
    // A walk queued at the old place is dropped, so the next one is chosen from the new cell.
    queuedDistance = 0;
    queuedDirection = 0;
}

void CritterEntity::tickUpdate(uint64_t tickId) {
    // Compared by adding to the last step, since subtracting would wrap if tickId were the smaller
    // one. After a step at tick 1000 the next comes at 1060 or later.
    if (tickId < lastTickUpdateId + STEP_TICKS) {
        return;
    }
    lastTickUpdateId = tickId;
    // A step counts as 60 ticks, however long it really was.
    if (interactionTickTimer >= 1) {
        interactionTickTimer -= STEP_TICKS;
    } else {
        currentInteractionCharacter = 0;
    }
    if (specialInteractionTickTimer >= 1) {
        specialInteractionTickTimer -= STEP_TICKS;
    } else if (specialInteractionType != 0) {
        currentSpecialInteractionCharacter = 0;
        specialInteractionType = 0;
    }
    // On its tether cell (inside its kennel) the critter may stand in an occupied cell.
    if (!(position == tetherPos) && critterCellFlags(position) != 0) {
        unstuck();
        return;
    }
    if (critterCellFlags(critterCellBelow(position)) == 0) {
        fall();
        return;
    }
    ++chatterRunningIdx;
    lastUpdateType = CritterUpdateType::IDLE;
    if (currentInteractionCharacter != 0) {
        lastUpdateType = CritterUpdateType::HELD;
        return;
    }
    // Decides from id and tick whether the critter walks in this step; the products may wrap. With
    // id 5 and tick 60 it is 1025 ^ 300 = 1325, which leaves 2 when divided by 3, so the critter
    // stays.
    const uint64_t gate = (id + tickId * 17) ^ (tickId * id);
    if (gate % 3 != 0) {
        return;
    }
    // A queued walk continues over later steps, and a new one is chosen only when it is used up.
    if (queuedDistance == 0 && !chooseWalk(tickId)) {
        return;
    }
    walkOneCell();
}

// Moves the critter out of an occupied cell, to the first candidate in table order that is loaded,
// free and within the tether. The ground below is not looked at: over a gap the critter falls in a
// later step.
void CritterEntity::unstuck() {
    bool rememberedOutsideTether = false;
    for (const auto& [dx, dz] : UNSTUCK_CANDIDATES) {
        const Int3 candidate = critterCellAt(position, dx, 0, dz);
        // A column without a loaded chunk counts as occupied: the critter would have no chunk.
        if (chunks_getChunkByWorldCoords(candidate.x, candidate.z) == nullptr || critterCellFlags(candidate) != 0) {
            continue;
        }
        if (isTethered() && !withinTether(candidate)) {
            rememberedOutsideTether = true;
            continue;
        }
        standOn(candidate, CritterUpdateType::RELOCATED);
        return;
    }
    // There was a free cell, but only beyond the tether, so the critter goes home instead of
    // rising.
    if (rememberedOutsideTether) {
        teleportTo(tetherPos);
        return;
    }
    // Nothing free around: it rises in its own column.
    position = critterCellAbove(position);
    isOnTopOfConveyor = (critterCellFlags(critterCellBelow(position)) & OccupancyFlag::CONVEYOR) != 0;
    lastUpdateType = CritterUpdateType::RELOCATED;
}

// Moves down first and looks at the ground afterwards, so the caller must have found the cell
// below free. The column does not change, and neither does the chunk.
void CritterEntity::fall() {
    for (int32_t i = 0; i < MAX_FALL_PER_STEP; ++i) {
        position = critterCellBelow(position);
        lastUpdateType = CritterUpdateType::FELL;
        const uint8_t ground = critterCellFlags(critterCellBelow(position));
        isOnTopOfConveyor = (ground & OccupancyFlag::CONVEYOR) != 0;
        if (ground != 0) {
            break;
        }
    }
}

// Queues a direction and a distance of 1 to 3 cells, both mixed from the tick alone; at tick 60
// they are direction 3 and distance 3. A tethered critter tries up to three directions, turning by
// one each time, and the fourth is left out. Returns false when none of them stays within the
// tether.
bool CritterEntity::chooseWalk(uint64_t tickId) {
    const uint64_t x0 = tickId ^ (tickId << 13);
    const uint64_t x1 = x0 ^ (x0 >> 17);
    const auto firstDirection = static_cast<uint8_t>(x1 & 3);
    uint64_t s = tickId * tickId;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    const auto distance = static_cast<uint8_t>(s % 3 + 1);
    if (!isTethered()) {
        queuedDirection = firstDirection;
        queuedDistance = distance;
        return true;
    }
    for (uint8_t attempt = 0; attempt < 3; ++attempt) {
        const auto direction = static_cast<uint8_t>((firstDirection + attempt) & 3);
        if (!withinTether(critterCellInDirection(position, direction, 1))) {
            continue;
        }
        queuedDirection = direction;
        amountFailedAttemptsBecausOfTetherDistance = 0;
        queuedDistance = distance;
        // Shortens the walk until its last cell lies within the tether. It can stop at 1 unchecked
        // because the first cell was tested above. With 2 cells left to the limit, a distance of 3
        // becomes 2.
        while (queuedDistance >= 2 && !withinTether(critterCellInDirection(position, direction, queuedDistance))) {
            --queuedDistance;
        }
        return true;
    }
    ++amountFailedAttemptsBecausOfTetherDistance;
    // The 21st failure since the last successful choice sends the critter home. Only a successful
    // choice clears the count.
    if (amountFailedAttemptsBecausOfTetherDistance > MAX_FAILED_TETHER_ATTEMPTS) {
        teleportTo(tetherPos);
    }
    return false;
}

// Tries one cell of the queued walk: level, one cell down or one cell up. queuedDistance must be
// at least 1, or the decrement would wrap to 255.
void CritterEntity::walkOneCell() {
    const Int3 target = critterCellInDirection(position, queuedDirection, 1);
    // A refused move uses its cell of the walk all the same.
    --queuedDistance;
    const chunk_t* targetChunk = chunks_getChunkByWorldCoords(target.x, target.z);
    // -1 marks a chunk whose critters are not simulated. A critter that walked into one would
    // leave the simulation list and stop there.
    if (targetChunk == nullptr || targetChunk->critterSimEnabledUntilTickId == -1) {
        return;
    }
    // A critter that does not stand on solid ground may step onto any ground, which lets it get
    // off such a spot.
    const bool onSolidGround = critterGroundIsSolid(critterCellFlags(critterCellBelow(position)));
    // From solid ground only onto solid ground.
    const auto groundRefuses = [onSolidGround](uint8_t destinationGround) {
        return onSolidGround && !critterGroundIsSolid(destinationGround);
    };
    // Into liquid only from liquid.
    const auto liquidRefuses = [this](const Int3& cell) {
        return critterIsLiquidCell(cell) && !critterIsLiquidCell(position);
    };
    const uint8_t targetFlags = critterCellFlags(target);
    if (targetFlags == 0) {
        if (liquidRefuses(target)) {
            return;
        }
        const Int3 belowTarget = critterCellBelow(target);
        const uint8_t belowTargetFlags = critterCellFlags(belowTarget);
        // The target is free and has ground below it, so this is a level move or none at all.
        if (belowTargetFlags != 0) {
            if (!groundRefuses(belowTargetFlags)) {
                standOn(target, CritterUpdateType::WALKED);
            }
            return;
        }
        if (liquidRefuses(belowTarget)) {
            return;
        }
        const uint8_t stepGround = critterCellFlags(critterCellBelow(belowTarget));
        // Only a drop of one cell is taken. From y 10 with y 9 free in the next column, the
        // critter goes to y 9 if y 8 is occupied; if y 8 is free as well, it stays.
        if (stepGround != 0 && !groundRefuses(stepGround)) {
            standOn(belowTarget, CritterUpdateType::STEPPED_DOWN);
        }
        return;
    }
    // The target is occupied, so the only way on is up onto it, and the cell above it must be
    // free.
    const Int3 aboveTarget = critterCellAbove(target);
    if (liquidRefuses(aboveTarget) || critterCellFlags(aboveTarget) != 0) {
        return;
    }
    // Leaving its kennel from the tether cell needs no headroom.
    const bool headroomNeeded = !(isTethered() && position == tetherPos);
    if (headroomNeeded && critterCellFlags(critterCellAbove(position)) != 0) {
        return;
    }
    // After a climb the target itself is the ground, so its own flags are tested.
    if (!groundRefuses(targetFlags)) {
        standOn(aboveTarget, CritterUpdateType::CLIMBED);
    }
}

// Hands the critter over to the chunk of its position. Without a chunk there, the old one keeps
// it.
void CritterEntity::refreshChunkOwnership() {
    chunk_t* chunk = chunks_getChunkByWorldCoords(position.x, position.z);
    if (chunk == nullptr) {
        logError("CritterEntity::refreshChunkOwnership: chunk not available");
        return;
    }
    chunk_t* previous = parentChunk;
    if (previous == chunk) {
        return;
    }
    if (previous != nullptr) {
        previous->deRegisterCritter(id);
    }
    parentChunk = chunk;
    chunk->registerCritter(id, this);
    // The list changes only when the critter crosses between a simulated and an unsimulated chunk.
    // Adding it on each change of chunk would list it twice. Leaving for an unsimulated chunk can
    // happen by teleporting or by being freed, as walking refuses it.
    const bool wasEnabled = previous != nullptr && previous->critterSimEnabledUntilTickId != -1;
    const bool isEnabled = chunk->critterSimEnabledUntilTickId != -1;
    if (!wasEnabled && isEnabled) {
        critterManager->vec_enabledCritters.push_back(id);
    } else if (wasEnabled && !isEnabled) {
        critterManager->removeEnabledCritter(id);
    }
    const bool wasVisible = previous != nullptr && previous->isVisible != 0;
    if (wasVisible != (chunk->isVisible != 0)) {
        setRenderingActive(chunk->isVisible != 0);
    }
}

// Packs the state to draw into one word: the update type fills the low byte and the flags start
// above it, so they cannot collide. On a conveyor with chatterRunningIdx at 10, 0x600 is added.
uint16_t CritterEntity::renderWord() const {
    uint16_t word = lastUpdateType;
    if (specialInteractionType != 0) {
        word |= 0x100;
    }
    if (isOnTopOfConveyor) {
        word |= 0x200;
    }
    if (chatterRunningIdx % 5 == 0) {
        word |= 0x400;
    }
    return word;
}

void CritterEntity::renderUpdate() const {
    if (!managedObject.isAssigned()) {
        logError("CritterEntity::renderUpdate: called but render data not initialized.");
        return;
    }
    // The half cell centres the critter in x and z, while y stays at the bottom of the cell: cell
    // (4, 7, -2) is drawn at (4.5, 7, -1.5).
    const Float3 at{static_cast<float>(position.x) + 0.5f, static_cast<float>(position.y),
                    static_cast<float>(position.z) + 0.5f};
    managedObject.updateRenderData(at, Quaternion{}, renderWord());
}

void CritterEntity::setRenderingActive(bool on) {
    // Asking for the state it already has does nothing, so a critter is not registered twice.
    if (managedObject.isAssigned() == on) {
        return;
    }
    ManagedRenderingSystem& rendering = buildingManager->managedRenderingSystem;
    if (!on) {
        rendering.deRegisterRenderedGO(managedObject);
        return;
    }
    managedObject = rendering.registerRenderedGO(id, critterTemplate->critterValue, critterTemplate->id);
    // Must follow the registration, because renderUpdate turns down a critter without an assigned
    // object.
    renderUpdate();
}

void CritterEntity::interact(uint64_t characterId, int32_t tickTimer, int32_t interactionType) {
    if (interactionType == 0) {
        // A second character cannot take over a held critter, while the holder's own call renews
        // the timer.
        if (currentInteractionCharacter == 0 || currentInteractionCharacter == characterId) {
            currentInteractionCharacter = characterId;
            interactionTickTimer = tickTimer;
        }
        return;
    }
    // A special interaction blocks further ones from everybody, its own character included, until
    // its timer has run down.
    if (specialInteractionTickTimer > 0) {
        return;
    }
    ++specialInteractionUpdateId;
    currentSpecialInteractionCharacter = characterId;
    specialInteractionTickTimer = tickTimer;
    specialInteractionType = interactionType;
}

bool CritterEntity::nextChatIsAngry(uint64_t tickId) const {
    // Angry means that the memory is full and even its oldest chat is less than 7200 ticks old.
    // With the oldest at tick 1000, a chat at 8199 is angry and one at 8200 is not. The size is
    // tested first, so front() is not read from a list that is still filling.
    return vec_lastChatInteractionTickIds.size() == CHAT_MEMORY &&
           tickId - vec_lastChatInteractionTickIds.front() < ANGRY_WINDOW_TICKS;
}

// Answers one chat with a voice line, an angry one or the switching off of chats. A refusal leaves
// voicelineIdx and the critter unchanged.
int32_t CritterEntity::chat(uint64_t tickId, int32_t voicelineCount, int32_t angryVoicelineCount,
                            int32_t& voicelineIdx) {
    if (tickId < chatMessageActiveUntilTickId || tickId < chatDisabledUntilTickId) {
        return CritterChatResult::REFUSED;
    }
    const bool angry = nextChatIsAngry(tickId);
    int32_t chosen = 0;
    int32_t result = CritterChatResult::VOICELINE;
    if (!angry) {
        if (voicelineCount <= 0) {
            logError("critterChatEvent_process: critter {} has {} voice lines to choose from", id, voicelineCount);
            return CritterChatResult::REFUSED;
        }
        // The modulo also brings a saved index back into range if there are fewer lines now. With
        // 3 lines the choices run 0, 1, 2, and the stored 3 becomes 0 again.
        chosen = nextVoicelineIdx % voicelineCount;
        nextVoicelineIdx = static_cast<uint8_t>(chosen + 1);
        amountAngryVoicelinesPlayedInSuccession = 0;
    } else if (amountAngryVoicelinesPlayedInSuccession == ANGRY_LINES_BEFORE_DISABLING) {
        // The third angry chat in succession ends the talking. The pause is longer than the angry
        // window, so all remembered chats are too old when it is over, and the next answer is a
        // normal line that clears the count.
        chatDisabledUntilTickId = tickId + CHAT_DISABLED_TICKS;
        result = CritterChatResult::CHAT_DISABLED;
    } else {
        if (angryVoicelineCount <= 0) {
            logError("critterChatEvent_process: critter {} has {} angry voice lines to choose from", id,
                     angryVoicelineCount);
            return CritterChatResult::REFUSED;
        }
        chosen = nextAngryVoicelineIdx % angryVoicelineCount;
        nextAngryVoicelineIdx = static_cast<uint8_t>(chosen + 1);
        ++amountAngryVoicelinesPlayedInSuccession;
        result = CritterChatResult::ANGRY_VOICELINE;
    }
    voicelineIdx = chosen;
    vec_lastChatInteractionTickIds.push_back(tickId);
    // Dropping the first entry keeps the latest chats with the oldest in front, which is the one
    // nextChatIsAngry measures from.
    if (vec_lastChatInteractionTickIds.size() > CHAT_MEMORY) {
        vec_lastChatInteractionTickIds.erase(vec_lastChatInteractionTickIds.begin());
    }
    return result;
}
