#pragma once
// A per-type simulation container: the buildings of one class that the tick walks, in
// ascending id order; it does not own them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "foundation/Prefetch.h"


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
    BuildableEntityWithLockstepUpdate* at(uint64_t id) const { return byId_.at(id).entity; }
    size_t size() const { return byId_.size(); }
    bool empty() const { return byId_.empty(); }
    // Whether any building in it asks ahead for its tick (BuildableEntity::asksAheadForTick):
    // the walks call prefetchTick only then.
    bool asksAheadForTick() const { return askingAhead_ > 0; }
    // Whether every building in it is of that very class (false while empty): a walk may
    // then call the class's own operations without reading any building's first line.
    // Asked per building, so it compares the class records' addresses alone: the one
    // record of a class within this library, while another copy only answers false.
    bool holdsOnly(const std::type_info& buildingClass) const { return soleClass_ == &buildingClass; }

    // Calls the operation with every building in ascending id order. After each call the
    // walk goes on at the first id above the current one, so a building may leave or join
    // its container (or make others do so) in its own call: the order is that of a walk
    // that was never disturbed, and a building that left is never reached. The operation
    // (and the stages of the walks below) may take the building's id as a second argument,
    // read from the walk's own copy rather than from the building.
    template <typename Operation>
    void walk(Operation&& operation);
    // The same walk; the first line of the building 2 x lookahead slots on is asked for,
    // and `ahead` is called with the one lookahead slots on, to ask for the lines its call
    // will read (walk asks for what its prefetchTick names, 8 slots on, while any building
    // asks ahead).
    template <typename Ahead, typename Operation>
    void walkAhead(size_t lookahead, Ahead&& ahead, Operation&& operation) {
        walkInStages(lookahead, operation, ahead);
    }
    // The same walk for buildings whose call reads what their lines point to, and what that
    // points to: the first line is asked for (stages + 1) x lookahead slots on, and each
    // stage, in turn, is called with the building one lookahead nearer than the one before,
    // the last lookahead slots on; each asks for what the next one reads.
    template <typename Operation, typename... Stages>
    void walkInStages(size_t lookahead, Operation&& operation, Stages&&... stages) {
        walkInStagesAsking<true>(lookahead, operation, stages...);
    }
    // The same walk without asking for the first lines: for buildings whose call never
    // reads its first line, whose first stage asks from the address alone.
    template <typename Operation, typename... Stages>
    void walkInStagesPast(size_t lookahead, Operation&& operation, Stages&&... stages) {
        walkInStagesAsking<false>(lookahead, operation, stages...);
    }

    // The buildings in id order, copied into a vector kept from walk to walk, for the
    // steps whose walk must not see the buildings that leave or join during it.
    const std::vector<BuildableEntityWithLockstepUpdate*>& snapshot();
    // The walk of such a step, asking ahead as walkAhead does: it calls the operation with
    // the buildings in the container when it starts, in id order, those that leave during
    // it included and those that join left out. It walks the flat copy itself, and copies
    // what it has yet to walk only when the container changes under it.
    template <typename Ahead, typename Operation>
    void walkSnapshotAhead(size_t lookahead, Ahead&& ahead, Operation&& operation) {
        walkSnapshotInStages(lookahead, operation, ahead);
    }
    // The same snapshot walk asking ahead in stages, as walkInStages does.
    template <typename Operation, typename... Stages>
    void walkSnapshotInStages(size_t lookahead, Operation&& operation, Stages&&... stages) {
        walkSnapshotInStagesAsking<true>(lookahead, operation, stages...);
    }
    // The same without asking for the first lines, as walkInStagesPast.
    template <typename Operation, typename... Stages>
    void walkSnapshotInStagesPast(size_t lookahead, Operation&& operation, Stages&&... stages) {
        walkSnapshotInStagesAsking<false>(lookahead, operation, stages...);
    }

