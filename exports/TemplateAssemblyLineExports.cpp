// Assembly lines: the spline data containers their items travel along, the objects they
// assemble with the producer actions, and the per-type data of their buildings.
#include <array>

#include "exports/ExportChecks.h"
#include "exports/TemplateAssemblyLineExports.h"
#include "exports/TemplateExportSupport.h"

namespace {

// Packs two host triples into one connection, point A first. Each pointer is read for three ints,
// so the arrays {4, 0, 1} and {4, 0, 2} become {{4, 0, 1}, {4, 0, 2}}. Nothing is tested for null
// here; every caller runs pointersGiven on the same pointers beforehand.
AssemblyLineConnection hostConnection(const int32_t* pointA, const int32_t* pointB) {
    return {hostInt3(pointA), hostInt3(pointB)};
}

// Finds an assembly-line object by id, or answers null. The export name comes in as an argument
// because __func__ in here would name this helper and not the export the host called. Callers use
// templateManager without a test of their own only after a hit.
AssemblyLineObjectTemplate* findObject(const char* exportName, uint64_t id) {
    return findRegistered(exportName, &TemplateManager::umap_assemblyLineObjectTemplates, id);
}

// Same lookup over the producer actions, used by the two requirement exports below.
AssemblyLineProducerActionTemplate* findAction(const char* exportName, uint64_t id) {
    return findRegistered(exportName, &TemplateManager::umap_assemblyLineProducerActionTemplates, id);
}

}  // namespace

// Creates the container whose points arrive later, one call each, through its id, so it has to run
// before any templateManager_addSplineDataContainerPoint for that id. Without a template manager
// nothing is built.
NATIVE_EXPORT void templateManager_registerSplineDataContainerTemplate(uint64_t id, const char* identifier,
                                                                       uint64_t secondaryId, const char* name,
                                                                       uint32_t pointCount) {
    TemplateManager* registry = templateManagerForExport(__func__);
    if (registry == nullptr) {
        return;
    }
    auto container = newTemplate<SplineDataContainerTemplate>(id, identifier, secondaryId, name);
    // Has to be set before the registration, because std::move gives the container to the registry
    // and it must not be used here afterwards.
    container->pointCount = pointCount;
    registry->registerSplineDataContainerTemplate(std::move(container));
}

// Adds one point to a registered container, or nothing at all when a pointer is missing or one of
// the seven floats is NaN or infinite. The fixed-point triple needs no such test, since an integer
// has no non-finite values.
NATIVE_EXPORT void templateManager_addSplineDataContainerPoint(uint64_t id, uint32_t variant, const float* point,
                                                               const int64_t* point_fpm, const float* orientation) {
    // The order of the two tests matters: || stops at the first failure, so point[0] to
    // orientation[3] are read only once the pointers are known to be there. Swapping the tests
    // would dereference a null pointer before it could be reported.
    if (!pointersGiven(__func__, {point, point_fpm, orientation}, "point data") ||
        !floatsFinite(__func__, {{"point x", point[0]},
                                 {"point y", point[1]},
                                 {"point z", point[2]},
                                 {"orientation x", orientation[0]},
                                 {"orientation y", orientation[1]},
                                 {"orientation z", orientation[2]},
                                 {"orientation w", orientation[3]}})) {
        return;
    }
    // templateManager is used below without a null test, which relies on findRegistered finding
    // nothing when there is no manager.
    if (SplineDataContainerTemplate* container =
            findRegistered(__func__, &TemplateManager::umap_splineDataContainerTemplates, id)) {
        // The position travels in two forms, floats and fixed-point, both taken from the host as
        // given; neither is derived from the other or compared with it here. The orientation keeps
        // the host's order x, y, z, w.
        templateManager->addSplineDataContainerPoint(*container, variant, hostFloat3(point),
                                                     {point_fpm[0], point_fpm[1], point_fpm[2]},
                                                     {orientation[0], orientation[1], orientation[2], orientation[3]});
    }
}

