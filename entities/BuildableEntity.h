#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "entities/BuildableEntityComponent.h"
#include "foundation/Geometry.h"
#include "foundation/SlabHeap.h"
#include "items/ItemBufferSlot.h"
#include "world/ChunkLightInterface.h"
#include "world/ChunkResident.h"

class BuildingLoaderInterface;
class BuildingPipeLoaderInterface;
class Character;
class ConveyorConnectionManager;
class ElementalFuelConsumer;
class EnergyGridConsumer;
class FluidBoxManager;
class ILoaderInterface_Belt;
class LogisticsRecord;
class ModularEntityData;
class PoleGridConsumer;
class PowerConsumerHolder;
class QuorInventory;
class SolidFuelConsumer;
class StrutManager;
struct BuildableEntityData;
struct BuildableObjectTemplate;
struct ElementTemplate;
struct ItemBufferPollingData;
struct ItemSet;
struct ItemTemplate;
struct LockstepHashData;
struct chunk_t;

// A building's filter of item or element templates, as its spawn events report it.
struct TemplateFilterInterface {
    // Template id of the selected item or element; 0 for none.
    uint64_t selectedTemplateId = 0;
    bool isFixed = false;
};

// The class-specific part of a building's spawn event: the state word and the additional
// data (a conveyor's shape bytes, a world decor's growth value, a super building's level,
// and so on). Each building class with such a state answers it for itself.
struct SpawnStateData {
    int32_t stateWord = 0;
    uint64_t additionalData = 0;
};

// What a building carries across its in-place upgrade: captured from the old building just
// before it is demolished, written into the one built in its place.
class BuildableEntity;
class BuildingUpgradeData {
public:
    virtual ~BuildingUpgradeData() = default;
    virtual void applyTo(BuildableEntity& successor) = 0;
};

// What getBaseStatus writes.
struct BuildableEntityBaseStatus {
    uint8_t isEnabled = 0;
    uint8_t isMissingFoundation = 0;
    uint16_t unused = 0;
};

// The base of every placed building: its id, the boxes it occupies, its template, item
// mode, orientation, colour, enabled and foundation state, walkway railings, components
// and static hash, and the fixed table of operations through which the building manager,
// the tick, the events, demolition and the savegame reach every building.
//
// A building lives in the building registry under its id from its construction to its
// destruction; a second building under a registered id stops the process. Its template is
// never null. Operations a class does not support log their error or warning with the
// template's identifier and answer a neutral value; the building keeps working. All of it
// runs on the simulation thread. The item events reach a building's item buffers through
// getItemBufferSlotById and itemBufferManualModificationCallback (ItemBufferOwner).
//
// Buildings are made in slabs of their class's size (SlabAllocated), so that the
// buildings of one kind lie side by side and a walk over them touches few pages.
class BuildableEntity : public ItemBufferOwner, public ChunkLightOwner, public ChunkResident, public SlabAllocated {
public:
    // A new building. position and size are its main box in world axes; an itemMode of
    // 256 or more is logged and its low byte kept. The factory refuses templates that
    // validateTemplate refuses before it gets here.
    BuildableEntity(uint64_t id, const Int3& position, uint8_t orientationY, const Quaternion& orientationUnlocked,
                    const Int3& size, BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                    int32_t managedCreationData);
    // A building restored from its common savegame record, which validateSavegameRecord
    // accepted.
    explicit BuildableEntity(const BuildableEntityData& record);
    BuildableEntity(const BuildableEntity&) = delete;
    BuildableEntity& operator=(const BuildableEntity&) = delete;

    // Content and savegame checks made before a building is constructed: a tilting
    // template with additional boxes, a record without boxes or without a registered
    // template. Each logs its text and answers false.
    static bool validateTemplate(const BuildableObjectTemplate& buildableObjectTemplate);
    static bool validateSavegameRecord(const BuildableEntityData& record);
    // What a tilting template with additional boxes fails.
    static constexpr const char* TILTING_TEMPLATE_ASSERT = "buildableObjectTemplate->canBeRotatedAroundXAxis == false";

