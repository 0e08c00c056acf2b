#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "foundation/Prefetch.h"

// A world decor's members saved as they stand: its creation data.
struct WorldDecorSaved {
    uint64_t encodedRenderingData = 0;

    using Fields = SavedFields<Field<"encodedRenderingData", &WorldDecorSaved::encodedRenderingData, uint64_t>>;
};

// A world decor's record: the common record, its creation data and its growth, saved as
// its unsigned 32 bits.
struct WorldDecorEntityData : BuildableEntityData, WorldDecorSaved {
    // All bits set while it does not grow.
    uint32_t ticksGrown = 0xFFFFFFFFu;
};

// World decor: a tree, a rock or a plant. A decor of a template with a growth time, not
// placed with item mode 255, grows from its creation: the building manager's growing list
// advances it once a tick until the growth time has passed, and then it is fully grown for
// good (ticksGrown -1).
class WorldDecorEntity : public InertBuildableEntity, public WorldDecorSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::WORLD_DECOR;
    static constexpr uint8_t NEVER_GROWS_ITEM_MODE = 255;
    // Its placement rule: 0 when it fits, else the reason (buildings/PlacementRules.h).
    static uint8_t validatePlacement(const PlacementQuery& query);
    using InertBuildableEntity::InertBuildableEntity;

    // Counts one growth tick; once the growth time has passed it is fully grown and
    // answers true. Counted and compared as the unsigned 32 bits it is saved as.
    bool advanceGrowthTimer() {
        const uint32_t grown = static_cast<uint32_t>(ticksGrown) + 1u;
        if (grown < growthTicks) {
            ticksGrown = static_cast<int32_t>(grown);
            return false;
        }
        ticksGrown = -1;
        return true;
    }
    // The line advanceGrowthTimer reads and writes.
    void prefetchGrowthLine() const { prefetchLineForWriting(&ticksGrown); }

    // additionalData01: the creation data (yaw and scale) generation hands over.
    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(WorldDecorEntityData& record);
    // A growing decor leaves the growing list first.
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;

    // A blast shows the decor falling when its chunk is visible and its template asks for it.
    void queueBlastVisual(void* blastVector, float radius) override;

    // -1 while it does not grow; read signed by the yields and the growth scale.
    int32_t ticksGrown = -1;
    // The template's growth time in ticks, in 32 bits as the growth compares it; kept
    // beside the counter, so that the tick reads one line of a growing decor.
    uint32_t growthTicks = 0;
    // Degrees about the vertical axis, and the uniform scale when fully grown.
    float yaw = 0.0f;
    float scale = 1.0f;

private:
    // Counts from 0 in the growing list when the template grows and the item mode allows.
    void startGrowing();
};

class Character;
class QuorInventory;

// Destroys a world decor through demolition, its items into the inventory; with report
// and a visible chunk the host first spawns its visual remains.
void destroyWorldDecor(WorldDecorEntity* decor, QuorInventory* inventory, bool report);

// What a player's demolition of a world decor answers.
namespace WorldDecorDemolition {
constexpr int32_t DONE = 0;
constexpr int32_t SPECIAL_DROP = 1;
constexpr int32_t INVALID = 2;
constexpr int32_t DOES_NOT_FIT = 3;
}  // namespace WorldDecorDemolition

// A player's demolition of a world decor: its yield (its mining yields and rolled special
// drops when fully grown, else its yields scaled by its growth) goes into the character's
// inventory, or its visual inventory with visual while visual inventories are on, and the
// decor is destroyed; quiet sends no pick-up notices and no visual remains. validateOnly
// changes nothing in the world; with predict it puts the yield on the visual inventory and
// tells the player. SPECIAL_DROP when a special drop was rolled, DOES_NOT_FIT (nothing
// changed) when the yield does not fit, INVALID without a recipient inventory.
int32_t demolishWorldDecorIntoCharacter(WorldDecorEntity& decor, Character& character, uint64_t characterNameHash,
                                        bool validateOnly, bool visual, bool quiet, bool predict);

extern const RecordOps WORLD_DECOR_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs WORLD_DECOR_KIND = kindRow<WorldDecorEntity>({
    .record = &WORLD_DECOR_RECORD,
    .sectionKey = {"vec_worldDecor", SectionPart::MAIN, 5},
    .loadRank = 21,
    .validatePlacement = &WorldDecorEntity::validatePlacement,
});
