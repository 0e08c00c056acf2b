#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "belts/LoaderInterfaces.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "foundation/EntityRegistry.h"
#include "items/ItemBufferSlot.h"
#include "power/PowerConsumerManager.h"

// An auto producer: crafts whatever its input item makes under its crafting tag.
class AutoProducerEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::AUTO_PRODUCER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    // What an upgrade carries into the new auto producer; empty until its recipe and buffers work.
    struct UpgradeData final : BuildingUpgradeData {
        explicit UpgradeData(const AutoProducerEntity&) {}
        void applyTo(BuildableEntity& successor) override {
            if (entityIdTag(successor.id) == TYPE_TAG) {
                static_cast<AutoProducerEntity&>(successor).applyUpgradeData(*this);
            }
        }
    };
    void applyUpgradeData(const UpgradeData&) {}
    std::unique_ptr<BuildingUpgradeData> captureUpgradeData() override { return std::make_unique<UpgradeData>(*this); }

    ItemBufferSlot itemBuffer_input;
    std::array<ItemBufferSlot, 8> itemBuffers_output{};
    LoaderInterface_Building<AutoProducerEntity> loaderInterface{this};
};
