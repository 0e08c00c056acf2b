/*
 * Keeps the list template's log texts out of the header, which so needs neither the log nor the
 * plugin manager.
 */
#include "foundation/QuorLinkedList.h"

#include "foundation/Log.h"
#include "foundation/PluginManager.h"

void warnOnLeakedListNodes(int32_t nodeCount) {
    // At exit the pools free every node anyway.
    if (nodeCount > 0 && !pluginManager.gameExitCalled) {
        logWarning("~QuorLinkedList(): node count > 0, most likely a memory leak!");
    }
}

void logListNodeHasParent(const char* operation) {
    logError("QuorLinkedList: node parent is not null ({})", operation);
}

void logListEmpty(const char* operation) {
    logError("quorlinkedlist.{} called, but count is 0!", operation);
}

// addAfter and removeNode call this and then return with the list unchanged.
void logListNodeNotInList(const char* operation) {
    logError("quorlinkedlist.{}: node not in list!", operation);
}
