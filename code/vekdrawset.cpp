#include "vekdrawset.h"

bool vekDrawRecord::SetOwner(vekEntity* owner)
{
    m_list.Clear();
    m_owner = owner;
    return true;
}

vekDrawSet::vekDrawSet()
{
    // Members of the set, not shared objects: their counts are not checked when they go.
    m_vertices.m_reportRefs = 0;
    m_indices.m_reportRefs = 0;
    m_sub.indices.m_reportRefs = 0;
}

vekDrawSet::~vekDrawSet() { Clear(); }

void vekDrawSet::Clear()
{
    m_vertices.Free();
    m_indices.FreeData();
    m_sub.indices.FreeData();
    m_sub.list.Clear();
    m_first = -1;
    m_second = -1;
    m_counter = 0;
}
