#pragma once
// The one family of a building's parts: the components its template switches on, its power
// consumer and fuel managers, its logistics record and the building side of its loaders and
// pipe loaders. Each kind of part has an interface in this folder (BuildingParts.h); the
// subsystem that defines the part implements it, and the building calls it directly.
//
// Parts that a building of this folder holds but a subsystem above defines are made
// through their kind's row, which that subsystem fills when the library starts. A kind
// without a row makes no part: the building then has none, and answers as a building
// without that part would.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/SlabHeap.h"

class BuildableEntity;

// Made in slabs of their size, as the buildings are: the parts a walk reaches through a
// building (the building side of a loader) lie side by side.
class BuildingPart : public SlabAllocated {
public:
    BuildingPart() = default;
    virtual ~BuildingPart() = default;
    BuildingPart(const BuildingPart&) = delete;
    BuildingPart& operator=(const BuildingPart&) = delete;
};

// The kinds of part that are made through a row.
enum class PartKind : uint8_t {
    POWER_CONSUMER_MANAGER,
    LOGISTICS_RECORD,
    LOADER_INTERFACE,
    CONVEYOR_CONNECTIONS,
    FLUID_BOXES,
    // A power consumer manager's consumer, by the template's flag.
    ENERGY_GRID_CONSUMER,
    POLE_GRID_CONSUMER,
    SOLID_FUEL_CONSUMER,
    ELEMENTAL_FUEL_CONSUMER,
};
constexpr size_t PART_KIND_COUNT = 9;

// What makes one kind of part for a building; the building owns what it makes.
struct PartClass {
    BuildingPart* (*create)(BuildableEntity& owner) = nullptr;
};

// The part class T made with its owner; T is constructed from a BuildableEntity*.
template <typename T>
PartClass partClassOf() {
    PartClass made;
    made.create = [](BuildableEntity& owner) -> BuildingPart* { return new T(&owner); };
    return made;
}

// A building's owning pointer to one part, reached as T (an interface of BuildingParts.h
// or, where it is known, the part's own class).
template <typename T>
class PartPtr {
public:
    PartPtr() = default;
    explicit PartPtr(BuildingPart* part) : part_(part) {}

    BuildingPart* part() const { return part_.get(); }
    T* get() const { return static_cast<T*>(part_.get()); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return part_ != nullptr; }

    void reset() { part_.reset(); }
    void reset(T* part) { part_.reset(part); }
    // Takes a part that a row made.
    void adopt(BuildingPart* part) { part_.reset(part); }

private:
    std::unique_ptr<BuildingPart> part_;
};

namespace BuildingParts {

// Enters the row of a kind; an empty row removes it.
void registerPartClass(PartKind kind, const PartClass& partClass);
// The row of the kind (its create is null when the kind has none).
PartClass findPartClass(PartKind kind);
// A new part of the kind for the owner; null when the kind has no row.
BuildingPart* make(PartKind kind, BuildableEntity& owner);

// The same, owned and reached as T (the kind's interface).
template <typename T>
PartPtr<T> makeOwned(PartKind kind, BuildableEntity& owner) {
    return PartPtr<T>(make(kind, owner));
}

}  // namespace BuildingParts