// Registers the object on its own; the exports below add its parts and stages by id, so this one
// must come first. itemId is not written to the template here but goes to the manager along with
// it.
NATIVE_EXPORT void templateManager_registerAssemblyLineObjectTemplate(uint64_t id, const char* identifier,
                                                                      uint64_t secondaryId, const char* name,
                                                                      uint64_t itemId) {
    if (TemplateManager* registry = templateManagerForExport(__func__)) {
        registry->registerAssemblyLineObjectTemplate(
            newTemplate<AssemblyLineObjectTemplate>(id, identifier, secondaryId, name), itemId);
    }
}

// Appends a part and answers its position in vec_parts, which the host needs afterwards as partIdx
// for the part's colour variants. The first part gets 0, the third gets 2. A repeated partId is
// not looked for, so it adds a second entry with an index of its own. An unknown object answers
// NO_TEMPLATE_INDEX.
NATIVE_EXPORT uint32_t templateManager_addAssemblyLineObjectPart(uint64_t id, uint64_t partId, HostBool partFlag,
                                                                 uint64_t partParam) {
    AssemblyLineObjectTemplate* alot = findObject(__func__, id);
    if (alot == nullptr) {
        return NO_TEMPLATE_INDEX;
    }
    // The braces fill the part by member order, with the third member left empty; changing that
    // order in the part type means changing this line too.
    alot->vec_parts.push_back({partId, hostBool(partFlag), {}, partParam});
    // Taken after the push, so the size is at least 1 and the subtraction cannot wrap.
    return static_cast<uint32_t>(alot->vec_parts.size() - 1);
}

// The answer is a running maximum and not this variant's own index: if the highest colour index so
// far is 5, adding a variant with colorIndex 2 still answers 5.
NATIVE_EXPORT int32_t templateManager_addAssemblyLineObjectPartColorVariant(uint64_t id, uint32_t partIdx,
                                                                            uint64_t variantId, int32_t colorIndex,
                                                                            uint64_t paintElementId,
                                                                            uint64_t paintParam) {
    AssemblyLineObjectTemplate* alot = findObject(__func__, id);
    if (alot == nullptr) {
        // A miss adds no variant and still reports the current maximum, so the host can take the
        // latest answer as valid. The lookup also misses when there is no manager, hence the
        // second test, which answers 0.
        return templateManager == nullptr ? 0 : templateManager->maxColorVariantIdx;
    }
    return templateManager->addAssemblyLineObjectPartColorVariant(*alot, partIdx, variantId, colorIndex,
                                                                  paintElementId, paintParam);
}

// Appends a stage with no actions yet. Stages stand in vec_assemblyStages in the order of the
// calls, and stageId is not compared with those already present.
NATIVE_EXPORT void templateManager_addAssemblyLineObjectAssemblyStage(uint64_t id, uint64_t stageId) {
    if (AssemblyLineObjectTemplate* alot = findObject(__func__, id)) {
        alot->vec_assemblyStages.push_back({stageId, {}});
    }
}

// Adds an action directly beneath a stage of the object. Only the object is looked up here;
// stageId and actionTemplateId go to the manager as plain ids, so the stage has to be added first
// for its id to name anything.
NATIVE_EXPORT void templateManager_addAssemblyLineObjectAssemblyStageAction(uint64_t id, uint64_t stageId,
                                                                            uint64_t nodeId,
                                                                            uint64_t actionTemplateId) {
    if (AssemblyLineObjectTemplate* alot = findObject(__func__, id)) {
        templateManager->addAssemblyLineObjectStageAction(*alot, stageId, nodeId, actionTemplateId);
    }
}

// Adds an action beneath another action instead of directly beneath a stage. No stage id is
// passed, so the parent is identified by parentNodeId within the object alone, and that node has
// to be added before its children.
NATIVE_EXPORT void templateManager_addAssemblyLineObjectAssemblyStageAction_nested(uint64_t id,
                                                                                   uint64_t parentNodeId,
                                                                                   uint64_t nodeId,
                                                                                   uint64_t actionTemplateId) {
    if (AssemblyLineObjectTemplate* alot = findObject(__func__, id)) {
        templateManager->addAssemblyLineObjectNestedAction(*alot, parentNodeId, nodeId, actionTemplateId);
    }
}

