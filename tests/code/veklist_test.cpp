/*
 * Tests the intrusive lists. vekList links elements through a link member found directly or
 * through a traits type, and destroys them through a DeleteElement hook that a subclass can
 * override. vekNodeList holds values in nodes, and vekNameList is a singly linked chain with a
 * first and last node. Destructors append to g_destroyed, so a test can check which elements were
 * destroyed and in what order. The Names helpers walk the lists and also check the links that lead
 * back to the tail.
 */
#include "veklist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by all tests; ListTest's SetUp and the NameList tests clear it before use.
std::vector<std::string> g_destroyed;

// Element with its links behind its data.
struct Item
{
    explicit Item(std::string n) : name(std::move(n)) {}
    ~Item() { g_destroyed.push_back(name); }

    std::string name;
    vekListLink<Item> m_link;
};

using ItemList = vekList<Item>;

// Names from head to tail; fails the test when the backward links disagree.
std::vector<std::string> Names(const ItemList& list)
{
    std::vector<std::string> forward;
    for (Item* e = list.Head(); e; e = ItemList::Next(e))
        forward.push_back(e->name);
    std::vector<std::string> backward;
    // Walking from the tail and inserting at the front rebuilds head-to-tail order, so it must
    // equal the forward walk.
    for (Item* e = list.Tail(); e; e = ItemList::Prev(e))
        backward.insert(backward.begin(), e->name);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(static_cast<int>(forward.size()), list.Count());
    return forward;
}

class ListTest : public ::testing::Test
{
protected:
    void SetUp() override { g_destroyed.clear(); }

    // The list takes the new element; Append returns it.
    Item* Add(const char* name) { return list.Append(new Item(name)); }

    ItemList list;
};

TEST_F(ListTest, AppendBuildsInOrder)
{
    Item* a = Add("a");
    Add("b");
    Add("c");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.Head(), a);
    EXPECT_EQ(list.GetAt(2)->name, "c");
}

struct InsertCase
{
    const char* what;
    bool before; // InsertBefore, else InsertAfter
    int at;      // index in [a, b] of the anchor, -1 for null
    std::vector<std::string> expected;
};

TEST_F(ListTest, InsertAroundAnchors)
{
    const InsertCase cases[] = {
        {"after null becomes head", false, -1, {"e", "a", "b"}},
        {"before null appends", true, -1, {"a", "b", "e"}},
        {"before head becomes head", true, 0, {"e", "a", "b"}},
        {"before tail", true, 1, {"a", "e", "b"}},
        {"after head", false, 0, {"a", "e", "b"}},
        {"after tail becomes tail", false, 1, {"a", "b", "e"}},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.what);
        ItemList l;
        Item* ab[] = {l.Append(new Item("a")), l.Append(new Item("b"))};
        // The index picks a or b as the anchor; -1 means no anchor.
        Item* anchor = c.at < 0 ? nullptr : ab[c.at];
        Item* e = new Item("e");
        Item* got = c.before ? l.InsertBefore(e, anchor) : l.InsertAfter(e, anchor);
        EXPECT_EQ(got, e);
        EXPECT_EQ(Names(l), c.expected);
    }
}

TEST_F(ListTest, InsertAfterNullIntoEmptyListSetsHeadAndTail)
{
    Item* e = list.InsertAfter(new Item("e"), nullptr);
    EXPECT_EQ(list.Head(), e);
    EXPECT_EQ(list.Tail(), e);
    Add("f");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"e", "f"}));
}

