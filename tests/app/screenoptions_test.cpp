/*
 * Tests of ScreenOptions' choice of a display mode. ScriptedDisplay fills the base class's adapter
 * tables by hand, so each search sees exactly the adapters, devices and modes a case lists. Find
 * and the table tests start their outputs at 7 so that a search that fails can be seen to leave
 * them untouched. Choose is checked on sizes and the full-screen toggle. ApplyChoice is checked
 * against a fake machine whose device creation refuses the full-screen mode.
 */
#include "screenoptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "ivek.h"

namespace {

// Adapter tables written by the test.
class ScriptedDisplay : public vekDisplaySettings
{
public:
    // Only the adapter tables matter to the searches, so the device calls are stubs: the ones that
    // would need a real device report failure.
    bool Present() override { return true; }
    bool Clear(d3d9::D3DCOLOR, bool) override { return true; }
    bool Enumerate() override { return true; }
    bool CreateDevice(vekAdapterRecord*, vekDeviceRecord*, vekModeRecord*, bool) override { return false; }
    bool ReleaseDevice() override { return true; }
    bool FindDefaultMode(vekModeRecord*) override { return false; }

    // A mode as width, height and colour bits, in the order the case tables write them.
    struct Size
    {
        int w, h, bits;
    };
    // Appends an adapter with one device of these modes.
    void Add(bool hardware, std::vector<Size> modes)
    {
        // Each call takes the next adapter record and bumps the count, so adapters keep the order
        // they were added in; only five adapter records exist.
        vekAdapterRecord& a = m_adapters[m_adapterCount++];
        a.deviceCount = 1;
        a.devices[0].hardware = hardware ? 1 : 0;
        // The mode list is emptied first so that the device holds only the modes given here.
        a.devices[0].modes.clear();
        for (const Size& s : modes) {
            vekModeRecord m;
            m.width = s.w;
            m.height = s.h;
            m.colourBits = s.bits;
            a.devices[0].modes.push_back(m);
        }
    }
};

// The search result and the adapter, device and mode indexes it wrote; indexes count from 0 within
// their own table.
struct Found
{
    bool ok;
    int adapter, device, mode;
};

Found Find(const ScriptedDisplay& d, int w, int h, bool anyMode = false)
{
    // 7 is no index any case expects from a match, so a failed search must leave all three outputs
    // as they were.
    Found f{false, 7, 7, 7};
    f.ok = ScreenOptions::FindDisplayMode(d, w, h, 32, &f.adapter, &f.device, &f.mode, anyMode);
    return f;
}

// For example, in the first case the adapters are software, hardware, software; the hardware one
// holds 800 x 600 as its mode 1, giving {1, 0, 1}. The third adapter's later software match does
// not replace it. Without hardware, the last match wins instead.
TEST(ScreenOptionsFindDisplayMode, PreferredDeviceFirstElseLastMatch)
{
    struct Case
    {
        const char* what;
        // hardware[i] and modes[i] describe adapter i, so both vectors must have the same length.
        std::vector<bool> hardware; // one adapter each
        std::vector<std::vector<ScriptedDisplay::Size>> modes;
        bool anyMode;
        Found want;
    };
    const Case cases[] = {
        {"a hardware match wins over later software ones",
         {false, true, false},
         {{{800, 600, 32}}, {{640, 480, 32}, {800, 600, 32}}, {{800, 600, 32}}},
         false,
         {true, 1, 0, 1}},
        {"without a hardware match the last match",
         {false, false},
         {{{800, 600, 32}, {800, 600, 32}}, {{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}}},
         false,
         {true, 1, 0, 1}},
        {"the first match of a hardware device",
         {true},
         {{{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}, {800, 600, 32}}},
         false,
         {true, 0, 0, 1}},
        {"another bit depth is no match", {true}, {{{800, 600, 16}}}, false, {false, 7, 7, 7}},
        {"another size is no match", {true, true}, {{{800, 480, 32}}, {{600, 800, 32}}}, false, {false, 7, 7, 7}},
        {"no adapters", {}, {}, false, {false, 7, 7, 7}},
        {"any mode: the first device counts", {true}, {{{640, 480, 32}}}, true, {true, 0, 0, 0}},
        {"any mode: a later match replaces a software first device",
         {false, false},
         {{{640, 480, 32}}, {{800, 600, 32}}},
         true,
         {true, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplay d;
        // Adapters are added in case order, so the expected adapter index is the position in
        // hardware.
        for (size_t i = 0; i < c.hardware.size(); i++)
            d.Add(c.hardware[i], c.modes[i]);
        const Found f = Find(d, 800, 600, c.anyMode);
        EXPECT_EQ(f.ok, c.want.ok);
        EXPECT_EQ(f.adapter, c.want.adapter);
        EXPECT_EQ(f.device, c.want.device);
        EXPECT_EQ(f.mode, c.want.mode);
    }
}

TEST(ScreenOptionsFindDisplayMode, CountsBeyondTheTablesAreNotFollowed)
{
    ScriptedDisplay d;
    d.Add(true, {{640, 480, 32}});
    // The counts claim more records than exist; the search must stop at the tables' real sizes and
    // still find the one real mode.
    d.m_adapters[0].deviceCount = 99; // only 8 device records exist
    d.m_adapterCount = 42;            // only 5 adapter records exist
    EXPECT_FALSE(Find(d, 800, 600).ok);
    EXPECT_TRUE(Find(d, 640, 480).ok);
}

TEST(ScreenOptionsFindModeInTable, FirstEntryTheDisplayHas)
{
    struct Case
    {
        const char* what;
        std::vector<ScriptedDisplay::Size> modes;
        const ScreenMode* table;
        Found want;
    };
    // Mode indexes in this list: 640 x 480 is 0, 800 x 600 is 1, 1024 x 768 is 2, 1280 x 960 is 3,
    // 1280 x 1024 is 4. Each table is searched in its own order, so the first entry the display
    // has wins.
    const std::vector<ScriptedDisplay::Size> desktop = {
        {640, 480, 32}, {800, 600, 32}, {1024, 768, 32}, {1280, 960, 32}, {1280, 1024, 32}};
    const Case cases[] = {
        {"small: 800 x 600 before 640 x 480", desktop, ScreenOptions::kSmallModes, {true, 0, 0, 1}},
        {"medium: no 1024 x 640, so 1024 x 768", desktop, ScreenOptions::kMediumModes, {true, 0, 0, 2}},
        {"large: 1280 x 960 before 1024 x 768", desktop, ScreenOptions::kLargeModes, {true, 0, 0, 3}},
        {"large at 16 bits only: nothing",
         {{1280, 960, 16}, {1024, 768, 16}},
         ScreenOptions::kLargeModes,
         {false, 7, 7, 7}},
        {"a display of none of the sizes: nothing",
         {{1280, 1024, 32}, {1152, 864, 32}},
         ScreenOptions::kSmallModes,
         {false, 7, 7, 7}},
        {"the wide flag is not searched", {{1024, 640, 32}}, ScreenOptions::kMediumModes, {true, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplay d;
        d.Add(true, c.modes);
        Found f{false, 7, 7, 7};
        f.ok = ScreenOptions::FindModeInTable(d, c.table, &f.adapter, &f.device, &f.mode);
        EXPECT_EQ(f.ok, c.want.ok);
        EXPECT_EQ(f.adapter, c.want.adapter);
        EXPECT_EQ(f.device, c.want.device);
        EXPECT_EQ(f.mode, c.want.mode);
    }
}

// d's largest mode is 1024 x 768, its mode 2; none has only 1152 x 864, which no size table holds.
TEST(ScreenOptionsChoose, SizesTogglesAndMissingModes)
{
    ScriptedDisplay d;
    d.Add(true, {{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}});
    ScriptedDisplay none;
    none.Add(true, {{1152, 864, 32}});
    using S = ScreenOptions;
    struct Case
    {
        const char* what;
        const ScriptedDisplay* display;
        bool fullScreen, toggle;
        int size;
        bool apply, windowed;
        int adapter, device, mode;
    };
    // Windowed rows expect adapter and device -1 with a window-mode constant as the mode.
    // Full-screen rows expect indexes into d: the toggle to full screen picks 2 (1024 x 768), and
    // the small size picks 1 (800 x 600).
    const Case cases[] = {
        {"nothing clicked", &d, false, false, S::kNoSize, false, true, -1, -1, S::kWindowModeSmall},
        {"small window", &d, false, false, S::kSizeSmall, true, true, -1, -1, S::kWindowModeSmall},
        {"medium window", &d, false, false, S::kSizeMedium, true, true, -1, -1, S::kWindowModeMedium},
        {"large window", &d, false, false, S::kSizeLarge, true, true, -1, -1, S::kWindowModeLarge},
        {"toggle from a window: full screen, large", &d, false, true, S::kNoSize, true, false, 0, 0, 2},
        {"toggle wins over a size clicked with it", &d, false, true, S::kSizeSmall, true, false, 0, 0, 2},
        {"toggle from full screen: large window", &d, true, true, S::kNoSize, true, true, -1, -1, S::kWindowModeLarge},
        {"small in full screen", &d, true, false, S::kSizeSmall, true, false, 0, 0, 1},
        {"full screen without a mode of the table", &none, true, false, S::kSizeMedium, false, false, -1, -1,
         S::kWindowModeSmall},
        {"toggle to full screen without a mode", &none, false, true, S::kNoSize, false, false, -1, -1,
         S::kWindowModeSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const S::Choice got = S::Choose(*c.display, c.fullScreen, c.toggle, c.size);
        EXPECT_EQ(got.apply, c.apply);
        // When nothing is applied, the other fields of a row are not checked.
        if (!got.apply)
            continue;
        EXPECT_EQ(got.windowed, c.windowed);
        EXPECT_EQ(got.adapter, c.adapter);
        EXPECT_EQ(got.device, c.device);
        EXPECT_EQ(got.mode, c.mode);
    }
}

// A device that cannot be created for the new mode brings the previous settings back.
TEST(ScreenOptionsApply, RefusedModeTriesThePreviousSettingsAgain)
{
    fake::Install install;
    fake::Reporter reporter;
    // One adapter with two modes; mode index 1 is 1280 x 960, the one the full-screen choice asks
    // for.
    fake::g_machine.adapters.resize(1);
    fake::g_machine.adapters[0].modes = {fake::Mode(1024, 768, d3d9::D3DFMT_X8R8G8B8),
                                         fake::Mode(1280, 960, d3d9::D3DFMT_X8R8G8B8)};
    auto engine = std::make_unique<ivekEngine>();
    g_vekReporter = &reporter;
    vekDeviceSettings start;
    start.showDialog = 0;
    // The engine starts in the medium window, which the last creation call below must bring back
    // at 800 wide.
    start.mode = ScreenOptions::kWindowModeMedium;
    start.minColourBits = 24;
    ASSERT_TRUE(engine->Init(start));

    ScreenOptions screen(4);
    ScreenOptions::Choice full;
    full.apply = true;
    full.windowed = false;
    full.adapter = 0;
    full.device = 0;
    full.mode = 1;
    // Cleared so that only the device creations made by ApplyChoice are looked at.
    fake::g_machine.createCalls.clear();
    EXPECT_FALSE(screen.ApplyChoice(full));

    // The full-screen attempts, then the previous medium window.
    const auto& calls = fake::g_machine.createCalls;
    // At least one full-screen attempt, then the windowed restore, which must be the last call.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_FALSE(calls.front().params.Windowed);
    EXPECT_EQ(calls.front().params.BackBufferWidth, 1280u);
    EXPECT_TRUE(calls.back().params.Windowed);
    EXPECT_EQ(calls.back().params.BackBufferWidth, 800u);
    EXPECT_EQ(engine->m_settings.mode, ScreenOptions::kWindowModeMedium);
    EXPECT_EQ(engine->m_fullScreen, 0);
    EXPECT_TRUE(reporter.Has("The display refused the full screen mode"));
    // Told in plain words, on the screen too; the device's result codes are not printed.
    for (const std::string& line : reporter.lines) {
        EXPECT_EQ(line.find("D3DERR"), std::string::npos) << line;
        EXPECT_EQ(line.find("rasterizer"), std::string::npos) << line;
    }
    EXPECT_EQ(screen.m_message, "The display refused the full screen mode:\nthe previous one is restored.");
    // The apply must leave the global reporter as the test set it.
    EXPECT_EQ(g_vekReporter, &reporter);

    // The engine goes before the global is cleared, so the reporter stays in place while the
    // engine is destroyed and no pointer to this local outlives the test.
    engine.reset();
    g_vekReporter = nullptr;
}

} // namespace
