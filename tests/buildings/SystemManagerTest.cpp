// The world systems by type: a duplicate type, the removal order and the editors'
// foldouts as the host's editor opens and closes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "exports/BuildingManagerExports.h"
#include "foundation/SystemManager.h"
#include "support/EditorGui.h"
#include "support/LibrarySettings.h"
#include "support/LogCapture.h"

namespace {

// Records what happens to a few small test systems in one shared list of strings and compares that
// list with the expected order. The list is a function static, so it outlives the systems and
// still receives the entries their destructors write. The first test owns a SystemManager of its
// own, while the SystemEditors fixture adds to the building manager's and lets EditorGui answer
// the foldouts. Since the list is shared, tests clear it before the calls they want to observe.
std::vector<std::string>& events() {
    static std::vector<std::string> recorded;
    return recorded;
}

class RecordingSystem : public SystemManager::System {
public:
    explicit RecordingSystem(const char* name) : System(name) {}
    // This body runs before the System base is destroyed, so name() can still be read.
    ~RecordingSystem() override { events().push_back("deleted " + name()); }
    void onAdded() override { events().push_back("added " + name()); }
    void onRemoved() override { events().push_back("removed " + name()); }
    // The indent is read at the moment of drawing, which shows whether the manager indented before
    // the call.
    void drawEditor() override { events().push_back("draw " + name() + " at " + std::to_string(EditorGui::indent)); }
};

class FirstSystem : public RecordingSystem {
public:
    FirstSystem() : RecordingSystem("FirstSystem") {}
};

class SecondSystem : public RecordingSystem {
public:
    // The name can vary while the type stays the same, so two systems of one type can be told
    // apart in the records.
    explicit SecondSystem(const char* name = "SecondSystem") : RecordingSystem(name) {}
};

TEST(SystemManager, ADuplicateTypeReplacesTheEntryAndKeepsBothInOrder) {
    events().clear();
    LogCapture log;
    {
        // The inner scope destroys the manager, so the removal entries exist before the list is
        // compared.
        SystemManager systems;
        systems.addSystem(std::make_unique<FirstSystem>());
        systems.addSystem(std::make_unique<SecondSystem>());
        systems.addSystem(std::make_unique<SecondSystem>("SecondAgain"));
        EXPECT_EQ(log.messages(), (std::vector<std::string>{"Adding duplicate system of type: SecondAgain"}));
        // The replaced system loses its place in the type map but stays in the vector, so it is
        // still removed and deleted with the others.
        ASSERT_EQ(systems.vec_systems.size(), 3u);
        EXPECT_EQ(systems.map_systemsByType.size(), 2u);
        EXPECT_EQ(systems.findSystem<SecondSystem>()->name(), "SecondAgain");
        EXPECT_EQ(systems.findSystem<FirstSystem>()->manager(), &systems);
        // The lookup matches the exact type: a common base class finds nothing, though both
        // registered types derive from it.
        EXPECT_EQ(systems.findSystem<RecordingSystem>(), nullptr);
    }
    // Told in the order added; removed and deleted the last first.
    EXPECT_EQ(events(), (std::vector<std::string>{"added FirstSystem", "added SecondSystem", "added SecondAgain",
                                                  "removed SecondAgain", "deleted SecondAgain",
                                                  "removed SecondSystem", "deleted SecondSystem",
                                                  "removed FirstSystem", "deleted FirstSystem"}));
}

class SystemEditors : public testing::Test {
protected:
    void SetUp() override {
        initializeLinkedLibrary({.workerThreads = 1});
        systems = &buildingManager->systemManager;
        systems->addSystem(std::make_unique<FirstSystem>());
        systems->addSystem(std::make_unique<SecondSystem>());
        EditorGui::install();
        // Cleared last, so the "added" entries from above do not appear in the drawing lists.
        events().clear();
    }
    void TearDown() override {
        cleanupNativePlugin();
        // The opened names and the callbacks are global and would carry over into the next test.
        EditorGui::opened.clear();
        managedCallbacks = ManagedCallbacks{};
    }

    SystemManager* systems = nullptr;
};

TEST_F(SystemEditors, OpenFoldoutsDrawIndentedInOrderAndNoFoldoutClosesThemAll) {
    // The names are given out of order on purpose: drawing follows the order in which the systems
    // were added.
    EditorGui::opened = {"SecondSystem", "LongChunkSystem", "FirstSystem"};
    buildingManager_drawSystemEditors();
    EXPECT_EQ(events(), (std::vector<std::string>{"draw FirstSystem at 1", "draw SecondSystem at 1"}));
    EXPECT_EQ(EditorGui::indent, 0);
    // The seven world systems come first, each asked with its name.
    EXPECT_EQ(EditorGui::calls.front(), "foldout ScanningSystem");
    // Both recording systems and LongChunkSystem are remembered as open.
    EXPECT_EQ(systems->set_openEditors.size(), 3u);

    // Still open: the host's foldout answers with the state it was given.
    EditorGui::opened.clear();
    events().clear();
    buildingManager_drawSystemEditors();
    EXPECT_EQ(events(), (std::vector<std::string>{"draw FirstSystem at 1", "draw SecondSystem at 1"}));

    // Without the callback the remembered state is dropped too, unlike in the previous call, where
    // it kept the editors open.
    managedCallbacks.guiFoldout = nullptr;
    events().clear();
    buildingManager_drawSystemEditors();
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(systems->set_openEditors.empty());
}

// No library is initialised here, so the export and the lookup each log one line, in call order.
TEST(SystemEditorsWithoutLibrary, TheExportAndTheLookupLogAndDoNothing) {
    LogCapture log;
    buildingManager_drawSystemEditors();
    EXPECT_EQ(BuildingManager::getSystemManager(), nullptr);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "buildingManager_drawSystemEditors: no building manager (initializeNativePlugin was "
                                  "not called)",
                                  "System manager is null!"}));
}

}  // namespace
