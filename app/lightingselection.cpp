/*
 * A scene-select screen for the current set's lighting. Entering seeks the song to the selected
 * scene's time and applies the set's lighting. Each pick is set on the set at once. The accept
 * button keeps the pick, while the back button puts back the choice held on entry; both return to
 * the remake screen.
 */
#include "lightingselection.h"

#include "ivek.h"
#include "screenkit.h"
#include "videoproject.h"

LightingSelection::LightingSelection(int sceneCount) : SceneSelectScreen(sceneCount, "LightingSelection")
{
    m_backgroundPath = "art/textures/menus/LightingSelection.bmp";
    m_extraCameraRegions = 0;
    m_visibleItems = kChoices;
    // Every group gets the same two item names, so each scene offers the same two presets.
    for (auto& group : m_itemNames) {
        group[0] = "y_lighting1";
        group[1] = "y_lighting2";
    }
}

bool LightingSelection::CreateButtons()
{
    SceneSelectScreen::CreateButtons();
    PlaceButtons(m_regionMap,
                 {{&m_back, "y_back", kBackRect, &m_itemColour}, {&m_accept, "y_accept", kAcceptRect, &m_itemColour}});
    return true;
}

float LightingSelection::SongFraction(float seconds, float length)
{
    // The negated test also sends a NaN length to 0; 30 s into a 120 s song gives 0.25.
    if (!(length > 0.0f))
        return 0.0f;
    return seconds / length;
}

bool LightingSelection::OnEnter()
{
    if (!SceneSelectScreen::OnEnter())
        return false;
    m_group = SelectedScene();
    const StageSet* set = g_project ? g_project->CurrentSet() : nullptr;
    m_choice = m_choiceOnEntry = set ? set->m_lightingChoice : 0;
    // Any nonzero choice on the set latches the second placed item.
    LatchItem(PlacedItem(m_choice != 0 ? 1 : 0));
    m_reopenSong = 1;
    if (g_vekEngine && m_selectedViewport >= 0 && m_selectedViewport < kMaxViewports)
        g_vekEngine->m_viewports.m_viewports[m_selectedViewport].cameraIndex = 0;
    if (g_project)
        g_project->OpenSong();
    Update();
    UpdateFirstCamera();
    SeekSongToFraction(SongFraction(g_selectedSceneTime, ProjectSongSeconds(1.0f)));
    if (g_project)
        g_project->ApplyLighting();
    return true;
}

bool LightingSelection::Frame()
{
    if (!SceneSelectScreen::Frame())
        return false;
    DrawButton(m_back);
    DrawButton(m_accept);
    return true;
}

void LightingSelection::Back() { LeaveTo(SCREEN_REMAKE_VIDEO); }

void LightingSelection::Update()
{
    PlayerScreen::Update();
    StageSet* set = g_project ? g_project->CurrentSet() : nullptr;
    int item = -1, option = -1;
    // The pick is stored only when there is a set; without one, m_choice keeps its value.
    if (PickItem(&item, &option) && set) {
        set->SetLighting(item);
        m_choice = item;
    }
    if (TakeClick(m_accept)) {
        LeaveTo(SCREEN_REMAKE_VIDEO);
    } else if (TakeClick(m_back)) {
        if (set)
            set->SetLighting(m_choiceOnEntry);
        m_choice = m_choiceOnEntry;
        LeaveTo(SCREEN_REMAKE_VIDEO);
    }
}
