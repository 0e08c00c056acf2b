#pragma once
#include <cstdint>

// The intrusive doubly linked list that strings pooled nodes together (belt items,
// rail items, the template nodes of segments). It owns no node: nodes come from and go
// back to their pools through their owners, so a list that dies with nodes in it has
// lost them, unless the whole game is going and the pools with it.
template <typename T>
class QuorLinkedList;

// The links each element carries.
template <typename T>
struct QuorLinkedListLinks {
    QuorLinkedList<T>* parentList = nullptr;
    T* previous = nullptr;
    T* next = nullptr;
};

// Logs the leak warning unless the game is exiting.
void warnOnLeakedListNodes(int32_t nodeCount);

template <typename T>
class QuorLinkedList {
public:
    QuorLinkedList() = default;
    ~QuorLinkedList() { warnOnLeakedListNodes(nodeCount); }
    QuorLinkedList(const QuorLinkedList&) = delete;
    QuorLinkedList& operator=(const QuorLinkedList&) = delete;

    T* head = nullptr;
    T* tail = nullptr;
    int32_t nodeCount = 0;
};
