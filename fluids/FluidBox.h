#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class BuildableEntity;
struct ElementTemplate;
struct FluidBoxData;

// No element: the running index the host reads as none.
constexpr uint32_t NO_ELEMENT_RUNNING_IDX = 0xFFFF;

// The element's running index, or none.
uint32_t elementRunningIdx(const ElementTemplate* element);

// The six link directions of a fluid box, by index: 0 +x, 1 +y, 2 +z, 3 -x, 4 -y, 5 -z.
// The flow runs over the first three; the box across a link simulates the other three.
constexpr int FLUID_BOX_DIRECTIONS = 6;
constexpr int FLUID_BOX_FLOW_DIRECTIONS = 3;

// The direction flags of connectors, one bit per direction.
namespace FluidDirectionFlag {
constexpr uint32_t X_POS = 1;
constexpr uint32_t X_NEG = 2;
constexpr uint32_t Y_POS = 4;
constexpr uint32_t Y_NEG = 8;
constexpr uint32_t Z_POS = 16;
constexpr uint32_t Z_NEG = 32;
}  // namespace FluidDirectionFlag

// The litres a box of the capacity holding the content has room for (never below 0).
inline float roomLeft(float capacity_l, float content_l) {
    return capacity_l - content_l > 0.0f ? capacity_l - content_l : 0.0f;
}

// A saved amount of a record: below 0, NaN or infinite it is logged with the format (its
// value in place of "{}") and read as 0.
float savedLitres(float litres, const char* errorFormat);
// Saved content above the box's capacity: logged, 0.
float savedContentLitres(float content, float capacity, const char* caller, uint64_t ownerId);

// What one link of a tick may carry: a sixth of the giver's content and of the taker's
// room, so that six links together never overdraw a box. Computed in single precision
// like the flow it limits.
inline constexpr float FLUID_FLOW_SHARE_LIMIT = 1.0f / 6.0f;

// One volume of fluid inside a building (a pipe cell, a tank's body): at most one element,
// up to its capacity, linked to at most one box per direction. The flow between linked
// boxes is damped and carries momentum from tick to tick; all of it is single-precision
// float arithmetic in a fixed order, because it enters the desync hash. The box lives by
// value in its building's FluidBoxManager and is never shared; its links are rebuilt by
// the managers whenever the surroundings change. Simulation thread only.
class alignas(64) FluidBox {
public:
    FluidBox(BuildableEntity* parent, int32_t templateDataIdx, float capacity_l);

    // Adds up to the room and answers the litres added; refused (0) unless the box is
    // empty or holds the element, and its filter (if any) is that element.
    float addContent(ElementTemplate* element, float litres);
    // Takes up to the content of the element (any element when none is given) and answers
    // the litres taken; a box emptied so loses its element.
    float removeContent(ElementTemplate* element, float litres);
    // A filter that differs from the element held empties the box (logged). The host hears
    // of the change while the owner is shown, if its template sends fluid-box events.
    void setFilterTemplate(ElementTemplate* filter);
    // The filter event (sub-kind 21): owner, box index, filter element's running index.
    void sendUpdateEvent() const;

    // This tick's flows toward +x, +y, +z; every flow step of a tick runs before any move.
    void flowSimStep();
    // Applies this tick's moves; the receiving side takes the giver's element.
    void moveStep();
    // The steps of many boxes, in their order: the same as each box's step in turn.
    static void flowSimSteps(std::span<FluidBox* const> boxes);
    static void moveSteps(std::span<FluidBox* const> boxes);

    // The box's part of its manager's hash (added, not folded).
    uint64_t calculateHash() const;

    FluidBoxData toSavegame() const;
    // Everything but the links, which wait for finalizeAfterSavegameLoad.
    void initFromSavegame(const FluidBoxData& record, BuildableEntity* owner);
    // The links of the record; a link to a building that is missing, has no fluid boxes or
    // not the saved box stays empty (logged).
    void finalizeAfterSavegameLoad(const FluidBoxData& record);

    // Links direction d to the neighbour's box (null: unlinked); the saved neighbour index
    // is kept as given.
    void setLink(int d, FluidBox* neighbour, int32_t neighbourIdx);
    // The building across direction d, or null; its id, or 0.
    BuildableEntity* linkedEntity(int d) const;
    uint64_t linkedEntityId(int d) const;

    // What the move step carries toward +x, +y, +z: the flows of the box's last flow step,
    // or, until its first flow step, the amounts it was given (a record's may differ).
    std::array<float, FLUID_BOX_FLOW_DIRECTIONS> moveContent() const {
        const auto& amounts = moveFollowsFlow ? flowValueAdjacent : heldMoveContent;
        return amounts;
    }
    void setMoveContent(const std::array<float, FLUID_BOX_FLOW_DIRECTIONS>& amounts) {
        heldMoveContent = amounts;
        moveFollowsFlow = false;
    }

    // The first cache line holds all that the flow and move steps read and write of a box
    // and of the boxes it links toward +x, +y, +z: the passes stream one line per box.
    float content_l = 0.0f;
    float capacity_l = 0.0f;
    // Toward +x, +y, +z; positive into this box.
    std::array<float, FLUID_BOX_FLOW_DIRECTIONS> flowValueAdjacent{};
    // Set by the flow step: the move amounts are the flows, not heldMoveContent.
    bool moveFollowsFlow = false;
    ElementTemplate* contentElement = nullptr;
    // When set, only this element may flow or be added in.
    ElementTemplate* filterElement = nullptr;
    // The linked box per direction: a box of the neighbouring building (or of the owner
    // itself), cached so that the steps never look a building up.
    std::array<FluidBox*, FLUID_BOX_DIRECTIONS> neighbourBoxes{};
    BuildableEntity* parentEntity = nullptr;
    uint64_t ownerId = 0;
    // Index in the owner's template fluid-box list and in its manager's box list.
    int32_t templateDataIdx = 0;
    // Per direction: the linked box's index in its manager (0 when unlinked), and its
    // owner's id (0 when unlinked), which the hash reads without visiting the box.
    std::array<int32_t, FLUID_BOX_DIRECTIONS> neighbourBoxIdx{};
    std::array<float, FLUID_BOX_FLOW_DIRECTIONS> heldMoveContent{};
    std::array<uint64_t, FLUID_BOX_DIRECTIONS> linkedEntityIds{};
};

static_assert(offsetof(FluidBox, neighbourBoxes) + FLUID_BOX_FLOW_DIRECTIONS * sizeof(FluidBox*) <= 64,
              "the flow and move steps read one cache line of a box");
