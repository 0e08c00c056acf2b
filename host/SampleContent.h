#pragma once
// The game content the headless host registers at every game start: a small but
// coherent set of items, elements, crafting tags, recipes that chain (ore to plates to
// gears to buildings), one blast-furnace mode and a few buildings, among them the base
// station the library builds itself. The content is data: the tables in
// SampleContent.cpp, one record per line.
//
// Template ids are derived as the game derives them: caseInsensitiveStringHash of a kind
// prefix and the identifier ("it_" items, "el_" elements, "cr_" recipes, "bfm_"
// blast-furnace modes, "bot_" buildings, so the base station "_base_baseStation01" has
// the id of "bot__base_baseStation01"). A crafting tag's id is the hash of its name,
// which is also the tag hash that recipes carry.
#include <cstdint>
#include <string>

#include "host/NativeLibrary.h"

namespace host {

enum class TemplateKind { Item, Element, CraftingRecipe, CraftingTag, BlastFurnaceMode, BuildableObject };

uint64_t templateId(TemplateKind kind, const std::string& identifier);

struct ContentSummary {
    int items = 0;
    int elements = 0;
    int craftingTags = 0;
    int craftingRecipes = 0;
    int blastFurnaceModes = 0;
    int buildings = 0;
};

// Registers the whole sample content through the exports into the registry of the
// current game start (the caller starts it) and returns what it registered.
ContentSummary registerSampleContent(const NativeLibrary& library);

}  // namespace host
