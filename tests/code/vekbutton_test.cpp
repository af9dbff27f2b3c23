#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "code/kit_fixture.h"
#include "vekbutton.h"
#include "vekcontentfaults.h"
#include "vekimage.h"
#include "vekmater.h"
#include "vekmesh.h"
#include "vektex.h"
#include "vektexmng.h"

namespace {

class ButtonTest : public kit::KitTest
{
protected:
    // The file a state's picture was loaded from ("" without one).
    static std::string Picture(const vekButton& b, int state)
    {
        // A state with no mesh, material or first texture yields the empty name.
        const ivekMesh* m = b.m_states[state].m_mesh;
        const vekTexture* t = m && m->m_material ? m->m_material->m_textures[0] : nullptr;
        if (!t)
            return "";
        // Only the part after the last slash is kept, so the expected names do not depend on the
        // temporary directory.
        const size_t slash = t->m_name.find_last_of('/');
        return slash == std::string::npos ? t->m_name : t->m_name.substr(slash + 1);
    }
};

TEST_F(ButtonTest, StatePicturesComeFromBmpThenTgaAndSelectedShowsThePressedOne)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> files;
        bool loads;
        // Expected file for states 0 to 3; without a "3." file the selected state (3) shows state
        // 2's picture.
        const char* shown[4];
    } cases[] = {
        {"three bitmaps", {"0.bmp", "1.bmp", "2.bmp"}, true, {"0.bmp", "1.bmp", "2.bmp", "2.bmp"}},
        {"pressed as tga, no selected picture",
         {"0.bmp", "1.bmp", "2.tga"},
         true,
         {"0.bmp", "1.bmp", "2.tga", "2.tga"}},
        {"hover as tga", {"0.bmp", "1.tga", "2.bmp"}, true, {"0.bmp", "1.tga", "2.bmp", "2.bmp"}},
        {"a selected picture of its own",
         {"0.tga", "1.tga", "2.tga", "3.tga"},
         true,
         {"0.tga", "1.tga", "2.tga", "3.tga"}},
        {"hover missing", {"0.bmp", "2.bmp"}, false, {}},
        {"nothing", {}, false, {}},
    };
    // Each case gets its own folder (b0, b1, ...), so files written for one case cannot satisfy
    // the next.
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "b" + std::to_string(folder++);
        kit::Picture p(4, 4, 0x336699);
        for (const char* f : c.files) {
            const std::string file = f;
            dir_.Write(name + "/" + file, file.ends_with(".bmp") ? p.Bmp() : p.Tga());
        }
        vekButton b;
        // With left 10, top 20, width 30 and height 40, the rectangle checked below is inclusive:
        // right 10 + 30 - 1 = 39, bottom 20 + 40 - 1 = 59.
        EXPECT_EQ(b.LoadImages((dir_.Path() + "/" + name).c_str(), 10, 20, 30, 40, 0), c.loads);
        EXPECT_EQ(b.m_loaded, c.loads);
        // The texture manager's error reporting is expected to read 1 after every load, whether it
        // succeeded or not.
        EXPECT_EQ(engine_->m_textureManager.m_reportErrors, 1);
        if (!c.loads)
            continue;
        for (int s = 0; s < 4; s++) {
            EXPECT_EQ(Picture(b, s), c.shown[s]) << s;
            // Every state mesh is expected to sort at 11; the tooltip test expects 12 for the
            // tooltip sprite.
            EXPECT_EQ(b.m_states[s].m_mesh->m_sortKey, 11) << s;
            EXPECT_EQ(b.m_states[s].m_rect.left, 10);
            EXPECT_EQ(b.m_states[s].m_rect.right, 39);
            EXPECT_EQ(b.m_states[s].m_rect.bottom, 59);
            EXPECT_TRUE(b.m_states[s].m_onTop);
        }
        // Release clears m_loaded and drops the state meshes, so the same object could be loaded
        // again.
        b.Release();
        EXPECT_EQ(b.m_loaded, 0);
        EXPECT_EQ(b.m_states[0].m_mesh, nullptr);
    }
}

