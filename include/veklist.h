#pragma once

// Intrusive lists of the engine.
//
// vekList<T> is doubly linked through a vekListLink<T> that every element
// carries. Where the link lies and how an element is destroyed is told by
// vekListTraits<T>: by default the link is the member `m_link` and elements
// are destroyed with `delete`. Element types with other needs specialise
// vekListTraits; a list class can also override DeleteElement.

#include "vekreport.h"

#include <utility>

template <class T>
struct vekListLink
{
    T* prev = nullptr;
    T* next = nullptr;
};

template <class T>
struct vekListTraits
{
    static vekListLink<T>& Link(T* e) { return e->m_link; }
    static void Destroy(T* e) { delete e; }
};

template <class T, class Traits = vekListTraits<T>>
class vekList
{
public:
    using Element = T;

    vekList() = default;
    vekList(const vekList&) = delete;
    vekList& operator=(const vekList&) = delete;

    // Runs this class's DeleteElement for the remaining elements; a derived
    // list that overrides DeleteElement clears itself in its own destructor.
    virtual ~vekList() { Clear(); }

    // Destroys a removed element when asked; otherwise it belongs to the caller.
    virtual void DeleteElement(T* e, bool destroy)
    {
        if (destroy && e)
            Traits::Destroy(e);
    }

    virtual T* Append(T* e)
    {
        if (!e)
            return nullptr;
        vekListLink<T>& link = Traits::Link(e);
        link.prev = m_tail;
        link.next = nullptr;
        if (m_tail)
            Traits::Link(m_tail).next = e;
        else
            m_head = e;
        m_tail = e;
        ++m_count;
        return e;
    }

    virtual void RemoveAt(int index, bool destroy) { Remove(GetAt(index), destroy); }

    virtual void Remove(T* e, bool destroy)
    {
        if (!e || !Holds(e))
            return;
        vekListLink<T>& link = Traits::Link(e);
        if (link.prev)
            Traits::Link(link.prev).next = link.next;
        else
            m_head = link.next;
        if (link.next)
            Traits::Link(link.next).prev = link.prev;
        else
            m_tail = link.prev;
        link.prev = nullptr;
        link.next = nullptr;
        DeleteElement(e, destroy);
        --m_count;
    }

    // A null `before` appends.
    virtual T* InsertBefore(T* e, T* before)
    {
        if (!before)
            return Append(e);
        if (!e)
            return nullptr;
        vekListLink<T>& link = Traits::Link(e);
        vekListLink<T>& at = Traits::Link(before);
        link.prev = at.prev;
        link.next = before;
        if (at.prev)
            Traits::Link(at.prev).next = e;
        else
            m_head = e;
        at.prev = e;
        ++m_count;
        return e;
    }

    // A null `after` makes the element the new head.
    virtual T* InsertAfter(T* e, T* after)
    {
        if (!e)
            return nullptr;
        vekListLink<T>& link = Traits::Link(e);
        if (!after) {
            link.prev = nullptr;
            link.next = m_head;
            if (m_head)
                Traits::Link(m_head).prev = e;
            else
                m_tail = e;
            m_head = e;
        } else {
            vekListLink<T>& at = Traits::Link(after);
            link.prev = after;
            link.next = at.next;
            if (at.next)
                Traits::Link(at.next).prev = e;
            else
                m_tail = e;
            at.next = e;
        }
        ++m_count;
        return e;
    }

    // Exchanges the two elements' own links; neighbours, head and tail stay.
    virtual void SwapLinks(T* a, T* b)
    {
        if (a && b)
            std::swap(Traits::Link(a), Traits::Link(b));
    }

    void Clear()
    {
        T* e = m_head;
        while (e) {
            vekListLink<T>& link = Traits::Link(e);
            T* next = link.next;
            link.prev = nullptr;
            link.next = nullptr;
            DeleteElement(e, true);
            e = next;
        }
        m_head = nullptr;
        m_tail = nullptr;
        m_count = 0;
    }

    T* GetAt(int index) const
    {
        if (index < 0 || index >= m_count)
            return nullptr;
        T* e = m_head;
        for (int i = 0; e && i < index; ++i)
            e = Traits::Link(e).next;
        return e;
    }

    int Count() const { return m_count; }
    T* Head() const { return m_head; }
    T* Tail() const { return m_tail; }
    static T* Next(T* e) { return Traits::Link(e).next; }
    static T* Prev(T* e) { return Traits::Link(e).prev; }

protected:
    // Cheap check that `e` sits in this list: its neighbours (or the ends)
    // point back at it. A detached element fails it.
    bool Holds(T* e) const
    {
        const vekListLink<T>& link = Traits::Link(e);
        bool prevOk = link.prev ? Traits::Link(link.prev).next == e : m_head == e;
        bool nextOk = link.next ? Traits::Link(link.next).prev == e : m_tail == e;
        return prevOk && nextOk;
    }

    int m_count = 0;
    T* m_head = nullptr;
    T* m_tail = nullptr;
};

// Generic node {links, payload}; removing a node frees it, not its payload.
template <class P>
struct vekNode
{
    vekListLink<vekNode> m_link;
    P value{};
};

// List of nodes that can be searched by payload. `Value` names the node's
// payload member.
template <class Node, auto Value = &Node::value, class Traits = vekListTraits<Node>>
class vekNodeList : public vekList<Node, Traits>
{
public:
    // Removes and destroys the first node whose payload equals `value`.
    template <class V>
    bool RemoveValue(const V& value)
    {
        for (Node* n = this->m_head; n; n = Traits::Link(n).next) {
            if (n->*Value == value) {
                this->Remove(n, true);
                return true;
            }
        }
        return false;
    }
};

// Singly linked list {first, last} of nodes with a `next` member. It owns its
// nodes: removing a node deletes it.
template <class Node>
class vekNameList
{
public:
    vekNameList() = default;
    vekNameList(const vekNameList&) = delete;
    vekNameList& operator=(const vekNameList&) = delete;
    ~vekNameList() { DeleteAll(); }

    Node* Append(Node* n)
    {
        if (!n)
            return nullptr;
        n->next = nullptr;
        if (m_last)
            m_last->next = n;
        else
            m_first = n;
        m_last = n;
        return n;
    }

    // Unlinks and deletes the node; a node not in the list is reported and
    // nothing changes.
    bool Remove(Node* n)
    {
        Node* prev = nullptr;
        Node* cur = m_first;
        while (cur && cur != n) {
            prev = cur;
            cur = cur->next;
        }
        if (!cur) {
            vekReportError(9, 2, "veklist", 373);
            return false;
        }
        if (prev)
            prev->next = n->next;
        else
            m_first = n->next;
        if (m_last == n)
            m_last = prev;
        n->next = nullptr;
        delete n;
        return true;
    }

    void DeleteAll()
    {
        Node* n = m_first;
        while (n) {
            Node* next = n->next;
            n->next = nullptr;
            delete n;
            n = next;
        }
        m_first = nullptr;
        m_last = nullptr;
    }

    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }

protected:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
};
