// The host's reads of what the library draws. Every index the host passes is checked,
// including those it should only have from a count export: a stale index would read or
// write outside the lists.
#include <cstring>

#include "belts/BeltDebugMarkers.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "templates/BuildableObjectTemplate.h"
#include "tools/ReservedAreaMarkers.h"

namespace {

// This bound holds on top of the vector's own size, so an index of 512 or more is refused even
// where the vector is longer.
constexpr int32_t ITEM_RENDER_LIST_LIMIT = 512;

// currentBlock is an index and not a count, hence the added one: a current block of 0 gives 1, of
// 2 gives 3. A list still on its first block therefore reports one block even if that block holds
// no instances; copying it then answers 0.
int32_t blocksInUse(const RenderInstanceBlockList& list) {
    return list.currentBlock + 1;
}

// Copies a block's instances into the buffer and answers their count.
int32_t copyBlock(const RenderInstanceBlock& block, float* buffer) {
    // count is in instances, and the size of one array element turns it into bytes. The buffer
    // comes without a capacity, so the caller must bring room for as many instances as the block
    // may hold.
    std::memcpy(buffer, block.instances, block.count * sizeof(block.instances[0]));
    return static_cast<int32_t>(block.count);
}

// A block in use of the list (up to the current one), copied; otherwise the error with
// the index.
int32_t copyBlockInUse(const RenderInstanceBlockList& list, int32_t blockIdx, float* buffer, const char* error) {
    // The negative test comes first because the cast to size_t would turn -1 into a huge number.
    // The current block is the tighter limit: with currentBlock 1 and four blocks allocated, 0 and
    // 1 are copied while 2 and 3 are refused although they exist. The size test keeps the access
    // below inside the vector.
    if (blockIdx < 0 || blockIdx > list.currentBlock || static_cast<size_t>(blockIdx) >= list.blocks.size()) {
        logError("{}: {}", error, blockIdx);
        return 0;
    }
    return copyBlock(*list.blocks[static_cast<size_t>(blockIdx)], buffer);
}

// The belt-item list of a render index below 512 that the content made, or null with the
// error.
const RenderInstanceBlockList* conveyorItemList(BuildingManager& manager, int32_t listIdx) {
    // Negative indexes are caught before the cast, and the size test is needed as well because the
    // vector may hold fewer than 512 lists.
    if (listIdx < 0 || listIdx >= ITEM_RENDER_LIST_LIMIT ||
        static_cast<size_t>(listIdx) >= manager.conveyorItemRenderLists.size()) {
        logError("BuildingManager::queryItemRenderingData, invalid itemTemplateRunningIdx: {}", listIdx);
        return nullptr;
    }
    return &manager.conveyorItemRenderLists[static_cast<size_t>(listIdx)];
}

// Looks up a list with the vector's size as the only upper bound. The caller brings the error
// text, since the count export and the copy export log different ones. The answer points into the
// manager's own lists and is meant for use within the same call.
const RenderInstanceBlockList* assemblyLineItemList(BuildingManager& manager, int32_t listIdx, const char* error) {
    if (listIdx < 0 || static_cast<size_t>(listIdx) >= manager.assemblyLineItemRenderLists.size()) {
        logError("{}: {}", error, listIdx);
        return nullptr;
    }
    return &manager.assemblyLineItemRenderLists[static_cast<size_t>(listIdx)];
}

}  // namespace

// The answer is the exclusive upper bound for blockIdx in buildingManager_queryItemRenderingData.
// A missing manager and a refused list index both give 0, so a loop over the count simply makes no
// round.
NATIVE_EXPORT int32_t buildingManager_queryItemRenderingDataVectorCount(int32_t listIdx) {
    BuildingManager* manager = buildingManagerForExport("buildingManager_queryItemRenderingDataVectorCount");
    const RenderInstanceBlockList* list = manager != nullptr ? conveyorItemList(*manager, listIdx) : nullptr;
    return list != nullptr ? blocksInUse(*list) : 0;
}

