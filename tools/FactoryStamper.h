#pragma once
// Stamps a prepared factory layout into the world one building at a time, without the
// player's placement rules: a template at a block position, then items or fluid into it, the
// configuration of assembly-line buildings, or its removal again. No state of its own; every
// call runs on the calling thread between ticks. Sites are not validated: stamping over a
// building is the caller's affair.
#include <cstdint>

#include "foundation/Geometry.h"

namespace FactoryStamper {

// The template at the position: a loader takes the direction (input only with loaderInput),
// a building that takes power lines joins the partner (0 for none) by an internal line when
// the partner takes them too. Answers the new building's id; 0 for a column without a chunk
// (warned), a template that is not registered, a box outside the world's height or the block
// range (logged), and a terrain-block template, which only writes its block.
uint64_t stampTemplate(const Int3& position, uint8_t orientation, const Quaternion& rotation, uint64_t templateId,
                       uint8_t itemMode, bool loaderInput, uint64_t partnerId);
// The element into the free room of the building's first IO fluid box and first fluid box.
void fillWithElement(uint64_t entityId, uint64_t elementTemplateId);
// One item offered to a conveyor, an LVG generator, an assembly-line start (whose pre-charged
// power is first topped up to one item's energy) or producer, a storage or a drone transport
// station; true when it took it.
bool addItem(uint64_t entityId, uint64_t itemTemplateId);
// The start station's object template (none for an id that is not registered, logged); its
// slot is locked again to the template's item, or closed (flags 131) without one, and emptied.
void setAssemblyLineObjectTemplate(uint64_t entityId, uint64_t objectTemplateId);
// The producer's action (none for an id that is not registered, logged); buffered items are
// dropped.
void setAssemblyLineProducerActionTemplate(uint64_t entityId, uint64_t actionTemplateId);
// Demolishes the building into the local player's inventory.
void destroyEntity(uint64_t entityId);

}  // namespace FactoryStamper
