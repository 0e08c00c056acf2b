/*
 * Defines the shared event vector pointer, null until initialisation creates the vector.
 */
#include "buildings/PollingManager.h"

std::vector<PollingEvent>* pollingEvents = nullptr;
