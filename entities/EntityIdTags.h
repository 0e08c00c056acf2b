#pragma once
#include <cstdint>

// The kind tag of every entity id (its top byte), one per kind of object. Each id is
// drawn by its object's creator with makeEntityId (foundation/EntityRegistry.h); the
// factory draws the building tags. Tags not listed are free.
namespace EntityIdTag {
// An inventory without a building id of its own: a character's, and those that storages,
// research labs and minecart depots register.
constexpr uint8_t INVENTORY = 0x02;
constexpr uint8_t PRODUCER = 0x04;
constexpr uint8_t LOADER = 0x05;
constexpr uint8_t CONVEYOR = 0x06;
constexpr uint8_t CONVEYOR_SEGMENT = 0x07;
constexpr uint8_t STORAGE = 0x08;
// An item on a belt.
constexpr uint8_t CONVEYOR_ITEM_NODE = 0x09;
constexpr uint8_t DRONE_MINER = 0x0b;
constexpr uint8_t CONVEYOR_BALANCER = 0x0c;
constexpr uint8_t RESERVED_AREA = 0x0d;
constexpr uint8_t BATTERY = 0x10;
constexpr uint8_t GENERIC = 0x11;
constexpr uint8_t PIPE_INTAKE = 0x14;
constexpr uint8_t PIPE = 0x16;
constexpr uint8_t WORLD_DECOR = 0x17;
constexpr uint8_t SOLAR_PANEL = 0x18;
constexpr uint8_t PIPE_LOADER = 0x19;
constexpr uint8_t TANK = 0x1a;
constexpr uint8_t POWER_POLE = 0x1c;
constexpr uint8_t POLE_GRID = 0x1d;
constexpr uint8_t POWER_LINE = 0x1e;
constexpr uint8_t TRANSFORMER = 0x21;
constexpr uint8_t BASE_STATION = 0x22;
constexpr uint8_t LIGHT = 0x23;
constexpr uint8_t BUILDING_PART = 0x24;
constexpr uint8_t LVG_GENERATOR = 0x25;
constexpr uint8_t DROPPED_ITEM = 0x27;
constexpr uint8_t RESEARCH_LAB = 0x28;
constexpr uint8_t PUMPJACK = 0x29;
constexpr uint8_t BURNER_GENERATOR = 0x2a;
constexpr uint8_t GENERIC_SUPER_BUILDING = 0x2b;
constexpr uint8_t POWER_LINE_BLOCK = 0x2c;
constexpr uint8_t MINECART_DEPOT = 0x2e;
// A minecart on an ore-vein miner's minecart belt line.
constexpr uint8_t ORE_VEIN_MINER_MINECART = 0x30;
constexpr uint8_t MINECART_TRACKS = 0x31;
constexpr uint8_t MINECART_TRACK_SEGMENT = 0x32;
constexpr uint8_t FREIGHT_ELEVATOR = 0x33;
constexpr uint8_t DOOR = 0x34;
constexpr uint8_t MANAGED_GENERIC = 0x35;
constexpr uint8_t ELEVATOR_STATION = 0x36;
constexpr uint8_t ELEVATOR_SEGMENT = 0x37;
constexpr uint8_t GEOLOGICAL_SCANNER = 0x38;
// The belt piece of a conveyor or balancer side.
constexpr uint8_t BELT_LINE_TEMPLATE = 0x39;
constexpr uint8_t BLAST_FURNACE = 0x3a;
constexpr uint8_t MODULAR_ENTITY_MODULE = 0x3b;
constexpr uint8_t WALKWAY = 0x3c;
// A belt connection of a modular building.
constexpr uint8_t MODULAR_CONVEYOR_CONNECTION = 0x3d;
constexpr uint8_t SIGN = 0x3f;
constexpr uint8_t RESOURCE_CONVERTER = 0x40;
constexpr uint8_t COMPONENT_BASED = 0x43;
constexpr uint8_t CONSTRUCTION_DRONE_PORT = 0x44;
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
constexpr uint8_t TRAIN_LOADING_STATION = 0x4d;
constexpr uint8_t AL_START = 0x4e;
constexpr uint8_t AL_RAIL = 0x4f;
constexpr uint8_t AL_PRODUCER = 0x50;
// The rail piece of an assembly-line entity.
constexpr uint8_t RAIL_LINE_TEMPLATE = 0x51;
constexpr uint8_t AL_SEGMENT = 0x52;
// An item node on a rail line.
constexpr uint8_t AL_ITEM_DATA = 0x53;
constexpr uint8_t AL_ITEM = 0x54;
constexpr uint8_t AL_END_CONSUMER = 0x55;
constexpr uint8_t AL_MERGER = 0x56;
constexpr uint8_t AL_SPLITTER = 0x57;
constexpr uint8_t PUMP = 0x58;
constexpr uint8_t IO_FLUID_BOX = 0x59;
constexpr uint8_t RESEARCH = 0x5b;
constexpr uint8_t ESCALATOR = 0x5c;
constexpr uint8_t AUTO_PRODUCER = 0x5d;
constexpr uint8_t ORE_VEIN_MINER = 0x5e;
constexpr uint8_t FRACKING_TOWER = 0x5f;
constexpr uint8_t MODULAR_FLUID_TANK = 0x60;
constexpr uint8_t BOILER = 0x61;
constexpr uint8_t DRONE_TRANSPORT = 0x62;
constexpr uint8_t DISSOLVER = 0x63;
constexpr uint8_t RADIO_TOWER = 0x66;
constexpr uint8_t CONSTRUCTION_WAREHOUSE = 0x67;
constexpr uint8_t TRANSPORT_DRONE = 0x68;
constexpr uint8_t PROVIDER_INFO = 0x69;
constexpr uint8_t ACTIVE_PROVIDER_TASK = 0x6a;
constexpr uint8_t STORAGE_SLOT_INFO = 0x6b;
constexpr uint8_t DELIVERY_REQUEST = 0x6c;
constexpr uint8_t TRANSPORT_DRONE_PORT = 0x6d;
constexpr uint8_t GREENHOUSE = 0x6e;
constexpr uint8_t GENERIC_LOGISTICS_HANDLER = 0x6f;
constexpr uint8_t SALES_ITEM_WAREHOUSE = 0x70;
constexpr uint8_t SALES_CURRENCY_WAREHOUSE = 0x71;
constexpr uint8_t BUDDY_KENNEL = 0x72;
constexpr uint8_t GENERIC_MODULAR_BUILDING = 0x73;
constexpr uint8_t EMERGENCY_BEACON = 0x74;
constexpr uint8_t CRITTER = 0x75;
constexpr uint8_t SCANNING = 0x77;
}  // namespace EntityIdTag

// Whether the id carries the tag; the tag is compared as a whole 64-bit value, so a
// value above 255 matches no id.
constexpr bool entityId_hasTypeTag(uint64_t id, uint64_t tag) {
    return (id >> 56) == tag;
}
