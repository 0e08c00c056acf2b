#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "entities/BuildableEntityComponent.h"

class BuildableEntity;
class FluidBox;
class IOFluidBox;
struct ElementTemplate;
struct IOFluidBoxData;
struct IOFluidBoxTemplate;

// The element an IO fluid box holds and accepts; none leaves the box idle. A filter the
// template fixes refuses every change.
class FluidBoxElementFilter {
public:
    // Sets the element (none clears it); a fixed filter only warns. Unless silent, the
    // host hears of it (sub-kind 19) while the owner's chunk is shown. The box's content
    // is left alone: callers that change the element set it themselves.
    void setFilter(ElementTemplate* filterElement, bool silent);

    BuildableEntity* parentEntity = nullptr;
    ElementTemplate* element = nullptr;
    // The box's templateIdx, sent with the filter event.
    uint8_t filterIdx = 0;
    bool isFixed = false;
};

// One connection slot of an IO fluid box: a fluid box of a pipe-like building, or another
// building's IO box, or nothing. Neither pointer is owned.
struct FluidBoxConnection {
    // Empties the slot; a fluid box's manager forgets the IO box that owns the slot.
    void disconnect(IOFluidBox* owner);
    // The room of the connected box; 0 for an empty slot.
    float getFreeCapacity() const;

    FluidBox* fluidBox = nullptr;
    IOFluidBox* ioFluidBox = nullptr;
};

// A building's fluid port: a small buffer with one element filter through which the
// building takes fluid from the pipes (an input) or pushes fluid into them (an output),
// one tick moving at most a sixtieth of its rate per connection. Its id carries tag 0x59.
// Lives by value in its building's FluidBoxManager; its connections are made by the
// managers' link refresh. Simulation thread only.
class IOFluidBox final : public ModuleConnectionPoint {
public:
    // Draws the id; the filter is fixed when the template entry names an element.
    IOFluidBox(BuildableEntity* parent, int32_t index, const IOFluidBoxTemplate& entry);
    // A restored box (initFromSavegame fills it); draws no id.
    explicit IOFluidBox(BuildableEntity* parent);

    // Only the filter's element moves, up to the room (or the content).
    float addContent(ElementTemplate* element, float litres);
    float removeContent(ElementTemplate* element, float litres);
    // The IO pass: exchanges the filter's element with every connection in order.
    void tickUpdate();
    // The IO steps of many boxes, in their order: the same as each box's step in turn.
    static void tickUpdates(std::span<IOFluidBox* const> boxes);
    // A pump's box emptied with its filter (logged for any other owner).
    void resetForPumpCleanUp();

    // The connection value the hash and the desync record fold: the connected box's owner
    // and index (0 for an empty slot).
    static uint64_t connectionHash(const FluidBoxConnection& connection);

    uint64_t connectionPointId() const override { return id; }
    bool connectionPointIsInput() const override { return isInput; }
    bool lacksSelectedElement() const override { return filter.element == nullptr; }

    IOFluidBoxData toSavegame() const;
    // Everything but the connections, which wait for finalizeAfterSavegameLoad.
    void initFromSavegame(const IOFluidBoxData& record);
    void finalizeAfterSavegameLoad(const IOFluidBoxData& record);

    uint64_t id = 0;
    BuildableEntity* parentEntity = nullptr;
    int32_t templateIdx = 0;
    float transferRatePerSecond_l = 0.0f;
    // One per template connection point, in point order.
    std::vector<FluidBoxConnection> vec_connections;
    FluidBoxElementFilter filter;
    // Litres of the filter's element.
    float content_l = 0.0f;
    float capacity_l = 0.0f;
    // True: pulls from its fluid boxes; false: pushes into boxes and inputs.
    bool isInput = false;
    // Each transfer tells the owner (iofbModificationCallback); owners that want to be
    // woken by fluid set it. Not saved.
    bool notifiesOwnerOfTransfers = false;
    // 0 ordinary, 1 fuel input, 2 residual output.
    uint8_t type = 0;
    // The rate follows the owner's speed modifier; from the template entry, not saved.
    bool usesSpeedModifier = false;

private:
    // One connection's share of this tick, with the per-tick amount already scaled.
    void pullFrom(FluidBox& box, ElementTemplate* element, float perTick);
    void pushInto(FluidBoxConnection& connection, ElementTemplate* element, float perTick);
};