// Copies one block per call and answers how many instances it wrote. 0 stands for a refused call
// as well as for an empty block, so the host can treat both as nothing to draw.
NATIVE_EXPORT int32_t buildingManager_queryItemRenderingData(int32_t listIdx, int32_t blockIdx, float* buffer) {
    const char* name = "buildingManager_queryItemRenderingData";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !outputBufferGiven(name, buffer)) {
        return 0;
    }
    // The list is resolved before the block index is looked at, because the valid block range
    // depends on the list. Either step logs its own failure, so the message tells which of the two
    // indexes was wrong.
    const RenderInstanceBlockList* list = conveyorItemList(*manager, listIdx);
    return list != nullptr ? copyBlockInUse(*list, blockIdx, buffer,
                                            "BuildingManager::queryItemRenderingData, invalid vectorIdx")
                           : 0;
}

// Gives the block range for buildingManager_queryAssemblyLineItemRenderingData: a list whose
// current block is 2 answers 3, and blocks 0, 1 and 2 can be fetched. The list index has to be the
// same in both calls.
NATIVE_EXPORT int32_t buildingManager_queryAssemblyLineItemRenderingDataVectorCount(int32_t listIdx) {
    BuildingManager* manager = buildingManagerForExport("buildingManager_queryAssemblyLineItemRenderingDataVectorCount");
    const RenderInstanceBlockList* list =
        manager != nullptr
            ? assemblyLineItemList(*manager, listIdx,
                                   "BuildingManager::queryAssemblyLineItemRenderingDataMatrixVectorCount, invalid "
                                   "meshMaterialCombinationIdx")
            : nullptr;
    return list != nullptr ? blocksInUse(*list) : 0;
}

// Works like the belt-item query, but picks from the assembly-line lists, which have no fixed
// limit of 512. The buffer is written only after manager, buffer, list and block have all passed
// their checks.
NATIVE_EXPORT int32_t buildingManager_queryAssemblyLineItemRenderingData(int32_t listIdx, int32_t blockIdx,
                                                                        float* buffer) {
    const char* name = "buildingManager_queryAssemblyLineItemRenderingData";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !outputBufferGiven(name, buffer)) {
        return 0;
    }
    const RenderInstanceBlockList* list = assemblyLineItemList(
        *manager, listIdx, "BuildingManager::queryAssemblLineItemRenderingData, invalid meshMaterialCombinationIdx");
    return list != nullptr ? copyBlockInUse(*list, blockIdx, buffer,
                                            "BuildingManager::queryAssemblLineItemRenderingData, invalid vectorIdx")
                           : 0;
}

// There is a single freight-container list, so no list index is taken and the answer is 0 only
// when the manager is missing or the list's current block is -1.
NATIVE_EXPORT int32_t buildingManager_queryFreightContainerRenderingDataVectorCount() {
    BuildingManager* manager = buildingManagerForExport("buildingManager_queryFreightContainerRenderingDataVectorCount");
    return manager != nullptr ? blocksInUse(manager->freightContainerRenderList) : 0;
}

NATIVE_EXPORT int32_t buildingManager_queryFreightContainerRenderingData(uint32_t blockIdx, float* buffer) {
    const char* name = "buildingManager_queryFreightContainerRenderingData";
    BuildingManager* manager = buildingManagerForExport(name);
    // The order matters: the last test reads the manager's list and must not run without a
    // manager. It also has to precede copyBlock, which checks nothing itself.
    if (manager == nullptr || !outputBufferGiven(name, buffer) ||
        !indexBelow(name, "block index", blockIdx, blocksInUse(manager->freightContainerRenderList))) {
        return 0;
    }
    return copyBlock(*manager->freightContainerRenderList.blocks[blockIdx], buffer);
}

