#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

#include "entities/BuildableEntityData.h"
#include "entities/BuildingRegistry.h"
#include "foundation/EntityRegistry.h"
#include "foundation/FixedPoint.h"
#include "entities/BuildingParts.h"

class Character;
struct ItemTemplate;
class PoleGrid;
class PowerLine;

// Refusals of a connection or disconnection the local player is told about.
namespace PoleConnectionMessage {
constexpr int32_t INVENTORY_FULL = 1005;
constexpr int32_t ALREADY_CONNECTED = 1100;
constexpr int32_t OUT_OF_RANGE = 1101;
constexpr int32_t PATH_BLOCKED = 1102;
constexpr int32_t KINDS_REFUSED = 1104;
}  // namespace PoleConnectionMessage

// A consumer's grid. Every assignment moves the energy system manager's wiring stamp on,
// so that what a building keeps of its grid (SatisfactionLink) is taken anew.
struct ConsumerGridRef : Ptr<PoleGrid> {
    ConsumerGridRef() = default;
    ConsumerGridRef(const ConsumerGridRef&) = delete;
    ConsumerGridRef& operator=(const ConsumerGridRef&) = delete;
    ConsumerGridRef& operator=(const Ptr<PoleGrid>& grid);
};

// The consumer of a building that hangs on a pole grid: its owner, its grid and the power
// lines that end at it, by id. Its draws go to the grid's requests of the tick, its
// permanent demand is booked in the grid while the building is enabled, and it answers
// from the grid's last settlement.
class PoleGridManager final : public PoleGridConsumer {
public:
    PoleGridManager() = default;
    // lineFlag: where the owner mirrors whether any line ends here.
    explicit PoleGridManager(bool* lineFlag) : powerLineFlag(lineFlag) {}
    // A building's consumer goes with its building or is replaced: the stamp moves on.
    ~PoleGridManager() override;
    // The flag points into its owner: a copy would write another building's.
    PoleGridManager(const PoleGridManager&) = delete;
    PoleGridManager& operator=(const PoleGridManager&) = delete;

    uint8_t getPowerConsumerType() override { return PowerConsumerType::POLE_GRID; }
    bool isPowered(bool* notFull) override;
    // The grid's satisfaction level of the last tick (0 without a grid).
    fpm getPowerSatisfactionFPM() override;
    // Where that level lies: the grid's, null without a grid.
    const fpm* satisfactionLevel() const;
    void consumeEnergy(fpm kj, BuildableObjectTemplate* buildableObjectTemplate) override;
    void consumeEnergy(fpm kj) override;
    void setPermanentPowerDemand(fpm kjPerTick) override;
    bool hasPower() override { return getPowerSatisfactionFPM() > 0; }

    // A building's pole-grid consumer as this class, the only one there is.
    static PoleGridManager* of(PoleGridConsumer* consumer) { return static_cast<PoleGridManager*>(consumer); }

    // The factory's wiring: a new building's consumer gets its owner and a new pole grid
    // of its own; a restored one joins its saved grid and takes its demands. No record, or
    // a saved grid that does not exist (logged), start it as a new building's.
    void initializeNew(BuildableEntity* ownerEntity) override;
    void initFromSavegame(BuildableEntity* ownerEntity, const PoleGridManagerData* record) override;

    void setParentEnabledState(bool enabled) override;
    PoleGridManagerData toSavegame() const override;
    void populatePollingData(uint8_t* record) override {
        bool notFull = false;
        const bool powered = isPowered(&notFull);
        record[3] = map_powerLines.empty() ? 0 : 1;
        record[5] = powered ? (notFull ? 1 : 2) : 0;
    }
    // What demolition refunds: the lines minus the internal connections.
    int32_t getRefundedPowerLineCount() const override;
    void sendPowerLineEvents(BuildableEntity& firstEnd, bool visible) override;
    // Detaches and destroys every line (lowest id first), then leaves and destroys the
    // grid.
    void buildableEntityDemolishCallback() override;
    // This consumer's part of its building's state hash; reads the owner and the grid
    // through their validated references.
    uint64_t calculateHash() const override;
    void collectPowerLineEnds(std::vector<uint64_t>& otherEndIds) const override;
    void collectPowerLineBlockIds(std::set<uint64_t>& blockIds) const override;
    // Builds a line from this building to the other under the connection rules, telling
    // nobody of a refusal (the caller rebuilds connections on its own).
    bool tryConnectEntities(BuildableEntity& other) override;
    // Removes a line from the map; an internal one also from the internal count. Answers
    // the entries removed (a missing line is logged).
    int32_t disconnectPowerLine(const PowerLine& line);
    // After the lines changed: the owner's flag follows them.
    void notePowerLinesChanged() {
        if (powerLineFlag != nullptr) {
            *powerLineFlag = !map_powerLines.empty();
        }
    }

    // A power line from b1 to b2 under the rules of kinds, free connections, range and
    // path, in that order; a refusal answers false and, for the local player's character,
    // sends its message. A full side answers outKind 1 (b1) or 2 (b2) with that
    // building's item template id and no message.
    static bool tryConnectEntities(Character* character, BuildableEntity& b1, BuildableEntity& b2, int32_t* outKind,
                                   uint64_t* outItemTemplateId);
    // The player's events: a connection takes one item of the template from the
    // character's unlocked slots once the line is built (answering false, the line kept,
    // when it cannot); a disconnection removes the first line (by id) between the two and
    // gives one item back, refused with its message when the inventory cannot take it.
    static bool connectByPlayer(Character& character, ItemTemplate& item, BuildableEntity& b1, BuildableEntity& b2,
                                int32_t* outKind, uint64_t* outItemTemplateId);
    static bool disconnectByPlayer(Character& character, ItemTemplate& item, BuildableEntity& b1,
                                   BuildableEntity& b2);
    // Queues the building's lights (a modular building's: its modules' lights) for a
    // refresh after its lines changed.
    static void queueLightRefresh(BuildableEntity& building);

    // Settings of the owner's template.
    int32_t runningIdxAll() const;
    void warnIfGeneric() const;

    // The grid and the owner first: a draw reads both (the owner for its template), which
    // then mostly share the consumer's first line. A solar panel's tick line ends with the
    // grid.
    ConsumerGridRef poleGrid;
    BuildableEntityPtr owner;
    std::map<uint64_t, PowerLine*> map_powerLines;
    int32_t internalConnectionCount = 0;
    fpm poleGrid_permanentDemand_kjPerTick_fpm = 0;
    fpm desiredPermanentDemand_kjPerTick_fpm = 0;
    // A grid split's marks, no part of the state: the split that last reached this
    // building and the connected part it found the building in.
    uint64_t splitWalk = 0;
    size_t splitPart = 0;
    // The owner's flag of whether any line ends here, for a tick that reads it beside its
    // own figures rather than the map; null when the owner keeps none.
    bool* powerLineFlag = nullptr;
};