    // --- the operations ---
    // The parts (BuildingParts.h); a class may answer them as the part's own class.
    virtual PowerConsumerHolder* getPCM();
    virtual EnergyGridConsumer* getEGM();
    virtual PoleGridConsumer* getPGM();
    virtual SolidFuelConsumer* getFMS();
    virtual ElementalFuelConsumer* getFME();
    virtual bool hasItemTemplateFilterInterface();
    virtual TemplateFilterInterface* getItemTemplateFilterInterface(int32_t filterIdx);
    virtual void onItemTemplateFilterChanged(int32_t filterIdx);
    virtual bool hasElementTemplateFilterInterface();
    virtual TemplateFilterInterface* getElementTemplateFilterInterface(int32_t filterIdx);
    virtual void onElementTemplateFilterChanged(int32_t filterIdx);
    virtual BuildingLoaderInterface* getLI();
    virtual ILoaderInterface_Belt* getLI_B(int32_t beltIdx);
    virtual BuildingPipeLoaderInterface* getPLI();
    virtual ModularEntityData* getMED();
    virtual bool hasLEM();
    virtual LogisticsRecord* getLEM();
    // Called by the logistics drones; answer the count moved.
    virtual int32_t lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count);
    virtual int32_t lem_deliverItems(ItemTemplate* itemTemplate, int32_t count);
    virtual void onStateChange(bool isEnabled) = 0;
    virtual bool eventHandler_quickInsert(Character* character);
    // inventoryFull: the player's inventory could not take everything.
    virtual bool eventHandler_quickTake(Character* character, bool* inventoryFull);
    // Frees the box chain, the components and both railing vectors and leaves the
    // registry; an id missing there is logged and stops the process.
    ~BuildableEntity() override;
    // The building's components; so far the light interface of a template that has one.
    virtual void createComponents();
    virtual void createComponents_savegame(const BuildableEntityData& record);
    virtual void finalizeSavegameLoad_components(uint64_t value1, uint64_t value2, uint64_t value3);
    virtual void initializeNew(uint64_t additionalData01) = 0;
    // The class's record, which opens with the common record.
    virtual void initFromSavegame(const BuildableEntityData& record) = 0;
    virtual bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory,
                                                    bool reportToPlayer);
    // Adds the refund to the set. False when the set could not take all of it: the
    // demolition is then refused, as the items left out would be lost.
    virtual bool populateDemolitionItems(ItemSet& items);
    virtual void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp);
    bool getDesiredLightState() override;
    virtual bool cli_getDesiredLightState();
    void cli_sendGameObjectUpdates() override;
    virtual bool getInventoryAccessors(int32_t accessorIdx, uint64_t* inventoryId, QuorInventory** inventory);
    virtual void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity);
    ItemBufferSlot* getItemBufferSlotById(uint32_t slotId) override;
    void itemBufferManualModificationCallback() override;
    virtual void interactableObjectCallback(uint32_t interactionKind, Character* character, uint64_t characterNameHash);
    // An IO fluid box's transfer: litres of the element arrived (positive) or left.
    virtual void iofbModificationCallback(int32_t ioFluidBoxIdx, ElementTemplate* element, float litres);
    // The share of its rate an IO fluid box that follows the building moves this tick, 0
    // to 1; 0 stops it.
    virtual float iofb_getTransmissionSpeedModifierFPM(int32_t ioFluidBoxIdx);
    virtual void updateEnabledSleepFlag(bool isEnabled);
    // The state hash; the record is not read.
    virtual uint64_t calculateHash(LockstepHashData* record);
    virtual uint64_t calculateHash_entitySpecific() = 0;
    // Answers the foundation byte.
    virtual uint8_t getBaseStatus(BuildableEntityBaseStatus* status);
    virtual void onDrawGizmosSelected();
    virtual void populateBuildableEntityData(BuildableEntityData& record);
    virtual void onSurroundingsChanged() = 0;
    virtual void onSurroundingsChanged_sendUpdates() = 0;
    // A building went up within reach of the paths this one searches (drone miners).
    virtual void refreshPathSearch() {}

    // The spawn event's class part.
    virtual SpawnStateData getSpawnStateData() const { return {}; }
    // The class's own state events (a loader's panel, a pipe's flow) that follow the
    // building's when its chunk shows it.
    virtual void sendClassVisibleEvents() {}
    // Asks for the memory the building's tick will read beyond its first line (the parts
    // it points to); the tick's walks call it some buildings ahead, once the building's
    // first line is at hand.
    virtual void prefetchTick() const {}
    // True for a class whose prefetchTick asks for anything: the walks call prefetchTick
    // only for containers holding such buildings, as an empty call is a large share of a
    // plain building's tick. Asked once, when the building joins a container; a class that
    // overrides prefetchTick overrides this too.
    virtual bool asksAheadForTick() const { return false; }
    // Asks for the objects the tick reaches through what prefetchTick asked for: called by
    // the walks that go in stages, a stage after prefetchTick.
    virtual void prefetchTickTargets() const {}
    // An in-place upgrade (BuildingManager::convertTo). The state handed to the successor,
    // captured once the upgrade cannot be refused any more (null: nothing carries over).
    virtual std::unique_ptr<BuildingUpgradeData> captureUpgradeData() { return nullptr; }
    // A part of a pair upgraded together: the other part, null for a building that stands
    // alone or a pair not linked; isBottomPart tells which part this one is.
    virtual BuildableEntity* upgradePartner(bool& isBottomPart) {
        isBottomPart = false;
        return nullptr;
    }
    // The falling remains a dynamite blast lets the host show in the building's place
    // (world decor); blastVector is the host's 12 bytes, passed on.
    virtual void queueBlastVisual(void* blastVector, float radius) {
        (void)blastVector;
        (void)radius;
    }
    // How the building stands in its chunk (BuildingInChunk.cpp). Shown: the building event
    // with its railings, power lines, filters and components' and class's state; hidden:
    // the building event and its power lines. Building parts show nothing and are not
    // entered in their chunk's buildings, but leaving still asks for a remesh.
    uint64_t chunkResidentId() const override { return id; }
    void sendVisibleEvents(uint8_t flag) override;
    void sendInvisibleEvents(uint8_t flag) override;
    // Entered in the chunk's buildings, shown at once when the chunk is visible.
    virtual void registerWithChunk(chunk_t& chunk);
    // Taken out of them, hidden when the chunk is visible, and its box meshed again.
    virtual void deRegisterFromChunk(chunk_t& chunk);
    // The length of the template's item-buffer map.
    uint32_t itemBufferSlotCount() const override;
    // What the building's light interface reads: its id, its template's emitters and the
    // world cell of a template cell.
    uint64_t lightOwnerId() const override { return id; }
    const std::vector<LightEmitter>& lightEmitters() const override;
    Int3 lightEmitterWorldCell(const Int3& localCell) const override { return transformLocalToWorldPos(localCell); }

    // --- the non-virtual operations ---
    // Selects the template (0: none) in one of the building's item or element filters: the
    // building hears of a change; a fixed filter warns and keeps its template; the same
    // template changes nothing.
    void setTemplateFilter(TemplateFilterInterface& filter, bool elementFilter, int32_t filterIdx,
                           uint64_t templateId);
    // Through updateEnabledSleepFlag, the power consumer, the light and onStateChange;
    // nothing happens when the value does not change.
    void setEnabled(bool enabled);
    // The foundation, the grid registration, the light, the walkway railings, then the
    // components' and the class's own refresh.
    void refreshAfterSurroundingsChanged();
    // The railing mask of intra-building walkway walkwayIdx from the blocks around it now.
    uint8_t computeIntraBuildingWalkwayRailings(size_t walkwayIdx) const;
    // Its current mask with the corners its neighbours' railings now make.
    uint8_t refreshIntraBuildingWalkwayRailings(size_t walkwayIdx) const;
    // Turns a template cell into the world block it occupies.
    Int3 transformLocalToWorldPos(const Int3& localPosition) const;
    // The union of the main box and every chained box; its link is null.
    static void computeBoundingBox(AABB& box, const BuildableEntity& entity);
    // Computed once by each constructor.
    uint64_t calculateStaticHash() const;
    // Desync-record folds of the energy-grid consumer and the loader states.
    void hashData_addEGM(LockstepHashData* record);
    void hashData_addLoaderInterface(LockstepHashData* record);
    // The template's identifier, for the log texts.
    const char* identifier() const;
    // The components the template enables and the building has, in the order conveyor
    // connections, fluid boxes, struts; absent ones are null.
    std::array<BuildableEntityComponent*, 3> enabledComponents() const;

    // --- members ---
    uint64_t id = 0;
    // What nearly every tick reads, on the building's first line with its classes and id:
    // the walks ask for that line some buildings ahead.
    BuildableObjectTemplate* buildableObjectTemplate = nullptr;
    uint8_t isEnabled = 1;
    uint8_t isMissingFoundation = 0;
    uint64_t staticHash = 0;
    // The main box; the chain holds one further box per additional template box, which
    // the building owns.
    AABB aabb;
    AABB boundingBox;
    // The chunk of the main box's minimum corner, null when it was missing.
    chunk_t* anchoredChunk = nullptr;
    uint8_t itemMode = 0;
    // Quarter turns about the vertical axis, 0 to 3.
    uint8_t orientationY = 0;
    // Used instead of orientationY by templates that can tilt.
    Quaternion orientationUnlocked;
    std::array<uint8_t, 3> objectColor{};
    // One railing mask per intra-building walkway of the template (sides 1 +x, 2 -x, 4 +z,
    // 8 -z, corners above); empty for a template without walkways.
    std::vector<uint8_t> vec_intraBuildingWalkwayRailingFlags;
    // The host's value from the placement, sent with the spawn event; not saved.
    int32_t managedCreationData = 0;
    std::vector<uint8_t> vec_prevIntraBuildingWalkwayRailingFlags;
    // Components, empty when the template has none.
    ComponentPtr<ConveyorConnectionManager> ccm;
    ComponentPtr<FluidBoxManager> fbm;
    ComponentPtr<StrutManager> sm;
    std::unique_ptr<ChunkLightInterface> chunkLightInterface;

