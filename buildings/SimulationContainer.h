#pragma once
// A per-type simulation container: the buildings of one class that the tick walks, in
// ascending id order; it does not own them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "entities/BuildableEntityWithLockstepUpdate.h"


// The id map holds the membership; the tick walks a flat copy of it in id order, since
// stepping through map nodes cost more than the buildings' own ticks. The copy follows
// every change in place: a building that leaves keeps its slot, emptied, and takes it
// back when it returns; a new id above all others is appended. Any other new id makes the
// copy stale, rebuilt from the map before the next walk, or is inserted at its place
// while a walk runs. Slots emptied for more than half the copy are dropped before a walk.
class SimulationContainer {
public:
    // Adds the building, or points its id's entry at it.
    void insert_or_assign(uint64_t id, BuildableEntityWithLockstepUpdate* entity);
    // Takes the id out; answers 1 when it was in.
    size_t erase(uint64_t id);

    size_t count(uint64_t id) const { return byId_.count(id); }
    BuildableEntityWithLockstepUpdate* at(uint64_t id) const { return byId_.at(id); }
    size_t size() const { return byId_.size(); }
    bool empty() const { return byId_.empty(); }

    // Calls the operation with every building in ascending id order. After each call the
    // walk goes on at the first id above the current one, so a building may leave or join
    // its container (or make others do so) in its own call: the order is that of a walk
    // that was never disturbed, and a building that left is never reached.
    template <typename Operation>
    void walk(Operation&& operation);
    // The same walk; the first line of the building 2 x lookahead slots on is asked for,
    // and `ahead` is called with the one lookahead slots on, to ask for the lines its call
    // will read (walk asks for what its prefetchTick names, 8 slots on).
    template <typename Ahead, typename Operation>
    void walkAhead(size_t lookahead, Ahead&& ahead, Operation&& operation) {
        walkInStages(lookahead, operation, ahead);
    }
    // The same walk for buildings whose call reads what their lines point to, and what that
    // points to: the first line is asked for (stages + 1) x lookahead slots on, and each
    // stage, in turn, is called with the building one lookahead nearer than the one before,
    // the last lookahead slots on; each asks for what the next one reads.
    template <typename Operation, typename... Stages>
    void walkInStages(size_t lookahead, Operation&& operation, Stages&&... stages);

    // The buildings in id order, copied into a vector kept from walk to walk, for the
    // steps whose walk must not see the buildings that leave or join during it.
    const std::vector<BuildableEntityWithLockstepUpdate*>& snapshot();

private:
    struct Entry {
        uint64_t id;
        // Null while the building is out of the container.
        BuildableEntityWithLockstepUpdate* entity;
    };

    // The first slot whose id is not below the given one.
    std::vector<Entry>::iterator slotOf(uint64_t id) {
        return std::lower_bound(flat_.begin(), flat_.end(), id,
                                [](const Entry& entry, uint64_t value) { return entry.id < value; });
    }
    // The first slot whose id is above the given one.
    size_t slotAbove(uint64_t id) const {
        return static_cast<size_t>(std::upper_bound(flat_.begin(), flat_.end(), id,
                                                    [](uint64_t value, const Entry& entry) {
                                                        return value < entry.id;
                                                    }) -
                                   flat_.begin());
    }
    // Rebuilds a stale copy and drops the empty slots once they are the majority.
    void prepareWalk();

    std::map<uint64_t, BuildableEntityWithLockstepUpdate*> byId_;
    std::vector<Entry> flat_;
    size_t emptySlots_ = 0;
    bool stale_ = false;
    // Counts the walks under way: new ids then go into the copy at once.
    int32_t walking_ = 0;
    // Counts the insertions that moved slots; a walk that sees it change looks its place
    // up again.
    uint64_t slotMoves_ = 0;
    std::vector<BuildableEntityWithLockstepUpdate*> snapshot_;
};

template <typename Operation>
void SimulationContainer::walk(Operation&& operation) {
    walkAhead(8, [](const BuildableEntityWithLockstepUpdate* entity) { entity->prefetchTick(); }, operation);
}

template <typename Operation, typename... Stages>
void SimulationContainer::walkInStages(size_t lookahead, Operation&& operation, Stages&&... stages) {
    prepareWalk();
    ++walking_;
    constexpr size_t STAGES = sizeof...(Stages);
    // Buildings live apart from each other: ask for the next ones while this one runs,
    // first their first line, then (once it is at hand) what it points to.
    size_t i = 0;
    while (i < flat_.size()) {
        if (i + (STAGES + 1) * lookahead < flat_.size()) {
            __builtin_prefetch(flat_[i + (STAGES + 1) * lookahead].entity);
        }
        size_t distance = (STAGES + 1) * lookahead;
        (
            [&] {
                distance -= lookahead;
                if (i + distance < flat_.size() && flat_[i + distance].entity != nullptr) {
                    stages(flat_[i + distance].entity);
                }
            }(),
            ...);
        const Entry entry = flat_[i];
        if (entry.entity == nullptr) {
            ++i;
            continue;
        }
        const uint64_t moves = slotMoves_;
        operation(*entry.entity);
        if (slotMoves_ == moves) {
            ++i;
        } else {
            i = slotAbove(entry.id);
        }
    }
    --walking_;
}
