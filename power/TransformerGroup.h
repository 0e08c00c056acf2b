#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/FixedPoint.h"
#include "templates/BuildableObjectTemplate.h"

class TransformerEntity;

// A transformer group's record (a value of a pole grid's map_transformerGroups).
struct TransformerGroupData {
    uint64_t lvgId = 0;
    int64_t transmissionCapacity = 0;
    std::vector<uint64_t> vec_transformers_enabled;
    std::vector<uint64_t> vec_transformers_disabled;
    std::array<int32_t, TRANSFORMER_ARRAY_SIZE> enabledTransformerArray{};
    std::array<int32_t, TRANSFORMER_ARRAY_SIZE> disabledTransformerArray{};
    bool operator==(const TransformerGroupData&) const = default;
};

// The transformers of one pole grid that feed one energy system (lvgId), split by their
// enabled state and counted by transformer type; transmissionCapacity caches the enabled
// ones' per-tick capacity. A group lives only while it holds a transformer; its pole grid
// owns it.
class TransformerGroup {
public:
    explicit TransformerGroup(uint64_t energySystemId) : lvgId(energySystemId) {}

    // A transformer's per-tick capacity: its template's per-second capacity / 60,
    // truncated.
    static fpm capacityPerTick(const TransformerEntity& te);

    void addTransformer(TransformerEntity* te);
    void removeTransformer(TransformerEntity* te);
    // After te's enabled flag changed.
    void onTransformerEnabledChanged(TransformerEntity* te);
    // Takes the other group's transformers, counts and capacity; the caller deletes it.
    void absorb(const TransformerGroup& other);
    bool empty() const { return map_transformers_enabled.empty() && map_transformers_disabled.empty(); }
    // The enabled transformers' capacity as the templates give it now.
    fpm recomputeCapacity() const;

    TransformerGroupData toSavegame() const;
    // The saved capacity is kept; ids that name no transformer are logged and skipped,
    // the counts recounted from what remains.
    void initFromSavegame(const TransformerGroupData& record);

    uint64_t lvgId = 0;
    fpm transmissionCapacity = 0;

    // --- this tick, written by the pole grid's settlement ---
    fpm grantedEnergyPerTick = 0;
    fpm lvgDemandPerTick = 0;
    fpm deliveredEnergyPerTick = 0;

    std::map<uint64_t, TransformerEntity*> map_transformers_enabled;
    std::map<uint64_t, TransformerEntity*> map_transformers_disabled;
    std::array<int32_t, TRANSFORMER_ARRAY_SIZE> enabledTransformerArray{};
    std::array<int32_t, TRANSFORMER_ARRAY_SIZE> disabledTransformerArray{};
};
