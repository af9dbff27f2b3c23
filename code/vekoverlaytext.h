// Texts printed over the picture at the end of a frame.
#pragma once

#include <cstdint>

struct vekOverlayText
{
    int32_t x = 0;
    int32_t y = 0;
    char text[129] = {};
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;
    int32_t width = 0;
    int32_t height = 0;
    int32_t flags = 0;

    // Stores every field; a text longer than 128 characters is cut at 128.
    void Init(int x, int y, const char* text, float red, float green, float blue, float alpha, int width, int height,
              int flags);
};

class vekOverlayTextList
{
public:
    vekOverlayTextList() = default;
    ~vekOverlayTextList();
    vekOverlayTextList(const vekOverlayTextList&) = delete;
    vekOverlayTextList& operator=(const vekOverlayTextList&) = delete;

    // Appends a copy; the capacity grows 25 entries at a time.
    void Add(const vekOverlayText& entry);
    void Clear() { m_count = 0; }

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    vekOverlayText* m_entries = nullptr;
};