protected:
    // Deletes the light interface and the components (the destructor's second step).
    void destroyComponents();

private:
    // The common part of the restore: id, orientation, colour, boxes, chunk, template,
    // state and railings from the record.
    void initCommonFromSavegame(const BuildableEntityData& record);
    // Slots 23 and 24 make the same parts in the same order.
    void createComponentBlock();
};

// A modular template's modularKind.
namespace ModularBuildingKind {
constexpr int32_t BASE = 1;
constexpr int32_t MODULE = 2;
}  // namespace ModularBuildingKind

bool isModularBuildingOfKind(const BuildableObjectTemplate& buildableObjectTemplate, int32_t kind);

// The world box of a template box for a building at position with the world size size,
// turned by orientation (0 to 3). The result has no link.
AABB rotateTemplateBoxToWorld(const Int3& position, const Int3& size, uint8_t orientation, const Int3& boxOffset,
                              const Int3& boxSize);

// Whether every box of a building of the template at position (world size size, turned
// by orientation), grown by margin blocks on every side, lies inside the 32-bit block
// range. Worked out in 64 bits: the box arithmetic of placement holds only inside it.
bool placementInBlockRange(const Int3& position, const Int3& size, uint8_t orientation,
                           const BuildableObjectTemplate& buildableObjectTemplate, int32_t margin);

// Whether every block of the one-block slab on the template's foundation side of the main
// box is a building part in a loaded chunk.
bool checkForExistingFoundation(const BuildableEntity& entity);

// Draws a building shown on the map into the building map of the loaded chunks under its
// boxes; a removed one is cleared and the buildings overlapping its columns are redrawn.
void chunks_addEntityToMapArray(BuildableEntity* entity);
void chunks_removeEntityFromMapArray(BuildableEntity* entity);