// A non-zero shared selects the one shared list, 0 the list at listIdx. The block index is bounded
// by the blocks the list owns rather than those in use, so asking past the current block is no
// error and logs nothing.
NATIVE_EXPORT int32_t buildingManager_queryMinecartRenderingData(uint32_t blockIdx, float* buffer, int32_t shared,
                                                                 uint32_t listIdx) {
    const char* name = "buildingManager_queryMinecartRenderingData";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !outputBufferGiven(name, buffer)) {
        return 0;
    }
    // Only the per-index lists need this test. With shared set, listIdx is neither checked nor
    // read, so the host may pass any value there.
    if (shared == 0 && !indexBelow(name, "list index", listIdx, static_cast<int64_t>(manager->vec_minecartRenderLists.size()))) {
        return 0;
    }
    const RenderInstanceBlockList& list = shared != 0 ? manager->minecartSharedRenderList
                                                      : manager->vec_minecartRenderLists[listIdx];
    // Blocks past the current one hold nothing after the last pass's reset.
    if (!indexBelow(name, "block index", blockIdx, static_cast<int64_t>(list.blocks.size()))) {
        return 0;
    }
    return copyBlock(*list.blocks[blockIdx], buffer);
}

// Acts on the same system that the draw and game-object queries below read, so the host should
// finish reading a frame before it calls this.
NATIVE_EXPORT void buildingManager_managedRenderingSystem_resetForNextFrame() {
    if (BuildingManager* manager = buildingManagerForExport("buildingManager_managedRenderingSystem_resetForNextFrame")) {
        manager->managedRenderingSystem.resetForNextFrame();
    }
}

// Valid container indexes for buildingManager_managedRenderingSystem_queryDrawMeshInstanced run
// from 0 to this answer minus one.
NATIVE_EXPORT int32_t buildingManager_managedRenderingSystem_getAmountOfInstancesUsed() {
    BuildingManager* manager = buildingManagerForExport("buildingManager_managedRenderingSystem_getAmountOfInstancesUsed");
    return manager != nullptr ? manager->managedRenderingSystem.mrcCount : 0;
}

// Delivers one block of a container together with the container's 64-bit mesh key, split into two
// signed halves: 0x0000000200000005 gives low 5 and high 2. To rebuild the key, the low half must
// be widened as unsigned, or a set top bit would spill into the high half. A refused call answers
// 0 and leaves all three outputs as they were, so a host that sets count to 0 beforehand draws
// nothing then.
NATIVE_EXPORT uint8_t buildingManager_managedRenderingSystem_queryDrawMeshInstanced(uint32_t containerIdx,
                                                                                    int32_t blockIdx, float* buffer,
                                                                                    int32_t* meshKeyLow,
                                                                                    int32_t* meshKeyHigh,
                                                                                    int32_t* count) {
    const char* name = "buildingManager_managedRenderingSystem_queryDrawMeshInstanced";
    BuildingManager* manager = buildingManagerForExport(name);
    // The container index is held against mrcCount, the number in use, and not against the length
    // of mrcs. The manager test must stay first because that last check reads through it.
    if (manager == nullptr || !outputBufferGiven(name, buffer) ||
        !pointersGiven(name, {meshKeyLow, meshKeyHigh, count}, "output") ||
        !indexBelow(name, "container index", containerIdx, manager->managedRenderingSystem.mrcCount)) {
        return 0;
    }
    const ManagedRenderingContainer& container = manager->managedRenderingSystem.mrcs[containerIdx];
    if (!indexBelow(name, "block index", blockIdx, blocksInUse(container.list))) {
        return 0;
    }
    *count = copyBlock(*container.list.blocks[static_cast<size_t>(blockIdx)], buffer);
    *meshKeyLow = static_cast<int32_t>(static_cast<uint32_t>(container.meshKey));
    *meshKeyHigh = static_cast<int32_t>(static_cast<uint32_t>(container.meshKey >> 32));
    // 1 tells the host to ask for the next block, 0 that this was the last. With currentBlock 2,
    // blocks 0 and 1 answer 1 and block 2 answers 0; its instances are still delivered and must be
    // drawn.
    return blockIdx < container.list.currentBlock ? 1 : 0;
}

// Unlike the other queries, this one consumes what it reads: each successful call takes one block
// off the front of the queue. The host repeats it with the same index to drain the queue, and an
// empty queue answers 0 without a log line.
NATIVE_EXPORT int32_t buildingManager_debugRenderer_queueDrawMeshInstanced(uint32_t queueIdx, float* buffer) {
    const char* name = "buildingManager_debugRenderer_queueDrawMeshInstanced";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !outputBufferGiven(name, buffer) ||
        !indexBelow(name, "queue index", queueIdx, DEBUG_RENDERER_QUEUE_SIZE)) {
        return 0;
    }
    // This has to be a reference. Popping from a copy would leave the manager's queue as it was,
    // and the host would receive the same block again and again.
    DebugRendererQueue& queue = manager->debugRendererQueues[queueIdx];
    if (queue.empty()) {
        return 0;
    }
    // The copy must come before the pop, which destroys the front block; the count is kept in a
    // local for the same reason.
    const int32_t copied = copyBlock(queue.front(), buffer);
    queue.pop_front();
    return copied;
}

