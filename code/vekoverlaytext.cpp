/*
 * Fills overlay text records and appends them to a list that grows by copying into a larger array.
 */
#include "vekoverlaytext.h"

#include <cstring>

void vekOverlayText::Init(int px, int py, const char* t, float r, float g, float b, float a, int w, int h, int f)
{
    x = px;
    y = py;
    // strnlen caps n at 128, so the text and its terminator fit the 129-byte buffer; null stores
    // an empty string.
    const size_t n = t ? strnlen(t, 128) : 0;
    if (n)
        memcpy(text, t, n);
    text[n] = 0;
    red = r;
    green = g;
    blue = b;
    alpha = a;
    width = w;
    height = h;
    flags = f;
}

vekOverlayTextList::~vekOverlayTextList() { delete[] m_entries; }

void vekOverlayTextList::Add(const vekOverlayText& entry)
{
    if (m_count == m_capacity) {
        auto* grown = new vekOverlayText[static_cast<size_t>(m_capacity) + 25];
        for (int i = 0; i < m_count; i++)
            grown[i] = m_entries[i];
        delete[] m_entries;
        m_entries = grown;
        m_capacity += 25;
    }
    m_entries[m_count++] = entry;
}
