#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"

// A kennel's record: the common record and its critter's id.
struct BuddyKennelEntityData : BuildableEntityData {
    // 0 for none.
    uint64_t critterId = 0;
};

// A kennel that keeps one critter: it creates it on its spawn cell, tethered there, calls
// it home when a player asks and takes it along when demolished. It is not ticked.
class BuddyKennelEntity : public InertBuildableEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BUDDY_KENNEL;
    static constexpr int32_t TETHER_DISTANCE = 20;
    using InertBuildableEntity::InertBuildableEntity;

    // Creates the template's critter on the spawn cell; a template without a registered
    // critter template, or a spawn cell without a loaded chunk, gives none.
    void initializeNew(uint64_t additionalData01) override;
    // Its critter comes back with the critter section, loaded before the buildings; an id
    // naming none is dropped.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(BuddyKennelEntityData& record);
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    // Interaction 0 calls the critter back to the spawn cell; others are ignored.
    void interactableObjectCallback(uint32_t interactionKind, Character* character,
                                    uint64_t characterNameHash) override;
    uint64_t calculateHash_entitySpecific() override { return 402604716; }

    // The world cell of the template's spawn cell.
    Int3 spawnCell() const;

    uint64_t critterId = 0;
};

extern const RecordOps BUDDY_KENNEL_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs BUDDY_KENNEL_KIND = kindRow<BuddyKennelEntity>({
    .record = &BUDDY_KENNEL_RECORD,
    .sectionKey = {"vec_buddyKennels", SectionPart::EXTRA, 9},
    .loadRank = 60,
});
