#pragma once

// File-name helpers, the renderer's line queues and small records shared by
// frames and placed models.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Path with its 1- to 3-character extension replaced by `extension` (given
// without the dot); null when there is no such extension or `extension` is
// longer than 3. The caller frees the result with delete[].
char* ReplaceExtension(const char* path, const char* extension);
// Index just behind the last separator ('\\', '/', ':', or a '.' followed by
// '.', '\\' or '/'); 0 when there is none or it ends the path.
int32_t FileNameOffset(const char* path);
// File name without directory and extension; null when empty. The caller
// frees the result with delete[].
char* FileTitle(const char* path);

std::string ReplaceExtensionString(std::string_view path, std::string_view extension);
std::string FileTitleString(std::string_view path);

// One queued 2D line in back-buffer pixels, colour components 0..1.
struct vekLine2D
{
    vekLine2D() = default;
    vekLine2D(int32_t x1_, int32_t y1_, int32_t x2_, int32_t y2_, float r_, float g_, float b_, float a_)
        : x1(x1_), y1(y1_), x2(x2_), y2(y2_), r(r_), g(g_), b(b_), a(a_)
    {}

    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// One queued 3D line in world space.
struct vekLine3D
{
    vekLine3D() = default;
    vekLine3D(float x1_, float y1_, float z1_, float x2_, float y2_, float z2_, float r_, float g_, float b_, float a_)
        : x1(x1_), y1(y1_), z1(z1_), x2(x2_), y2(y2_), z2(z2_), r(r_), g(g_), b(b_), a(a_)
    {}

    float x1 = 0.0f, y1 = 0.0f, z1 = 0.0f;
    float x2 = 0.0f, y2 = 0.0f, z2 = 0.0f;
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// Growable queue of line items, 100 items at a time.
template <class Item>
class vekLineQueue
{
public:
    static constexpr int32_t kGrowBy = 100;

    vekLineQueue() = default;
    vekLineQueue(const vekLineQueue&) = delete;
    vekLineQueue& operator=(const vekLineQueue&) = delete;
    ~vekLineQueue() { delete[] m_items; }

    void Add(const Item& item)
    {
        if (m_count == m_capacity) {
            Item* grown = new Item[m_capacity + kGrowBy];
            for (int32_t i = 0; i < m_count; ++i)
                grown[i] = m_items[i];
            delete[] m_items;
            m_items = grown;
            m_capacity += kGrowBy;
        }
        m_items[m_count++] = item;
    }

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    Item* m_items = nullptr;
};

using vekLineBatch = vekLineQueue<vekLine2D>;
using vekLine3DBatch = vekLineQueue<vekLine3D>;

// Dynamics block of a placed model: 18 fields, all 0 but the gravity.
struct vekEntityDynamics
{
    static constexpr int kGravityField = 6;

    void Init();

    std::array<float, 18> fields{};
};

// Shadow data: per-item adjacency with links between items of one table.
struct vekAdjacencyPair
{
    int32_t first = 0;
    int32_t second = 0;
};

struct vekAdjacencyItem
{
    std::array<int32_t, 6> data{};
    std::vector<vekAdjacencyPair> pairs;
    vekAdjacencyItem* linked = nullptr;        // item of the same table
    std::vector<vekAdjacencyItem*> neighbours; // items of the same table
};

struct vekValueList
{
    std::vector<int32_t> values;
};

class vekAdjacencyTable
{
public:
    vekAdjacencyTable() = default;
    vekAdjacencyTable(const vekAdjacencyTable& other) { CopyFrom(other); }
    vekAdjacencyTable& operator=(const vekAdjacencyTable& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    // Frees the items and lists; the header word stays.
    void Clear();
    // Deep copy; item pointers are rebased onto this table's items.
    void CopyFrom(const vekAdjacencyTable& other);

    std::vector<vekAdjacencyItem> items;
    std::vector<vekValueList> lists;
    int32_t word = 0;
};

struct vekFrameValueItem
{
    float value = -1.0f;
    int32_t word = 0;
};

class vekFrameValueTable
{
public:
    // Frees the items and values; the header words stay.
    void Clear();

    std::vector<vekFrameValueItem> items;
    int32_t words[2] = {0, 0};
    std::vector<int32_t> values; // one per item
    int32_t word = 0;
};

// A file name that a content file gives for another file: relative (no leading separator, no
// drive), staying below the folder it is looked up in (no ".." part) and without a NUL.
bool vekIsContainedName(const std::string& name);
// Why a name is not contained, or is longer than maxLength characters: a short reason such as
// "climbs out of its folder"; null when the name is contained and short enough.
const char* vekContainedNameFault(const std::string& name, size_t maxLength);
