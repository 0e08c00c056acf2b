#pragma once
// The transport objects that the chunks register, with the values their chunk's
// visibility events carry: the transport building classes the chunks name (elevator
// segments: transport/ElevatorSegment.h; train tracks: transport/TrainTracks.h).
#include <cstdint>

#include "foundation/Geometry.h"
#include "transport/FreightElevatorEntity.h"
#include "transport/MinecartDepotEntity.h"
#include "transport/ElevatorSegment.h"
#include "transport/MinecartTracksEntity.h"
#include "world/ChunkResident.h"

struct chunk_t;
