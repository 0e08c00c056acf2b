#include "entities/BuildingPart.h"

namespace {

std::array<PartClass, PART_KIND_COUNT> partTable{};

}  // namespace

namespace BuildingParts {

void registerPartClass(PartKind kind, const PartClass& partClass) {
    partTable[static_cast<size_t>(kind)] = partClass;
}

PartClass findPartClass(PartKind kind) {
    return partTable[static_cast<size_t>(kind)];
}

BuildingPart* make(PartKind kind, BuildableEntity& owner) {
    const PartClass& row = partTable[static_cast<size_t>(kind)];
    return row.create != nullptr ? row.create(owner) : nullptr;
}

}  // namespace BuildingParts
