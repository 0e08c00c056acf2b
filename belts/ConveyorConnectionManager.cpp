#include "belts/ConveyorConnectionManager.h"

#include "belts/BeltPools.h"
#include "belts/LoaderInterfaces.h"
#include "entities/BuildableEntity.h"
#include "entities/EntityIdTags.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// The content's default speed of modular belt connections: nothing ever changes it, so a
// connection moves nothing until a belt is linked.
constexpr int32_t DEFAULT_MODULAR_BELT_SPEED = -1;

}  // namespace

void ConveyorConnectionManager::registerPartClass() {
    BuildingParts::registerPartClass(PartKind::CONVEYOR_CONNECTIONS, partClassOf<ConveyorConnectionManager>());
}

ConveyorConnectionManager::~ConveyorConnectionManager() {
    // At game exit the pools are destroyed anyway.
    if (pluginManager.gameExitCalled) {
        return;
    }
    for (const auto& connection : vec_connectionData) {
        QuorLinkedList<ConveyorItemNode>& nodes = connection->outputBeltQueueData.cll_itemNodes;
        if (connection->isInput != 0 || nodes.nodeCount <= 0) {
            continue;
        }
        logWarning("~ModularEntityConveyorConnectionManager(): outputBeltQueue.cll_itemNodes.nodeCount > 0 but "
                   "gameExit is not called.");
        while (nodes.nodeCount > 0) {
            ConveyorItemNode* node = nodes.removeFirst();
            if (node == nullptr) {
                break;
            }
            if (beltPools != nullptr) {
                beltPools->conveyorItemNodes.release(node);
            }
        }
    }
}

void ConveyorConnectionManager::initializeNew() {
    const BuildableObjectTemplate& tmpl = *parentEntity->buildableObjectTemplate;
    vec_connectionData.clear();
    for (const ConveyorConnectionTemplate& entry : tmpl.vec_conveyorConnections) {
        auto connection = std::make_unique<ConveyorConnectionData>();
        connection->conveyorPos = parentEntity->transformLocalToWorldPos(entry.pointA);
        connection->localConnectionPos = parentEntity->transformLocalToWorldPos(entry.pointB);
        connection->id = makeEntityId(EntityIdTag::MODULAR_CONVEYOR_CONNECTION);
        connection->isInput = entry.isInput ? 1 : 0;
        connection->directionToBuilding = conveyorConnectionDirection(connection->conveyorPos,
                                                                      connection->localConnectionPos);
        connection->outputDirection = static_cast<uint8_t>((connection->directionToBuilding + 2) % 4);
        connection->outputBeltQueueData.slotsPerTick = DEFAULT_MODULAR_BELT_SPEED;
        connection->parentManager = this;
        vec_connectionData.push_back(std::move(connection));
    }
}

void ConveyorConnectionManager::sendVisibleEvents() {
    for (size_t i = 0; i < vec_connectionData.size(); ++i) {
        const ILoaderInterface_Belt* belt = vec_connectionData[i]->relatedBeltLI;
        if (belt == nullptr) {
            continue;
        }
        const BuildableEntity* beltEntity = belt->getEntity();
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::CONVEYOR_CONNECTION_OUTPUT, parentEntity->id, i,
                                                  beltEntity != nullptr ? beltEntity->buildableObjectTemplate->id : 0,
                                                  0);
    }
}

uint8_t conveyorConnectionDirection(const Int3& from, const Int3& to) {
    if (from.x == to.x) {
        return from.z < to.z ? 3 : 1;
    }
    return from.x < to.x ? 0 : 2;
}

PerChunkSet<ConveyorConnectionData> modularConveyorConnectionsByChunk{
    "chunk_t::registerModularConveyorConnections: already in map",
    "chunk_t::deRegisterModularConveyorConnections: missing in map"};
