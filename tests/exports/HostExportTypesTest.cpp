// The host calls every export through a function-pointer type of its own (host/); a
// type that differs from the library's declaration would pass the arguments wrongly
// without any error at run time, so each pair is checked when the tests compile.
#include <type_traits>

#include "exports/BeltExports.h"
#include "exports/BuildingManagerExports.h"
#include "exports/CharacterExports.h"
#include "exports/EnergySystemExports.h"
#include "exports/FluidExports.h"
#include "exports/EntityExports.h"
#include "exports/FoundationExports.h"
#include "exports/ItemEventExports.h"
#include "exports/ItemExports.h"
#include "exports/LockstepExports.h"
#include "exports/ModularExports.h"
#include "exports/SavegameExports.h"
#include "exports/TemplateExports.h"
#include "exports/WorldExports.h"
#include "host/BuildingExportTypes.h"
#include "host/EnergyExportTypes.h"
#include "host/FluidExportTypes.h"
#include "host/LogisticsExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/MeshingExportTypes.h"
#include "host/ModularExportTypes.h"
#include "host/NativeLibrary.h"
#include "host/ProductionExportTypes.h"
#include "host/SavegameExportTypes.h"
#include "host/TemplateExportTypes.h"
#include "host/UpgradeExportTypes.h"
#include "host/WorldExportTypes.h"

