#pragma once
#include <cstdint>

#include "templates/BuildingKinds.h"

// The kind tag of every entity id (its top byte), one per kind of object. Each id is
// drawn by its object's creator with makeEntityId (foundation/EntityRegistry.h); the
// factory draws the building tags, which come from the list of building kinds. Tags not
// listed are free.
namespace EntityIdTag {
#define VORLUND_KIND_TAG(name, tag, typeCode, container) constexpr uint8_t name = tag;
VORLUND_BUILDING_KINDS(VORLUND_KIND_TAG)
#undef VORLUND_KIND_TAG

// The other objects that carry ids.
// An inventory without a building id of its own: a character's, and those that storages,
// research labs and minecart depots register.
constexpr uint8_t INVENTORY = 0x02;
constexpr uint8_t CONVEYOR_SEGMENT = 0x07;
// An item on a belt.
constexpr uint8_t CONVEYOR_ITEM_NODE = 0x09;
constexpr uint8_t RESERVED_AREA = 0x0d;
constexpr uint8_t POLE_GRID = 0x1d;
constexpr uint8_t POWER_LINE = 0x1e;
constexpr uint8_t DROPPED_ITEM = 0x27;
constexpr uint8_t POWER_LINE_BLOCK = 0x2c;
// A minecart on an ore-vein miner's minecart belt line.
constexpr uint8_t ORE_VEIN_MINER_MINECART = 0x30;
constexpr uint8_t MINECART_TRACK_SEGMENT = 0x32;
constexpr uint8_t ELEVATOR_SEGMENT = 0x37;
// The belt piece of a conveyor or balancer side.
constexpr uint8_t BELT_LINE_TEMPLATE = 0x39;
// A belt connection of a modular building.
constexpr uint8_t MODULAR_CONVEYOR_CONNECTION = 0x3d;
constexpr uint8_t TRAIN_TRACKS = 0x45;
// Each of the two ends of a new train-tracks piece.
constexpr uint8_t TRAIN_TRACKS_END = 0x46;
// The list object that a new train-tracks piece creates.
constexpr uint8_t TRAIN_TRACKS_LIST = 0x47;
constexpr uint8_t TRAIN_VEHICLE = 0x48;
constexpr uint8_t TRAIN = 0x49;
// The ore patches and reservoirs of a long chunk.
constexpr uint8_t LONG_CHUNK_ORE_PATCH = 0x4a;
constexpr uint8_t LONG_CHUNK_RESERVOIR = 0x4b;
// A connection node of track construction.
constexpr uint8_t TRACK_CONNECTION_NODE = 0x4c;
// The rail piece of an assembly-line entity.
constexpr uint8_t RAIL_LINE_TEMPLATE = 0x51;
constexpr uint8_t AL_SEGMENT = 0x52;
// An item node on a rail line.
constexpr uint8_t AL_ITEM_DATA = 0x53;
constexpr uint8_t AL_ITEM = 0x54;
constexpr uint8_t IO_FLUID_BOX = 0x59;
constexpr uint8_t TRANSPORT_DRONE = 0x68;
constexpr uint8_t PROVIDER_INFO = 0x69;
constexpr uint8_t ACTIVE_PROVIDER_TASK = 0x6a;
constexpr uint8_t STORAGE_SLOT_INFO = 0x6b;
constexpr uint8_t DELIVERY_REQUEST = 0x6c;
constexpr uint8_t GENERIC_LOGISTICS_HANDLER = 0x6f;
constexpr uint8_t CRITTER = 0x75;
}  // namespace EntityIdTag

// Whether the id carries the tag; the tag is compared as a whole 64-bit value, so a
// value above 255 matches no id.
constexpr bool entityId_hasTypeTag(uint64_t id, uint64_t tag) {
    return (id >> 56) == tag;
}
