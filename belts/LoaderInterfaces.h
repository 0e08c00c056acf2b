#pragma once
// The belt side a loader meets (ILoaderInterface_Belt): it keeps the loaders and the
// modular building's belt connection attached to a belt piece and moves single items on
// and off it. A conveyor holds one belt side, a balancer four. The building side lives
// below the buildings (entities/parts/LoaderInterface_Building.h).
#include <cstdint>
#include <map>

#include "entities/parts/LoaderInterface_Building.h"

class BuildableEntity;
class ConveyorBalancerEntity;
class ConveyorConnectionManager;
class ConveyorEntity;
class ConveyorItemNode;
class LoaderEntity;
struct ItemTemplate;

class ILoaderInterface_Belt {
public:
    virtual ~ILoaderInterface_Belt() = default;

    // --- the operations ---
    virtual uint64_t getEntityId() const = 0;
    // The conveyor or balancer the belt piece belongs to.
    virtual BuildableEntity* getEntity() const = 0;
    virtual uint8_t getOrientationY() const = 0;
    // The first item whose centre lies in the piece's window (trimmed: at least 22 slots
    // inside the piece, but from slot 0 at a belt's free output end), with the number of
    // items in front of it; null when none.
    virtual ConveyorItemNode* getConveyorItemNodeForPickUp(bool trimmed, int32_t& before) = 0;
    // The belt's front item when it reaches the end within this tick (the output end).
    virtual ConveyorItemNode* getMostForwardConveyorNodeForPickUp(int32_t& emptySlotsInFront, int32_t& speed) = 0;
    virtual void removeItemByIdx(int32_t n) = 0;
    // An item wholly on the piece's slots.
    virtual bool tryAddItem(ItemTemplate* itemTemplate) = 0;
    // An item centred on the belt's last slot (the input end).
    virtual bool tryAddItemAtEnd(ItemTemplate* itemTemplate) = 0;
    virtual int32_t getConveyorSpeed() = 0;
    // A linked modular output takes the piece's belt speed.
    virtual void refreshLoaderModule() = 0;
    // Asks for the owner's lines a loader's move reads first (a walk over many loaders asks
    // a few loaders ahead); the owner pointer's line should be asked for before.
    virtual void loader_prefetchMove() const {}
    // Its next stages: the lines of the piece's segment, then its nodes (ConveyorSegment),
    // each once what the one before asked for is at hand.
    virtual void loader_prefetchSegment() const {}
    virtual void loader_prefetchSegmentNodes() const {}

    // Links a modular building's belt connection; false when one is linked already, and
    // (with an error) for an index past the manager's connections.
    bool connectLoaderModule(ConveyorConnectionManager* manager, uint32_t connectionIdx);
    // The piece is going: every loader bound to it lets go of it, sleeps and shows it when
    // its chunk is visible; a linked connection forgets it.
    void disconnectAll();
    // A loader takes this piece as its belt; it becomes the attached loader when there is
    // none.
    void bindLoader(LoaderEntity* loader);
    // A loader lets go of the piece (its own demolition); the attached one detaches.
    void releaseLoader(LoaderEntity* loader);
    // The links' share of the owner's state hash: the attached loader's id, the id of the
    // linked connection's building and the connection's index (0 for none), folded from 0.
    uint64_t connectionsHash() const;

    LoaderEntity* attachedLoader = nullptr;
    ConveyorConnectionManager* attachedLoaderModule = nullptr;
    uint32_t attachedLoaderModuleConnectionIdx = 0;
    // Every loader whose belt is this piece, by id: besides the attached one, a second
    // loader beside the same piece. Not saved: the loaders bind again when they load.
    std::map<uint64_t, LoaderEntity*> map_boundLoaders;
};

// The belt side of a conveyor (side 0) or of one balancer side (0 out-left, 1 out-right,
// 2 in-left, 3 in-right). Defined for those two owners only.
template <typename T>
class LoaderInterface_Belt final : public ILoaderInterface_Belt {
public:
    LoaderInterface_Belt(T* ownerEntity, uint32_t beltSide) : owner(ownerEntity), side(beltSide) {}

    uint64_t getEntityId() const override;
    BuildableEntity* getEntity() const override;
    uint8_t getOrientationY() const override;
    ConveyorItemNode* getConveyorItemNodeForPickUp(bool trimmed, int32_t& before) override;
    ConveyorItemNode* getMostForwardConveyorNodeForPickUp(int32_t& emptySlotsInFront, int32_t& speed) override;
    void removeItemByIdx(int32_t n) override;
    bool tryAddItem(ItemTemplate* itemTemplate) override;
    bool tryAddItemAtEnd(ItemTemplate* itemTemplate) override;
    int32_t getConveyorSpeed() override;
    void refreshLoaderModule() override;
    void loader_prefetchMove() const override;
    void loader_prefetchSegment() const override;
    void loader_prefetchSegmentNodes() const override;

    T* owner;
    // 0 for a conveyor; a balancer's 0 out-left, 1 out-right, 2 in-left, 3 in-right.
    uint32_t side;
};

extern template class LoaderInterface_Belt<ConveyorEntity>;
extern template class LoaderInterface_Belt<ConveyorBalancerEntity>;
