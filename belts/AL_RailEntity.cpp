/*
 * Gives a plain assembly-line rail its one belt piece and ties that piece to the entity's life. A
 * new entity builds the piece and its segment from the building template, a loaded one restores
 * the piece from its record, and demolition takes the piece down before the base entity. Moving
 * items is left to the segment.
 */
#include "belts/AL_RailEntity.h"

#include "belts/AL_Segment.h"
#include "templates/BuildableObjectTemplate.h"

void AL_RailEntity::initializeNew(uint64_t) {
    const auto& data = buildableObjectTemplate->typeSpecificData.alRailData;
    railLineTemplate.initializeNew(data.alValue1, data.alValue2, 0, orientationY, railBottomCenterOf(*this),
                                   anchoredChunk, data.sdc);
    railLineTemplate.connectionData_inputOriginPos = transformLocalToWorldPos(data.input.pointA);
    railLineTemplate.connectionData_inputTargetPos = transformLocalToWorldPos(data.input.pointB);
    railLineTemplate.connectionData_outputOriginPos = transformLocalToWorldPos(data.output.pointA);
    railLineTemplate.connectionData_outputTargetPos = transformLocalToWorldPos(data.output.pointB);
    // The pointer is not kept here: later code reaches the segment through
    // railLineTemplate.relatedSegment.
    new AL_Segment(&railLineTemplate);
}

void AL_RailEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another type leaves the piece as it was constructed.
    if (const auto* railRecord = dynamic_cast<const AL_RailEntityData*>(&record)) {
        restoreRailPiece(railLineTemplate, railRecord->railLineTemplateData,
                         buildableObjectTemplate->typeSpecificData.alRailData.sdc);
    }
}

void AL_RailEntity::fillSavegameRecord(AL_RailEntityData& record) {
    populateBuildableEntityData(record);
    record.railLineTemplateData = railLineTemplate.toSavegame();
}

bool AL_RailEntity::populateDemolitionItems(ItemSet& items) {
    bool allListed = BuildableEntity::populateDemolitionItems(items);
    if (railLineTemplate.relatedSegment != nullptr) {
        // The call stands left of the && so that the items' parts are listed even when listing the
        // building has already failed.
        allListed = railLineTemplate.relatedSegment->addItemPartsInTemplateToItemSet(&railLineTemplate, items) &&
                    allListed;
    }
    return allListed;
}

void AL_RailEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    demolishRailPiece(railLineTemplate, "railLineTemplate.relatedSegment->cll_railLineTemplates.nodeCount == 1");
    BuildableEntity::demolish(character, inventory, followUp);
}
