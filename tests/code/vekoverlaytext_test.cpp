/*
 * Checks that an overlay text entry starts opaque black, keeps at most 128 characters of its text
 * and treats a null text as empty, and that the entry list grows in blocks of 25.
 */
#include <gtest/gtest.h>

#include <string>

#include "vekoverlaytext.h"

TEST(OverlayText, LongTextsAreCutAt128)
{
    vekOverlayText t;
    EXPECT_EQ(t.alpha, 1.0f);
    EXPECT_EQ(t.red, 0.0f);
    const std::string longText(200, 'x');
    t.Init(3, 4, longText.c_str(), 1, 0.5f, 0.25f, 1, 12, 12, 7);
    EXPECT_EQ(std::string(t.text), std::string(128, 'x'));
    EXPECT_EQ(t.x, 3);
    EXPECT_EQ(t.flags, 7);
    t.Init(0, 0, nullptr, 0, 0, 0, 1, 0, 0, 0);
    EXPECT_EQ(std::string(t.text), "");
}

TEST(OverlayText, ListGrowsBy25AndKeepsEntries)
{
    vekOverlayTextList list;
    for (int i = 0; i < 26; i++) {
        vekOverlayText t;
        t.Init(i, 0, std::to_string(i).c_str(), 0, 0, 0, 1, 8, 8, 0);
        list.Add(t);
        // Capacity 25 holds entries 0 to 24; the 26th add moves it to 50.
        EXPECT_EQ(list.m_capacity, i < 25 ? 25 : 50);
    }
    EXPECT_EQ(list.m_count, 26);
    EXPECT_EQ(std::string(list.m_entries[0].text), "0");
    EXPECT_EQ(list.m_entries[25].x, 25);
}
