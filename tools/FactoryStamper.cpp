/*
 * Builds, fills, configures and removes single buildings addressed by id. stampTemplate returns
 * the id that the other calls take, and each of them looks the building up again, so no pointer is
 * kept between calls. Templates are resolved from their ids in the same way. The configuring calls
 * treat an unknown template id as a request to clear the setting, while the filling calls give up
 * on it.
 */
#include "tools/FactoryStamper.h"

#include <algorithm>
#include <bit>

#include "belts/AL_ProducerEntity.h"
#include "belts/AL_StartEntity.h"
#include "belts/ConveyorEntity.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildingOfKind.h"
#include "entities/StorageEntity.h"
#include "fluids/FluidBox.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/IOFluidBox.h"
#include "foundation/Log.h"
#include "items/CharacterManager.h"
#include "logistics/DroneTransportEntity.h"
#include "power/LvgGeneratorEntity.h"
#include "power/PowerLine.h"
#include "templates/TemplateManager.h"
#include "world/Chunk.h"

namespace FactoryStamper {
namespace {

// World decor takes its yaw (0) and scale (1) as its creation data: the yaw's bits below the
// scale's.
constexpr uint64_t WORLD_DECOR_CREATION_DATA = uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
// A start station without object template: locked to no item, closed to players.
constexpr uint8_t CLOSED_START_SLOT_FLAGS = 131;

// One item into a slot as a loader would add it: whole or not at all.
bool addOneItem(ItemBufferSlot& slot, ItemTemplate* item) {
    return slot.addItems(item, 1, false) == 1;
}

}  // namespace

uint64_t stampTemplate(const Int3& position, uint8_t orientation, const Quaternion& rotation, uint64_t templateId,
                       uint8_t itemMode, bool loaderInput, uint64_t partnerId) {
    // The checks run from here down to the construction, and each failure answers 0 before
    // anything in the world has changed.
    if (chunks_getChunkByWorldCoords(position.x, position.z) == nullptr) {
        logWarning("Could not find chunk for position: ({}, {})", position.x, position.z);
        return 0;
    }
    BuildableObjectTemplate* tmpl = templateManager_getBuildableObjectTemplate(templateId);
    if (tmpl == nullptr) {
        return 0;
    }
    // Construction trusts its site: a box above or below the world would write outside the
    // chunk's blocks.
    const Int3 size = BuildingManager::rotatedSize(*tmpl, orientation, rotation);
    // Widened to 64 bits so that a huge y cannot overflow the sum. With a world height of 256, a
    // box 6 high at y 250 has its top at 255 and fits; one 7 high is refused.
    if (position.y < 0 || int64_t{position.y} + size.y - 1 >= CHUNKSIZE_Y) {
        logError("FactoryStamper_stampTemplate: position outside the world height");
        return 0;
    }
    if (!BuildingManager::placementFitsWorld("FactoryStamper_stampTemplate", position, size, orientation, *tmpl)) {
        return 0;
    }
    // Only world decor reads a yaw and scale from this value here; the other kinds are built with
    // 0.
    const uint64_t creationData = tmpl->typeCode == BuildableTypeCode::WORLD_DECOR ? WORLD_DECOR_CREATION_DATA : 0;
    BuildableEntity* entity =
        buildingManager->constructBuildable(position, *tmpl, itemMode, orientation, rotation, 0, creationData);
    if (entity == nullptr) {
        return 0;
    }
    if (LoaderEntity* loader = buildingOfKind<LoaderEntity>(entity)) {
        loader->setDirection(loaderInput);
    }
    // Both ends must take power lines. A partner id that finds no building, or one without a pole
    // grid, leaves the new building unconnected and still returns its id.
    if (partnerId != 0 && tmpl->hasPoleGridManager) {
        BuildableEntity* partner = buildingManager->getEntityById(partnerId);
        if (partner != nullptr && partner->buildableObjectTemplate->hasPoleGridManager) {
            // The pole-grid consumers of both ends hold it from here on.
            new PowerLine(partner, entity, nullptr, true);
        }
    }
    return entity->id;
}

// A building that is absent or has no fluid boxes is passed over silently; only an unknown element
// is reported. The element is looked up after the building, so it is not reported when the
// building already failed.
void fillWithElement(uint64_t entityId, uint64_t elementTemplateId) {
    BuildableEntity* entity = buildingManager->getEntityById(entityId);
    if (entity == nullptr || !entity->buildableObjectTemplate->hasFluidBoxManager) {
        return;
    }
    ElementTemplate* element = templateManager_getElementTemplate(elementTemplateId);
    if (element == nullptr) {
        logFailedAssertion("elementTemplate != nullptr");
        return;
    }
    FluidBoxManager* boxes = entity->fbm.get();
    if (boxes == nullptr) {
        return;
    }
    // The two kinds of box are filled independently, each by its own free room: a box of 100 l
    // holding 30 l is offered 70 l. Boxes after the first of each kind are left alone.
    if (!boxes->vec_ioFluidBoxes.empty()) {
        IOFluidBox* box = boxes->getIOFluidBox(0);
        box->addContent(element, roomLeft(box->capacity_l, box->content_l));
    }
    if (!boxes->vec_fluidBoxes.empty()) {
        FluidBox* box = boxes->getFluidBox(0);
        box->addContent(element, roomLeft(box->capacity_l, box->content_l));
    }
}

// Tries the building kinds one after another, and the first that matches decides: its refusal is
// the answer, with no further kind tried. An unknown item ends the call before the building is
// looked up, and a building of none of these kinds answers false.
bool addItem(uint64_t entityId, uint64_t itemTemplateId) {
    ItemTemplate* item = templateManager_getItemTemplate(itemTemplateId);
    if (item == nullptr) {
        logError("Could not find item template with id: {}", itemTemplateId);
        return false;
    }
    BuildableEntity* entity = buildingManager->getEntityById(entityId);
    if (ConveyorEntity* conveyor = buildingOfKind<ConveyorEntity>(entity)) {
        return conveyor->beltLoaderInterface.tryAddItem(item);
    }
    if (LvgGeneratorEntity* generator = buildingOfKind<LvgGeneratorEntity>(entity)) {
        return generator->loader_tryAddItem(item);
    }
    // The charge is raised to one item's energy, not added to: with 4 kJ per item, a stored 1
    // becomes 4 and a stored 10 stays 10.
    if (AL_StartEntity* start = buildingOfKind<AL_StartEntity>(entity)) {
        // Charged even when the slot refuses the item.
        start->preChargedPower_kj = std::max(start->preChargedPower_kj, start->energyPerItem());
        return addOneItem(start->itemBufferSlot, item);
    }
    if (AL_ProducerEntity* producer = buildingOfKind<AL_ProducerEntity>(entity)) {
        // Only the producer's first input slot is offered the item.
        return addOneItem(producer->itemBuffer_input[0], item);
    }
    if (StorageEntity* storage = buildingOfKind<StorageEntity>(entity)) {
        return storage->tryAddItem(item);
    }
    if (DroneTransportEntity* station = buildingOfKind<DroneTransportEntity>(entity)) {
        return station->loader_tryAddItem(item);
    }
    return false;
}

void setAssemblyLineObjectTemplate(uint64_t entityId, uint64_t objectTemplateId) {
    AssemblyLineObjectTemplate* alot = templateManager_getAssemblyLineObjectTemplate(objectTemplateId);
    // Logged without returning: the null template is carried on and closes the station's slot
    // below.
    if (alot == nullptr) {
        logError("Could not find assembly line object template with id: {}", objectTemplateId);
    }
    AL_StartEntity* start = buildingOfKind<AL_StartEntity>(buildingManager->getEntityById(entityId));
    if (start == nullptr) {
        return;
    }
    // The template and the slot's lock are changed together, so the slot accepts the item that the
    // configured template is made from.
    start->configuredAlot = alot;
    if (alot != nullptr) {
        start->itemBufferSlot.setLockState(-1, alot->itemTemplate, 0, 0, 0);
    } else {
        start->itemBufferSlot.setLockState(-1, nullptr, 0, CLOSED_START_SLOT_FLAGS, 0);
    }
}

void setAssemblyLineProducerActionTemplate(uint64_t entityId, uint64_t actionTemplateId) {
    AssemblyLineProducerActionTemplate* action =
        templateManager_getAssemblyLineProducerActionTemplate(actionTemplateId);
    // An unknown id is logged and then passed on as a null action, which replaces the one the
    // producer had.
    if (action == nullptr) {
        logError("Could not find assembly line producer action template with id: {}", actionTemplateId);
    }
    if (AL_ProducerEntity* producer = buildingOfKind<AL_ProducerEntity>(buildingManager->getEntityById(entityId))) {
        producer->setAction(action, nullptr);
    }
}

// Needs a local player's character, because the demolition hands the building's items to it;
// without one the building stays.
void destroyEntity(uint64_t entityId) {
    BuildableEntity* entity = buildingManager->getEntityById(entityId);
    if (entity == nullptr) {
        logFailedAssertion("entity != nullptr");
        return;
    }
    Character* character = characterManager != nullptr ? characterManager->clientCharacter : nullptr;
    if (character == nullptr) {
        logFailedAssertion("character != nullptr");
        return;
    }
    buildingManager->demolishBuildable(entity, character, nullptr, false);
}

}  // namespace FactoryStamper
