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

// A producer: crafts its recipe from the items and fluids it is given.
class ProducerEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public RefusingLoaderOperations {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::PRODUCER;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    // What an upgrade carries into the new producer; empty until its recipe and buffers work.
    struct UpgradeData final : BuildingUpgradeData {
        explicit UpgradeData(const ProducerEntity&) {}
        void applyTo(BuildableEntity& successor) override {
            if (entityIdTag(successor.id) == TYPE_TAG) {
                static_cast<ProducerEntity&>(successor).applyUpgradeData(*this);
            }
        }
    };
    void applyUpgradeData(const UpgradeData&) {}
    std::unique_ptr<BuildingUpgradeData> captureUpgradeData() override { return std::make_unique<UpgradeData>(*this); }

    std::array<ItemBufferSlot, 8> itemBuffers_input{};
    std::array<ItemBufferSlot, 8> itemBuffers_output{};
    // -1 until its first tick.
    int32_t currentState = -1;
    LoaderInterface_Building<ProducerEntity> loaderInterface{this};
};
