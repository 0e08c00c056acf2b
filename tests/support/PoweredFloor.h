#pragma once
// Building parts set straight into their chunk, and a powered floor of them, for the tests
// and benchmarks whose energy-grid consumers need a grid. The library must be running with
// the chunks in place.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildingPartEntity.h"
#include "entities/BuildingRegistry.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/EnergyGridManager.h"
#include "power/EnergySystem.h"
#include "power/LvgGeneratorEntity.h"
#include "templates/ItemTemplate.h"
#include "tests/support/TemplateRecords.h"
#include "tests/support/TestBuildings.h"
#include "world/Chunk.h"

// A building part at the world block, set in its chunk as a placed part sets itself.
inline std::unique_ptr<BuildingPartEntity> placeTestPart(const Int3& block) {
    auto made = std::make_unique<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART), block, 0, Quaternion{},
                                                     Int3{1, 1, 1}, &testBuildingTemplate(), 0, 0);
    made->byteIdx = 130;
    made->blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(block.x & 31), static_cast<uint32_t>(block.y),
                                        static_cast<uint32_t>(block.z & 31));
    chunks_setBuildingPartBlock(made.get(), chunks_getChunkByWorldCoords(block.x, block.z), made->blockIdx,
                                made->byteIdx);
    return made;
}

inline void removeTestPart(BuildingPartEntity* part) {
    chunks_removeBuildingPartBlock(part, chunks_getChunkByWorldCoords(part->aabb.x, part->aabb.z), part->blockIdx);
}

