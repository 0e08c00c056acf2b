#pragma once
#include <memory>

#include "buildings/ItemRenderingPass.h"

// The item-rendering worker's pass over one chunk, one step per kind that draws, in the
// order the host's lists expect; the life cycle gives it to the building manager.
std::unique_ptr<ItemRenderingPass> makeItemRenderingPass();
