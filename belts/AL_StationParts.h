#pragma once
// What the assembly-line stations share beyond their rail pieces: the polling header, the
// slot fold of their hashes, their item-buffer records, the energy pre-charge, the refund
// of their slots to a player and the lane priorities of the splitter and the merger.
#include <array>
#include <cstdint>
#include <span>

#include "foundation/FixedPoint.h"
#include "items/ItemBufferSlot.h"

class BuildableEntity;
class Character;
class ConveyorItemNode;
struct ConveyorConnectionData;
class PowerConsumerInterface;

// Bytes 0 to 5 of every station's polling record: enabled, missing foundation, then the
// energy-grid (bytes 2 and 4) or pole-grid (bytes 3 and 5) connection and power state.
void fillAlPollingHeader(const BuildableEntity& entity, PowerConsumerInterface* consumer, uint8_t* header);

// The hash fold from hash over the slot's locked template, item, maximum (sign-extended),
// count, category and flags.
uint64_t foldItemBufferSlot(uint64_t hash, const ItemBufferSlot& slot);

// The building template's item buffers as polling records: a plain buffer (kind 0) shows
// the next of the slots, any other kind is logged with missingText and left untouched.
void populateAlItemBufferData(const BuildableEntity& entity, std::span<ItemBufferSlot> slots,
                              ItemBufferPollingData* records, int32_t capacity, const char* missingText);
// The slot of a plain buffer id: the one whose index is the number of plain buffers
// before it; null with missingText for other kinds and ids past the slots.
ItemBufferSlot* alItemBufferSlotById(const BuildableEntity& entity, std::span<ItemBufferSlot> slots,
                                     uint32_t bufferId, const char* missingText);

// Charges stored energy toward twice perItem at the rail's pace, min(2 perItem - stored,
// perItem / (1125 / speed) x 2) a tick, as much as the consumer is supplied. A speed
// outside 1 to 1125 charges nothing, logged once (by errorLogged) under the class name.
void preChargeAlStation(fpm& stored, fpm perItem, int64_t speed, PowerConsumerInterface* consumer,
                        const BuildableEntity& entity, const char* className, bool& errorLogged);

// The front item of a belt input's belt, ready to be taken; null for an output, a connection
// without belt or an empty belt.
const ConveyorItemNode* beltInputFront(const ConveyorConnectionData& connection);

// The slots' items into the character's inventory, all of them or none: when they do not
// fit, message 1005 and false. The slots themselves are left to the caller.
bool returnAlSlotsToCharacter(Character& character, std::span<const ItemBufferSlot> slots);

// The lane priorities of a splitter or merger: each lane's priority 0 to 2 (higher is
// served first) and, per priority, the lane where its turn goes on (-1: no lane has it).
struct AlLanePriorities {
    static constexpr int32_t LANES = 3;
    std::array<int32_t, 3> priorityByLane{1, 1, 1};
    std::array<int32_t, 3> nextLaneByPriority{-1, 1, -1};

    // The first of the two lanes after lane, cyclically, with the priority; -1 when none.
    int32_t nextOtherLaneWithPriority(int32_t lane, int32_t priority) const;
    // The lane took its turn: the priority's turn passes to the next lane with it, or stays.
    void passTurn(int32_t lane);
    // The lane's priority one up (1, 2, 0, 1, ...), keeping every priority's turn on a lane
    // that has it. A lane above 2 fails the assertion "laneIdx <= 2" and changes nothing.
    void togglePriority(uint8_t laneIdx);
    // The hash fold from hash over both arrays.
    uint64_t fold(uint64_t hash) const;
    // Saved arrays are outside input: arrays that break the invariant are logged and the
    // lanes keep what they have.
    void restore(const std::array<int32_t, 3>& savedPriorities, const std::array<int32_t, 3>& savedNextLanes);
};

#pragma pack(push, 1)
// What the splitter's and the merger's polling exports write (9 bytes).
struct AL_LanePollingData {
    uint8_t header[6] = {};
    // Lanes 0, 1, 2.
    uint8_t priorityByLane[3] = {};
};
#pragma pack(pop)
static_assert(sizeof(AL_LanePollingData) == 9, "the host reads 9-byte records");

void fillAlLanePollingData(const BuildableEntity& entity, PowerConsumerInterface* consumer,
                           const AlLanePriorities& lanes, AL_LanePollingData& data);