// Compares the host's type with the type of the export's address, which must match exactly: return
// type, parameter types and their order, with no implicit conversions. An export that none of the
// included headers declares fails to compile as well. The stringised arguments make the message
// name both sides, for example "cleanupNativePlugin is not declared as the host's VoidFn". The
// macro ends without a semicolon, so each use supplies its own.
#define HOST_CALLS_AS(HostType, exportName)                                    \
    static_assert(std::is_same_v<native::HostType, decltype(&exportName)>, \
                  #exportName " is not declared as the host's " #HostType)

// A callback type is a type on both sides, with no export whose address could be taken, so it is
// compared directly and not through the macro.
static_assert(std::is_same_v<native::DebugCallback, DebugCallback>);

// Life cycle
HOST_CALLS_AS(InitializeFn, initializeNativePlugin);
// One host type may stand for several exports, as VoidFn does here and for three of the template
// exports below. Giving one of them a parameter breaks its line alone, and it then needs a host
// type of its own; changing VoidFn itself would break the others.
HOST_CALLS_AS(VoidFn, cleanupNativePlugin);
HOST_CALLS_AS(VoidFn, debugLogTest);
// The callback's signature is part of the registering function's type. Changing the callback's
// parameters on one side therefore shows up in the registration too, not just in the comparison of
// the callback types above.
HOST_CALLS_AS(RegisterDebugFn, registerNativeDebugCallback);

// Templates
HOST_CALLS_AS(VoidFn, templateManager_initialize_appStart);
HOST_CALLS_AS(VoidFn, templateManager_initialize_gameStart);
HOST_CALLS_AS(VoidFn, templateManager_postProcess);
HOST_CALLS_AS(RegisterItemTemplateFn, templateManager_registerItemTemplate);
HOST_CALLS_AS(SetItemTemplateFlagFn, templateManager_setItemTemplateFlag);
HOST_CALLS_AS(SetBuildableObjectTemplateFn, templateManager_setBuildableObjectTemplate);
// Items and buildable objects are finalised through the same host type, so this line and the
// buildable object's line further down have to change together.
HOST_CALLS_AS(FinalizeTemplateFn, templateManager_finalizeItemTemplate);
HOST_CALLS_AS(RegisterElementTemplateFn, templateManager_registerElementTemplate);
HOST_CALLS_AS(SetElementTemplateAsFuelFn, templateManager_setElementTemplateAsFuel);
HOST_CALLS_AS(RegisterBuildableObjectTemplateFn, templateManager_registerBuildableObjectTemplate);
HOST_CALLS_AS(BotAddItemBufferMapEntryFn, templateManager_bot_addItemBufferMapEntry);
HOST_CALLS_AS(BotEnableFuelManagerElementalFn, templateManager_bot_enableFuelManagerElemental);
HOST_CALLS_AS(FinalizeTemplateFn, templateManager_finalizeBuildableObjectTemplate);
HOST_CALLS_AS(RegisterCraftingRecipeFn, templateManager_registerCraftingRecipe);
// Item and element amounts have separate host types, here and for the blast furnace modes, so the
// signature of one can change without touching the other.
HOST_CALLS_AS(AddCraftingRecipeItemIOFn, templateManager_addCraftingRecipeItemTemplateIO);
HOST_CALLS_AS(AddCraftingRecipeElementIOFn, templateManager_addCraftingRecipeElementTemplateIO);
HOST_CALLS_AS(AddCraftingRecipeTagHashFn, templateManager_addCraftingRecipeTagHash);
HOST_CALLS_AS(SetCraftingRecipeUnlockedStateFn, templateManager_setCraftingRecipeUnlockedState);
HOST_CALLS_AS(RegisterCraftingTagFn, templateManager_registerCraftingTag);
HOST_CALLS_AS(RegisterBlastFurnaceModeFn, templateManager_registerBlastFurnaceMode);
HOST_CALLS_AS(AddBlastFurnaceModeItemIOFn, templateManager_addBlastFurnaceModeItemTemplateIO);
HOST_CALLS_AS(AddBlastFurnaceModeElementIOFn, templateManager_addBlastFurnaceModeElementTemplateIO);
HOST_CALLS_AS(AddTerrainBlockTypeFn, templateManager_addTerrainBlockType);
HOST_CALLS_AS(SetTerrainBlockTypeFlagFn, templateManager_setTerrainBlockTypeFlag);
// The plain flag and the decor flag share one type. The check proves that the arguments are passed
// correctly, not that the host looked up the right one of the two names: swapping them would still
// compile.
HOST_CALLS_AS(SetTerrainBlockTypeFlagFn, templateManager_setTerrainBlockTypeDecorFlag);
HOST_CALLS_AS(AddLiquidTemplateFn, templateManager_addLiquidTemplate);
HOST_CALLS_AS(RegisterOreVeinTemplateFn, templateManager_registerOreVeinTemplate);
HOST_CALLS_AS(AddBiomeLayerFn, templateManager_addBiomeLayer);
HOST_CALLS_AS(RegisterBiomeLayerWithBiomeFn, templateManager_registerBiomeLayerWithBiome);
HOST_CALLS_AS(AddBiomeLayerDataFn, templateManager_addBiomeLayerData);
HOST_CALLS_AS(AddBiomeLayerDecorFn, templateManager_addBiomeLayerDecor);
HOST_CALLS_AS(SetNoiseFromNoiseTemplateFn, templateManager_setNoiseFromNoiseTemplate);
HOST_CALLS_AS(RegisterSpecialWorldObjectTemplateFn, templateManager_registerSpecialWorldObjectTemplate);
HOST_CALLS_AS(RegisterBiomeIdWithSpecialWorldObjectTemplateFn,
              templateManager_registerBiomeIdWithSpecialWorldObjectTemplate);
HOST_CALLS_AS(RegisterCritterTemplateFn, templateManager_registerCritterTemplate);
HOST_CALLS_AS(BotConveyorFn, templateManager_botTypeSpecific_conveyor);
HOST_CALLS_AS(BotLoaderFn, templateManager_botTypeSpecific_loader);
HOST_CALLS_AS(BotProducerFn, templateManager_botTypeSpecific_producerEntity);
// A tag hash and, on the next line, a crafting recipe go through the same type. What the value
// means is not part of a signature, so passing one where the other belongs is not caught here.
HOST_CALLS_AS(BotIdValueFn, templateManager_botTypeSpecific_producerEntity_pushTagHash);
HOST_CALLS_AS(BotIdValueFn, templateManager_botTypeSpecific_baseStationEntity_addCraftingRecipe);
HOST_CALLS_AS(BotInt32Fn, templateManager_botTypeSpecific_storageEntity);
HOST_CALLS_AS(BotInt32Fn, templateManager_botTypeSpecific_conveyorBalancer);
HOST_CALLS_AS(BotBurnerGeneratorFn, templateManager_botTypeSpecific_burnerGenerator);
HOST_CALLS_AS(BotPipeFn, templateManager_botTypeSpecific_pipe);
// The fluid box and strut managers are enabled through types of their own, while the conveyor
// connection manager uses the general EnableComponentFn. A change to that general type leaves the
// first two alone.
HOST_CALLS_AS(EnableFluidBoxManagerFn, templateManager_enableComponent_FluidBoxManager);
HOST_CALLS_AS(RegisterFluidBoxFn, templateManager_component_FluidBoxManager_registerFluidBox);
HOST_CALLS_AS(RegisterFluidBoxConnectorFn, templateManager_component_FluidBoxManager_registerFluidBoxConnector);
HOST_CALLS_AS(SetAsModularBuildingFn, templateManager_setAsModularBuilding);
HOST_CALLS_AS(RegisterModularConnectionNodeFn, templateManager_registerModularBuildingConnectionNode);
HOST_CALLS_AS(RegisterModularConnectionNodeDataFn, templateManager_registerModularConnectionNodeData);
HOST_CALLS_AS(RegisterModularConnectionNodePositionFn, templateManager_registerModularConnectionNodeData_PositionData);
HOST_CALLS_AS(RegisterModularBuildingLimitFn, templateManager_registerModularBuildingLimit);
HOST_CALLS_AS(EnableStrutManagerFn, templateManager_enableComponent_StrutManager);
HOST_CALLS_AS(RegisterStrutPillarBoxFn, templateManager_component_StrutManager_registerStrutPillarAABB);
// Costs and demolition rubble are registered through one type, so a field added for one of them
// means either extending both exports or splitting the host type.
HOST_CALLS_AS(RegisterModularItemAmountFn, templateManager_registerModularItemCost);
HOST_CALLS_AS(RegisterModularItemAmountFn, templateManager_registerModularDemolishRubble);
HOST_CALLS_AS(EnableComponentFn, templateManager_enableComponent_ConveyorConnectionManager);
HOST_CALLS_AS(RegisterConveyorConnectionFn, templateManager_component_ConveyorConnectionManager_registerConnection);

// World generation
HOST_CALLS_AS(RegisterBedrockIdxFn, chunks_registerBedrockIdx);
HOST_CALLS_AS(RegisterTerrainTypeFn, chunks_registerTerrainType);
HOST_CALLS_AS(RegisterBuildingPartTypeFn, chunks_registerBuildingPartType);
HOST_CALLS_AS(RegisterOreTypeFn, chunks_registerOreType);
HOST_CALLS_AS(RegisterFixedOrePatchDataFn, chunks_registerFixedOrePatchData);
HOST_CALLS_AS(RegisterReservoirTypeFn, chunks_registerReservoirType);
HOST_CALLS_AS(RegisterWorldLayerFn, chunks_registerWorldLayer);
HOST_CALLS_AS(LoadBiomeGridFromPathFn, chunks_loadBiomeGridFromPath);
HOST_CALLS_AS(RegisterBiomeFn, chunks_registerBiome);
HOST_CALLS_AS(RegisterMapColorPriorityFn, chunks_registerMapColorPriority);
// The return type is compared as well: a decor type handed out as void* on one side and as a typed
// pointer on the other would fail, although both are passed in the same way.
HOST_CALLS_AS(CreateDecorTypeFn, WorldDecorGenerationSystem_createDecorType);
HOST_CALLS_AS(MapDecorIdToBotFn, WorldDecorGenerationSystem_mapDecorIdToBot);
HOST_CALLS_AS(RegisterDecorWithTerrainBlockTypeFn, WorldDecorGenerationSystem_registerDecorWithTerrainBlockType);

// Streaming
static_assert(std::is_same_v<native::ChunkRegisteredCallback, ChunkRegisteredCallback>);
// Rendering and simulation registration have the same signature, so which of the two callbacks
// gets set depends on the looked-up name alone.
HOST_CALLS_AS(RegisterChunkRegisteredFn, registerNativeCB_chunkRegisteredWithRendering);
HOST_CALLS_AS(RegisterChunkRegisteredFn, registerNativeCB_chunkRegisteredWithSimulation);
// ChunkIdFn covers three exports. Widening or narrowing the chunk id in one of them fails on that
// line, whereas changing it throughout the library fails on all three until the host's type
// follows.
HOST_CALLS_AS(ChunkIdFn, createChunkAsyncEvent_processEvent);
HOST_CALLS_AS(ChunkIdFn, chunkManager_addVisibleChunk);
HOST_CALLS_AS(ChunkIdFn, chunkManager_slidingWindowUpdateCallback);
HOST_CALLS_AS(WaitUntilAllChunksFn, waitUntilAllChunksForInitialStartup);
HOST_CALLS_AS(TerrainPtrFn, chunkManager_getTerrainPtr);
HOST_CALLS_AS(RemoveTerrainFn, removeTerrainEvent_process);

// Characters, inventories and item events
HOST_CALLS_AS(CreateCharacterFn, characterManager_createNew);
// Adding and removing are held to separate types, so either may gain a parameter or an out value
// without the other.
HOST_CALLS_AS(AddItemFn, inventoryManager_tryAddItemAtAnyPosition);
HOST_CALLS_AS(RemoveItemFn, inventoryManager_tryRemoveItem);
HOST_CALLS_AS(CountItemFn, inventoryManager_countByItemTemplateById);
HOST_CALLS_AS(TriggerChangeCallbackFn, inventoryManager_triggerManualChangeCallback);
HOST_CALLS_AS(SlotDataFn, inventoryManager_accessSlotDataById);
HOST_CALLS_AS(RegisterErrorMessageFn, registerNativeErrorMessageCallback);
HOST_CALLS_AS(ItemMoveFn, itemMoveEvent_wrapper);
HOST_CALLS_AS(ItemSplitFn, itemSplitStackEvent_wrapper);
HOST_CALLS_AS(ItemQuickMoveFn, itemQuickMoveEvent_wrapper);
// Quick insert and quick take share a type although they move items in opposite directions; the
// direction lies in the export's name and is not checked here.
HOST_CALLS_AS(ItemQuickAllFn, itemQuickInsertEvent_wrapper);
HOST_CALLS_AS(ItemQuickAllFn, itemQuickTakeEvent_wrapper);
HOST_CALLS_AS(ItemDestroyFn, itemDestroyEvent_wrapper);
HOST_CALLS_AS(ItemDropFn, ItemDropEvent_processEvent);
HOST_CALLS_AS(DroppedItemPickUpFn, DroppedItemInteractionEvent_processEvent);

// Placement, demolition and polling
HOST_CALLS_AS(SpawnInitialBuildingsFn, buildingManager_spawnInitialBuildings);
HOST_CALLS_AS(ValidateConstructionFn, buildingManager_validateConstruction_buildableEntityWrapper);
HOST_CALLS_AS(ConstructFn, buildingManager_constructBuildableWrapper);
HOST_CALLS_AS(DemolishFn, buildingManager_demolishBuildableWrapper);
HOST_CALLS_AS(FindByAnchorFn, buildingManager_tryGetBuildableEntityByAnchorPos);
HOST_CALLS_AS(InventoryAccessorsFn, buildingManager_getInventoryAccessors);
HOST_CALLS_AS(LoaderLastMoveFn, loaderEntity_getLastItemMovedInfo);
HOST_CALLS_AS(PollEventsFn, pollingManager_pollEvents);

// Chunk meshing
HOST_CALLS_AS(CreateVoxelMesherFn, chunks_createVoxelMesher);
HOST_CALLS_AS(AddVoxelMeshToMesherFn, chunks_addVoxelMeshToMesher);
HOST_CALLS_AS(SetTerrainTypeVoxelMesherFn, chunks_setTerrainTypeVoxelMesher);
HOST_CALLS_AS(CreateVoxelTilerFn, chunks_createVoxelTiler);
// Types of equal size still count as different: bool and uint8_t are both one byte, yet an answer
// declared as one here and as the other in the library fails.
HOST_CALLS_AS(CanPushMeshGenerationJobFn, chunks_canPushMeshGenerationJob);
HOST_CALLS_AS(PushMeshGenerationJobFn, chunks_pushMeshGenerationJob);
HOST_CALLS_AS(GetMeshGenerationJobsInFlightFn, chunks_getMeshGenerationJobsInFlight);
HOST_CALLS_AS(SetLightmapDebuggingEnabledFn, chunkManager_setLightmapDebuggingEnabled);
HOST_CALLS_AS(RegisterFinishChunkMeshingFn, registerNativeCB_finishChunkMeshing);
HOST_CALLS_AS(RegisterSpawnEnvironmentEffectsFn, chunks_registerSpawnEnvironmentEffectsAsyncCB);

// The tick's event-level actions and the resource distribution map
HOST_CALLS_AS(EventLevelActionsFn, lockstepTickUpdate_eventLevelActions);
HOST_CALLS_AS(RegisterChunkIdCallbackFn, registerNativeCB_dbgPushChunkGenerationForBenchmarkTests);
HOST_CALLS_AS(CreateResourceMapFn, _dbg_createResourceDistributionMap);

// Savegame and the chunk library block
HOST_CALLS_AS(PrepareSavegameFn, savegameManager_prepareSavegame);
HOST_CALLS_AS(PopulateSavegameFn, savegameManager_populateSavegame);
HOST_CALLS_AS(FinalizeSavegameFn, savegameManager_finalizeSavegame);
HOST_CALLS_AS(PopulateByteDataFn, savegameManager_populateByteData);
HOST_CALLS_AS(LoadSavegameFn, savegameManager_loadData);
// Integer widths matter most for sizes. If the library returned 32 bits and the host read 64, the
// upper half could hold anything, and a buffer allocated from that size would be wrong. The
// comparison rejects such a pair before it can run.
HOST_CALLS_AS(LibraryBlockSizeFn, chunks_toSavegame_getRequiredByteSizeForLibData);
HOST_CALLS_AS(WriteLibraryBlockFn, chunks_toSavegame_writeLibData);
HOST_CALLS_AS(ReadLibraryBlockFn, chunks_fromSavegame_readLibData);

// Fluids
HOST_CALLS_AS(DebugFillPipeFn, DebugFillPipeEvent_processEvent);
// A parameter written as an array is adjusted to a pointer, so float[3] and float* are the same
// type here. The number of elements the caller must provide is therefore not compared, and a
// change to it has to be made on both sides by hand.
HOST_CALLS_AS(FluidBoxDbgDataFn, fluidBoxManager_getFluidBoxDbgData);

// Modular buildings and struts
HOST_CALLS_AS(ModularSetStateFn, modularEntityBase_setState);
HOST_CALLS_AS(ModularModuleCountsFn, modularEntityBase_populateModuleCountArray);
// The base's entity id and its bot id are fetched through one type, so the compiler does not tell
// the two results apart.
HOST_CALLS_AS(ModuleBaseFn, modularEntityModule_getBaseEntityId);
HOST_CALLS_AS(ModuleBaseFn, modularEntityModule_getBaseBotId);
HOST_CALLS_AS(StrutSetStateFn, strutManager_setExternalState);
HOST_CALLS_AS(StrutGetStateFn, strutManager_getState);

// Upgrades in place and dynamite (host/Upgrades.cpp).
HOST_CALLS_AS(BotWorldDecorFn, templateManager_botTypeSpecific_worldDecor);
HOST_CALLS_AS(ConveyorSystemUpgradeHandlerFn, buildingManager_conveyorSystemUpgradeHandler);
HOST_CALLS_AS(ProcessUpgradeEventFn, buildingManager_processUpgradeEvent);
// Starting and finalising an explosion look alike to the type system. That both steps are called,
// and in which order, has to be ensured by the host and covered by tests that run.
HOST_CALLS_AS(DynamiteStepFn, buildingManager_startDynamiteExplosion);
HOST_CALLS_AS(DynamiteStepFn, buildingManager_finalizeDynamiteExplosion);
HOST_CALLS_AS(ProcessDynamiteExplosionFn, buildingManager_processDynamiteExplosion);
HOST_CALLS_AS(EntityExistsFn, buildingManager_doesEntityExist);

// Producers
HOST_CALLS_AS(ProducerSetTaskFn, producerEntity_setTask);
HOST_CALLS_AS(ProducerPollingFn, producerEntity_queryPollingData);
HOST_CALLS_AS(BuildingCharacterEventFn, buildableEntity_quickInsertHandler);

// The small factories (host/SmallFactories.cpp).
HOST_CALLS_AS(AutoProducerPollingFn, autoProducerEntity_queryPollingData);
// The polling exports here each have a host type of their own, so the values reported for one kind
// of building can be extended without changing the calls for the others.
HOST_CALLS_AS(GreenhousePollingFn, greenhouseEntity_queryPollingData);
HOST_CALLS_AS(DissolverPollingFn, dissolverEntity_queryPollingData);
HOST_CALLS_AS(BaseStationFurnacePollingFn, baseStationEntity_queryFurnacePollingData);
HOST_CALLS_AS(BaseStationInteractionFn, baseStationEntity_processFurnaceInteraction);
// The name begins with itTypeSpecific, unlike the botTypeSpecific exports around it. Names are
// matched literally by the macro, so both spellings must stay as the library declares them.
HOST_CALLS_AS(BotIdIdValueFn, templateManager_itTypeSpecific_registerAutoProducerRecipe);
HOST_CALLS_AS(BotAutoProducerFn, templateManager_botTypeSpecific_autoProducerEntity);
HOST_CALLS_AS(BotGreenhouseFn, templateManager_botTypeSpecific_greenhouse);
HOST_CALLS_AS(BotGreenhouseInputFn, templateManager_botTypeSpecific_greenhouseInput);
HOST_CALLS_AS(BotDissolverFn, templateManager_botTypeSpecific_dissolver);

// The building-part energy grid (host/EnergyGrid.cpp).
HOST_CALLS_AS(EnergySystemIdByEntityIdFn, energySystem_getEnergySystemIdByEntityId);
HOST_CALLS_AS(ValidateEnergySystemIdFn, energySystem_validateEnergySystemId);
HOST_CALLS_AS(PoleGridUIDataFn, energySystem_getUIDataForPoleGrid);
HOST_CALLS_AS(BurnerGeneratorPollingFn, burnerGeneratorEntity_queryPollingData);

// Solar power (host/SolarPower.cpp).
HOST_CALLS_AS(BotBatteryFn, templateManager_botTypeSpecific_battery);
HOST_CALLS_AS(BotSolarPanelFn, templateManager_botTypeSpecific_solarPanel);
// A call through a looked-up pointer converts its arguments to the host's parameter types, not the
// library's. A double on one side and a float on the other would therefore arrive as a wrong
// number, not as a rounded one.
HOST_CALLS_AS(SetSunAngleFn, setSunAngle);
HOST_CALLS_AS(SolarPanelPollingFn, solarPanelEntity_queryPollingData);
HOST_CALLS_AS(BatteryPollingFn, batteryEntity_queryPollingData);

// Transport drone ports (host/DronePorts.cpp).
HOST_CALLS_AS(TransportDronePortPollingFn, transportDronePortEntity_queryPollingData);
HOST_CALLS_AS(TransportDronePortLastTargetFn, transportDronePortEntity_getLastTargetEntityId);
HOST_CALLS_AS(BotTransportDronePortFn, templateManager_botTypeSpecific_transportDronePort);
HOST_CALLS_AS(BotTransportDronePortOffsetFn, templateManager_botTypeSpecific_transportDronePort_pushDroneOffset);
HOST_CALLS_AS(DroneTransportPollingFn, droneTransportEntity_queryPollingData);
// For strings, const on what is pointed to counts: char* and const char* differ. Const on the
// parameter itself does not, since it is dropped from a function's type. The station's and the
// destination's name share this type.
HOST_CALLS_AS(DroneTransportSetNameFn, droneTransportEntity_setStationName);
HOST_CALLS_AS(DroneTransportSetNameFn, droneTransportEntity_setDestinationName);
HOST_CALLS_AS(DroneTransportGetNameFn, droneTransportEntity_getStationName);
HOST_CALLS_AS(DroneTransportLoadConditionsFn, droneTransportEntity_setLoadConditions);
HOST_CALLS_AS(DroneTransportShipPositionFn, droneTransportEntity_getShipPosition);
// Nothing here is called: the export's name is used only inside decltype, which does not evaluate
// it. The checks hold at compile time and leave no test to run, so a new host type is not covered
// until a line is added for it.
HOST_CALLS_AS(BotDroneTransportFn, templateManager_botTypeSpecific_droneTransport);
