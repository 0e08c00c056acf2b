#pragma once
#include <string_view>
// The only place where buildings come into being: a new building from its template, or a
// restored one from its savegame record. The template's type code selects the class; the
// factory then wires the building's components, power consumers, fuel managers and
// logistics record in a fixed order, calls its initializeNew or initFromSavegame and
// registers it with the building manager.
//
// The factory knows every kind through its row (entities/KindProcs.h): the row's building
// class makes its buildings (the classes live in their subsystems' folders). Content
// and savegames are outside input: a type code without a class, a template the base class
// refuses, a record without box or template and an id that is already registered are
// logged and refused with null, before any id is drawn or any object is made.
#include <cstdint>

#include "entities/KindProcs.h"
#include "foundation/Geometry.h"

class BuildableEntity;
struct BuildableEntityData;
struct BuildableObjectTemplate;

namespace EntityFactory {

// Type codes run from 0 to 70; not every code has a class.
constexpr int32_t TYPE_CODE_COUNT = 71;

// Builds the type code's buildings (0 to 70) with another class than its kind's row names
// (a test's stand-in); entering the row's own class again undoes it.
void registerBuildingClass(int32_t typeCode, const BuildingClass& buildingClass);
// The class the type code's buildings are made of, or null when it has no kind.
const BuildingClass* findBuildingClass(int32_t typeCode);

// A new building of the template's class: its main box at position with the size in world
// axes. additionalData01 goes unchanged to the building's initializeNew. The building
// manager owns what is returned; null after a logged refusal.
BuildableEntity* createNewEntity(const Int3& position, uint8_t orientationY, const Quaternion& orientationUnlocked,
                                 const Int3& size, BuildableObjectTemplate* buildableObjectTemplate,
                                 int32_t itemMode, int32_t managedCreationData, uint64_t additionalData01);

// A building restored from its record of the saved list of the type code, with its saved
// id; no id counter changes. Null after a logged refusal: the load skips the record. A
// record whose id tag or template is another kind's is refused, naming listName.
BuildableEntity* createEntityFromSavegame(const BuildableEntityData& record, int32_t typeCode,
                                          std::string_view listName = {});

}  // namespace EntityFactory
