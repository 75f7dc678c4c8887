/*
 * Keeps one heap-allocated node per element and hands out the node's address as its POSITION; Link
 * and Unlink update head, tail and count together. Only a null position is rejected, by throwing
 * CInvalidArgException. That check also covers GetHead, GetTail and the removals on an empty list.
 * The list owns its nodes, never the pointed-to elements.
 */
#pragma once
// A doubly linked list of non-owning pointers addressed by positions, with the operations of the
// original platform's typed pointer list. Positions stay valid until their element is removed.

#include <cstddef>

#include "base/Exception.h"
#include "base/Position.h"

template <typename T>
class CTypedPtrList {
public:
    CTypedPtrList() = default;
    // Copying copies the pointer values in order, so both lists then point to the same elements.
    CTypedPtrList(const CTypedPtrList& other) { AddTail(other); }
    CTypedPtrList& operator=(const CTypedPtrList& other) {
        if (this != &other) {
            // The self-check matters: calling RemoveAll before copying from itself would leave the
            // list empty.
            RemoveAll();
            AddTail(other);
        }
        return *this;
    }
    ~CTypedPtrList() { RemoveAll(); }

    std::ptrdiff_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    POSITION AddHead(T element) { return Link(nullptr, m_head, element); }
    POSITION AddTail(T element) { return Link(m_tail, nullptr, element); }
    void AddHead(const CTypedPtrList& other) {
        // Walking the other list backwards keeps its order: [a, b] added at the head of [c] gives
        // [a, b, c].
        for (Node* n = other.m_tail; n != nullptr; n = n->prev) AddHead(n->data);
    }
    void AddTail(const CTypedPtrList& other) {
        for (Node* n = other.m_head; n != nullptr; n = n->next) AddTail(n->data);
    }
    POSITION InsertBefore(POSITION position, T element) {
        Node* at = Checked(position);
        return Link(at->prev, at, element);
    }
    POSITION InsertAfter(POSITION position, T element) {
        Node* at = Checked(position);
        return Link(at, at->next, element);
    }

    T GetHead() const { return Checked(ToPosition(m_head))->data; }
    T GetTail() const { return Checked(ToPosition(m_tail))->data; }
    POSITION GetHeadPosition() const { return ToPosition(m_head); }
    POSITION GetTailPosition() const { return ToPosition(m_tail); }
    // Returns the element at `position` and moves `position` to the next one (null after the last).
    T GetNext(POSITION& position) const {
        Node* n = Checked(position);
        position = ToPosition(n->next);
        return n->data;
    }
    T GetPrev(POSITION& position) const {
        Node* n = Checked(position);
        position = ToPosition(n->prev);
        return n->data;
    }
    T GetAt(POSITION position) const { return Checked(position)->data; }
    void SetAt(POSITION position, T element) { Checked(position)->data = element; }

    T RemoveHead() { return Unlink(Checked(ToPosition(m_head))); }
    T RemoveTail() { return Unlink(Checked(ToPosition(m_tail))); }
    void RemoveAt(POSITION position) { Unlink(Checked(position)); }
    void RemoveAll() {
        while (m_head != nullptr) Unlink(m_head);
    }

private:
    struct Node {
        Node* prev;
        Node* next;
        T data;
    };

    static POSITION ToPosition(Node* n) { return reinterpret_cast<POSITION>(n); }
    static Node* Checked(POSITION position) {
        if (position == nullptr) throw CInvalidArgException(u"null list position");
        return reinterpret_cast<Node*>(position);
    }
    // A null prev or next makes the node the new head or tail. For example, inserting before the
    // head passes a null prev, so m_head moves to the new node.
    POSITION Link(Node* prev, Node* next, T element) {
        Node* n = new Node{prev, next, element};
        (prev ? prev->next : m_head) = n;
        (next ? next->prev : m_tail) = n;
        ++m_count;
        return ToPosition(n);
    }
    // Re-links the neighbours, or head and tail, around the node before freeing it, and returns
    // the element so that RemoveHead and RemoveTail can hand it back.
    T Unlink(Node* n) {
        (n->prev ? n->prev->next : m_head) = n->next;
        (n->next ? n->next->prev : m_tail) = n->prev;
        T data = n->data;
        delete n;
        --m_count;
        return data;
    }

    // m_head, m_tail and m_count are null, null and 0 together, and only Link and Unlink change
    // them.
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    std::ptrdiff_t m_count = 0;
};
