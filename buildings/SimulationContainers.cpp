// The per-kind simulation containers the tick walks.
#include <array>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/EntityIdTags.h"
#include "foundation/Log.h"

namespace {

namespace Tag = EntityIdTag;

// Collects the tags of the kinds with a container of their own, in the order of BUILDING_KINDS. It
// runs at compile time, where writing past the array is an error, so more such kinds than
// SIMULATION_CONTAINER_COUNT stop the build.
constexpr std::array<uint8_t, SIMULATION_CONTAINER_COUNT> CONTAINER_TAGS = [] {
    std::array<uint8_t, SIMULATION_CONTAINER_COUNT> tags{};
    size_t next = 0;
    for (const BuildingKind& kind : BUILDING_KINDS) {
        if (kind.container == KindContainer::OWN) {
            tags[next++] = kind.tag;
        }
    }
    return tags;
}();

// The tag's index into the containers, -1 without one.
constexpr std::array<int8_t, 256> CONTAINER_INDEX_BY_TAG = [] {
    std::array<int8_t, 256> index{};
    for (size_t tag = 0; tag < index.size(); ++tag) {
        // The index is narrowed to int8_t, so container indices have to stay at 127 or below.
        index[tag] = static_cast<int8_t>(simulationContainerIndex(static_cast<uint8_t>(tag)));
    }
    return index;
}();

// Both modular classes are ticked through the lockstep base but were left without a
// container; their templates' simulation type is content, so they must not stop the
// process: they are treated like component-based buildings, with one error.
bool isFlagOnly(uint8_t tag, const BuildableEntityWithLockstepUpdate& entity) {
    if (tag == Tag::COMPONENT_BASED) {
        return true;
    }
    if (tag == Tag::MODULAR_FLUID_TANK || tag == Tag::GENERIC_MODULAR_BUILDING) {
        logError("BuildingManager: no simulation container for {} (tag {:#x}); only its flag is set",
                 entity.identifier(), tag);
        return true;
    }
    return false;
}

}  // namespace

const std::array<uint8_t, SIMULATION_CONTAINER_COUNT>& BuildingManager::simulationContainerTags() {
    return CONTAINER_TAGS;
}

// The table has an entry for each of the 256 values a tag can take, so no range check is needed; a
// negative entry answers null.
SimulationContainer* BuildingManager::simulationContainerOfTag(uint8_t tag) {
    const int8_t index = CONTAINER_INDEX_BY_TAG[tag];
    return index < 0 ? nullptr : &simulationContainers_[static_cast<size_t>(index)];
}

// The tag is the top byte of the id: an id of 0x0500000000000001 gives tag 5. A tag with neither a
// container nor a place in isFlagOnly is fatal. Registering the same id again replaces its entry
// in the container.
void BuildingManager::registerForSimulation(BuildableEntityWithLockstepUpdate* entity) {
    const uint8_t tag = static_cast<uint8_t>(entity->id >> 56);
    if (SimulationContainer* container = simulationContainerOfTag(tag)) {
        container->insert_or_assign(entity->id, entity);
    } else if (!isFlagOnly(tag, *entity)) {
        fatalError("MISSING IMPLEMENTATION");
    }
    // Set for flag-only buildings too, for which it is the sole mark left by the registration.
    entity->isInSimulationIterationList = 1;
}

// Finds the container from the id just as registerForSimulation does, so the id must be unchanged
// since then. Erasing an id that is not in the container does nothing, and the flag is cleared all
// the same.
void BuildingManager::deRegisterFromSimulation(BuildableEntityWithLockstepUpdate* entity) {
    const uint8_t tag = static_cast<uint8_t>(entity->id >> 56);
    if (SimulationContainer* container = simulationContainerOfTag(tag)) {
        container->erase(entity->id);
    } else if (!isFlagOnly(tag, *entity)) {
        fatalError("MISSING IMPLEMENTATION");
    }
    entity->isInSimulationIterationList = 0;
}

// Reports the entity and nothing more: no container or flag is touched here.
void BuildingManager::logEntityNotLockstep(const char* identifier) {
    logError(
        "Entity with identifier {} does not inherit from BuildableEntityWithLockstepUpdate but is attempting to "
        "register for simulation.",
        identifier);
}
