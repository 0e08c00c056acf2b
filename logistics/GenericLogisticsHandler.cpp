/*
 * Forwards the LEM's pick-ups and deliveries to the owner's callbacks and hands their counts back
 * unchanged.
 */
#include "logistics/GenericLogisticsHandler.h"

#include "foundation/Log.h"

void GenericLogisticsHandler::setInteractionPoint(const Float3& point, float assignmentDistance) {
    mode = 0;
    lem.updateWorldPosition();
    lem.genericInteractionPoint = point;
    lem.interactionPointAssignmentDistance = assignmentDistance;
    LogisticsInteractionPoint interaction;
    interaction.interactionPosition = point;
    // Appends without clearing: a second call keeps the earlier point in the list, though the
    // general point and distance are overwritten.
    lem.vec_interactionPoints.push_back(interaction);
}

int32_t GenericLogisticsHandler::lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count) {
    // Calling an empty std::function throws, so a missing callback answers zero items instead.
    if (!pickUpCallback) {
        logError("GenericLogisticsHandler::lem_pickUpItems: function ptr not assigned!");
        return 0;
    }
    return pickUpCallback(itemTemplate, count);
}

int32_t GenericLogisticsHandler::lem_deliverItems(ItemTemplate* itemTemplate, int32_t count) {
    // Checked separately from pickUpCallback, so either direction works alone.
    if (!deliveryCallback) {
        logError("GenericLogisticsHandler::lem_deliverItems: function ptr not assigned!");
        return 0;
    }
    return deliveryCallback(itemTemplate, count);
}
