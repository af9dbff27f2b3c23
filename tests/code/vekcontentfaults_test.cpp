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
    const size_t start = list.Met();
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
    EXPECT_EQ(list.MetSince(start).size(), 2u);

    // The next load: the same file as it was is kept again and not logged again; a new reason is.
    const size_t mark = list.Met();
    const uint64_t version = list.Version();
    list.BeginLoad();
    EXPECT_TRUE(list.Faults().empty());
    EXPECT_NE(list.Version(), version);
    list.Record("/c/a.bmp", "No such file or directory", {}, "Could Not Load Texture :< /c/a.bmp >");
    list.Record("/c/b.vek", "No such file or directory", {}, "File Not Found :< /c/b.vek >");
    EXPECT_EQ(reports.Texts().size(), 3u);
    EXPECT_EQ(reports.Texts().back(), "File Not Found :< /c/b.vek >");
    EXPECT_EQ(list.MetSince(mark).size(), 2u) << "marks hold across loads";

    // Names tried in turn are no faults.
    {
        const vekContentFaults::Trial trial(list);
        EXPECT_EQ(list.Record("/c/a.tga", "No such file or directory"), nullptr);
    }
    EXPECT_EQ(list.Find("/c/a.tga"), nullptr);
}

} // namespace
