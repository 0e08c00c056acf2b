// The buddy kennel with its critter, and the critter's game object as the managed side
// reads it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "entities/records/RecordOps.h"
#include "foundation/EntityRegistry.h"
#include "progression/ProgressionRecords.h"
#include "support/LogCapture.h"
#include "tests/progression/CritterWorld.h"

namespace {

using BuddyKennels = CritterWorld;

// Follows the handle's container and slot to the live render data. The result is a reference, so a
// test that keeps it sees later updates; the handle must be assigned when this is called.
const ManagedGameObjectRenderData& renderDataOf(const ManagedGameObjectOwnershipData& handle) {
    return buildingManager->managedRenderingSystem.vec_managedGameObjectContainers[handle.containerIdx]
        .renderData[handle.slotIdx];
}

TEST_F(BuddyKennels, AKennelMakesItsCritterTetheredOnItsSpawnCellCallsItHomeAndTakesItAlong) {
    BuddyKennelEntity& made = *kennel({4, GROUND, 4});
    CritterEntity* critter = critterManager->findCritter(made.critterId);
    ASSERT_NE(critter, nullptr);
    EXPECT_EQ(entityIdTag(critter->id), EntityIdTag::CRITTER);
    // The spawn cell is one cell along x and z from the kennel's position, and the tether is fixed
    // to that same cell.
    EXPECT_EQ(critter->position, (Int3{5, GROUND, 5}));
    EXPECT_EQ(critter->tetherPos, (Int3{5, GROUND, 5}));
    EXPECT_EQ(critter->tetherDistance, 20);
    EXPECT_EQ(critter->roamingMode, CritterEntity::ROAMING_TETHERED);
    // A pinned value: a change to what the kennel hashes, or in which order, shows up here.
    EXPECT_EQ(made.calculateHash_entitySpecific(), 402604716u);

    // Interaction 0 calls it home from wherever it is; any other is ignored.
    critter->queuedDistance = 2;
    critter->teleportTo({9, GROUND, 7});
    // Steps are queued again after the teleport, so the 0 checked below comes from the call home
    // and not from the move.
    critter->queuedDistance = 2;
    made.interactableObjectCallback(1, nullptr, 0);
    EXPECT_EQ(critter->position, (Int3{9, GROUND, 7}));
    made.interactableObjectCallback(0, nullptr, 0);
    EXPECT_EQ(critter->position, (Int3{5, GROUND, 5}));
    EXPECT_EQ(critter->lastUpdateType, CritterUpdateType::RELOCATED);
    EXPECT_EQ(critter->queuedDistance, 0);

    // Copied first, because the kennel is deleted before the lookup.
    const uint64_t critterId = made.critterId;
    // The end of its life as the building manager gives it.
    DemolitionFollowUp followUp;
    made.demolish(nullptr, nullptr, followUp);
    delete &made;
    EXPECT_EQ(critterManager->findCritter(critterId), nullptr);
    // The critter must leave its chunk's map as well as the manager.
    EXPECT_TRUE(chunkAt(0)->map_critters.empty());
}

TEST_F(BuddyKennels, WithoutItsCritterTemplateOrASpawnChunkAKennelHasNoCritter) {
    LogCapture log;
    // No critter template has the id 999. The kennel then stays without a critter and logs
    // nothing.
    BuildableObjectTemplate& noCritter = addKennelTemplate(710, 999, {1, 0, 1}, {2, 1, 2});
    EXPECT_EQ(kennel({4, GROUND, 4}, &noCritter)->critterId, 0u);
    EXPECT_TRUE(log.lines.empty());
    // Its spawn cell lies in chunk (2, 0), which is not loaded.
    BuildableObjectTemplate& farSpawn = addKennelTemplate(711, CRITTER_TEMPLATE, {20, 0, 0}, {1, 1, 1});
    // The spawn cell is at x 50 + 20 = 70. Chunks are 32 cells wide, so that is chunk 2, while the
    // kennel itself stands in chunk 1. Unlike the unknown template, this case is logged.
    EXPECT_EQ(kennel({50, GROUND, 4}, &farSpawn)->critterId, 0u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"CritterEntity::initNew: parent chunk doesn't exist"});
    EXPECT_TRUE(critterManager->umap_critters.empty());
}

// The "critterId" its record packs, read back as the document holds it.
uint64_t packedCritterId(BuddyKennelEntity& kennel) {
    // Goes through the kennel's own record operations, fill and then pack, and looks the value up
    // by its key. A missing key throws and fails the test. The handle stays in scope because the
    // unpacked objects refer to its memory.
    const std::unique_ptr<BuildableEntityData> record = BUDDY_KENNEL_RECORD.fill(kennel);
    SavegameBuffer buffer;
    msgpack::packer<SavegameBuffer> packer(buffer);
    BUDDY_KENNEL_RECORD.pack(packer, *record);
    const msgpack::object_handle document = msgpack::unpack(buffer.data(), buffer.size());
    return document.get().as<std::map<std::string, msgpack::object>>().at("critterId").as<uint64_t>();
}

