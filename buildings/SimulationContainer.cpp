/*
 * Applies joins and departures to the id map and repeats them in the flat copy, unless that copy
 * is already stale. Both kinds of change call keepSnapshotRest before touching anything, so that a
 * snapshot walk under way can save what it has yet to reach. prepareWalk rebuilds or compacts the
 * copy, but not while walking_ counts a walk, whose index would then point at the wrong slot.
 */
#include "buildings/SimulationContainer.h"

void SimulationContainer::insert_or_assign(uint64_t id, BuildableEntityWithLockstepUpdate* entity) {
    keepSnapshotRest();
    const Member member{entity, entity->asksAheadForTick(), &typeid(*entity)};
    const auto [place, inserted] = byId_.try_emplace(id, member);
    if (!inserted) {
        askingAhead_ -= place->second.asksAhead ? 1 : 0;
        countClass(place->second.buildingClass, false);
        place->second = member;
    }
    askingAhead_ += member.asksAhead ? 1 : 0;
    countClass(member.buildingClass, true);
    if (stale_) {
        return;
    }
    const auto slot = slotOf(id);
    if (slot != flat_.end() && slot->id == id) {
        if (slot->entity == nullptr) {
            --emptySlots_;
        }
        slot->entity = entity;
    } else if (slot == flat_.end()) {
        // Appending moves no slot, so slotMoves_ stays as it is and a running walk simply reaches
        // the new entry at the end.
        flat_.push_back({id, entity});
    } else if (walking_ > 0) {
        // With ids 5 and 9 in the copy, a new 7 takes the slot of 9 and pushes it back. The raised
        // slotMoves_ makes the running walk look its place up again.
        flat_.insert(slot, {id, entity});
        ++slotMoves_;
    } else {
        // Many such ids come at once (a savegame): one rebuild serves them all.
        stale_ = true;
    }
}

size_t SimulationContainer::erase(uint64_t id) {
    const auto place = byId_.find(id);
    if (place == byId_.end()) {
        return 0;
    }
    keepSnapshotRest();
    askingAhead_ -= place->second.asksAhead ? 1 : 0;
    countClass(place->second.buildingClass, false);
    byId_.erase(place);
    if (!stale_) {
        const auto slot = slotOf(id);
        // While the copy is not stale every member has a slot, so the search needs no check for a
        // miss.
        slot->entity = nullptr;
        ++emptySlots_;
    }
    return 1;
}

void SimulationContainer::prepareWalk() {
    if (walking_ > 0) {
        return;
    }
    if (stale_) {
        flat_.clear();
        for (const auto& [id, member] : byId_) {
            flat_.push_back({id, member.entity});
        }
        emptySlots_ = 0;
        stale_ = false;
    } else if (emptySlots_ * 2 > flat_.size()) {
        // Three empty slots out of five trigger this (6 > 5); two out of four do not.
        std::erase_if(flat_, [](const Entry& entry) { return entry.entity == nullptr; });
        emptySlots_ = 0;
    }
}

const std::vector<BuildableEntityWithLockstepUpdate*>& SimulationContainer::snapshot() {
    prepareWalk();
    snapshot_.clear();
    for (const Entry& entry : flat_) {
        if (entry.entity != nullptr) {
            snapshot_.push_back(entry.entity);
        }
    }
    return snapshot_;
}

void SimulationContainer::countClass(const std::type_info* buildingClass, bool in) {
    // Compares the class records by value, so two records of one class share a single count.
    auto counted = std::find_if(classCounts_.begin(), classCounts_.end(),
                                [buildingClass](const auto& entry) { return *entry.first == *buildingClass; });
    if (in) {
        if (counted == classCounts_.end()) {
            classCounts_.emplace_back(buildingClass, 1);
        } else {
            ++counted->second;
        }
    } else if (counted != classCounts_.end() && --counted->second == 0) {
        // Dropping a class at 0 is what lets a size of 1 mean that a single class is left.
        classCounts_.erase(counted);
    }
    soleClass_ = classCounts_.size() == 1 ? classCounts_.front().first : nullptr;
}
