// Screens that offer, per band member's row, a choice among named buttons: grid cell (r, c)
// is grey rectangle r * columns + c, then come back and accept (accept only when some row
// offers a choice). The stage layout and costume screens are built on it.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue.h"
#include "menuscreen.h"
#include "screenkit.h"
#include "stageset.h"
#include "videoproject.h"

template <int Rows, int Columns>
class RowPickerScreen : public MenuScreen
{
public:
    static constexpr int kRows = Rows;
    static constexpr int kColumns = Columns;
    static constexpr int kBackRect = kRows * kColumns;
    static constexpr int kAcceptRect = kBackRect + 1;

    using MenuScreen::MenuScreen;

    bool BuildLayout() override { return BuildMenuLayout(); }

    bool CreateButtons() override
    {
        MenuScreen::CreateButtons();
        for (int r = 0; r < kRows; r++)
            for (int c = 0; c < kColumns; c++) {
                if (m_gridNames[r][c].empty())
                    continue;
                vekButton& b = m_grid[r][c];
                const uint8_t latched = b.m_selected;
                PlaceButtons(m_regionMap, {{&b, m_gridNames[r][c].c_str(), r * kColumns + c}});
                b.m_selected = latched;
            }
        PlaceButtons(m_regionMap, {{&m_back, "y_back", kBackRect}});
        if (!m_entries.empty())
            PlaceButtons(m_regionMap, {{&m_accept, "y_accept", kAcceptRect}});
        return true;
    }

    // The buttons are drawn while viewport 0 is, then the rows' own pictures.
    bool Frame() override
    {
        if (!MenuScreen::Frame())
            return false;
        if (m_drawingViewport != 0)
            return true;
        m_back.Update(true);
        m_accept.Update(true);
        for (auto& row : m_grid)
            for (vekButton& b : row)
                b.Update(true);
        DrawRows();
        return true;
    }

    void OnLeave() override
    {
        MenuScreen::OnLeave();
        m_back.Release();
        m_accept.Release();
        for (auto& row : m_grid)
            for (vekButton& b : row)
                b.Release();
    }

    // A click on a cell of a row that offers something picks it; accept applies the choices and
    // back drops them, each returning to the remake video screen.
    void Update() override
    {
        if (LeaveWithoutLayout())
            return;
        for (int r = 0; r < kRows; r++)
            for (int c = 0; c < kColumns; c++)
                if (TakeClick(m_grid[r][c]) && !m_entries.empty() && RowOffers(r)) {
                    PickCell(r, c);
                    return;
                }
        if (TakeClick(m_accept)) {
            Apply();
            LeaveTo(SCREEN_REMAKE_VIDEO);
        } else if (TakeClick(m_back)) {
            BackToRemakeVideo();
        }
    }

    void Back() override { BackToRemakeVideo(); }

    void BackToRemakeVideo()
    {
        Revert();
        LeaveTo(SCREEN_REMAKE_VIDEO);
    }

    // The choices on the screen into the project, and back to what the project holds.
    virtual void Apply() = 0;
    virtual void Revert() = 0;
    // A pick of cell (r, c).
    virtual void PickCell(int r, int c) = 0;

    Catalogue* m_actors = nullptr; // the project's actors catalogue
    std::vector<int> m_entries;    // the catalogue entries offered, one per row that has one
    vekButton m_back;
    vekButton m_accept;
    vekButton m_grid[kRows][kColumns];
    std::string m_gridNames[kRows][kColumns];

protected:
    // What one attach marker's catalogue entry offers.
    struct RowOffer
    {
        std::string rowName;            // picks the row (RowOf)
        std::vector<std::string> cells; // the cells' names; more than the row holds are cut
        int latched = -1;               // the cell of the applied choice
    };
    // The row of a name: RowOf with the screen's row names.
    using RowFinder = int (*)(const std::string& name, int* running, const bool used[Rows]);

    virtual void DrawRows() {}

    // The rows come from the band's catalogue and the stage shown: while either is missing the
    // screen says why.
    ShownContent Shows() const override
    {
        ShownContent shown = MenuScreen::Shows();
        shown.bandChoices = true;
        if (g_project && shown.stages.empty())
            shown.stages.push_back(g_project->CurrentScene());
        return shown;
    }

    // The offer of the attach marker slot, whose skin (or name) is held by the catalogue entry;
    // false when it offers no row.
    virtual bool OfferRow(const ActorSlot& slot, const std::string& skin, CatalogueEntry& entry, RowOffer* offer) = 0;
    // Row r took the offer.
    virtual void RowTaken(int r, const RowOffer& offer)
    {
        (void)r;
        (void)offer;
    }

    // Entering: the rows are those the stage shown offers (none unless offered); accepting
    // changes that stage. Each row taken is noted in the program's row table.
    void OfferRows(int (&rowEntries)[Rows], RowFinder rowOf, bool offered)
    {
        ClearRows();
        std::fill(std::begin(rowEntries), std::end(rowEntries), -1);
        m_actors = g_project ? &g_project->Actors() : nullptr;
        if (g_project && offered) {
            bool used[kRows] = {};
            int running = 0;
            for (const ActorSlot& slot : g_project->CurrentSet()->AttachMarkers()) {
                const std::string& skin = slot.SkinOrName();
                if (skin == ActorSlot::kNoSkin)
                    continue;
                const int e = m_actors->FindEntry(skin.c_str(), true);
                CatalogueEntry* entry = m_actors->EntryAt(e);
                RowOffer offer;
                if (!entry || !OfferRow(slot, skin, *entry, &offer))
                    continue;
                const int r = rowOf(offer.rowName, &running, used);
                if (r < 0)
                    continue;
                used[r] = true;
                rowEntries[r] = e;
                const int shown = std::min(static_cast<int>(offer.cells.size()), kColumns);
                for (int c = 0; c < shown; c++)
                    m_gridNames[r][c] = offer.cells[static_cast<size_t>(c)];
                if (offer.latched >= 0 && offer.latched < shown)
                    m_grid[r][offer.latched].m_selected = 1;
                RowTaken(r, offer);
                m_entries.push_back(e);
            }
        }
    }

    // The catalogue entry row r offers by the row table; null when none.
    CatalogueEntry* EntryOfRow(const int (&rowEntries)[Rows], int r) const
    {
        if (!m_actors || r < 0 || r >= kRows)
            return nullptr;
        return m_actors->EntryAt(rowEntries[r]);
    }

    // Row r's cell c latched and the others not (none when c is outside the row).
    void LatchCell(int r, int c)
    {
        for (int k = 0; k < kColumns; k++)
            m_grid[r][k].m_selected = k == c ? 1 : 0;
    }

    // Empties the grid: no cell named or latched, no entry offered.
    void ClearRows()
    {
        for (auto& row : m_gridNames)
            for (std::string& name : row)
                name.clear();
        for (auto& row : m_grid)
            for (vekButton& b : row)
                b.m_selected = 0;
        m_entries.clear();
    }
    // Whether row r offers a choice.
    virtual bool RowOffers(int r) const = 0;

    // The row of a catalogue name: the unused row named so, else the next unused row from
    // *running on (which moves past it); -1 when every row is used.
    static int RowOf(const std::string& name, const char* const rowNames[kRows], int* running, const bool used[kRows])
    {
        for (int r = 0; r < kRows; r++)
            if (name == rowNames[r] && !used[r])
                return r;
        for (; *running < kRows; ++*running)
            if (!used[*running])
                return (*running)++;
        return -1;
    }
};
