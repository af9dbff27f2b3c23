/*
 * Creates effects into the engine's list and registers a hook through which a new device makes
 * every effect's device objects again.
 */
#include "vekeffect.h"

#include "ivek.h"
#include "ivekeffect.h"

vekEffect::MeshHooks vekEffect::s_meshHooks;

namespace {

void RestoreEngineEffects()
{
    if (g_vekEngine)
        g_vekEngine->m_effects.RestoreAll();
}

} // namespace

vekEffectList::vekEffectList() { vekDeviceResources::s_restoreEffects = &RestoreEngineEffects; }

vekEffectList::~vekEffectList()
{
    m_current = nullptr;
    m_effects.Clear();
    // The hook is cleared only while it is still this function, so one installed by other code
    // stays.
    if (vekDeviceResources::s_restoreEffects == &RestoreEngineEffects)
        vekDeviceResources::s_restoreEffects = nullptr;
}

vekEffect* vekEffectList::CreateEffect(const char* descriptionPath)
{
    vekEffect* effect = new ivekEffect;
    if (!effect->Load(descriptionPath)) {
        delete effect;
        return nullptr;
    }
    return m_effects.Append(effect);
}

bool vekEffectList::RestoreAll()
{
    bool ok = true;
    for (vekEffect* e = m_effects.Head(); e; e = vekList<vekEffect>::Next(e))
        ok = e->RestoreDevice() && ok;
    return ok;
}
