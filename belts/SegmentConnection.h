#pragma once
#include <cstdint>

class ConveyorSegment;

// The link from a segment to the segment its belt delivers into (its output), and the
// entries by which a segment knows who delivers into it (its incoming list: only the
// feeding segment and the type filled).
struct SegmentConnection {
    enum class ConnectionType : int32_t {
        NONE = 0,
        DIRECT_CONNECTION = 1,
        SIDE_LOADER = 2,
        // The belt ends in a balancer's input, which takes the front item itself.
        BALANCER_INPUT = 3,
    };

    // First: a segment keeps it on the line of its belt, the rest of the link on the next.
    ConnectionType connectionType = ConnectionType::NONE;
    // The target piece is the head (output end) / the tail (input end) of its segment.
    bool sideLoader_targetIsFirst = false;
    bool sideLoader_targetIsLast = false;
    // None for NONE and BALANCER_INPUT.
    ConveyorSegment* linkedSegment = nullptr;
    // The first and last belt slot of the target piece inside the target segment; -1
    // unless side loading.
    int32_t sideLoader_firstValidItemCenterInsertIdx = -1;
    int32_t sideLoader_lastValidItemCenterInsertIdx = -1;
    uint64_t sideLoader_targetBeltlineTemplateId = 0;
};

// A connection as the savegame keeps it: the linked segment by id (0 for none).
struct SegmentConnectionData {
    uint64_t linkedSegmentId = 0;
    int32_t connectionType = 0;
    bool sideLoader_targetIsFirst = false;
    bool sideLoader_targetIsLast = false;
    int32_t sideLoader_firstValidItemCenterInsertIdx = -1;
    int32_t sideLoader_lastValidItemCenterInsertIdx = -1;
    uint64_t sideLoader_targetBeltlineTemplateId = 0;
};
