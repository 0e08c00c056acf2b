/*
 * Keeps three views of a group's transformers in step: the enabled and disabled maps, the counts
 * per transformer type, and the cached capacity of the enabled ones. Adding, removing and
 * switching each update all the views they touch, and pick the map by the transformer's enabled
 * flag, so the flag and the map must agree whenever a transformer is removed. Saving writes ids in
 * place of pointers, and loading looks them up again through the building manager.
 */
#include "power/TransformerGroup.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "foundation/Log.h"
#include "power/TransformerEntity.h"

namespace {

// Clamped so that the result can index the count arrays: a template index of -1 counts as type 0,
// and one past the end as the last type.
size_t transformerTypeOf(const TransformerEntity& te) {
    return static_cast<size_t>(
        std::clamp<int32_t>(te.buildableObjectTemplate->transformerIdx, 0, TRANSFORMER_ARRAY_SIZE - 1));
}

// Null when there is no building manager, no such entity, or an entity of another kind.
TransformerEntity* savedTransformer(uint64_t id) {
    return TransformerEntity::of(buildingManager != nullptr ? buildingManager->getEntityById(id) : nullptr);
}

}  // namespace

fpm TransformerGroup::capacityPerTick(const TransformerEntity& te) {
    // The division truncates for each transformer, not for the sum: two with 100000 per second
    // give 1666 + 1666 = 3332 per tick, while 200000 / 60 would give 3333. Adding and subtracting
    // must both use this value, or the cached capacity drifts.
    return te.buildableObjectTemplate->typeSpecificData.transformerData.transmissionPerSecond_kj_fpm / 60;
}

// The transformer must not be in the group yet: the map would simply overwrite its entry, but the
// count and the capacity would grow a second time.
void TransformerGroup::addTransformer(TransformerEntity* te) {
    const size_t type = transformerTypeOf(*te);
    if (te->isEnabled == 1) {
        map_transformers_enabled[te->id] = te;
        transmissionCapacity += capacityPerTick(*te);
        ++enabledTransformerArray[type];
    } else {
        map_transformers_disabled[te->id] = te;
        ++disabledTransformerArray[type];
    }
}

void TransformerGroup::removeTransformer(TransformerEntity* te) {
    const size_t type = transformerTypeOf(*te);
    // The erase sits in the condition, so count and capacity change only if the transformer really
    // was in the map its flag names. After a flag change onTransformerEnabledChanged has to run
    // first.
    if (te->isEnabled == 1 && map_transformers_enabled.erase(te->id) == 1) {
        transmissionCapacity -= capacityPerTick(*te);
        --enabledTransformerArray[type];
    } else if (te->isEnabled == 0 && map_transformers_disabled.erase(te->id) == 1) {
        --disabledTransformerArray[type];
    } else {
        quorAssertFailed(
            "(te->isEnabled() == true && map_transformers_enabled.find(te->id) != map_transformers_enabled.end()) || "
            "(te->isEnabled() == false && map_transformers_disabled.find(te->id) != map_transformers_disabled.end())");
    }
}

// Expects the new flag value already set, and the transformer still in the map for the old one. A
// call without a real change finds nothing to erase and ends in the assert.
void TransformerGroup::onTransformerEnabledChanged(TransformerEntity* te) {
    const size_t type = transformerTypeOf(*te);
    if (te->isEnabled == 1 && map_transformers_disabled.erase(te->id) == 1) {
        map_transformers_enabled[te->id] = te;
        transmissionCapacity += capacityPerTick(*te);
        --disabledTransformerArray[type];
        ++enabledTransformerArray[type];
    } else if (te->isEnabled == 0 && map_transformers_enabled.erase(te->id) == 1) {
        map_transformers_disabled[te->id] = te;
        transmissionCapacity -= capacityPerTick(*te);
        --enabledTransformerArray[type];
        ++disabledTransformerArray[type];
    } else {
        quorAssertFailed(
            "(te->isEnabled() == false && map_transformers_enabled.find(te->id) != map_transformers_enabled.end()) || "
            "(te->isEnabled() == true && map_transformers_disabled.find(te->id) != map_transformers_disabled.end())");
    }
}

// The two groups must share no transformer: the map insert skips an id already present, while
// capacity and counts are added in full.
void TransformerGroup::absorb(const TransformerGroup& other) {
    transmissionCapacity += other.transmissionCapacity;
    map_transformers_enabled.insert(other.map_transformers_enabled.begin(), other.map_transformers_enabled.end());
    map_transformers_disabled.insert(other.map_transformers_disabled.begin(), other.map_transformers_disabled.end());
    for (size_t i = 0; i < TRANSFORMER_ARRAY_SIZE; ++i) {
        enabledTransformerArray[i] += other.enabledTransformerArray[i];
        disabledTransformerArray[i] += other.disabledTransformerArray[i];
    }
}

// Leaves the cached transmissionCapacity alone; the caller decides what to do with a difference.
fpm TransformerGroup::recomputeCapacity() const {
    fpm capacity = 0;
    for (const auto& [teId, te] : map_transformers_enabled) {
        capacity += capacityPerTick(*te);
    }
    return capacity;
}

TransformerGroupData TransformerGroup::toSavegame() const {
    TransformerGroupData record;
    record.lvgId = lvgId;
    record.transmissionCapacity = transmissionCapacity;
    // The maps are ordered by id, so the saved lists are ascending.
    for (const auto& [teId, te] : map_transformers_enabled) {
        record.vec_transformers_enabled.push_back(teId);
    }
    for (const auto& [teId, te] : map_transformers_disabled) {
        record.vec_transformers_disabled.push_back(teId);
    }
    record.enabledTransformerArray = enabledTransformerArray;
    record.disabledTransformerArray = disabledTransformerArray;
    return record;
}

// The transformers must be loaded before their group, since the ids are resolved to pointers here.
void TransformerGroup::initFromSavegame(const TransformerGroupData& record) {
    lvgId = record.lvgId;
    transmissionCapacity = record.transmissionCapacity;
    enabledTransformerArray = record.enabledTransformerArray;
    disabledTransformerArray = record.disabledTransformerArray;
    bool skipped = false;
    for (const auto& [ids, map] : {std::pair{&record.vec_transformers_enabled, &map_transformers_enabled},
                                   std::pair{&record.vec_transformers_disabled, &map_transformers_disabled}}) {
        for (const uint64_t teId : *ids) {
            // A saved id without a transformer would be dereferenced by every later step.
            if (TransformerEntity* te = savedTransformer(teId)) {
                (*map)[teId] = te;
            } else {
                logError("TransformerGroup::initFromSavegame: transformer {} of group {} not found", teId, lvgId);
                skipped = true;
            }
        }
    }
    // The saved counts still include the skipped ids, so both arrays are rebuilt from the maps;
    // with nothing skipped they stay as saved.
    if (skipped) {
        enabledTransformerArray.fill(0);
        disabledTransformerArray.fill(0);
        for (const auto& [teId, te] : map_transformers_enabled) {
            ++enabledTransformerArray[transformerTypeOf(*te)];
        }
        for (const auto& [teId, te] : map_transformers_disabled) {
            ++disabledTransformerArray[transformerTypeOf(*te)];
        }
    }
}
