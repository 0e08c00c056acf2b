#pragma once
// Upgrading belts in place to another tier. Every conveyor template names its twin of the
// same tier, the one that differs in whether its conveyor type is fixed (the slopes); an
// upgraded piece is paid with the item of the new pair's member of its own kind and gives
// back its old item. The belt entities and their items stay: only the pieces' templates
// and speeds change, and the touched segments merge again over the next ticks.
#include <array>
#include <cstdint>
#include <vector>

#include "items/ItemSet.h"

class BeltLineTemplateNode;
class ConveyorEntity;
class ManagedRenderingSystem;
class QuorInventoryInternal;
struct BuildableObjectTemplate;

// The tier pair of a template: its member with a fixed conveyor type and the other one.
struct ConveyorTierPair {
    BuildableObjectTemplate* fixed = nullptr;
    BuildableObjectTemplate* nonFixed = nullptr;
    // The slope templates an upgraded slope takes: building variants 0 (rising) and 1
    // (falling) of the fixed member's item.
    BuildableObjectTemplate* risingSlope = nullptr;
    BuildableObjectTemplate* fallingSlope = nullptr;

    // The pair of the template; false with an error log when the content lacks the twin,
    // an item of either member or a slope variant, since no piece could be paid or
    // changed then.
    static bool of(BuildableObjectTemplate& tmpl, const char* caller, ConveyorTierPair& pair);
    // The item a piece of this kind is paid with.
    ItemTemplate* kindItem(const ConveyorEntity& conveyor) const;
    // How many of the fixed and the other member's item the inventory holds in unlocked
    // slots (0 while it holds nothing at all).
    int32_t heldFixed(const QuorInventoryInternal& inventory) const;
    int32_t heldNonFixed(const QuorInventoryInternal& inventory) const;
};

// The run of belt an upgrade selects around a start conveyor. All outputs belong to the
// caller and start empty.
struct ConveyorUpgradeRun {
    // Every conveyor of the system met, in walk order, start first, and the old items and
    // kind items of all of them.
    std::vector<ConveyorEntity*> visited;
    ItemSet systemOldItems;
    ItemSet systemNewItems;
    // The conveyors selected, in walk order, with their old items and their kind items.
    std::vector<ConveyorEntity*> upgradeList;
    ItemSet refund;
    ItemSet cost;
    // The nodes of the selected pieces farthest downstream and upstream; null when
    // nothing was selected.
    BeltLineTemplateNode* downstreamEnd = nullptr;
    BeltLineTemplateNode* upstreamEnd = nullptr;
};

// Walks from the start downstream, then upstream, through directly connected segments of
// the start's belt speed, up to a piece that is not a conveyor; a segment met again ends
// that direction, so a loop counts once. Pieces are selected outward from the start while
// the held items of their kind last (downstream first); a direction whose next piece
// cannot be paid selects nothing more but goes on counting.
void collectConveyorUpgradeRun(ConveyorEntity& start, const ConveyorTierPair& pair, int32_t nonFixedHeld,
                               int32_t fixedHeld, ConveyorUpgradeRun& run);

// The preview the host asks for before a run upgrade: what the system holds and misses,
// and the pieces that would be upgraded drawn into the mesh containers of keys 0 to 3.
struct ConveyorSystemUpgradePreview {
    uint8_t hasItems = 0;
    // Set when the totals below were computed (not for a single piece or without items).
    bool totalsWritten = false;
    int32_t nonFixedTotal = 0;
    int32_t fixedTotal = 0;
    int32_t nonFixedMissing = 0;
    int32_t fixedMissing = 0;
    uint8_t enough = 0;
};
// mode 1 previews the clicked piece alone. held null counts as holding nothing.
ConveyorSystemUpgradePreview previewConveyorSystemUpgrade(ConveyorEntity& clicked, const ConveyorTierPair& pair,
                                                          int32_t mode, const QuorInventoryInternal* held,
                                                          ManagedRenderingSystem& rendering);