// Builds the action and registers it together with parentAlotId, which is not stored here but left
// for the manager to use. Requirements are added afterwards through the action's id.
NATIVE_EXPORT void templateManager_registerAssemblyLineProducerActionTemplate(uint64_t id, const char* identifier,
                                                                              uint64_t secondaryId, const char* name,
                                                                              uint64_t parentAlotId,
                                                                              uint64_t actionParam,
                                                                              int32_t actionValue) {
    TemplateManager* registry = templateManagerForExport(__func__);
    if (registry == nullptr) {
        return;
    }
    auto action = newTemplate<AssemblyLineProducerActionTemplate>(id, identifier, secondaryId, name);
    // Both fields are filled while the action is still owned here; the move below gives it away.
    action->actionParam = actionParam;
    action->actionValue = actionValue;
    registry->registerAssemblyLineProducerActionTemplate(std::move(action), parentAlotId);
}

// Adds an item requirement to a registered action; an unknown action id adds nothing. The item id
// and the signed count go to the manager unaltered.
NATIVE_EXPORT void templateManager_addAssemblyLineProducerActionItemRequirement(uint64_t actionId, uint64_t itemId,
                                                                                int32_t count) {
    if (AssemblyLineProducerActionTemplate* action = findAction(__func__, actionId)) {
        templateManager->addProducerActionItemRequirement(*action, itemId, count);
    }
}

// Element counterpart of the item requirement. The amount is an unsigned 64-bit value, where the
// item count is a signed 32-bit one.
NATIVE_EXPORT void templateManager_addAssemblyLineProducerActionElementRequirement(uint64_t actionId,
                                                                                   uint64_t elementId,
                                                                                   uint64_t amount) {
    if (AssemblyLineProducerActionTemplate* action = findAction(__func__, actionId)) {
        templateManager->addProducerActionElementRequirement(*action, elementId, amount);
    }
}

// Fills alStartData, the record with an output connection and no input. The pointers are tested
// before the lookup, so a missing one leaves the building's earlier data as it was.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_Start(uint64_t id, int32_t alValue1, int32_t alValue2,
                                                            const int32_t* outputA, const int32_t* outputB,
                                                            uint64_t alStartParam, uint64_t sdcId) {
    if (!pointersGiven(__func__, {outputA, outputB}, "connection point")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // Replaces the whole record at once. Values in braces are evaluated from left to right, so
        // the spline lookup comes last; if it finds nothing, the other values are stored all the
        // same beside a null spline.
        bot->typeSpecificData.alStartData = {alValue1, alValue2, hostConnection(outputA, outputB), alStartParam,
                                             templateManager->assemblyLineSpline(__func__, "SDC", *bot, sdcId)};
    }
}

// Fills alRailData, which has both an input and an output connection but a single spline container
// for the two.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_Rail(uint64_t id, int32_t alValue1, int32_t alValue2,
                                                           const int32_t* inputA, const int32_t* inputB,
                                                           const int32_t* outputA, const int32_t* outputB,
                                                           uint64_t sdcId) {
    // All four pointers are tested together up front, so the record is either written whole or not
    // touched.
    if (!pointersGiven(__func__, {inputA, inputB, outputA, outputB}, "connection point")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        // Input stands before output, in the member order of alRailData. Both have the same type,
        // so swapping them would compile and reverse the rail's ends.
        bot->typeSpecificData.alRailData = {alValue1, alValue2, hostConnection(inputA, inputB),
                                            hostConnection(outputA, outputB),
                                            templateManager->assemblyLineSpline(__func__, "SDC", *bot, sdcId)};
    }
}

