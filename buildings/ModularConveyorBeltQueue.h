#pragma once
// A building's belt output queue, which the tick advances once per tick in id order. The
// belt connection points of buildings (a floor up) are the queues; the building manager
// keeps them by id for the tick.
class ModularConveyorBeltQueue {
public:
    // Moves the queued items towards the belt and hands the front one over when it may.
    virtual void advanceBeltQueue() = 0;
    // Fetches what the next advance reads into the cache (the tick walks thousands).
    virtual void prefetchBeltQueue() const = 0;

protected:
    ~ModularConveyorBeltQueue() = default;
};
