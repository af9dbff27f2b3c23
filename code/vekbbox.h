// Axis-aligned box of the meshes of a frame, in the frame's own space.
#pragma once

#include <cstdint>

#include "vekmath.h"

class vekFrame;

class vekBoundingBox
{
public:
    vekBoundingBox() = default;
    ~vekBoundingBox() { Invalidate(); }
    vekBoundingBox(const vekBoundingBox&) = default;
    vekBoundingBox& operator=(const vekBoundingBox&) = default;

    // The whole record, owner included.
    void Copy(const vekBoundingBox& other) { *this = other; }
    void Invalidate()
    {
        m_valid = 0;
        m_spare = 0;
    }

    // Widens the bounds by count points `stride` bytes apart.
    void ExtendByPoints(int32_t count, const void* first, int32_t stride);
    void ExtendByBox(const vekBoundingBox& other);
    // Corners, centre and radius from the bounds.
    void BuildCorners();
    // Bounds of the positions of the meshes of the frame's current mesh list.
    void FromFrame(vekFrame* frame);
    // Whether the box lies (partly) between the current camera's near and far planes.
    bool IsInDepthRange() const;

    vekFrame* m_owner = nullptr;
    uint8_t m_valid = 0;
    uint8_t m_spare = 0;
    int32_t m_cornerCount = 8;
    vekVec3 m_corners[8];
    vekVec3 m_centre;
    float m_radius = 0.0f;
    float m_minX = 0.0f;
    float m_maxX = 0.0f;
    float m_minY = 0.0f;
    float m_maxY = 0.0f;
    float m_minZ = 0.0f;
    float m_maxZ = 0.0f;
    int32_t m_words[2] = {0, 0};
};
