#pragma once

// Foundation types: reference-counted objects, typed arrays announced to the
// resource registry, the growable array and the named group of in-memory
// tables.

#include "veklist.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

// Kind under which the resource registry files an object.
enum vekObjectKind : int32_t {
    VEK_KIND_OTHER = 0,
    VEK_KIND_FILE = 1,
    VEK_KIND_FRAME = 2,
    VEK_KIND_MESH = 3,
    VEK_KIND_TEXTURE = 4,
};

// Kind of an element type; types filed elsewhere than "other" specialise it.
template <class T>
struct vekObjectKindOf
{
    static constexpr vekObjectKind value = VEK_KIND_OTHER;
};

template <class T>
inline constexpr vekObjectKind vekKindOf = vekObjectKindOf<T>::value;

// Resource registry entry points (vekregistry.h).
bool RegisterTrackedObject(void* object, int32_t kind, int32_t bytes);
bool UnregisterTrackedObject(void* object, int32_t kind);

// Base of shared scene objects. The count starts at 1; the base Release never
// destroys: classes destroyed through their count override it.
class vekRefObject
{
public:
    vekRefObject() = default;
    // A copy is a fresh object: its own count and flags.
    vekRefObject(const vekRefObject&) {}
    vekRefObject& operator=(const vekRefObject&) { return *this; }
    virtual ~vekRefObject() = default;

    virtual int32_t AddRef(int32_t n)
    {
        m_refCount += n;
        return m_refCount;
    }

    virtual int32_t Release(bool destroy)
    {
        (void)destroy;
        return --m_refCount;
    }

    // For destructors: reports code 5 when the object is still referenced and
    // reporting is on. Returns whether it reported.
    bool ReportLiveReferences(const char* source, int line) const;

    int32_t m_refCount = 1;
    uint8_t m_reportRefs = 1;
    uint8_t m_arrayElement = 0;
    uint8_t m_deviceResource = 0;
};

// Typed arrays: one block holding the element count and then the elements.
namespace vekArrayBlock {

template <class T>
constexpr std::align_val_t Alignment()
{
    return std::align_val_t(alignof(T) > alignof(int32_t) ? alignof(T) : alignof(int32_t));
}

template <class T>
constexpr std::size_t HeaderSize()
{
    return (sizeof(int32_t) + alignof(T) - 1) / alignof(T) * alignof(T);
}

template <class T>
void* Start(const T* first)
{
    return const_cast<char*>(reinterpret_cast<const char*>(first)) - HeaderSize<T>();
}

} // namespace vekArrayBlock

// n elements constructed in order, each flagged as an array element, the
// block registered under T's kind. Null when n < 1.
template <class T>
T* vekNewArray(int32_t n)
{
    static_assert(std::is_base_of_v<vekRefObject, T>, "typed arrays hold reference-counted objects");
    if (n < 1)
        return nullptr;
    const std::size_t header = vekArrayBlock::HeaderSize<T>();
    void* block = ::operator new(header + sizeof(T) * static_cast<std::size_t>(n), vekArrayBlock::Alignment<T>());
    *static_cast<int32_t*>(block) = n;
    T* first = reinterpret_cast<T*>(static_cast<char*>(block) + header);
    int32_t built = 0;
    try {
        for (; built < n; ++built)
            ::new (static_cast<void*>(first + built)) T();
    } catch (...) {
        std::destroy_n(first, built);
        ::operator delete(block, vekArrayBlock::Alignment<T>());
        throw;
    }
    for (int32_t i = 0; i < n; ++i)
        static_cast<vekRefObject&>(first[i]).m_arrayElement = 1;
    RegisterTrackedObject(first, vekKindOf<T>, static_cast<int32_t>(sizeof(T) * static_cast<std::size_t>(n)));
    return first;
}

// Number of elements of the typed array that starts at `first`.
template <class T>
int32_t vekArrayLength(const T* first)
{
    return first ? *static_cast<const int32_t*>(vekArrayBlock::Start(first)) : 0;
}

// Unregisters the typed array that starts at `first`, destroys all its
// elements and frees the block. Called from a class's Release when the first
// element's count reaches 0.
template <class T>
void vekDeleteArray(T* first)
{
    if (!first)
        return;
    void* block = vekArrayBlock::Start(first);
    int32_t n = *static_cast<int32_t*>(block);
    UnregisterTrackedObject(first, vekKindOf<T>);
    std::destroy_n(first, n);
    ::operator delete(block, vekArrayBlock::Alignment<T>());
}

// Growable array of small plain values (pointers, integers, floats). A full
// array grows by the growth step.
template <class T>
class vekArray
{
    static_assert(std::is_trivially_copyable_v<T>, "vekArray holds plain values");

public:
    explicit vekArray(int32_t growBy = 5) : m_growBy(growBy) {}
    vekArray(const vekArray&) = delete;
    vekArray& operator=(const vekArray&) = delete;
    ~vekArray() { delete[] m_data; }

    void Add(T value)
    {
        if (m_count == m_capacity)
            Reallocate(m_capacity + (m_growBy > 0 ? m_growBy : 1));
        m_data[m_count++] = value;
    }

    // Makes room for n elements; unless keepCount, the count becomes n (the
    // elements beyond the old count are zero on a fresh block).
    void Reserve(int32_t n, bool keepCount)
    {
        if (n < 0)
            n = 0;
        if (m_capacity < n)
            Reallocate(n);
        if (!keepCount)
            m_count = n;
    }

    int32_t Count() const { return m_count; }
    T& operator[](int32_t i) { return m_data[i]; }
    const T& operator[](int32_t i) const { return m_data[i]; }

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_growBy;
    T* m_data = nullptr;

private:
    void Reallocate(int32_t capacity)
    {
        T* block = capacity > 0 ? new T[capacity]() : nullptr;
        for (int32_t i = 0; i < m_count && i < capacity; ++i)
            block[i] = m_data[i];
        delete[] m_data;
        m_data = block;
        m_capacity = capacity;
    }
};

// Named block of data held in memory.
struct vekTableEntry
{
    std::string name;
    const void* data = nullptr;
    int32_t size = 0;
    int32_t extra = 0;
};

// Table of named in-memory blocks that file reads consult before the disk.
class vekTableReader
{
public:
    explicit vekTableReader(std::string name = {}) : m_name(std::move(name)) {}

    void AddEntry(std::string name, const void* data, int32_t size);

    // First entry named like `name` (ASCII letters compared without case);
    // with `whole` false only the file-name part of `name` is looked for.
    const vekTableEntry* Find(const char* name, bool whole) const;

    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }

    vekListLink<vekTableReader> m_link;
    std::string m_name;
    std::vector<vekTableEntry> m_entries;
};

// Named group of tables, searched in list order.
class vekNamedGroup
{
public:
    // Per table: the whole name first, then its file-name part.
    const vekTableEntry* FindEntry(const char* name) const;

    std::string m_name;
    vekList<vekTableReader> m_tables;
};
