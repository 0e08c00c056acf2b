#pragma once
#include "templates/TemplateHeader.h"

// A kind of terrain block. Item templates already name them (rail-miner targets); the
// registration of their world-generation data comes with the world content.
struct TerrainBlockType : TemplateHeader {};
