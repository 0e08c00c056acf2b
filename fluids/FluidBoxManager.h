#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "entities/BuildableEntityComponent.h"
#include "entities/BuildableEntityData.h"
#include "fluids/FluidBox.h"
#include "fluids/FluidBoxStorage.h"
#include "fluids/IOFluidBox.h"
#include "foundation/Geometry.h"
#include "templates/CraftingRecipe.h"

struct LockstepHashData;

// Fluids a recipe machine puts in or takes out at once: element and fixed-point litres per
// entry. The checks hold at most MAX_ELEMENTAL_ITEM_SET_ENTRIES amounts.
using ElementalItemSet = std::vector<ElementAmount>;
constexpr size_t MAX_ELEMENTAL_ITEM_SET_ENTRIES = 8;

// The fluid-box component of a building: its fluid boxes and IO fluid boxes, each in
// template order, made from the template (or restored from the record) and kept at fixed
// addresses for the building's life, since links and connections point at them.
//
// It links its boxes to the boxes of the buildings around it (two connectors join only
// when each sits in the other's target cell, points back at it and carries the same pipe
// group) and to its own boxes; links are rebuilt from scratch whenever the surroundings
// change. The building manager keeps every registered manager by owner id, and the tick
// runs the IO, flow and move passes over all of them in that order, one pass after the
// other; a manager's hash enters the running hash only through those passes, on the
// ticks its owner is selected. Simulation thread only.
class FluidBoxManager final : public BuildableEntityComponent {
public:
    explicit FluidBoxManager(BuildableEntity* parent);

    // Managers and their boxes come from the fluid-box storage, side by side.
    static void* operator new(size_t bytes) { return FluidBoxStorage::allocate(bytes); }
    static void operator delete(void* memory, size_t bytes) { FluidBoxStorage::release(memory, bytes); }

    // The row through which a building whose template enables fluid boxes makes them.
    static void registerPartClass();

    // --- component slots ---
    // Boxes and IO boxes from the template, then the registration.
    void initializeNew() override;
    void registerAfterSavegameLoad(const BuildableEntityData& record) override;
    // The three values carry nothing the manager reads: its links are restored from the
    // building's record (below).
    void finalizeSavegameLoad(uint64_t, uint64_t, uint64_t) override {}
    // Every IO box disconnected, then the registration taken back.
    void buildableEntityDemolishCallback(Character* character, QuorInventory* inventory,
                                         DemolitionFollowUp& followUp, QuorInventory* target) override;
    // Fluids are not refunded.
    void populateDemolitionItems(ItemSet&) override {}
    void onSurroundingsChanged() override;
    void onSurroundingsChanged_sendUpdates() override {}
    uint64_t calculateHash() override;
    // From the first entry of vec_fbm (an empty list restores nothing). A record that does
    // not match the template, box for box, is logged and the boxes are built from the
    // template as for a new building, to be linked from the world.
    void initFromSavegame(const BuildableEntityData& record) override;
    void populateSavegameData(BuildableEntityData& record) override;
    // Every IO box's filter, then, when the template sends fluid-box events, every box's.
    void sendVisibleEvents() override;
    // The IO fluid boxes.
    void collectModuleConnectionPoints(std::vector<ModuleConnectionPoint*>& points) override;

    // Once every building of the savegame exists: the saved links, or, when a saved link
    // names a building that does not exist (warned), every link rebuilt from the world;
    // then the IO connections of the record.
    void finalizeSavegameLoad(const BuildableEntityData& record);

    // --- boxes ---
    // The box of the index, or null with the error "FluidBoxManager::getFluidBox: invalid
    // idx (index/count)"; callers check.
    FluidBox* getFluidBox(uint32_t idx);
    IOFluidBox* getIOFluidBox(uint32_t idx);
    // The same without the log, for the callers that report a missing box themselves.
    FluidBox* findFluidBox(uint32_t idx);
    IOFluidBox* findIOFluidBox(uint32_t idx);

