/*
 * Keeps an axis-aligned box around mesh positions and tests it against the current camera's depth
 * range. FromFrame seeds the bounds from the first usable mesh point and widens them through
 * ExtendByPoints. BuildCorners then derives the corners, centre and radius that IsInDepthRange
 * transforms, so it must run after any change to the bounds and before a depth test.
 */
#include "vekbbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vekcamera.h"
#include "vekframe.h"
#include "windows/pc/ivek.h"

void vekBoundingBox::ExtendByPoints(int32_t count, const void* first, int32_t stride)
{
    if (!first || count < 1)
        return;
    const char* bytes = static_cast<const char*>(first);
    for (int32_t i = 0; i < count; ++i) {
        float p[3];
        // Copying into a local array reads the three floats at any alignment; stride is the byte
        // distance between points, e.g. 12 for packed xyz.
        std::memcpy(p, bytes + static_cast<std::ptrdiff_t>(i) * stride, sizeof p);
        if (p[0] < m_minX)
            m_minX = p[0];
        if (p[0] > m_maxX)
            m_maxX = p[0];
        if (p[1] < m_minY)
            m_minY = p[1];
        if (p[1] > m_maxY)
            m_maxY = p[1];
        if (p[2] < m_minZ)
            m_minZ = p[2];
        if (p[2] > m_maxZ)
            m_maxZ = p[2];
    }
}

void vekBoundingBox::ExtendByBox(const vekBoundingBox& other)
{
    m_minX = std::min(m_minX, other.m_minX);
    m_maxX = std::max(m_maxX, other.m_maxX);
    m_minY = std::min(m_minY, other.m_minY);
    m_maxY = std::max(m_maxY, other.m_maxY);
    m_minZ = std::min(m_minZ, other.m_minZ);
    m_maxZ = std::max(m_maxZ, other.m_maxZ);
}

void vekBoundingBox::BuildCorners()
{
    // Bit 0 of the index picks max X and bit 1 max Y, while a set bit 2 picks min Z, so corner 0
    // is (minX, minY, maxZ).
    for (int c = 0; c < 8; ++c) {
        m_corners[c] = vekVec3((c & 1) ? m_maxX : m_minX, (c & 2) ? m_maxY : m_minY, (c & 4) ? m_minZ : m_maxZ);
    }
    m_centre = vekVec3((m_minX + m_maxX) / 2.0f, (m_minY + m_maxY) / 2.0f, (m_minZ + m_maxZ) / 2.0f);
    // The radius is the largest half-extent, not the half-diagonal: bounds 0..4, 0..2 and 0..6
    // give 3.
    m_radius = std::max(
        {std::fabs(m_maxX - m_minX) / 2.0f, std::fabs(m_maxY - m_minY) / 2.0f, std::fabs(m_maxZ - m_minZ) / 2.0f});
}

void vekBoundingBox::FromFrame(vekFrame* frame)
{
    m_valid = 0;
    if (frame && frame->m_currentMeshList) {
        vekFrameMeshList* list = frame->m_currentMeshList;
        for (vekFrameMesh* m = list->FirstMesh(); m; m = list->NextMesh(m)) {
            const void* first = nullptr;
            int32_t count = 0;
            int32_t stride = 0;
            if (!m->Positions(&first, &count, &stride) || !first || count < 1)
                continue;
            m_cornerCount = std::min(count, 8);
            // The first mesh with positions seeds the bounds from its own first point, so stale or
            // zero bounds never take part; the owner is set only here.
            if (!m_valid) {
                float p[3];
                std::memcpy(p, first, sizeof p);
                m_valid = 1;
                m_owner = frame;
                m_minX = m_maxX = p[0];
                m_minY = m_maxY = p[1];
                m_minZ = m_maxZ = p[2];
            }
            ExtendByPoints(count, first, stride);
        }
    }
    // Runs even when no mesh had positions, using the bounds as they were left.
    BuildCorners();
}

bool vekBoundingBox::IsInDepthRange() const
{
    vekCamera* camera = g_vekEngine ? g_vekEngine->m_currentCamera : nullptr;
    if (!camera)
        return false;
    const float nearPlane = camera->m_params.nearPlane;
    const float farPlane = camera->m_params.farPlane;
    bool before = false;
    bool beyond = false;
    for (const vekVec3& corner : m_corners) {
        vekVec3 p = corner;
        if (m_owner)
            vekVec3TransformCoord(&p, &p, &m_owner->m_world);
        vekVec3TransformCoord(&p, &p, &camera->m_composedView);
        if (p.z >= nearPlane && p.z <= farPlane)
            return true;
        before |= p.z < nearPlane;
        beyond |= p.z > farPlane;
    }
    // Corners on both sides with none inside still count: near 1, far 1000 and corners at z 0.5
    // and 2000 give true.
    return before && beyond;
}
