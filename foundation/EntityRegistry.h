#pragma once
#include <cstdint>
#include <fmt/format.h>
#include <map>

#include "foundation/Log.h"
#include "foundation/platform/StackText.h"

class PoleGrid;
class PowerLine;

// Entity ids: (kind tag << 56) | (count & 0xFFFFFFFFFF). The tags belong to the entity
// model; id 0 is no object. One counter per tag, made and read only on the
// simulation thread; the savegame stores all 256 as "lastUsedId".
constexpr int ENTITY_ID_TAGS = 256;
constexpr uint64_t ENTITY_ID_COUNT_MASK = 0xFFFFFFFFFFULL;
extern uint64_t entityIdCounters[ENTITY_ID_TAGS];

// The counter keeps all 64 bits; the id keeps the low 40 and so stays within its tag.
inline uint64_t makeEntityId(uint8_t tag) {
    const uint64_t count = ++entityIdCounters[tag];
    return (static_cast<uint64_t>(tag) << 56) | (count & ENTITY_ID_COUNT_MASK);
}

// The kind tag an id was made with.
constexpr uint8_t entityIdTag(uint64_t id) {
    return static_cast<uint8_t>(id >> 56);
}

// The registries Ptr<T> checks ids against, ordered by id (the building registry is the
// entity model's).
extern std::map<uint64_t, PoleGrid*> poleGridRegistry;
extern std::map<uint64_t, PowerLine*> powerLineRegistry;

// Fresh counters and empty pointer registries; the entity model's clearEntityRegistries
// calls this at every initialisation.
void clearIdCountersAndPtrRegistries();

// Where Ptr<T> finds the registry of T (PoleGrid, PowerLine).
template <typename T>
struct PtrRegistry;

template <>
struct PtrRegistry<PoleGrid> {
    static std::map<uint64_t, PoleGrid*>& map() { return poleGridRegistry; }
};

template <>
struct PtrRegistry<PowerLine> {
    static std::map<uint64_t, PowerLine*>& map() { return powerLineRegistry; }
};

// A validated reference to an object whose first field is its id. Id 0 with a
// pointer passes without a lookup.
template <typename T>
struct Ptr {
    uint64_t id = 0;
    T* ptr = nullptr;

    T* operator->() const {
        if (ptr == nullptr) {
            fatalError("Attempting to dereference null ptr");
        }
        validate();
        return ptr;
    }

    void validate() const {
        if (id == 0) {
            return;
        }
        const auto& registry = PtrRegistry<T>::map();
        const auto it = registry.find(id);
        if (it == registry.end()) {
            fatalError(fmt::format("Ptr with id={} does not exist.", id));
        }
        if (it->second == nullptr || it->second->id != id) {
            logCorrupt(id);
            platform::trapBreakpoint();
        }
    }

    static void logCorrupt(uint64_t id) { logError("Ptr with id={} is corrupt.", id); }
};