// A building-part floor over the box (one grid) with a generator standing on its first
// block, which offers 10 kJ a tick for as long as any test runs: the energy-grid consumers
// whose connector side touches the floor have full power from the start and through whole
// lockstep ticks. Detaches the consumers on it before its parts go, so it goes before the
// buildings' chunks.
class PoweredFloor {
public:
    PoweredFloor(const Int3& from, const Int3& to) : lowCorner(from), highCorner(to) {
        for (int32_t z = from.z; z <= to.z; ++z) {
            for (int32_t y = from.y; y <= to.y; ++y) {
                for (int32_t x = from.x; x <= to.x; ++x) {
                    parts.push_back(placeTestPart({x, y, z}));
                }
            }
        }
        // Several floors share the generator's templates (each floor sets them anew).
        ItemTemplate* fuel = templateManager->umap_itemTemplates.find(9950);
        if (fuel == nullptr) {
            fuel = &addTemplateRecord(templateManager->umap_itemTemplates, 9950, "it__floor_fuel");
        }
        fuel->stackSize = 50;
        fuel->flags = ItemFlag::SOLID_FUEL;
        fuel->fuelEnergy_kj_fpm = 1000000ULL * QZ_FPM_BASE;
        BuildableObjectTemplate* found = templateManager->umap_buildableObjectTemplates.find(9951);
        if (found == nullptr) {
            found = &addTemplateRecord(templateManager->umap_buildableObjectTemplates, 9951, "bot__floor_generator");
        }
        BuildableObjectTemplate& tmpl = *found;
        tmpl.typeCode = BuildableTypeCode::LVG_GENERATOR;
        tmpl.size = {1, 1, 1};
        tmpl.simulationType = SimulationType::ALWAYS;
        tmpl.hasEnergyGridManager = true;
        tmpl.energyGridConnectorSide = 3;
        tmpl.hasFuelManagerSolid = true;
        tmpl.powerRole = POWER_ROLE_ENERGY_PRODUCER;
        tmpl.vec_itemBufferMap = {1, 2};
        tmpl.typeSpecificData.lvgGeneratorData = {0, nullptr, 600ULL * QZ_FPM_BASE, QZ_FPM_BASE};
        generator = dynamic_cast<LvgGeneratorEntity*>(
            buildingManager->constructBuildable({from.x, from.y + 1, from.z}, tmpl, 0, 0, Quaternion{}, 0, 0));
        generator->fuelManagerSolid.itemBuffer_fuel.addItems(fuel, 50, false);
        // As if it had run a tick already: consumers placed before the first settlement
        // find power too.
        system()->energySatisfactionLevel = QZ_FPM_BASE;
        system()->gridState = 2;
    }
    ~PoweredFloor() {
        std::vector<const BuildingPartEntity*> own;
        own.reserve(parts.size());
        for (const auto& part : parts) {
            own.push_back(part.get());
        }
        std::sort(own.begin(), own.end());
        const auto detachIfOnFloor = [&own](BuildableEntity* entity) {
            if (entity->buildableObjectTemplate == nullptr || !entity->buildableObjectTemplate->hasEnergyGridManager) {
                return;
            }
            EnergyGridConsumer* consumer = entity->getEGM();
            const auto* manager = dynamic_cast<const EnergyGridManager*>(consumer);
            if (consumer != nullptr &&
                (manager == nullptr || std::binary_search(own.begin(), own.end(), manager->connectedBuildingPart.get()))) {
                consumer->deRegisterFromNativeEnergySystem();
            }
        };
        // A connector cell lies just outside its building's box: the buildings the building
        // manager indexes beside the floor are asked for, so that a world of many floors does
        // not walk every building once per floor. Only when the floor's grids still count a
        // consumer (one the manager does not index) are all buildings walked.
        AABB floorBox;
        floorBox.set(lowCorner.x, lowCorner.y, lowCorner.z, highCorner.x - lowCorner.x + 1, highCorner.y - lowCorner.y + 1,
                     highCorner.z - lowCorner.z + 1);
        std::map<uint64_t, BuildableEntity*> beside;
        buildingManager->collectEntitiesInAABB(floorBox.grownBy(1), beside);
        for (const auto& [id, entity] : beside) {
            detachIfOnFloor(entity);
        }
        if (gridsCountConsumers()) {
            for (const auto& [id, entity] : buildingRegistry) {
                detachIfOnFloor(entity);
            }
        }
        // Last placed first: each removal takes an edge block and splits nothing.
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
            removeTestPart(part->get());
        }
    }
    // Whether a group of the floor's parts still counts a consumer attached to it.
    bool gridsCountConsumers() const {
        // A floor lies in a few chunks: a few groups.
        std::vector<const BuildingPartChunkGroup*> seen;
        for (const auto& part : parts) {
            const BuildingPartChunkGroup* group = part->chunkGroup;
            if (group == nullptr || std::find(seen.begin(), seen.end(), group) != seen.end()) {
                continue;
            }
            seen.push_back(group);
            const auto counts = [](const auto& perType) {
                return std::any_of(perType.begin(), perType.end(), [](uint16_t count) { return count != 0; });
            };
            if (counts(group->enabledBuildingsArray) || counts(group->disabledBuildingsArray)) {
                return true;
            }
        }
        return false;
    }
    PoweredFloor(const PoweredFloor&) = delete;
    PoweredFloor& operator=(const PoweredFloor&) = delete;

    EnergySystem* system() const { return parts.front()->chunkGroup->parentEnergySystem; }
    // The grid as if it had settled at the satisfaction: no lockstep tick runs in the tests.
    void settle(fpm satisfaction) const {
        system()->energySatisfactionLevel = satisfaction;
        system()->gridState = satisfaction >= QZ_FPM_BASE ? 2 : satisfaction > 0 ? 1 : 0;
    }
    // The generators of every floor burn from now on for as long as any run goes (their fuel
    // template is shared, and each floor made resets it); without a floor, nothing.
    static void burnWithoutEnd() {
        if (ItemTemplate* fuel = templateManager->umap_itemTemplates.find(9950)) {
            fuel->fuelEnergy_kj_fpm = 1000000000000000;
        }
    }
    // What the generator offers a tick from the next tick on.
    void setOfferPerTick(fpm kj) const {
        generator->buildableObjectTemplate->typeSpecificData.lvgGeneratorData.outputPerSecond_kj_fpm =
            static_cast<uint64_t>(kj) * 60;
    }

    Int3 lowCorner;
    Int3 highCorner;
    std::vector<std::unique_ptr<BuildingPartEntity>> parts;
    LvgGeneratorEntity* generator = nullptr;
};