TEST_F(ListTest, RemoveWithoutDestroyHandsElementBack)
{
    Add("a");
    Item* b = Add("b");
    Add("c");
    // Removing without destroying clears both of b's links and hands it back intact.
    list.Remove(b, false);
    EXPECT_TRUE(g_destroyed.empty());
    EXPECT_EQ(b->m_link.prev, nullptr);
    EXPECT_EQ(b->m_link.next, nullptr);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
    // A removed element can join a list again.
    list.Append(b);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(ListTest, RemoveEndsUpdatesHeadAndTail)
{
    Item* a = Add("a");
    Add("b");
    Item* c = Add("c");
    // Destroying removals run in call order: c first, then a.
    list.Remove(c, true);
    list.Remove(a, true);
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b"}));
    EXPECT_EQ(list.Head(), list.Tail());
    list.RemoveAt(0, true);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ListTest, RemoveAtOutsideTheListChangesNothing)
{
    Add("a");
    Add("b");
    Add("c");
    // Indices past the end and negative ones leave the list and its elements untouched.
    for (int index : {3, 5, -1}) {
        list.RemoveAt(index, true);
        EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"})) << index;
    }
    EXPECT_TRUE(g_destroyed.empty());
    list.RemoveAt(1, true);
    EXPECT_EQ(g_destroyed, std::vector<std::string>{"b"});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
}

TEST_F(ListTest, RemovingAnElementNotInTheListKeepsTheList)
{
    Add("a");
    Item* b = Add("b");
    list.Remove(b, false);
    // A detached element is not in the list, so even a destroying removal leaves it alone; the
    // test deletes b itself.
    list.Remove(b, true); // second removal: b is detached
    EXPECT_TRUE(g_destroyed.empty());
    EXPECT_EQ(Names(list), std::vector<std::string>{"a"});
    delete b;
}

TEST_F(ListTest, GetAtWalksFromHead)
{
    Add("a");
    Add("b");
    EXPECT_EQ(list.GetAt(0)->name, "a");
    EXPECT_EQ(list.GetAt(1)->name, "b");
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST_F(ListTest, SwapLinksTouchesOnlyTheTwoElements)
{
    Item* a = Add("a");
    Item* b = Add("b");
    Item* c = Add("c");
    // Only the two elements' own link fields are exchanged. a becomes {prev b, next null} and c
    // becomes {prev null, next b}, while b and the head and tail stay as they were, so the list is
    // inconsistent until the second swap.
    list.SwapLinks(a, c);
    EXPECT_EQ(a->m_link.prev, b);
    EXPECT_EQ(a->m_link.next, nullptr);
    EXPECT_EQ(c->m_link.prev, nullptr);
    EXPECT_EQ(c->m_link.next, b);
    EXPECT_EQ(b->m_link.prev, a);
    EXPECT_EQ(b->m_link.next, c);
    EXPECT_EQ(list.Head(), a);
    EXPECT_EQ(list.Tail(), c);
    list.SwapLinks(a, c); // restore so the list can be cleared
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ListTest, ClearDestroysEveryElementFromTheHead)
{
    Add("a");
    Add("b");
    list.Clear();
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    // Clearing an empty list is harmless.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ListTest, DestructorDestroysRemainingElements)
{
    {
        ItemList l;
        l.Append(new Item("x"));
        l.Append(new Item("y"));
    }
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"x", "y"}));
}

// Element with its links first and a reference count; the list class
// releases instead of deleting.
struct Counted
{
    vekListLink<Counted> links;
    int refs = 1;
    int* destroyed = nullptr;

    // Lowers the count and deletes only when it reaches zero with destroy set, counting each
    // deletion through destroyed.
    int Release(bool destroy)
    {
        int left = --refs;
        if (left == 0 && destroy) {
            ++*destroyed;
            delete this;
        }
        return left;
    }
};

struct CountedTraits
{
    // Tells the list where the links are, since they are not in the default place.
    static vekListLink<Counted>& Link(Counted* e) { return e->links; }
    static void Destroy(Counted* e) { delete e; }
};

class ReleasingList : public vekList<Counted, CountedTraits>
{
public:
    // Clears in the derived destructor: once the base destructor runs, the object is a vekList
    // again and calls would reach the base DeleteElement, not this override.
    ~ReleasingList() override { Clear(); }
    // Releases rather than deletes, so an element with other references survives removal.
    void DeleteElement(Counted* e, bool destroy) override
    {
        if (e)
            e->Release(destroy);
    }
};