// A state picture that loads from neither ".bmp" nor ".tga": the button stands in on its
// rectangle, names the ".bmp" as its load tried it, and answers a click there only.
TEST_F(ButtonTest, WithoutAPictureTheButtonStandsInAndStillAnswersOnItsRectangle)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> files;
        std::vector<const char*> missing; // the first is the button's
    } cases[] = {
        {"nothing", {}, {"0.bmp", "1.bmp", "2.bmp"}},
        {"hover missing", {"0.bmp", "2.bmp"}, {"1.bmp"}},
        {"pressed missing", {"0.tga", "1.tga"}, {"2.bmp"}},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "missing" + std::to_string(folder++);
        kit::Picture p(4, 4, 0x336699);
        // Each name is copied into a std::string so that ends_with can pick the encoder.
        for (const std::string file : c.files)
            dir_.Write(name + "/" + file, file.ends_with(".bmp") ? p.Bmp() : p.Tga());
        // Cleared so that the check at the end sees only the log lines from this load.
        reporter_.lines.clear();
        // Faults met before this mark belong to earlier cases; MetSince(mark) returns only the
        // ones this load adds.
        const size_t mark = vekContentFaultList().Met();
        vekButton b;
        EXPECT_FALSE(b.LoadImages((dir_.Path() + "/" + name).c_str(), 10, 20, 30, 40, 0));
        EXPECT_FALSE(b.m_loaded);
        ASSERT_TRUE(b.m_standIn);
        EXPECT_EQ(b.m_label, name);
        // Even in "pressed missing", where the other pictures are .tga files, the recorded path
        // ends in ".bmp", because that is the name the load tried first.
        EXPECT_EQ(b.m_missingPicture.path, dir_.Path() + "/" + name + "/" + c.missing.front());
        EXPECT_EQ(b.m_missingPicture.reason, "No such file or directory");
        EXPECT_EQ(engine_->m_textureManager.m_reportErrors, 1);
        for (const std::string& line : reporter_.lines)
            EXPECT_EQ(line.find(".tga"), std::string::npos) << "the owner tells the picture: " << line;
        // The program's list names each picture the button goes without once, with what goes on
        // without it; the other names tried in turn are not faults.
        const std::vector<vekContentFault> met = vekContentFaultList().MetSince(mark);
        // In "nothing" all three state pictures are missing and three faults are met; in the other
        // cases it is one.
        ASSERT_EQ(met.size(), c.missing.size());
        for (size_t i = 0; i < met.size(); i++) {
            EXPECT_EQ(met[i].path, dir_.Path() + "/" + name + "/" + c.missing[i]);
            EXPECT_EQ(met[i].instead, vekButton::kStandInInstead);
        }

        // Inside its rectangle (10..39 by 20..59) a press and a release click; outside not.
        for (const auto& [x, y, clicks] : {std::tuple{39, 59, true}, std::tuple{40, 30, false}}) {
            MoveTo(x, y);
            Press();
            // The press must be seen by one Update and the release by a later one; the click is
            // read after the second Update.
            EndFrame();
            b.Update(true);
            Release();
            EndFrame();
            b.Update(true);
            EXPECT_EQ(b.m_clicked != 0, clicks) << x << "," << y;
            // Ends the frame after the release so that the next position starts with the button
            // up.
            EndFrame();
        }
        b.Release();
        EXPECT_FALSE(b.m_standIn);
    }
}

// One frame of the mouse: where it is and what its left button did.
struct Step
{
    // x and y give the mouse position for the frame; down and up say whether the left button was
    // pressed or released during it; clicked is the m_clicked expected after Update.
    int x, y;
    bool down, up;
    bool clicked;
};

TEST_F(ButtonTest, AClickNeedsAPressAndAReleaseOverTheButton)
{
    struct Case
    {
        const char* name;
        // Passed to Update; "without drawing" shows that a click is still detected when the button
        // is not drawn.
        bool draw;
        std::vector<Step> steps;
    } cases[] = {
        {"press and release over it",
         true,
         {{15, 25, false, false, false},
          {15, 25, true, false, false},
          {16, 26, false, true, true},
          {16, 26, false, false, false}}},
        {"without drawing", false, {{15, 25, true, false, false}, {15, 25, false, true, true}}},
        {"leaving in between cancels",
         true,
         {{15, 25, true, false, false},
          {100, 25, false, false, false},
          {15, 25, false, false, false},
          {15, 25, false, true, false}}},
        {"pressed outside, released over it",
         true,
         {{100, 100, true, false, false}, {15, 25, false, false, false}, {15, 25, false, true, false}}},
        {"down and up within one frame",
         true,
         {{15, 25, false, false, false}, {15, 25, true, true, false}, {15, 25, false, false, true}}},
        {"released on the edge", true, {{10, 20, true, false, false}, {39, 59, false, true, true}}},
        {"released just off the edge", true, {{10, 20, true, false, false}, {40, 59, false, true, false}}},
    };
    // One set of three bitmaps in folder "b" serves every case, and each case loads a fresh button
    // from it.
    kit::Picture p(4, 4, 0x336699);
    for (const char* f : {"0.bmp", "1.bmp", "2.bmp"})
        dir_.Write(std::string("b/") + f, p.Bmp());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vekButton b;
        ASSERT_TRUE(b.LoadImages((dir_.Path() + "/b").c_str(), 10, 20, 30, 40, 0));
        int frame = 0;
        for (const Step& s : c.steps) {
            MoveTo(s.x, s.y);
            if (s.down)
                Press();
            if (s.up)
                Release();
            EndFrame();
            b.Update(c.draw);
            // In "down and up within one frame" the click is reported one frame after the press
            // and release, not in the same frame.
            EXPECT_EQ(b.m_clicked, s.clicked) << "frame " << frame;
            frame++;
        }
        // Releases and ends two frames so the fixture's mouse is up and settled before the next
        // case presses.
        Release();
        EndFrame();
        EndFrame();
    }
}

