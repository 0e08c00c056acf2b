/*
 * Lets the host spawn ore veins and mark single blocks of a chunk with additional data, checking
 * its pointers and indices before the world code sees them.
 */
#include "exports/ExportChecks.h"
#include "exports/WorldExports.h"
#include "world/Chunk.h"
#include "world/OreVeinSystem.h"

NATIVE_EXPORT void oreVeinSystem_spawnOreVein(uint64_t oreVeinId, uint64_t oreVeinTemplateId, const int32_t* position) {
    if (!pointerGiven("oreVeinSystem_spawnOreVein", position, "position")) {
        return;
    }
    // Without a registered ore vein system the call does nothing and logs nothing here. The
    // position has to hold three ints, x, y and z.
    if (auto* system = SystemManager::getSystem<OreVeinSystem>("OreVeinSystem")) {
        system->spawnOreVein(oreVeinId, oreVeinTemplateId, Int3{position[0], position[1], position[2]});
    }
}

NATIVE_EXPORT void oreVeinSystem_setAdditionalBlockDataByPtr(void* chunk, int32_t blockIdx, int32_t kind,
                                                             uint64_t refId, int32_t amount) {
    constexpr const char* EXPORT = "oreVeinSystem_setAdditionalBlockDataByPtr";
    if (chunk == nullptr) {
        logError("Invalid Chunk Ptr");
        return;
    }
    // The host's raw pointer is used only after this lookup has turned it into a chunk; the cast
    // makes a negative index huge, -1 becoming 4294967295.
    chunk_t* target = liveChunkForExport(EXPORT, chunk);
    if (target == nullptr || !blockIdxInRange(EXPORT, static_cast<uint32_t>(blockIdx))) {
        return;
    }
    const auto kindByte = static_cast<uint8_t>(kind);
    if (kindByte > AdditionalBlockKind::ORE_VEIN_UNREMOVABLE) {
        logError("{}: unknown kind {}", EXPORT, kind);
        return;
    }
    // A block marked already keeps its first marking.
    target->addAdditionalBlockData(static_cast<uint32_t>(blockIdx), kindByte, refId, static_cast<uint32_t>(amount));
}
