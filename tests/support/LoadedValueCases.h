#pragma once
// Loaded values a building's tick computes with, one change of its own record at a time:
// a value outside what the building can reach is refused with its logged error and the
// building keeps its own, a value within is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "entities/records/SavegameRecord.h"
#include "support/LogCapture.h"

template <typename Record>
struct LoadedValueCase {
    const char* key;
    std::function<void(Record&)> change;
    // What the refusal shows after "refused: " ("-1 lies outside [0, 10]"); empty: taken.
    std::string refusal;
};

// Each case: the building's record, changed, through its bytes back into the building;
// what the building saves then shows what it kept.
template <typename Record, typename Building>
void expectLoadedValues(Building& building, const std::vector<LoadedValueCase<Record>>& cases) {
    for (const LoadedValueCase<Record>& c : cases) {
        SCOPED_TRACE(c.key + (": " + c.refusal));
        Record written;
        building.fillSavegameRecord(written);
        const std::vector<uint8_t> own = packSavegameRecord(written);
        c.change(written);
        const std::vector<uint8_t> changed = packSavegameRecord(written);
        Record read;
        std::string error;
        ASSERT_TRUE(unpackSavegameRecord(changed.data(), changed.size(), read, error)) << error;
        LogCapture log;
        building.initFromSavegame(read);
        Record after;
        building.fillSavegameRecord(after);
        const std::vector<std::string> messages = log.messages();
        const auto refusals = std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
            return message.starts_with("savegame: ") && message.find(" refused: ") != std::string::npos;
        });
        if (c.refusal.empty()) {
            EXPECT_EQ(refusals, 0);
            EXPECT_EQ(packSavegameRecord(after), changed);
        } else {
            EXPECT_EQ(refusals, 1);
            EXPECT_NE(std::find(messages.begin(), messages.end(),
                                fmt::format("savegame: {} of {} refused: {}", c.key, building.id, c.refusal)),
                      messages.end());
            EXPECT_EQ(packSavegameRecord(after), own);
        }
    }
}
