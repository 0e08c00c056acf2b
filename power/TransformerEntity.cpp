/*
 * Ties a transformer to the transformer group its pole grid keeps for the energy system behind the
 * transformer's building part. Registration finds or creates that group and notes its id, a change
 * of the enabled flag is passed to the group under the noted id, and deregistration takes the
 * transformer out and deletes a group left empty. The flag isRegisteredAtTransformerGroup guards
 * all three steps.
 */
#include "power/TransformerEntity.h"

#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "power/PoleGrid.h"
#include "power/TransformerGroup.h"

PoleGrid* TransformerEntity::poleGrid() const {
    return poleGridManager.poleGrid.ptr;
}

void TransformerEntity::registerAtTransformerGroup() {
    PoleGrid* grid = poleGrid();
    const uint64_t lvgId = currentLvgId();
    // Without a pole grid or an attached energy system nothing changes, so a later call can still
    // register.
    if (grid == nullptr || lvgId == 0) {
        return;
    }
    const auto found = grid->map_transformerGroupsByLvgId.find(lvgId);
    // A second add would count the capacity twice, so a repeated call only checks that the group
    // is there.
    if (isRegisteredAtTransformerGroup) {
        if (found == grid->map_transformerGroupsByLvgId.end()) {
            logError("registerTransformerAtTransformerGroup ERR01");
        }
        return;
    }
    TransformerGroup* group = nullptr;
    if (found == grid->map_transformerGroupsByLvgId.end()) {
        group = new TransformerGroup(lvgId);
        grid->map_transformerGroupsByLvgId[lvgId] = group;
    } else {
        group = found->second;
    }
    group->addTransformer(this);
    isRegisteredAtTransformerGroup = true;
    _lvgIdTransformerGroupRegister = lvgId;
}

void TransformerEntity::deRegisterFromTransformerGroup(bool useGivenId, uint64_t givenLvgId) {
    if (!isRegisteredAtTransformerGroup) {
        return;
    }
    // A detached transformer has the current id 0, which registration refuses, so after a detach
    // the caller has to give the old id.
    const uint64_t lvgId = useGivenId ? givenLvgId : currentLvgId();
    PoleGrid* grid = poleGrid();
    if (grid != nullptr) {
        const auto found = grid->map_transformerGroupsByLvgId.find(lvgId);
        if (found != grid->map_transformerGroupsByLvgId.end()) {
            found->second->removeTransformer(this);
            if (found->second->empty()) {
                delete found->second;
                grid->map_transformerGroupsByLvgId.erase(found);
            }
        } else {
            logError("deRegisterTransformerFromTransformerGroup: no group {} in pole grid {}", lvgId, grid->id);
        }
    }
    // Cleared even when the grid or the group was not found, so that the transformer can register
    // again.
    isRegisteredAtTransformerGroup = false;
}

void TransformerEntity::populatePollingData(TransformerPollingData* record) {
    record->header[0] = isEnabled;
    record->header[1] = isMissingFoundation;
    record->header[4] = 0;
    record->header[5] = 0;
    energyGridManager.populatePollingData(record->header);
    poleGridManager.populatePollingData(record->header);
    record->showShortCircuitMessage = showShortCircuitMessage;
}

void TransformerEntity::onStateChange(bool) {
    if (isRegisteredAtTransformerGroup) {
        if (PoleGrid* grid = poleGrid()) {
            // Looked up by the id noted at registration, which stays the same if the attached
            // energy system has changed since.
            const auto found = grid->map_transformerGroupsByLvgId.find(_lvgIdTransformerGroupRegister);
            if (found != grid->map_transformerGroupsByLvgId.end()) {
                found->second->onTransformerEnabledChanged(this);
            }
        }
    }
    // Every state change clears both flags, so code that marks a disable as a short circuit has to
    // set them after this call.
    lastDisableWasShortCircuit = false;
    showShortCircuitMessage = false;
}

uint64_t TransformerEntity::calculateHash_entitySpecific() {
    return hashFold(hashFold(0, lastDisableWasShortCircuit ? 1 : 0), showShortCircuitMessage ? 1 : 0);
}

void TransformerEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another type leaves the members as they are.
    if (const auto* saved = dynamic_cast<const TransformerEntityData*>(&record)) {
        TransformerSaved::Fields::copy(*this, *saved);
    }
}

void TransformerEntity::fillSavegameRecord(TransformerEntityData& record) {
    populateBuildableEntityData(record);
    TransformerSaved::Fields::copy(record, *this);
}