TEST_F(ButtonTest, TooltipsOpenTowardsTheMiddleOfTheScreen)
{
    kit::Picture p(4, 4, 0x336699);
    for (const char* f : {"0.bmp", "1.bmp", "2.bmp"})
        dir_.Write(std::string("b/") + f, p.Bmp());
    struct Case
    {
        int x, y;
        // Expected tooltip sprite rectangle; the button itself is 31 wide and 40 tall at (x, y).
        vekRect tooltip;
    } cases[] = {
        {10, 10, {10, 14, 57, 73}},    // upper left: right of the left edge, below the button
        {500, 10, {526, 530, 57, 73}}, // upper right: left of the right edge
        {10, 400, {10, 14, 415, 431}}, // lower left: above the bottom
        {500, 400, {526, 530, 415, 431}},
    };
    for (const Case& c : cases) {
        vekButton b;
        // At x 10 the tooltip's left is 10, the button's left; at x 500 its right is 530 = 500 +
        // 31 - 1, the button's right.
        ASSERT_TRUE(b.LoadImages((dir_.Path() + "/b").c_str(), c.x, c.y, 31, 40, 0));
        b.SetTooltip("hello");
        ASSERT_TRUE(b.m_tooltip.has_value());
        const vekRect& r = b.m_tooltipSprite.m_rect;
        EXPECT_EQ(r.left, c.tooltip.left) << c.x << "," << c.y;
        EXPECT_EQ(r.right, c.tooltip.right) << c.x << "," << c.y;
        EXPECT_EQ(r.top, c.tooltip.top) << c.x << "," << c.y;
        EXPECT_EQ(r.bottom, c.tooltip.bottom) << c.x << "," << c.y;
        EXPECT_EQ(b.m_tooltipSprite.m_mesh->m_sortKey, 12);
        // Passing nullptr removes the tooltip.
        b.SetTooltip(nullptr);
        EXPECT_FALSE(b.m_tooltip.has_value());
    }
}

TEST_F(ButtonTest, ARegionPictureIsRecolouredPerState)
{
    // Background k0, a frame of k1 through (2, 2) and a mark of k2.
    const uint32_t k0 = 0x000000, k1 = 0xFFFFFF, k2 = 0x00FF00;
    // An 8 by 8 picture: k0 background, a k1 frame from (2, 2) to (5, 5), and a single k2 pixel at
    // (3, 4).
    kit::Picture p(8, 8, k0);
    p.Frame(2, 2, 5, 5, k1);
    p.Set(3, 4, k2);
    dir_.Write("region.bmp", p.Bmp());
    vekColour table[12];
    // Entry i has red 16 * (i + 1) / 255, so each entry is told apart by red alone; for example,
    // entry 5 is 96 / 255.
    for (int i = 0; i < 12; i++)
        table[i] = vekColour(static_cast<float>(16 * (i + 1)) / 255.0f, 0.0f, 0.0f, 1.0f);

    vekButton b;
    ASSERT_TRUE(b.LoadFromRegion((dir_.Path() + "/region.bmp").c_str(), table, 0, 0, 8, 8, 0));
    for (int s = 0; s < 4; s++) {
        const vekImage* image = b.m_states[s].m_mesh->m_material->m_textures[0]->m_image;
        ASSERT_NE(image, nullptr);
        const struct
        {
            int x, y, entry;
        } probes[] = {{0, 0, s}, {7, 7, s}, {2, 2, 4 + s}, {5, 3, 4 + s}, {3, 4, 8 + s}};
        for (const auto& probe : probes) {
            vekColour c;
            ASSERT_TRUE(image->GetPixel(probe.x, probe.y, &c, 0));
            // The tolerance is half of one 8-bit step.
            EXPECT_NEAR(c.r, table[probe.entry].r, 0.5f / 255.0f)
                << "state " << s << " at " << probe.x << "," << probe.y;
        }
    }
    EXPECT_TRUE(b.m_loaded);

    // Only 5 pixels wide, narrower than the 8 by 8 region asked for, so LoadFromRegion returns
    // false.
    kit::Picture small(5, 8);
    dir_.Write("small.bmp", small.Bmp());
    vekButton tooSmall;
    EXPECT_FALSE(tooSmall.LoadFromRegion((dir_.Path() + "/small.bmp").c_str(), table, 0, 0, 8, 8, 0));

    // A region picture cut short is recorded in the program's list, which logs it; the reader
    // keeps quiet.
    files::Bytes cut = p.Bmp();
    // Dropping the last 8 bytes leaves a bitmap whose pixel data ends early.
    cut.resize(cut.size() - 8);
    dir_.Write("cut.bmp", cut);
    const std::string path = dir_.Path() + "/cut.bmp";
    reporter_.lines.clear();
    const size_t mark = vekContentFaultList().Met();
    vekButton damaged;
    EXPECT_FALSE(damaged.LoadFromRegion(path.c_str(), table, 0, 0, 8, 8, 0));
    const std::vector<vekContentFault> met = vekContentFaultList().MetSince(mark);
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0].path, path);
    for (const std::string& line : reporter_.lines)
        EXPECT_EQ(line.find("BMP " + path), std::string::npos) << "the list tells the picture: " << line;
}

} // namespace