    // --- links ---
    // The direction flag of a direction index (0 +x, 1 +y, 2 +z, 3 -x, 4 -y, 5 -z).
    static uint32_t getConnectorFlagFromArrayIdx(int idx);
    // A template-local direction flag turned as the building stands.
    static uint32_t rotateConnectorFlag(uint32_t flag, const BuildableEntity& building);
    // The cell one step from cell along a direction flag.
    static Int3 stepAlongFlag(const Int3& cell, uint32_t flag);
    // Whether one of the boxes has a connector of one of the pipe groups in cell target
    // that points at cell source; its index goes to idx.
    bool findFluidBoxWithConnector(const Int3& source, const Int3& target, std::span<const uint64_t> pipeGroups,
                                   int32_t* idx) const;
    void refreshFluidBoxLinks();
    void refreshIOFluidBoxLinks();
    // An IO box of another building no longer connected to one of the boxes.
    void forgetConnectedIOFluidBox(IOFluidBox* box);

    // --- the tick's passes; the hash is added on the ticks the owner is selected ---
    void tickUpdate_io(uint64_t* runningHash);
    // With the desync record also the IO boxes' values in its slots 55 to 58.
    void tickUpdate_flowSim(uint64_t* runningHash, LockstepHashData* record);
    void tickUpdate_flowSimPostProcess(uint64_t* runningHash);
    // The parts of the passes, for a walk that steps the boxes itself: the IO boxes' step,
    // and what the flow pass adds on a selected tick after its steps.
    void tickIOFluidBoxes();
    void addFlowSimHash(uint64_t* runningHash, LockstepHashData* record);

    // --- the fluids of a recipe machine ---
    // Whether each amount fits the room of the output boxes of its element (each checked
    // against the whole room, not what the other entries claim).
    bool validateAddElementalItemSet(const ElementalItemSet& set) const;
    // Whether each amount is held by the input boxes of its element.
    bool validateRemoveElementalItemSet(const ElementalItemSet& set) const;
    // Takes each amount from the input boxes of its element, in box order; always true.
    bool removeElementalItemSet(const ElementalItemSet& set);

    FluidBoxManagerData toSavegame() const;

    // --- fluid segments: the buildings reachable along box links and through pumps ---
    // Walks breadth first from start (which must have fluid boxes): every building of the
    // segment, start first, in walk order. Machines attached only through their IO boxes
    // stay outside, pumps join the runs on both of their sides. Each building is visited
    // once, marked by the walk's number in its manager: the walk allocates only its list.
    static void collectFluidSegment(BuildableEntity* start, std::vector<BuildableEntity*>& walkOrder);
    // The segment's buildings in ascending id.
    static std::vector<BuildableEntity*> collectFluidSegmentById(BuildableEntity* start);
    // The number of distinct elements the segment's boxes hold (a pump's IO boxes while
    // they hold content); the two lowest ids go to first and second (0 for none).
    static int32_t countSegmentElements(BuildableEntity* start, uint64_t* first, uint64_t* second);
    // Empties the building's boxes of the element (0: every element) and the boxes holding
    // none; a pump's IO boxes of it, or without filter, are reset with their filters.
    // Other machines' IO boxes are left alone. True when some box passed the test.
    static bool emptyBuilding(BuildableEntity& building, uint64_t elementTemplateId);

    // The owner's id, kept here for the passes' hash selection.
    uint64_t ownerId = 0;
    // Index i is template fluid-box entry i, and IO box i template IO entry i.
    std::vector<FluidBox, FluidBoxAllocator<FluidBox>> vec_fluidBoxes;
    std::vector<IOFluidBox, FluidBoxAllocator<IOFluidBox>> vec_ioFluidBoxes;
    // IO boxes of other buildings connected to one of these boxes, in connection order.
    std::vector<IOFluidBox*> vec_connectedIOFluidBoxes;
    // The number of the last segment walk that reached the owner; not saved.
    uint64_t segmentWalkMark = 0;

private:
    void buildFromTemplate();
    // The box lists are made anew: the passes' view of the managers is rebuilt.
    void markBoxesRemade();
    // The IO boxes' values of the desync record's slots 55 to 58, updated; answers their sum.
    uint64_t addIODesyncValues(LockstepHashData& record) const;
    // Set by a restore that built the boxes from the template: they are linked from the
    // world when the load finishes.
    bool linksFromWorldAfterLoad_ = false;
};