// Fills the producer data, with a separate spline container for each of the two connections.
// Pointers and building are settled first; from there on nothing ends the call early, neither an
// unexpected machine type nor a missing container.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_ProducerEntity(uint64_t id, uint32_t machineType,
                                                                     int32_t alValue1, int32_t alValue2,
                                                                     int32_t alValue3, const int32_t* inputA,
                                                                     const int32_t* inputB, const int32_t* outputA,
                                                                     const int32_t* outputB, uint64_t sdcInputId,
                                                                     uint64_t sdcOutputId) {
    if (!pointersGiven(__func__, {inputA, inputB, outputA, outputB}, "connection point")) {
        return;
    }
    BuildableObjectTemplate* bot = findBuilding(__func__, id);
    if (bot == nullptr) {
        return;
    }
    // Kept all the same.
    if (machineType > 1) {
        // Reports only. Types 0 and 1 pass; 2 is logged and still stored below. The parameter is
        // unsigned, so a host value of -1 arrives as 4294967295 and is reported too.
        logError("templateManager_botTypeSpecific_AL_ProducerEntity: invalid machine type");
    }
    // A reference into the template, so each assignment below changes the registered building
    // directly; with a copy the values would be lost at the end of the call.
    BuildingTypeSpecificData::AlProducer& producer = bot->typeSpecificData.alProducerData;
    producer.machineType = machineType;
    producer.alValue1 = alValue1;
    producer.alValue2 = alValue2;
    producer.alValue3 = alValue3;
    producer.input = hostConnection(inputA, inputB);
    producer.output = hostConnection(outputA, outputB);
    // The two lookups carry different labels, so that a log entry can tell which container is
    // missing.
    producer.sdc_input = templateManager->assemblyLineSpline(__func__, "SDC_input", *bot, sdcInputId);
    producer.sdc_output = templateManager->assemblyLineSpline(__func__, "SDC_output", *bot, sdcOutputId);
}

// Fills the merger data: three inputs, one output and seven spline containers, namely one for each
// input, an internal one for each input and one for the output. The seven ids share one type and
// stand in a row, grouped as inputs, internals and output, so a swapped argument would compile
// unnoticed.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_MergerEntity(
    uint64_t id, int32_t alValue1, int32_t alValue2, int32_t alValue3, int32_t alValue4, int32_t alValue5,
    int32_t alValue6, int32_t alValue7, int32_t alValue8, const int32_t* input1A, const int32_t* input1B,
    const int32_t* input2A, const int32_t* input2B, const int32_t* input3A, const int32_t* input3B,
    const int32_t* outputA, const int32_t* outputB, uint64_t sdcInput1Id, uint64_t sdcInput2Id, uint64_t sdcInput3Id,
    uint64_t sdcInput1InternalId, uint64_t sdcInput2InternalId, uint64_t sdcInput3InternalId, uint64_t sdcOutputId) {
    if (!pointersGiven(__func__, {input1A, input1B, input2A, input2B, input3A, input3B, outputA, outputB},
                       "connection point")) {
        return;
    }
    BuildableObjectTemplate* bot = findBuilding(__func__, id);
    if (bot == nullptr) {
        return;
    }
    BuildingTypeSpecificData::AlMerger& merger = bot->typeSpecificData.alMergerData;
    // alValue1 lands at index 0 and alValue8 at index 7, one below the number in the name.
    merger.alValues = {alValue1, alValue2, alValue3, alValue4, alValue5, alValue6, alValue7, alValue8};
    merger.input1 = hostConnection(input1A, input1B);
    merger.input2 = hostConnection(input2A, input2B);
    merger.input3 = hostConnection(input3A, input3B);
    merger.output = hostConnection(outputA, outputB);
    // Looked up, and so logged, in this order.
    merger.sdc_input1 = templateManager->assemblyLineSpline(__func__, "SDC_input1", *bot, sdcInput1Id);
    // Each lookup stands alone: a miss leaves that one pointer null and the next lookup goes
    // ahead.
    merger.sdc_input2 = templateManager->assemblyLineSpline(__func__, "SDC_input2", *bot, sdcInput2Id);
    merger.sdc_input3 = templateManager->assemblyLineSpline(__func__, "SDC_input3", *bot, sdcInput3Id);
    merger.sdc_input1_internal =
        templateManager->assemblyLineSpline(__func__, "SDC_input1_internal", *bot, sdcInput1InternalId);
    merger.sdc_input2_internal =
        templateManager->assemblyLineSpline(__func__, "SDC_input2_internal", *bot, sdcInput2InternalId);
    merger.sdc_input3_internal =
        templateManager->assemblyLineSpline(__func__, "SDC_input3_internal", *bot, sdcInput3InternalId);
    merger.sdc_output = templateManager->assemblyLineSpline(__func__, "SDC_output", *bot, sdcOutputId);
}

