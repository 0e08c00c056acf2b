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
// The list's own misuse texts: an element that still has a list, an empty list emptied.
void logListNodeHasParent(const char* operation);
void logListEmpty(const char* operation);

template <typename T>
class QuorLinkedList {
public:
    QuorLinkedList() = default;
    ~QuorLinkedList() { warnOnLeakedListNodes(nodeCount); }
    QuorLinkedList(const QuorLinkedList&) = delete;
    QuorLinkedList& operator=(const QuorLinkedList&) = delete;

    // Links the element at the tail; one that still names a list is logged first.
    void addLast(T* node) {
        if (node->links.parentList != nullptr) {
            logListNodeHasParent("addLast");
        }
        node->links.parentList = this;
        node->links.previous = tail;
        node->links.next = nullptr;
        if (tail != nullptr) {
            tail->links.next = node;
        } else {
            head = node;
        }
        tail = node;
        ++nodeCount;
    }

    // Unlinks the head and answers it with its links cleared; null (logged) when empty.
    T* removeFirst() {
        if (nodeCount == 0 || head == nullptr) {
            logListEmpty("removeFirst");
            return nullptr;
        }
        T* node = head;
        head = node->links.next;
        if (head != nullptr) {
            head->links.previous = nullptr;
        } else {
            tail = nullptr;
        }
        --nodeCount;
        node->links = {};
        return node;
    }

    T* head = nullptr;
    T* tail = nullptr;
    int32_t nodeCount = 0;
};