TEST(ListCustomElement, OverriddenDeleteElementRunsForRemoveAndDestruction)
{
    int destroyed = 0;
    // shared starts with two references and only with one.
    Counted* shared = new Counted{{}, 2, &destroyed};
    Counted* only = new Counted{{}, 1, &destroyed};
    {
        ReleasingList l;
        l.Append(shared);
        l.Append(only);
        // only's single reference is released, so it is destroyed.
        l.Remove(only, true);
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(l.Count(), 1);
    }
    // The destructor released the shared element once; it is still alive.
    EXPECT_EQ(destroyed, 1);
    // The destructor released shared from 2 to 1 and cleared its links.
    EXPECT_EQ(shared->refs, 1);
    EXPECT_EQ(shared->links.prev, nullptr);
    EXPECT_EQ(shared->links.next, nullptr);
    shared->Release(true);
    EXPECT_EQ(destroyed, 2);
}

struct Payload
{
    int id;
};

TEST(NodeList, RemoveValueFreesFirstMatchingNodeOnly)
{
    Payload p{1}, q{2};
    vekNodeList<vekNode<Payload*>> l;
    for (Payload* v : {&p, &q, &p}) {
        auto* node = new vekNode<Payload*>;
        node->value = v;
        l.Append(node);
    }
    // The third node holds &p as well; it must stay the tail.
    vekNode<Payload*>* last = l.Tail();
    // Only the first node holding &p is freed; the payload itself is not touched.
    EXPECT_TRUE(l.RemoveValue(&p));
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Head()->value, &q);
    EXPECT_EQ(l.Tail(), last);
    EXPECT_EQ(p.id, 1); // payload untouched
    Payload absent{3};
    EXPECT_FALSE(l.RemoveValue(&absent));
    EXPECT_EQ(l.Count(), 2);
}

struct NameNode
{
    explicit NameNode(std::string n) : name(std::move(n)) {}
    ~NameNode() { g_destroyed.push_back(name); }
    std::string name;
    NameNode* next = nullptr;
};

// Walks next pointers from First and checks that Last is the final node, or null when the list is
// empty.
std::vector<std::string> Names(const vekNameList<NameNode>& list)
{
    std::vector<std::string> out;
    for (NameNode* n = list.First(); n; n = n->next)
        out.push_back(n->name);
    if (!out.empty())
        EXPECT_EQ(list.Last()->name, out.back());
    else
        EXPECT_EQ(list.Last(), nullptr);
    return out;
}

TEST(NameList, RemoveUnlinksAndDeletes)
{
    struct Case
    {
        int index;
        std::vector<std::string> left;
    };
    const Case cases[] = {{0, {"b", "c"}}, {1, {"a", "c"}}, {2, {"a", "b"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        g_destroyed.clear();
        vekNameList<NameNode> l;
        NameNode* nodes[] = {l.Append(new NameNode("a")), l.Append(new NameNode("b")), l.Append(new NameNode("c"))};
        EXPECT_TRUE(l.Remove(nodes[c.index]));
        // Exactly the removed node is destroyed: index 1 gives "b".
        EXPECT_EQ(g_destroyed, std::vector<std::string>{std::string(1, char('a' + c.index))});
        EXPECT_EQ(Names(l), c.left);
        // Appending after removing the last node keeps the chain intact.
        l.Append(new NameNode("d"));
        std::vector<std::string> more = c.left;
        more.push_back("d");
        EXPECT_EQ(Names(l), more);
    }
}

TEST(NameList, RemovingAForeignNodeChangesNothing)
{
    g_destroyed.clear();
    vekNameList<NameNode> l;
    l.Append(new NameNode("a"));
    l.Append(new NameNode("b"));
    // Allocated as the list's nodes are: a wrong delete would show as a double free.
    auto stranger = std::make_unique<NameNode>("x");
    EXPECT_FALSE(l.Remove(stranger.get()));
    EXPECT_TRUE(g_destroyed.empty());
    EXPECT_EQ(Names(l), (std::vector<std::string>{"a", "b"}));
    // DeleteAll destroys the nodes from first to last and empties both ends.
    l.DeleteAll();
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(l.First(), nullptr);
    EXPECT_EQ(l.Last(), nullptr);
}

} // namespace