// Mirror of the merger, with one input, three outputs and four spline containers, none of them
// internal. The input's container id comes last in the list although the input connection comes
// first, and callers have to match that.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_SplitterEntity(
    uint64_t id, int32_t alValue1, int32_t alValue2, int32_t alValue3, int32_t alValue4, int32_t alValue5,
    const int32_t* inputA, const int32_t* inputB, const int32_t* output1A, const int32_t* output1B,
    const int32_t* output2A, const int32_t* output2B, const int32_t* output3A, const int32_t* output3B,
    uint64_t sdcOutput1Id, uint64_t sdcOutput2Id, uint64_t sdcOutput3Id, uint64_t sdcInputId) {
    if (!pointersGiven(__func__, {inputA, inputB, output1A, output1B, output2A, output2B, output3A, output3B},
                       "connection point")) {
        return;
    }
    BuildableObjectTemplate* bot = findBuilding(__func__, id);
    if (bot == nullptr) {
        return;
    }
    BuildingTypeSpecificData::AlSplitter& splitter = bot->typeSpecificData.alSplitterData;
    // Indices 0 to 4 hold alValue1 to alValue5.
    splitter.alValues = {alValue1, alValue2, alValue3, alValue4, alValue5};
    splitter.input = hostConnection(inputA, inputB);
    splitter.output1 = hostConnection(output1A, output1B);
    splitter.output2 = hostConnection(output2A, output2B);
    splitter.output3 = hostConnection(output3A, output3B);
    splitter.sdc_output1 = templateManager->assemblyLineSpline(__func__, "SDC_output1", *bot, sdcOutput1Id);
    splitter.sdc_output2 = templateManager->assemblyLineSpline(__func__, "SDC_output2", *bot, sdcOutput2Id);
    splitter.sdc_output3 = templateManager->assemblyLineSpline(__func__, "SDC_output3", *bot, sdcOutput3Id);
    // Looked up last, following the parameter order, so a missing input container is logged after
    // any missing output ones.
    splitter.sdc_input = templateManager->assemblyLineSpline(__func__, "SDC_input", *bot, sdcInputId);
}

// Counterpart of the start building: an input connection, no output and one spline container. Here
// too a null pointer ends the call before the building is looked up.
NATIVE_EXPORT void templateManager_botTypeSpecific_AL_EndConsumer(uint64_t id, int32_t alValue1, int32_t alValue2,
                                                                  int32_t alValue3, const int32_t* inputA,
                                                                  const int32_t* inputB, uint64_t sdcId) {
    if (!pointersGiven(__func__, {inputA, inputB}, "connection point")) {
        return;
    }
    if (BuildableObjectTemplate* bot = findBuilding(__func__, id)) {
        BuildingTypeSpecificData::AlEndConsumer& consumer = bot->typeSpecificData.alEndConsumerData;
        consumer.alValue1 = alValue1;
        consumer.alValue2 = alValue2;
        consumer.alValue3 = alValue3;
        consumer.input = hostConnection(inputA, inputB);
        // The building is passed along with the container id, so this lookup can run only once the
        // building has been found.
        consumer.sdc = templateManager->assemblyLineSpline(__func__, "SDC", *bot, sdcId);
    }
}
