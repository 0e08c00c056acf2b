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
// An anchor or a node to unlink that is not in the list.
void logListNodeNotInList(const char* operation);

template <typename T>
class QuorLinkedList {
public:
    QuorLinkedList() = default;
    ~QuorLinkedList() { warnOnLeakedListNodes(nodeCount); }
    QuorLinkedList(const QuorLinkedList&) = delete;
    QuorLinkedList& operator=(const QuorLinkedList&) = delete;

    // Each operation that links an element logs one that still names a list first and
    // links it all the same; the caller unlinks before it links.

    // Links the element at the head.
    void addFirst(T* node) {
        if (node->links.parentList != nullptr) {
            logListNodeHasParent("addFirst");
        }
        node->links.parentList = this;
        node->links.previous = nullptr;
        node->links.next = head;
        if (head != nullptr) {
            head->links.previous = node;
        } else {
            tail = node;
        }
        head = node;
        ++nodeCount;
        ++changeCount;
    }

    // Links the element at the tail.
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
        ++changeCount;
    }

    // Links the element after the anchor; after the tail that is addLast. An anchor of
    // another list (or none) is logged and nothing is linked.
    void addAfter(T* anchor, T* node) {
        if (node->links.parentList != nullptr) {
            logListNodeHasParent("addAfter");
        }
        if (anchor == nullptr || anchor->links.parentList != this) {
            logListNodeNotInList("addAfter");
            return;
        }
        if (anchor == tail) {
            node->links.parentList = nullptr;
            addLast(node);
            return;
        }
        node->links.parentList = this;
        node->links.previous = anchor;
        node->links.next = anchor->links.next;
        anchor->links.next->links.previous = node;
        anchor->links.next = node;
        ++nodeCount;
        ++changeCount;
    }

    // Unlinks the head and answers it with its links cleared; null (logged) when empty.
    T* removeFirst() {
        if (nodeCount == 0 || head == nullptr) {
            logListEmpty("removeFirst");
            return nullptr;
        }
        return unlink(head);
    }

    // Unlinks the tail and answers it with its links cleared; null (logged) when empty.
    T* removeLast() {
        if (nodeCount == 0 || tail == nullptr) {
            logListEmpty("removeLast");
            return nullptr;
        }
        return unlink(tail);
    }

    // Unlinks any element of the list; one of another list (or none) is logged and left.
    void removeNode(T* node) {
        if (node == nullptr || node->links.parentList != this) {
            logListNodeNotInList("removeNode");
            return;
        }
        unlink(node);
    }

    T* head = nullptr;
    T* tail = nullptr;
    int32_t nodeCount = 0;
    // Counts every link and unlink (wrapping): a reader that kept what it saw of the list
    // knows it still holds while the count is the same.
    uint32_t changeCount = 0;

private:
    T* unlink(T* node) {
        T* previous = node->links.previous;
        T* next = node->links.next;
        if (previous != nullptr) {
            previous->links.next = next;
        } else {
            head = next;
        }
        if (next != nullptr) {
            next->links.previous = previous;
        } else {
            tail = previous;
        }
        --nodeCount;
        ++changeCount;
        node->links = {};
        return node;
    }
};
