/*
 * Checks the progress bar overlay. The fill is the full length, 320 at the default width, scaled
 * by current over total and held between 0 and the full length, and it is 0 when the total is not
 * positive. Reset and the global instance both start at width 400 and total 1, with nothing done
 * and the overlay inactive.
 */
#include <gtest/gtest.h>

#include "code/kit_fixture.h"
#include "vekprogress.h"

namespace {

// Width 401 with 1 of 3 gives 106, so the fraction is rounded down.
TEST(ProgressOverlay, FillsInProportionAndNeverDividesByNothing)
{
    vekProgressOverlay o;
    EXPECT_EQ(o.FullLength(), 320);
    struct Case
    {
        int width, current, total, fill;
    } cases[] = {
        {400, 30, 60, 160}, {400, 90, 60, 320}, {400, 60, 60, 320},
        {400, 0, 60, 0},    {400, -5, 60, 0}, // no progress below none
        {400, 10, 0, 0},                      // no total, no fill
        {400, 10, -3, 0},   {401, 1, 3, 106},   {0, 5, 5, 0},
    };
    for (const Case& c : cases) {
        o.m_width = c.width;
        o.m_current = c.current;
        o.m_total = c.total;
        EXPECT_EQ(o.FillLength(), c.fill) << c.current << " of " << c.total << " on " << c.width;
    }
    o.Reset();
    EXPECT_EQ(o.m_width, 400);
    EXPECT_EQ(o.m_total, 1);
    EXPECT_EQ(o.m_current, 0);
    EXPECT_EQ(o.m_active, 0);
    EXPECT_EQ(o.m_label, nullptr);
    EXPECT_FLOAT_EQ(o.m_colours[2].a, 136.0f / 255.0f);
}

TEST(ProgressOverlay, TheGlobalOneIsReadyBeforeAnyApplication)
{
    EXPECT_EQ(g_progressOverlay.m_width, 400);
    EXPECT_EQ(g_progressOverlay.m_total, 1);
    EXPECT_EQ(g_progressOverlay.m_active, 0);
}

} // namespace