TEST_F(BuddyKennels, ItsRecordNamesItsCritterOrZeroAndALoadDropsAnIdThatNamesNone) {
    BuddyKennelEntity& made = *kennel({4, GROUND, 4});
    ASSERT_NE(made.critterId, 0u);
    EXPECT_EQ(packedCritterId(made), made.critterId);
    BuddyKennelEntity& empty = *kennel({10, GROUND, 4}, &addKennelTemplate(710, 999, {1, 0, 1}, {2, 1, 2}));
    EXPECT_EQ(packedCritterId(empty), 0u);

    // The critters are back before the buildings: a saved id finds its critter or is dropped.
    BuddyKennelEntityData record;
    record.critterId = made.critterId;
    // The id belongs to the other kennel's critter; it is accepted because a critter with that id
    // exists.
    empty.initFromSavegame(record);
    EXPECT_EQ(empty.critterId, made.critterId);
    empty.critterId = 0;
    LogCapture log;
    // The second kennel made no critter, so the id after the first one's is unused and the load
    // must reset it to 0 and log both ids.
    record.critterId = made.critterId + 1;
    empty.initFromSavegame(record);
    EXPECT_EQ(empty.critterId, 0u);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"BuddyKennelEntity::initFromSavegame: kennel " +
                                                       std::to_string(empty.id) + " names no critter " +
                                                       std::to_string(made.critterId + 1) + "; it keeps none"});
}

TEST_F(BuddyKennels, AVisibleCritterShowsItsCellAndRenderWordInItsGameObjectUntilItsChunkHides) {
    // The chunk is shown before the kennel is placed, so the critter gets its game object as it is
    // made.
    chunkAt(0)->setVisible();
    CritterEntity& critter = *critterManager->findCritter(kennel({4, GROUND, 4})->critterId);
    ASSERT_TRUE(critter.managedObject.isAssigned());
    const ManagedGameObjectOwnershipData handle = critter.managedObject;
    const auto& container = buildingManager->managedRenderingSystem.vec_managedGameObjectContainers[handle.containerIdx];
    EXPECT_EQ(container.owners[handle.slotIdx].owner, critter.id);
    EXPECT_EQ(container.owners[handle.slotIdx].ownerData, CRITTER_TEMPLATE);
    const ManagedGameObjectRenderData& data = renderDataOf(handle);
    EXPECT_EQ(data.managedGoIdx, RENDER_KIND);
    // Half a cell is added on x and z to centre the object in cell 5; y stays at the ground level.
    EXPECT_EQ(data.position.x, 5.5f);
    EXPECT_EQ(data.position.y, static_cast<float>(GROUND));
    EXPECT_EQ(data.position.z, 5.5f);
    EXPECT_EQ(data.rotation.w, 1.0f);
    // A new critter's standing count is 0: the fifth-step bit is set.
    EXPECT_EQ(data.stateValue, 0x400);

    // The low byte of the word is the update type. Above it, 0x100 is set for a special
    // interaction other than 0, 0x200 on a conveyor and 0x400 when the standing count divides by
    // five. The last row sets all three: 0x100 + 0x200 + 0x400 + 5 = 0x705.
    struct Word {
        int32_t special;
        bool conveyor;
        uint8_t standing;
        uint8_t updateType;
        uint16_t word;
    };
    for (const Word& w : {Word{0, false, 1, 0, 0x000}, Word{4, false, 1, 2, 0x102}, Word{0, true, 3, 6, 0x206},
                          Word{0, false, 10, 1, 0x401}, Word{9, true, 5, 5, 0x705}}) {
        critter.specialInteractionType = w.special;
        critter.isOnTopOfConveyor = w.conveyor;
        critter.chatterRunningIdx = w.standing;
        critter.lastUpdateType = w.updateType;
        critter.renderUpdate();
        // The reference taken before the loop is read again, so renderUpdate has to write into the
        // same slot.
        EXPECT_EQ(data.stateValue, w.word) << w.word;
    }

    chunkAt(0)->setInvisible();
    EXPECT_FALSE(critter.managedObject.isAssigned());
    // Hiding the chunk releases the slot too: its owner goes back to 0, and an update without a
    // game object only logs.
    EXPECT_EQ(container.owners[handle.slotIdx].owner, 0u);
    LogCapture log;
    critter.renderUpdate();
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"CritterEntity::renderUpdate: called but render data not initialized."});
    chunkAt(0)->setVisible();
    ASSERT_TRUE(critter.managedObject.isAssigned());
    // The state is written afresh from the critter's fields, which still hold the last row's
    // values. The handle is read from the critter again, since the new slot need not be the old
    // one.
    EXPECT_EQ(renderDataOf(critter.managedObject).stateValue, 0x705);

    // Walking into a hidden chunk takes its game object back.
    simulate(0);
    simulate(1);
    // x 31 is the last cell of chunk 0. One step in direction 0 takes the critter to x 32 in chunk
    // 1, which was never made visible.
    critter.teleportTo({31, GROUND, 4});
    critter.queuedDirection = 0;
    critter.queuedDistance = 1;
    step(critter);
    EXPECT_EQ(critter.parentChunk, chunkAt(1));
    EXPECT_FALSE(critter.managedObject.isAssigned());
}

}  // namespace
