// Screens that offer, per band member's row, a choice among named buttons: grid cell (r, c)
// is grey rectangle r * columns + c, then come back and accept (accept only when some row
// offers a choice). The stage layout and costume screens are built on it.
#pragma once

#include <string>
#include <vector>

#include "menuscreen.h"
#include "sceneselect.h"
#include "screenkit.h"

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
                m_regionMap.PlaceButton(&b, m_gridNames[r][c].c_str(), nullptr, kLayoutGrey, r * kColumns + c, 0, 0, 0);
                b.m_selected = latched;
            }
        m_regionMap.PlaceButton(&m_back, "y_back", nullptr, kLayoutGrey, kBackRect, 0, 0, 0);
        if (!m_entries.empty())
            m_regionMap.PlaceButton(&m_accept, "y_accept", nullptr, kLayoutGrey, kAcceptRect, 0, 0, 0);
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

    std::vector<int> m_entries; // the catalogue entries offered, one per row that has one
    vekButton m_back;
    vekButton m_accept;
    vekButton m_grid[kRows][kColumns];
    std::string m_gridNames[kRows][kColumns];

protected:
    virtual void DrawRows() {}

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
