/*
 * Holds the table of part factories, one row per PartKind, which make reads at each call, and the
 * loader states that a building shows to its connected loaders.
 */
#include "entities/BuildingPart.h"

#include "entities/BuildingParts.h"
#include "foundation/HashFold.h"

namespace {

// Rows start with a null create, which make answers with a null part.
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

uint64_t BuildingLoaderInterface::calculateHash() const {
    return hashFold(hashFold(0, inputLoaderState), outputLoaderState);
}

void BuildingLoaderInterface::setInputLoaderState(bool acceptsItem) {
    const uint8_t state = acceptsItem ? 1 : 0;
    // Loaders are refreshed only on a real change, and after the new state is stored, so a refresh
    // that reads it sees the new value.
    if (state != inputLoaderState) {
        inputLoaderState = state;
        refreshConnectedLoaders(1);
    }
}

void BuildingLoaderInterface::setOutputLoaderState(bool offersItem) {
    const uint8_t state = offersItem ? 1 : 0;
    if (state != outputLoaderState) {
        outputLoaderState = state;
        refreshConnectedLoaders(0);
    }
}
