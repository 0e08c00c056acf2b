/*
 * Defines the one shared hook table.
 */
#include "entities/BuildableEntityHooks.h"

// Constant-initialised, so entries are already null during dynamic start-up.
BuildableEntityHooks buildableEntityHooks;
