#include "vekcontentfaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/collected_reports.h"

namespace {

// One load after another: each file is kept once with its first reason, logged once, in the plain
// words of whoever tells it first, else in its reader's words; a file that stays as it was is not
// logged again at the next load.
TEST(ContentFaults, EachFileIsKeptOnceInALoadAndLoggedOnce)
{
    vekContentFaults list;
    CollectedReports reports;
    list.BeginLoad();
    {
        const vekContentFaults::Quiet quiet(list);
        list.Record("/c/a.bmp", "No such file or directory", {}, "Could Not Load Texture :< /c/a.bmp >");
        list.Record("/c/b.vek", "the file ends early", {}, "File Not Read :< /c/b.vek >");
        list.Record("/c/a.bmp", "another reason", "The logo shows as a frame");
    }
    ASSERT_EQ(list.Faults().size(), 2u);
    EXPECT_EQ(list.Find("/c/a.bmp")->reason, "No such file or directory") << "the first reason stays";
    EXPECT_EQ(list.Find("/c/a.bmp")->instead, "The logo shows as a frame");
    EXPECT_TRUE(reports.Texts().empty()) << "a quiet list waits for the plain words";

    EXPECT_TRUE(list.Tell("/c/a.bmp", "The logo shows as a frame: /c/a.bmp"));
    EXPECT_FALSE(list.Tell("/c/a.bmp", "told again"));
    list.LogUntold(true);
    EXPECT_EQ(reports.Texts().size(), 1u) << "an untold file has a frame to be told";
    list.LogUntold(true);
    EXPECT_EQ(reports.Texts(),
              (std::vector<std::string>{"The logo shows as a frame: /c/a.bmp", "File Not Read :< /c/b.vek >"}));

    // The next load: the same file as it was is kept again and not logged again; a new reason is.
    const uint64_t version = list.Version();
    list.BeginLoad();
    EXPECT_TRUE(list.Faults().empty());
    EXPECT_NE(list.Version(), version);
    list.Record("/c/a.bmp", "No such file or directory", {}, "Could Not Load Texture :< /c/a.bmp >");
    list.Record("/c/b.vek", "No such file or directory", {}, "File Not Found :< /c/b.vek >");
    EXPECT_EQ(reports.Texts().size(), 3u);
    EXPECT_EQ(reports.Texts().back(), "File Not Found :< /c/b.vek >");
    EXPECT_EQ(list.Faults().size(), 2u);

    // Names tried in turn are no faults.
    {
        const vekContentFaults::Trial trial(list);
        EXPECT_EQ(list.Record("/c/a.tga", "No such file or directory"), nullptr);
    }
    EXPECT_EQ(list.Find("/c/a.tga"), nullptr);
}

// A fault feeds what the innermost Feeding says, else the default; a screen that reads its
// pictures again forgets its own, which stay on the list as the log's.
TEST(ContentFaults, FaultsFeedWhatTheirRecordersSay)
{
    vekContentFaults list;
    list.BeginLoad();
    const vekContentFaults::Quiet quiet(list);
    const vekContentFeed menu = vekContentFeed::Screen("MainMenu");
    list.SetDefaultFeed(menu);
    {
        const vekContentFaults::Feeding stage(list, vekContentFeed::Stage("jail"));
        list.Record("/c/jail/geom.vek", "the file ends early");
        const vekContentFaults::Feeding member(list, vekContentFeed::Member("korim_castle"));
        list.Record("/c/korim.bmp", "No such file or directory");
    }
    list.Record("/c/back/0.bmp", "No such file or directory", "The button shows as a frame");
    {
        const vekContentFaults::Feeding none(list, vekContentFeed());
        list.Record("/c/back/0.bmp", "No such file or directory");
    }
    EXPECT_EQ(list.Find("/c/jail/geom.vek")->feeds, std::vector<vekContentFeed>{vekContentFeed::Stage("jail")});
    EXPECT_EQ(list.Find("/c/korim.bmp")->feeds, std::vector<vekContentFeed>{vekContentFeed::Member("korim_castle")});
    EXPECT_EQ(list.Find("/c/back/0.bmp")->feeds, std::vector<vekContentFeed>{menu});

    // The screens' words: the notice given, else what goes on, the path and the reason.
    EXPECT_EQ(vekContentFaults::NoticeText(*list.Find("/c/jail/geom.vek")), "");
    list.SetNotice("/c/jail/geom.vek", "The jail stage did not load.");
    EXPECT_EQ(vekContentFaults::NoticeText(*list.Find("/c/jail/geom.vek")), "The jail stage did not load.");
    EXPECT_EQ(vekContentFaults::NoticeText(*list.Find("/c/back/0.bmp")),
              "The button shows as a frame: /c/back/0.bmp: No such file or directory.");

    list.Forget(menu);
    EXPECT_EQ(list.Find("/c/back/0.bmp")->feeds, std::vector<vekContentFeed>{vekContentFeed::LogOnly()});
    list.Record("/c/back/0.bmp", "No such file or directory");
    EXPECT_TRUE(vekContentFaults::Feeds(*list.Find("/c/back/0.bmp"), menu)) << "recorded again, for the screen";
}

} // namespace
