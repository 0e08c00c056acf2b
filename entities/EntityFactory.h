#pragma once
// The only place where buildings come into being: a new building from its template, or a
// restored one from its savegame record. The template's type code selects the class; the
// factory then wires the building's components, power consumers, fuel managers and
// logistics record in a fixed order, calls its initializeNew or initFromSavegame and
// registers it with the building manager.
//
// The factory knows every class through its class table, which the life cycle fills from
// the layer above every subsystem (the classes live in their subsystems' folders). Content
// and savegames are outside input: a type code without a class, a template the base class
// refuses, a record without box or template and an id that is already registered are
// logged and refused with null, before any id is drawn or any object is made.
#include <cstdint>

#include "foundation/Geometry.h"

class BuildableEntity;
struct BuildableEntityData;
struct BuildableObjectTemplate;

// What the factory knows of one building class: the kind tag of its ids and its two
// constructors (a new building with the id the factory drew for it, a restored one).
struct BuildingClass {
    uint8_t typeTag = 0;
    BuildableEntity* (*createNew)(uint64_t id, const Int3& position, uint8_t orientationY,
                                  const Quaternion& orientationUnlocked, const Int3& size,
                                  BuildableObjectTemplate* buildableObjectTemplate, int32_t itemMode,
                                  int32_t managedCreationData) = nullptr;
    BuildableEntity* (*createFromSavegame)(const BuildableEntityData& record) = nullptr;
};

// The class T as the factory builds it; T names its tag as TYPE_TAG.
template <typename T>
BuildingClass buildingClassOf() {
    BuildingClass made;
    made.typeTag = T::TYPE_TAG;
    made.createNew = [](uint64_t id, const Int3& position, uint8_t orientationY, const Quaternion& rotation,
                        const Int3& size, BuildableObjectTemplate* tmpl, int32_t itemMode,
                        int32_t managedCreationData) -> BuildableEntity* {
        return new T(id, position, orientationY, rotation, size, tmpl, itemMode, managedCreationData);
    };
    made.createFromSavegame = [](const BuildableEntityData& record) -> BuildableEntity* { return new T(record); };
    return made;
}

namespace EntityFactory {

// Type codes run from 0 to 70; not every code has a class.
constexpr int32_t TYPE_CODE_COUNT = 71;

// Enters the class of a type code (0 to 70) into the class table.
void registerBuildingClass(int32_t typeCode, const BuildingClass& buildingClass);
// The class of the type code, or null when it has none.
const BuildingClass* findBuildingClass(int32_t typeCode);

// A new building of the template's class: its main box at position with the size in world
// axes. additionalData01 goes unchanged to the building's initializeNew. The building
// manager owns what is returned; null after a logged refusal.
BuildableEntity* createNewEntity(const Int3& position, uint8_t orientationY, const Quaternion& orientationUnlocked,
                                 const Int3& size, BuildableObjectTemplate* buildableObjectTemplate,
                                 int32_t itemMode, int32_t managedCreationData, uint64_t additionalData01);

// A building restored from its record of the saved list of the type code, with its saved
// id; no id counter changes. Null after a logged refusal: the load skips the record.
BuildableEntity* createEntityFromSavegame(const BuildableEntityData& record, int32_t typeCode);

}  // namespace EntityFactory