// Bounds containerIdx for the two game-object queries that follow. These containers are counted
// apart from the mesh containers, so the two counts are not interchangeable.
NATIVE_EXPORT int32_t buildingManager_managedGoRenderingSystem_getAmountOfInstancesUsed() {
    BuildingManager* manager =
        buildingManagerForExport("buildingManager_managedGoRenderingSystem_getAmountOfInstancesUsed");
    return manager != nullptr
               ? static_cast<int32_t>(manager->managedRenderingSystem.vec_managedGameObjectContainers.size())
               : 0;
}

// Hands out the address of the container's render data as an integer instead of copying it, so the
// host works on the library's own memory. 0 means no manager or a refused index and must be tested
// before the address is used.
NATIVE_EXPORT uint64_t buildingManager_managedGoRenderingSystem_getDataArrayPtr(uint32_t containerIdx) {
    const char* name = "buildingManager_managedGoRenderingSystem_getDataArrayPtr";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr) {
        return 0;
    }
    auto& containers = manager->managedRenderingSystem.vec_managedGameObjectContainers;
    if (!indexBelow(name, "container index", containerIdx, static_cast<int64_t>(containers.size()))) {
        return 0;
    }
    return reinterpret_cast<uint64_t>(containers[containerIdx].renderData);
}

// Reads who holds one entry of a game-object container. The two outputs are written only when the
// answer is 1.
NATIVE_EXPORT uint8_t buildingManager_managedGoRenderingSystem_getAuxData(uint32_t containerIdx, uint32_t entryIdx,
                                                                          uint64_t* owner, uint64_t* ownerData) {
    const char* name = "buildingManager_managedGoRenderingSystem_getAuxData";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !pointersGiven(name, {owner, ownerData}, "output")) {
        return 0;
    }
    const auto& containers = manager->managedRenderingSystem.vec_managedGameObjectContainers;
    if (!indexBelow(name, "container index", containerIdx, static_cast<int64_t>(containers.size())) ||
        !indexBelow(name, "entry index", entryIdx, MANAGED_GO_CONTAINER_SIZE)) {
        return 0;
    }
    const ManagedGameObjectContainer::Owner& entry = containers[containerIdx].owners[entryIdx];
    // Owner 0 marks an entry that nobody holds. That is an ordinary state while the host walks
    // through all entries, so it answers 0 without logging.
    if (entry.owner == 0) {
        return 0;
    }
    *owner = entry.owner;
    *ownerData = entry.ownerData;
    return 1;
}

// Reads three consecutive integers as one position. Failure is -1 here, not the 0 that most
// queries above use, and any other answer is the manager's own.
NATIVE_EXPORT int32_t buildingManager_queryAssemblyLineObjectColliders(const int32_t* blockPosition) {
    const char* name = "buildingManager_queryAssemblyLineObjectColliders";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !pointerGiven(name, blockPosition, "position")) {
        return -1;
    }
    return manager->queryAssemblyLineObjectColliders({blockPosition[0], blockPosition[1], blockPosition[2]});
}

