#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/Geometry.h"
#include "items/ItemSet.h"
#include "entities/KindProcs.h"

struct ItemTemplate;

// One container on its way through the shaft. Its place is drawn from the gap to the one
// ahead of it; the cached placement is recomputed by the next render pass.
struct FreightContainer {
    // Free slots between this container's back and the next container's front.
    int32_t emptySlotsAtBack = 0;
    ItemTemplate* itemTemplate = nullptr;
    int32_t itemCount = 0;
    uint8_t headingUpwards = 0;
    Float3 position{};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Matrix4x4 transform{};
};

// One part of a freight elevator pair: carries item containers up and down between the two.
class FreightElevatorEntity : public InertLockstepEntity, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::FREIGHT_ELEVATOR;
    using InertLockstepEntity::InertLockstepEntity;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    // What an upgrade carries from an old part to the new one: both item sets with their
    // totals, the free slots ahead of each direction's first container and the containers
    // in transit, in list order. The state, the link, the timers and the shaft are the new
    // part's own.
    struct UpgradeData final : BuildingUpgradeData {
        struct Container {
            int32_t emptySlotsAtBack = 0;
            ItemTemplate* itemTemplate = nullptr;
            int32_t itemCount = 0;
            uint8_t headingUpwards = 0;
        };
        explicit UpgradeData(const FreightElevatorEntity& old);
        void applyTo(BuildableEntity& successor) override;

        ItemSet itemSet_input;
        int32_t itemSet_input_count = 0;
        ItemSet itemSet_output;
        int32_t itemSet_output_count = 0;
        int32_t emptySlotsInFront_upwards = 0;
        int32_t emptySlotsInFront_downwards = 0;
        std::vector<Container> list_containerUpwards;
        std::vector<Container> list_containerDownwards;
    };
    // Appends the carried containers to this part's (empty) lists.
    void applyUpgradeData(const UpgradeData& data);
    std::unique_ptr<BuildingUpgradeData> captureUpgradeData() override;
    // A pair is upgraded as one: the linked part, and whether this is the bottom part.
    BuildableEntity* upgradePartner(bool& bottom) override {
        bottom = isBottomPart;
        return linkedFreightElevatorEntity;
    }

    // The container transport; not saved: slot units of segment length per block, the
    // length of a container, the items its output set may hold, the items one container
    // takes, and the mining ticks per block mined.
    int32_t segmentSlotsPerBlock = 90;
    int32_t containerSlotLength = 90;
    int32_t maxOutputItems = 32;
    int32_t maxItemsPerContainer = 16;
    int32_t miningTicksPerBlock = 120;
    // -1 makes the item-rendering worker draw the containers on its first pass; not saved.
    int64_t lastRenderedTick = -1;
    LoaderInterface_Building<FreightElevatorEntity> loaderInterface{this};

    // --- the goods and the pair ---
    // Items delivered by loaders, waiting to leave; items arrived, waiting for loaders.
    ItemSet itemSet_input;
    int32_t itemSet_input_count = 0;
    ItemSet itemSet_output;
    int32_t itemSet_output_count = 0;
    // Slots from each direction's first container to the end of the path.
    int32_t emptySlotsInFront_upwards = 0;
    int32_t emptySlotsInFront_downwards = 0;
    // First container first; only the bottom part's lists are used.
    std::list<FreightContainer> list_containerUpwards;
    std::list<FreightContainer> list_containerDownwards;
    bool isBottomPart = false;
    FreightElevatorEntity* linkedFreightElevatorEntity = nullptr;
};

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs FREIGHT_ELEVATOR_KIND = kindRow<FreightElevatorEntity>({
    .sectionKey = {"vec_freightElevators", SectionPart::MAIN, 25},
    .loadRank = 26,
});