private:
    struct Member {
        BuildableEntityWithLockstepUpdate* entity;
        // Its asksAheadForTick and class when it came in, so that its leaving counts what
        // it added.
        bool asksAhead;
        const std::type_info* buildingClass;
    };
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

    // Calls the operation with the building, and with its id when it takes one.
    template <typename Operation>
    [[gnu::always_inline]] static void call(Operation& operation, BuildableEntityWithLockstepUpdate& entity,
                                            uint64_t id) {
        if constexpr (std::is_invocable_v<Operation&, BuildableEntityWithLockstepUpdate&, uint64_t>) {
            operation(entity, id);
        } else {
            operation(entity);
        }
    }
    template <typename Stage>
    [[gnu::always_inline]] static void callStage(Stage& stage, BuildableEntityWithLockstepUpdate* entity, uint64_t id) {
        if constexpr (std::is_invocable_v<Stage&, BuildableEntityWithLockstepUpdate*, uint64_t>) {
            stage(entity, id);
        } else {
            stage(entity);
        }
    }

    template <bool firstLines, typename Operation, typename... Stages>
    void walkInStagesAsking(size_t lookahead, Operation& operation, Stages&... stages);
    template <bool firstLines, typename Operation, typename... Stages>
    void walkSnapshotInStagesAsking(size_t lookahead, Operation& operation, Stages&... stages);
    // A member's class counted in or out.
    void countClass(const std::type_info* buildingClass, bool in);

    // Asks for the lines of the entries ahead of slot i, as walkInStages describes (the
    // first lines only when asked to).
    template <bool firstLines, typename... Stages>
    [[gnu::always_inline]] static void askAhead(const std::vector<Entry>& entries, size_t i, size_t lookahead,
                                                Stages&... stages) {
        constexpr size_t STAGES = sizeof...(Stages);
        if constexpr (firstLines) {
            if (i + (STAGES + 1) * lookahead < entries.size()) {
                prefetchLine(entries[i + (STAGES + 1) * lookahead].entity);
            }
        }
        size_t distance = (STAGES + 1) * lookahead;
        (
            [&] {
                distance -= lookahead;
                if (i + distance < entries.size() && entries[i + distance].entity != nullptr) {
                    callStage(stages, entries[i + distance].entity, entries[i + distance].id);
                }
            }(),
            ...);
    }
    // A change during a snapshot walk over the flat copy: what the walk has yet to reach is
    // copied first.
    void keepSnapshotRest() {
        if (snapshotWalk_ == SnapshotWalk::FLAT) {
            snapshotRest_.clear();
            for (size_t i = snapshotNext_; i < flat_.size(); ++i) {
                if (flat_[i].entity != nullptr) {
                    snapshotRest_.push_back(flat_[i]);
                }
            }
            snapshotWalk_ = SnapshotWalk::REST;
        }
    }

    std::map<uint64_t, Member> byId_;
    std::vector<Entry> flat_;
    // Members whose class asks ahead for its tick.
    size_t askingAhead_ = 0;
    // The members' classes, each with its count of members (none at 0); hardly ever more
    // than one.
    std::vector<std::pair<const std::type_info*, size_t>> classCounts_;
    // The class of every member while there is one alone, else null; set with the counts.
    const std::type_info* soleClass_ = nullptr;
    size_t emptySlots_ = 0;
    bool stale_ = false;
    // Counts the walks under way: new ids then go into the copy at once.
    int32_t walking_ = 0;
    // Counts the insertions that moved slots; a walk that sees it change looks its place
    // up again.
    uint64_t slotMoves_ = 0;
    std::vector<BuildableEntityWithLockstepUpdate*> snapshot_;
    // The snapshot walk under way: none, over the flat copy (from snapshotNext_ on, what it
    // has yet to reach), or over snapshotRest_ once the container changed.
    enum class SnapshotWalk : uint8_t { NONE, FLAT, REST };
    SnapshotWalk snapshotWalk_ = SnapshotWalk::NONE;
    size_t snapshotNext_ = 0;
    std::vector<Entry> snapshotRest_;
};

template <typename Operation>
void SimulationContainer::walk(Operation&& operation) {
    constexpr size_t LOOKAHEAD = 8;
    if (asksAheadForTick()) {
        walkAhead(LOOKAHEAD, [](const BuildableEntityWithLockstepUpdate* entity) { entity->prefetchTick(); },
                  operation);
    } else {
        // No empty call per building: the first line alone, as far ahead as with the call.
        walkAhead(LOOKAHEAD, [](const BuildableEntityWithLockstepUpdate*) {}, operation);
    }
}

template <bool firstLines, typename Operation, typename... Stages>
void SimulationContainer::walkInStagesAsking(size_t lookahead, Operation& operation, Stages&... stages) {
    prepareWalk();
    ++walking_;
    // Buildings live apart from each other: ask for the next ones while this one runs,
    // first their first line, then (once it is at hand) what it points to.
    size_t i = 0;
    while (i < flat_.size()) {
        askAhead<firstLines>(flat_, i, lookahead, stages...);
        const Entry entry = flat_[i];
        if (entry.entity == nullptr) {
            ++i;
            continue;
        }
        const uint64_t moves = slotMoves_;
        call(operation, *entry.entity, entry.id);
        if (slotMoves_ == moves) {
            ++i;
        } else {
            i = slotAbove(entry.id);
        }
    }
    --walking_;
}

template <bool firstLines, typename Operation, typename... Stages>
void SimulationContainer::walkSnapshotInStagesAsking(size_t lookahead, Operation& operation, Stages&... stages) {
    if (snapshotWalk_ != SnapshotWalk::NONE) {
        // A snapshot walk within one: this one copies the buildings first.
        std::vector<Entry> buildings;
        for (BuildableEntityWithLockstepUpdate* entity : snapshot()) {
            buildings.push_back({entity->id, entity});
        }
        for (size_t i = 0; i < buildings.size(); ++i) {
            askAhead<firstLines>(buildings, i, lookahead, stages...);
            call(operation, *buildings[i].entity, buildings[i].id);
        }
        return;
    }
    prepareWalk();
    snapshotWalk_ = SnapshotWalk::FLAT;
    size_t i = 0;
    for (; i < flat_.size() && snapshotWalk_ == SnapshotWalk::FLAT; ++i) {
        askAhead<firstLines>(flat_, i, lookahead, stages...);
        const Entry entry = flat_[i];
        if (entry.entity != nullptr) {
            snapshotNext_ = i + 1;
            call(operation, *entry.entity, entry.id);
        }
    }
    if (snapshotWalk_ == SnapshotWalk::REST) {
        // Changes to the container no longer touch the copy.
        for (i = 0; i < snapshotRest_.size(); ++i) {
            askAhead<firstLines>(snapshotRest_, i, lookahead, stages...);
            call(operation, *snapshotRest_[i].entity, snapshotRest_[i].id);
        }
    }
    snapshotWalk_ = SnapshotWalk::NONE;
}