// Copies one container's collider entries and answers where the host should go on, so calls can be
// chained by passing each answer as the next containerIdx. A refused call answers -1 and writes
// nothing, since 0 is a valid container index.
NATIVE_EXPORT int32_t buildingManager_populateAssemblyLineColliderData(int32_t containerIdx, void* entries,
                                                                      uint32_t capacity, uint64_t* objectTemplate,
                                                                      uint32_t* count) {
    const char* name = "buildingManager_populateAssemblyLineColliderData";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr || !outputBufferGiven(name, entries) ||
        !pointersGiven(name, {objectTemplate, count}, "output") ||
        !indexBelow(name, "container index", containerIdx,
                    static_cast<int64_t>(manager->vec_assemblyLineObjectColliderContainers.size()))) {
        return -1;
    }
    const AssemblyLineObjectColliderContainer& container =
        manager->vec_assemblyLineObjectColliderContainers[static_cast<size_t>(containerIdx)];
    // capacity counts entries, not bytes. With room for 10 and 25 entries present, 10 are copied
    // and count becomes 10, so the host needs a buffer as large as the fullest container to
    // receive everything.
    const uint32_t copied = std::min(capacity, container.entryCount);
    std::memcpy(entries, container.entries.data(), copied * sizeof(AssemblyLineObjectColliderEntry));
    *objectTemplate = reinterpret_cast<uint64_t>(container.alotTemplate);
    *count = copied;
    // The search starts one past the container just read; starting at it would find the same one
    // again. After container 2 it begins at 3.
    return manager->firstFilledColliderContainerFrom(static_cast<size_t>(containerIdx) + 1);
}

// Has the manager draw the points where a module can attach, and reports the one nearest to the
// aim point. If any pointer is null nothing is written. Otherwise count and nearestNodeIdx are
// first set to 0 and -1, so each later early return already leaves a valid "nothing found" result.
NATIVE_EXPORT void buildingManager_renderModularBuildingAttachmentPoints(uint64_t entityId,
                                                                         uint64_t moduleTemplateId,
                                                                         const float* aimPoint, int32_t* count,
                                                                         int32_t* nearestNodeIdx,
                                                                         int32_t* nearestPosition,
                                                                         int32_t* nearestOrientation) {
    const char* name = "buildingManager_renderModularBuildingAttachmentPoints";
    BuildingManager* manager = buildingManagerForExport(name);
    if (manager == nullptr ||
        !pointersGiven(name, {aimPoint, count, nearestNodeIdx, nearestPosition, nearestOrientation}, "argument")) {
        return;
    }
    *count = 0;
    *nearestNodeIdx = -1;
    const BuildableObjectTemplate* module = findBuilding(name, moduleTemplateId);
    BuildableEntity* entity = manager->getEntityById(entityId);
    // The null tests must precede the read of the entity's template. An entity that is not a
    // modular building ends here too, with the defaults set above.
    if (module == nullptr || entity == nullptr || !entity->buildableObjectTemplate->isModularBuilding) {
        return;
    }
    BuildingManager::AttachmentPointMarkers markers;
    manager->renderModularBuildingAttachmentPoints(*entity, *module, {aimPoint[0], aimPoint[1], aimPoint[2]}, markers);
    *count = markers.count;
    *nearestNodeIdx = markers.nearestNodeIdx;
    // A negative index means that no node was chosen. Position and orientation then keep whatever
    // the host had in them, so it must look at nearestNodeIdx before using either.
    if (markers.nearestNodeIdx >= 0) {
        nearestPosition[0] = markers.nearestPosition.x;
        nearestPosition[1] = markers.nearestPosition.y;
        nearestPosition[2] = markers.nearestPosition.z;
        *nearestOrientation = markers.nearestOrientation;
    }
}

NATIVE_EXPORT void _dbg_visualizeConveyorSegments() {
    if (BuildingManager* manager = buildingManagerForExport("_dbg_visualizeConveyorSegments")) {
        dbg_visualizeConveyorSegments(*manager);
    }
}

NATIVE_EXPORT void _dbg_reservedAreas() {
    if (BuildingManager* manager = buildingManagerForExport("_dbg_reservedAreas")) {
        dbg_reservedAreas(*manager);
    }
}

// The lookup's answer is dropped on purpose: the call remains so that a missing manager is treated
// as in the other debug exports.
NATIVE_EXPORT void _dbg_dronePaths() {
    // The drone miners' flight instructions come with their path search; until then no
    // miner has a path to draw.
    buildingManagerForExport("_dbg_dronePaths");
}

NATIVE_EXPORT void _dbg_loaderSleepStates() {
    if (BuildingManager* manager = buildingManagerForExport("_dbg_loaderSleepStates")) {
        dbg_loaderSleepStates(*manager);
    }
}
