#pragma once
// Objects lent to the host and named by their address, checked without a lock.
//
// The host may pass any address back, from any thread: one it got from us, one it
// destroyed already, one it never had. The table keeps every object inside a slot of
// blocks that are never freed while the table lives, so a check reads only our own
// memory, and a sample that races a destroy (the host's fault) still reads a valid
// object instead of freed memory. A check finds the block holding the address among
// the published block bounds (a few compares: block k holds FIRST_BLOCK_SLOTS << k
// slots), requires the address to be a slot's object, and reads the slot's generation,
// which is odd while the object lives. Nothing on that path takes a lock or writes.
//
// Creating and destroying take the table's mutex. Destroying makes the generation even
// before anything else, so every later check refuses the address, and queues the slot;
// a queued slot is reused only after QUARANTINE_SLOTS later destroys, so a destroyed
// address stays refused across many creations (the heap would hand it out again at
// once). Once reused, the address names the new object, as a reused heap address did.
// Slots are cache-line aligned: threads each on their own object never share a line.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class HandleTable {
    // A destroyed object is never run down: a racing reader may still be in it.
    static_assert(std::is_trivially_destructible_v<T>, "slots are reused without destruction");

public:
    static constexpr size_t FIRST_BLOCK_SLOTS = 64;
    static constexpr uint32_t MAX_BLOCKS = 26;
    static constexpr size_t QUARANTINE_SLOTS = 64;

    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    ~HandleTable() {
        for (uint32_t k = 0; k < blockCount_.load(std::memory_order_relaxed); ++k) {
            ::operator delete(blocks_[k].load(std::memory_order_relaxed), std::align_val_t{alignof(Slot)});
        }
    }

    // A new live object built from the arguments; null only when memory runs out.
    template <typename... Args>
    T* create(Args&&... args) {
        std::lock_guard guard(mutex_);
        Slot* slot = takeSlot();
        if (slot == nullptr) {
            return nullptr;
        }
        new (&slot->object) T(std::forward<Args>(args)...);
        slot->generation.store(slot->generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        ++liveCount_;
        return &slot->object;
    }

    // The live object at that address, or null. Lock-free; any address is safe.
    T* find(const void* handle) const {
        Slot* slot = slotAt(handle);
        return slot != nullptr && (slot->generation.load(std::memory_order_acquire) & 1u) != 0 ? &slot->object
                                                                                               : nullptr;
    }

    // Ends the live object at that address; false (nothing changed) for any other address.
    bool destroy(const void* handle) {
        std::lock_guard guard(mutex_);
        Slot* slot = slotAt(handle);
        if (slot == nullptr) {
            return false;
        }
        const uint32_t generation = slot->generation.load(std::memory_order_relaxed);
        if ((generation & 1u) == 0) {
            return false;
        }
        slot->generation.store(generation + 1, std::memory_order_release);
        freeSlots_.push_back(slot);
        --liveCount_;
        return true;
    }

    size_t liveCount() const {
        std::lock_guard guard(mutex_);
        return liveCount_;
    }

private:
    struct alignas(64) Slot {
        Slot() {}
        // Built by create; left as it is when destroyed.
        union {
            T object;
        };
        // Odd while the object lives; counts every creation and destruction.
        std::atomic<uint32_t> generation{0};
    };

    static constexpr size_t slotsInBlock(uint32_t k) { return FIRST_BLOCK_SLOTS << k; }

    Slot* slotAt(const void* handle) const {
        const auto address = reinterpret_cast<uintptr_t>(handle);
        const uint32_t blocks = blockCount_.load(std::memory_order_acquire);
        for (uint32_t k = 0; k < blocks; ++k) {
            Slot* block = blocks_[k].load(std::memory_order_relaxed);
            // Unsigned: an address below the block wraps to a huge offset.
            const uintptr_t offset = address - reinterpret_cast<uintptr_t>(block);
            if (offset < slotsInBlock(k) * sizeof(Slot)) {
                Slot* slot = block + offset / sizeof(Slot);
                return static_cast<const void*>(&slot->object) == handle ? slot : nullptr;
            }
        }
        return nullptr;
    }

    // Under the mutex.
    Slot* takeSlot() {
        if (freeSlots_.size() > QUARANTINE_SLOTS) {
            Slot* slot = freeSlots_.front();
            freeSlots_.pop_front();
            return slot;
        }
        const uint32_t blocks = blockCount_.load(std::memory_order_relaxed);
        if (blocks == 0 || usedInLastBlock_ == slotsInBlock(blocks - 1)) {
            if (blocks == MAX_BLOCKS) {
                return nullptr;
            }
            void* memory = ::operator new(slotsInBlock(blocks) * sizeof(Slot), std::align_val_t{alignof(Slot)},
                                          std::nothrow);
            if (memory == nullptr) {
                return nullptr;
            }
            auto* block = static_cast<Slot*>(memory);
            for (size_t i = 0; i < slotsInBlock(blocks); ++i) {
                new (block + i) Slot();
            }
            blocks_[blocks].store(block, std::memory_order_relaxed);
            // Readers see the block only with its slots built.
            blockCount_.store(blocks + 1, std::memory_order_release);
            usedInLastBlock_ = 0;
            return &block[usedInLastBlock_++];
        }
        return &blocks_[blocks - 1].load(std::memory_order_relaxed)[usedInLastBlock_++];
    }

    std::array<std::atomic<Slot*>, MAX_BLOCKS> blocks_{};
    std::atomic<uint32_t> blockCount_{0};
    mutable std::mutex mutex_;
    size_t usedInLastBlock_ = 0;
    size_t liveCount_ = 0;
    std::deque<Slot*> freeSlots_;
};
