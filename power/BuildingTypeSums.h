#pragma once
// The sums an energy system or a pole grid keeps per building type (256 of them, of which
// a game uses a few): which entries a tick wrote, so that the next clears only those, and
// the booked permanent demand by type, summed once after each change rather than every
// tick.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/FixedPoint.h"

constexpr size_t BUILDING_TYPE_ARRAY_SIZE = 256;

using BuildingTypeArray = std::array<fpm, BUILDING_TYPE_ARRAY_SIZE>;

class BuildingTypeMarks {
public:
    void mark(size_t type) { words_[type / 64] |= uint64_t{1} << (type % 64); }
    // Zeroes the marked entries and forgets the marks.
    void clearMarked(BuildingTypeArray& values) {
        for (size_t word = 0; word < words_.size(); ++word) {
            for (uint64_t bits = words_[word]; bits != 0; bits &= bits - 1) {
                values[word * 64 + static_cast<size_t>(std::countr_zero(bits))] = 0;
            }
            words_[word] = 0;
        }
    }

private:
    std::array<uint64_t, BUILDING_TYPE_ARRAY_SIZE / 64> words_{};
};

class PermanentDemandSums {
public:
    bool isSummed() const { return summed_; }
    void changed() { summed_ = false; }
    // Sums anew the arrays that visitArrays hands its visitor: each of the building types
    // with any demand and the total.
    template <typename VisitArrays>
    void sum(VisitArrays&& visitArrays) {
        BuildingTypeArray byType{};
        visitArrays([&byType](const BuildingTypeArray& array) {
            for (size_t type = 0; type < BUILDING_TYPE_ARRAY_SIZE; ++type) {
                byType[type] += array[type];
            }
        });
        byType_.clear();
        total_ = 0;
        for (size_t type = 0; type < BUILDING_TYPE_ARRAY_SIZE; ++type) {
            if (byType[type] != 0) {
                byType_.push_back({type, byType[type]});
                total_ += byType[type];
            }
        }
        summed_ = true;
    }
    // Adds the demand to a tick's requests, in all and by type.
    void addTo(fpm& requested, BuildingTypeArray& requestedByType, BuildingTypeMarks& marks) const {
        requested += total_;
        for (const TypeDemand& demand : byType_) {
            requestedByType[demand.type] += demand.kj;
            marks.mark(demand.type);
        }
    }

private:
    struct TypeDemand {
        size_t type;
        fpm kj;
    };
    std::vector<TypeDemand> byType_;
    fpm total_ = 0;
    bool summed_ = false;
};
