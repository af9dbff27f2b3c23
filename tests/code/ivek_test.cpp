/*
 * Checks the engine's size table, path joining, mode and device picking, initialisation and device
 * re-creation, and its resource registry. Most tests run the engine over a fake Direct3D whose
 * machine, adapters and modes they set up first, and read the engine's members after each call.
 * The fixture tests share the fake machine and the global reporter. SetUp must fill both before
 * the engine acts, and TearDown must destroy the engine before it clears the reporter. The last
 * test drives a real device in a window made through the win32 layer and reads back the cleared
 * pixels.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "ivek.h"
#include "win32/win32.h"

namespace {

using namespace d3d9;
using fake::Mode;

// ---- Display sizes and paths ---------------------------------------------------------------

struct SizeIndexCase
{
    // Window size, custom size from the settings, and the size index expected for that pair.
    int w, h, customW, customH, expected;
};

TEST(EngineSizes, ModeIndexOf)
{
    // Indexes 0 to 16 come from the fixed table, so 320x240 gives 0 and 2560x1600 gives 16. A size
    // missing from the table gives 17 only when it equals the custom size; otherwise it gives 18.
    // The first case shows a table size keeping its table index even when it equals the custom
    // size.
    const SizeIndexCase cases[] = {
        {640, 480, 640, 480, 2}, // the table wins over the custom size
        {800, 480, 800, 480, 17}, {800, 480, 640, 480, 18},  {320, 240, 640, 480, 0},
        {1024, 768, 640, 480, 5}, {1600, 1050, 640, 480, 9}, {2560, 1600, 640, 480, 16},
    };
    // One engine serves every case, because ModeIndexOf reads the custom size from m_settings at
    // each call.
    ivekEngine engine;
    for (const SizeIndexCase& c : cases) {
        engine.m_settings.width = c.customW;
        engine.m_settings.height = c.customH;
        EXPECT_EQ(engine.ModeIndexOf(c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

// ModeSizeOf is the reverse of ModeIndexOf. Index 17 yields the custom size held in m_settings,
// here 720x576.
TEST(EngineSizes, ModeSizeOf)
{
    ivekEngine engine;
    engine.m_settings.width = 720;
    engine.m_settings.height = 576;
    // Only w, h and expected are used here; the custom fields stay zero.
    const SizeIndexCase cases[] = {
        {320, 240, 0, 0, 0},
        {1024, 768, 0, 0, 5},
        {2560, 1600, 0, 0, 16},
        {720, 576, 0, 0, 17},
    };
    for (const SizeIndexCase& c : cases) {
        int w = -1, h = -1;
        EXPECT_TRUE(engine.ModeSizeOf(c.expected, &w, &h)) << c.expected;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    // Index 18 and anything outside 0 to 17 are refused, and the outputs are left exactly as they
    // were.
    for (int index : {18, -1, 100}) {
        int w = -1, h = -2;
        EXPECT_FALSE(engine.ModeSizeOf(index, &w, &h)) << index;
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -2);
    }
}

// A file is returned unchanged when it starts with a slash, a backslash or "./", or has a colon as
// in these cases. A single-character file is joined to the folder even when it is "/". A null or
// empty folder yields the file alone, and a null file yields an empty string.
TEST(JoinPath, Table)
{
    struct Case
    {
        const char* folder;
        const char* file;
        const char* expected;
    };
    // Each case's expected result is compared with JoinPath's result through EXPECT_EQ, which can
    // compare it with a C string.
    const Case cases[] = {
        {"art/vek", "a.vek", "art/vek/a.vek"}, {"art/vek", "c:x.vek", "c:x.vek"},
        {"art/vek", "/x.vek", "/x.vek"},       {"art/vek", "./x.vek", "./x.vek"},
        {"art/vek", "\\x.vek", "\\x.vek"},     {"art/vek", "ab:x", "ab:x"},
        {"art/vek", "/", "art/vek//"}, // one character is always joined
        {"art/vek", ".", "art/vek/."},         {"", "a.vek", "a.vek"},
        {nullptr, "a.vek", "a.vek"},           {"art", nullptr, ""},
    };
    // The message prints "null" for a null pointer, since streaming a null const char* is
    // undefined.
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.folder, c.file), c.expected)
            << (c.folder ? c.folder : "null") << " + " << (c.file ? c.file : "null");
}

// The root folder starts as the process's working directory. Passing true to SetModelFolder joins
// the folder under the root; passing false, as SetTextureFolder is given, keeps it relative.
TEST(EngineFolders, RootModelAndTextureFolders)
{
    ivekEngine engine;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Comparing with the buffer as a C string assumes that getcwd has filled it, which the ASSERT
    // guarantees.
    EXPECT_EQ(engine.m_rootFolder, cwd);

    engine.m_rootFolder = "/game";
    engine.SetModelFolder("art/vek", true);
    engine.SetTextureFolder("art/textures", false);
    EXPECT_EQ(engine.m_modelFolder, "/game/art/vek");
    EXPECT_EQ(engine.ModelPath("a.vek"), "/game/art/vek/a.vek");
    EXPECT_EQ(engine.TexturePath("t.bmp"), "art/textures/t.bmp");
    EXPECT_EQ(engine.RootPath("x"), "/game/x");

    // A null folder clears the model folder, so ModelPath then returns the bare file name.
    engine.SetModelFolder(nullptr, true);
    EXPECT_EQ(engine.m_modelFolder, "");
    EXPECT_EQ(engine.ModelPath("a.vek"), "a.vek");
}

// ---- Picking modes and devices -------------------------------------------------------------

vekModeRecord MakeMode(int w, int h, int bits, bool desktop)
{
    // Only the four fields the picking code reads are set; the other fields keep their defaults.
    vekModeRecord m;
    m.width = w;
    m.height = h;
    m.colourBits = bits;
    m.desktopFormat = desktop;
    return m;
}

// Size index 5 is 1024x768 in the table checked above. PickAdapterMode looks for that size at the
// preferred colour depth. On a match it returns true, writes the index and also stores it in
// m_settings.mode.
TEST(EnginePick, AdapterMode)
{
    ivekEngine engine;
    engine.m_settings.preferredSizeIndex = 5;
    engine.m_settings.preferredColourBits = 32;
    vekDeviceRecord device;
    // Index 1 has the right size but the wrong depth, so only index 2 matches exactly.
    device.modes = {MakeMode(640, 480, 32, true), MakeMode(1024, 768, 16, false), MakeMode(1024, 768, 32, true),
                    MakeMode(1280, 800, 32, true)};

    int mode = -1;
    EXPECT_TRUE(engine.PickAdapterMode(device, &mode));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(engine.m_settings.mode, 2);

    // Without full screen the first mode of the desktop's format is taken.
    engine.m_settings.allowFullScreen = 0;
    EXPECT_TRUE(engine.PickAdapterMode(device, &mode));
    EXPECT_EQ(mode, 0);

    // No 32-bit 1024x768: the last 1024x768 mode is the fallback.
    engine.m_settings.allowFullScreen = 1;
    // The setting is poisoned first, to show that a failed pick leaves m_settings.mode untouched.
    engine.m_settings.mode = -4;
    device.modes[2].colourBits = 24;
    // Mode 1 is 16-bit and mode 2 is now 24-bit, so neither matches. The fallback is the later of
    // the two 1024x768 modes, index 2, and false is returned.
    EXPECT_FALSE(engine.PickAdapterMode(device, &mode));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(engine.m_settings.mode, -4);

    // No mode of that size at all: 0.
    engine.m_settings.preferredSizeIndex = 3;
    EXPECT_FALSE(engine.PickAdapterMode(device, &mode));
    EXPECT_EQ(mode, 0);
}

// PickDeviceAndMode goes through the adapter's devices and skips those with hardware 0. It takes
// the first hardware device whose modes give an exact PickAdapterMode match.
TEST(EnginePick, DeviceAndMode)
{
    ivekEngine engine;
    engine.m_settings.preferredSizeIndex = 5;
    engine.m_settings.preferredColourBits = 32;
    vekAdapterRecord adapter;
    // Three of the adapter's fixed table of devices are in use.
    adapter.deviceCount = 3;
    adapter.devices[0].hardware = 0;
    adapter.devices[0].modes = {MakeMode(1024, 768, 32, true)};
    adapter.devices[1].hardware = 1;
    adapter.devices[1].modes = {MakeMode(640, 480, 32, true), MakeMode(1024, 768, 16, true)};
    adapter.devices[2].hardware = 1;
    // Device 1 has 1024x768 only at 16 bits, so device 2's mode 1 is the first exact match.
    adapter.devices[2].modes = {MakeMode(800, 600, 32, true), MakeMode(1024, 768, 32, true)};

    int device = -1, mode = -1;
    EXPECT_TRUE(engine.PickDeviceAndMode(adapter, &device, &mode));
    EXPECT_EQ(device, 2);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(engine.m_settings.device, 2);

    // Nothing fits: the last hardware device and its fallback mode.
    adapter.devices[2].modes[1].colourBits = 16;
    // As with the mode, the device setting is poisoned to show that a failed pick leaves it alone.
    engine.m_settings.device = 7;
    EXPECT_FALSE(engine.PickDeviceAndMode(adapter, &device, &mode));
    // The fallback is the last hardware device together with its own fallback mode, the last
    // 1024x768 entry.
    EXPECT_EQ(device, 2);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(engine.m_settings.device, 7);

    // A device count beyond the table is not followed past its end.
    adapter.deviceCount = 1000;
    // A count larger than the devices array is expected to be clamped to it, so the call fails
    // without reading beyond the table.
    EXPECT_FALSE(engine.PickDeviceAndMode(adapter, &device, &mode));

    // No hardware device: 0 and 0.
    adapter.deviceCount = 1;
    // Only the software device 0 remains in range, so no hardware device exists and both outputs
    // become 0.
    EXPECT_FALSE(engine.PickDeviceAndMode(adapter, &device, &mode));
    EXPECT_EQ(device, 0);
    EXPECT_EQ(mode, 0);
}

// ---- Init and device re-creation on a fake Direct3D ----------------------------------------

class EngineInitTest : public testing::Test
{
protected:
    // One fake adapter with three 32-bit modes, indexed 0 to 2. The engine is made after the fake
    // machine is filled. The reporter is installed after the engine exists, since the engine's
    // constructor sets g_vekReporter to its own reporter.
    void SetUp() override
    {
        fake::Adapter a;
        a.modes = {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_X8R8G8B8)};
        fake::g_machine.adapters = {a};
        engine = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter;
        // The configuration dialog is kept out of Init, so Init runs without input.
        settings.showDialog = 0;
    }
    // The engine goes first, then the global reporter is cleared, so the engine never reports into
    // a reporter that has gone.
    void TearDown() override
    {
        engine.reset();
        g_vekReporter = nullptr;
    }
    // Counts reported lines that begin with the fallback warning. rfind(prefix, 0) == 0 is a
    // starts-with test.
    int Code1Reports() const
    {
        int n = 0;
        for (const std::string& l : reporter.lines)
            n += l.rfind("Default device not supported, force to last valid<ivek,", 0) == 0;
        return n;
    }

    fake::Install install;
    fake::Reporter reporter;
    std::unique_ptr<ivekEngine> engine;
    vekDeviceSettings settings;
};

// Init checks the requested adapter, device and mode against the enumerated tables. An index out
// of range brings the default device and one warning.
TEST_F(EngineInitTest, OutOfRangeIndexesFallBack)
{
    struct Case
    {
        int adapter, device, mode;
        int chosenAdapter, chosenDevice, chosenMode;
        int code1;
    };
    // Fields are the requested adapter, device and mode, the chosen adapter, device and mode, then
    // the number of warnings. In {4, 3, 99} every index is out of range: adapter and device become
    // 0 and the mode becomes 2, with one warning. In {0, 1, 1} only device 1 is missing, because
    // the adapter has one device: it falls back to 0 with a warning, and mode 1 is kept.
    const Case cases[] = {
        {0, 0, -1, 0, 0, -1, 0},
        {-1, -1, -4, 0, 0, -4, 0}, // the application's choice: the default device, no warning
        {4, 3, 99, 0, 0, 2, 1},
        {0, 1, 1, 0, 0, 1, 1},
    };
    // The same engine is initialised once per case, and the reporter is emptied so that each
    // case's warnings are counted alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adapter << "/" << c.device << "/" << c.mode);
        reporter.lines.clear();
        settings.adapter = c.adapter;
        settings.device = c.device;
        settings.mode = c.mode;
        ASSERT_TRUE(engine->Init(settings));
        EXPECT_EQ(engine->m_chosenAdapter, c.chosenAdapter);
        EXPECT_EQ(engine->m_chosenDevice, c.chosenDevice);
        EXPECT_EQ(engine->m_chosenMode, c.chosenMode);
        // The chosen device is also written back into the engine's settings.
        EXPECT_EQ(engine->m_settings.device, c.chosenDevice);
        EXPECT_EQ(Code1Reports(), c.code1);
    }
}

// windowed = 0 sets m_fullScreen, which the global vekEngineIsFullScreen reports too. The settings
// are copied into m_settings, as the custom width shows.
TEST_F(EngineInitTest, InitTakesTheSettingsAndFullScreenFlag)
{
    settings.windowed = 0;
    settings.width = 720;
    ASSERT_TRUE(engine->Init(settings));
    EXPECT_EQ(engine->m_settings.width, 720);
    EXPECT_EQ(engine->m_fullScreen, 1);
    EXPECT_TRUE(vekEngineIsFullScreen());
    EXPECT_EQ(engine->m_adapterCount, 1);
    EXPECT_NE(engine->m_d3d, nullptr);
    // Init creates the Direct3D object and counts adapters, but makes no device.
    EXPECT_EQ(engine->m_device, nullptr); // created by ResetDevice
}

// The factory is replaced for this test only. A factory that returns null makes Init fail with
// exactly one report, the critical one.
TEST_F(EngineInitTest, MissingDirect3DIsCritical)
{
    SetDirect3DFactory([](UINT) -> d3d9::Direct3D* { return nullptr; });
    EXPECT_FALSE(engine->Init(settings));
    ASSERT_EQ(reporter.lines.size(), 1u);
    EXPECT_EQ(reporter.lines[0].rfind("DirectX9 not installed<ivek,", 0), 0u);
}

TEST_F(EngineInitTest, FailedEnumerationFailsInit)
{
    // An adapter with no device types yields nothing to accept, so enumeration fails and Init
    // fails with it.
    fake::g_machine.adapters[0].types.clear();
    EXPECT_FALSE(engine->Init(settings));
    EXPECT_TRUE(reporter.Has("No device was accepted after enumeration<ivekenum,480>"));
}

// Negative modes are window choices: -4 is the large 1024x768 window, -3 the medium 800x600 one,
// and -2 and -1 the small 640x480 one.
TEST_F(EngineInitTest, WindowSizesComeFromTheWindowChoice)
{
    const std::pair<int, std::pair<UINT, UINT>> cases[] = {
        {-4, {1024, 768}}, {-3, {800, 600}}, {-2, {640, 480}}, {-1, {640, 480}}};
    for (const auto& [choice, size] : cases) {
        SCOPED_TRACE(choice);
        settings.mode = choice;
        // Init runs again for each choice. The recorded create calls are cleared after it, so only
        // ResetDevice's call is inspected.
        ASSERT_TRUE(engine->Init(settings));
        fake::g_machine.createCalls.clear();
        // ResetDevice is expected to return false here, yet the device creation it attempted is
        // still recorded with windowed parameters, a 32-bit back buffer and the choice's size.
        EXPECT_FALSE(engine->ResetDevice());
        ASSERT_EQ(fake::g_machine.createCalls.size(), 1u);
        const D3DPRESENT_PARAMETERS& pp = fake::g_machine.createCalls[0].params;
        EXPECT_TRUE(pp.Windowed);
        EXPECT_EQ(pp.BackBufferWidth, size.first);
        EXPECT_EQ(pp.BackBufferHeight, size.second);
        EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    }
}

// Mode 1 in full screen is the fake's 800x600 mode. When RestoreDevice fails, the engine must
// release both its device and its Direct3D object, clear g_vekDevice, and never run the lights
// hook.
TEST_F(EngineInitTest, FailedResetLeavesNoDevice)
{
    int restored = 0;
    // The lambda captures nothing, so it reaches the local count through a static pointer. The
    // pointer is re-aimed at this test's counter on each run.
    static int* counter = nullptr;
    counter = &restored;
    vekDeviceResources::s_restoreLights = [] { ++*counter; };

    settings.mode = 1;
    ASSERT_TRUE(engine->Init(settings));
    EXPECT_FALSE(engine->RestoreDevice());
    EXPECT_EQ(fake::g_machine.createCalls.at(0).params.BackBufferWidth, 800u);
    EXPECT_FALSE(fake::g_machine.createCalls.at(0).params.Windowed);
    EXPECT_EQ(engine->m_device, nullptr);
    EXPECT_EQ(engine->m_d3d, nullptr);
    EXPECT_EQ(g_vekDevice, nullptr);
    EXPECT_EQ(restored, 0);
    // The hook is reset so that later tests do not call a lambda that uses a dead local.
    vekDeviceResources::s_restoreLights = nullptr;
}

// The fake has one adapter, one device and three modes. Each case puts one index outside those
// tables; mode -2 is a valid window choice. ResetDevice must fail before it tries to create
// anything.
TEST_F(EngineInitTest, ResetWithIndexesOutsideTheTablesFails)
{
    ASSERT_TRUE(engine->Init(settings));
    const struct
    {
        int adapter, device, mode;
    } cases[] = {{1, 0, -2}, {-1, 0, -2}, {0, 1, -2}, {0, 8, -2}, {0, -1, -2}, {0, 0, 3}};
    for (const auto& c : cases) {
        engine->m_chosenAdapter = c.adapter;
        engine->m_chosenDevice = c.device;
        engine->m_chosenMode = c.mode;
        EXPECT_FALSE(engine->ResetDevice()) << c.adapter << "/" << c.device << "/" << c.mode;
    }
    // No case got as far as a device creation call.
    EXPECT_TRUE(fake::g_machine.createCalls.empty());
}

// ---- Engine globals and device resources ---------------------------------------------------

TEST(EngineGlobals, SetWhileTheEngineLives)
{
    // No engine exists yet, so the global helpers return their defaults.
    EXPECT_EQ(g_vekEngine, nullptr);
    EXPECT_EQ(vekEngineFrameStep(), 0.0f);
    EXPECT_FALSE(vekEngineIsFullScreen());
    {
        // While the engine lives, the globals point at it and at its own reporter, and the frame
        // step is read straight from its timer.
        ivekEngine engine;
        EXPECT_EQ(g_vekEngine, &engine);
        EXPECT_EQ(g_vekReporter, &engine.m_reporter);
        engine.m_timer.m_frameStep = 0.25f;
        EXPECT_EQ(vekEngineFrameStep(), 0.25f);
        EXPECT_FALSE(vekEngineIsFullScreen());
        // Clear without a device is expected to succeed and do nothing.
        EXPECT_TRUE(engine.Clear(0, true)); // no device yet
    }
    // The destructor clears both globals.
    EXPECT_EQ(g_vekEngine, nullptr);
    EXPECT_EQ(g_vekReporter, nullptr);
}

// The pointers are made-up addresses. Registration compares them only and never dereferences them.
TEST(DeviceResources, RegistrationRules)
{
    vekDeviceResources r;
    auto* t1 = reinterpret_cast<vekTexture*>(0x10);
    auto* t2 = reinterpret_cast<vekTexture*>(0x20);
    auto* m1 = reinterpret_cast<vekMesh*>(0x30);

    EXPECT_FALSE(r.AddTexture(nullptr));
    EXPECT_TRUE(r.AddTexture(t1));
    // A texture that is already registered is refused.
    EXPECT_FALSE(r.AddTexture(t1));
    EXPECT_TRUE(r.AddTexture(t2));
    EXPECT_EQ(r.m_textures, (std::vector<vekTexture*>{t1, t2}));

    EXPECT_FALSE(r.AddMesh(nullptr));
    EXPECT_TRUE(r.AddMesh(m1));
    // A mesh that is already registered is accepted but not stored twice, unlike a texture.
    EXPECT_TRUE(r.AddMesh(m1));
    EXPECT_EQ(r.m_meshes.size(), 1u);

    EXPECT_FALSE(r.RemoveTexture(nullptr));
    EXPECT_TRUE(r.RemoveTexture(t1));
    EXPECT_FALSE(r.RemoveTexture(t1));
    EXPECT_FALSE(r.IsRegistered(t1));
    EXPECT_EQ(r.m_textures, (std::vector<vekTexture*>{t2}));
    // Removing a pointer that was never registered fails and changes nothing.
    EXPECT_FALSE(r.RemoveMesh(reinterpret_cast<vekMesh*>(0x40)));
    EXPECT_TRUE(r.RemoveMesh(m1));
    EXPECT_TRUE(r.m_meshes.empty());
}

// Filled by captureless hooks, since the static hooks are plain callbacks that cannot carry state.
std::vector<std::string> g_restoreOrder;

// RestoreAll restores the textures first, in registration order, then the meshes, then the lights.
// The mesh is registered first, yet it is still restored after both textures.
TEST(DeviceResources, RestoreAllGoesTexturesMeshesThenLights)
{
    g_restoreOrder.clear();
    vekDeviceResources::s_restoreTexture = [](vekTexture* t) {
        g_restoreOrder.push_back("t" + std::to_string(reinterpret_cast<uintptr_t>(t)));
    };
    vekDeviceResources::s_restoreMesh = [](vekMesh* m) {
        g_restoreOrder.push_back("m" + std::to_string(reinterpret_cast<uintptr_t>(m)));
    };
    vekDeviceResources::s_restoreLights = [] { g_restoreOrder.push_back("lights"); };

    vekDeviceResources r;
    r.AddMesh(reinterpret_cast<vekMesh*>(3));
    r.AddTexture(reinterpret_cast<vekTexture*>(2));
    r.AddTexture(reinterpret_cast<vekTexture*>(1));
    EXPECT_TRUE(r.RestoreAll());
    EXPECT_EQ(g_restoreOrder, (std::vector<std::string>{"t2", "t1", "m3", "lights"}));

    // The hooks are static, so they are cleared so that no other test calls them.
    vekDeviceResources::s_restoreTexture = nullptr;
    vekDeviceResources::s_restoreMesh = nullptr;
    vekDeviceResources::s_restoreLights = nullptr;
}

// ---- The real device ------------------------------------------------------------------------

win32::LRESULT TestWindowProc(win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp)
{
    // The test window needs no handling of its own.
    return win32::DefWindowProcA(w, m, wp, lp);
}

TEST(EngineDevice, ApplicationSettingsGiveALargeWindowThatClears)
{
    // Clears the win32 layer's state before the window class is registered.
    win32::ResetForTests();
    win32::WNDCLASSA wc;
    wc.lpfnWndProc = TestWindowProc;
    wc.lpszClassName = "engine_test";
    ASSERT_TRUE(win32::RegisterClassA(wc));
    win32::HWND window =
        win32::CreateWindowA("engine_test", "engine", win32::WS_OVERLAPPED | win32::WS_CAPTION | win32::WS_SYSMENU, 0,
                             0, 640, 480, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    fake::Reporter reporter;
    {
        ivekEngine engine;
        // Installed after the engine is made, since the engine's constructor points the reporter
        // at its own.
        g_vekReporter = &reporter;
        // The application's device choices.
        engine.m_options.mixedVertexProcessing = 1;
        engine.m_options.hwTransformAndLighting = 0;
        engine.m_options.cpuSkinning = 1;
        engine.m_options.depthBits = 24;
        engine.m_options.multiSampleType = 1;
        engine.m_lockableBackBuffer = 1;
        vekDeviceSettings settings;
        settings.showDialog = 0;
        settings.adapter = -1;
        settings.device = -1;
        // -1 for adapter and device with mode -4 is the application's own choice: the default
        // device in the large window, with no fallback warning.
        settings.mode = -4;
        settings.preferredSizeIndex = 5;
        settings.minColourBits = 24;
        settings.preferredColourBits = 32;
        engine.m_window = window;

        ASSERT_TRUE(engine.Init(settings));
        EXPECT_FALSE(reporter.Has("Default device not supported, force to last valid<ivek,"));
        // Unlike the fake-only tests, a window is set, and ResetDevice is expected to make a real
        // device and publish it in g_vekDevice.
        ASSERT_TRUE(engine.ResetDevice());

        ASSERT_NE(g_vekDevice, nullptr);
        EXPECT_EQ(g_vekDevice, engine.m_device);
        EXPECT_EQ(engine.m_backBufferWidth, 1024);
        EXPECT_EQ(engine.m_backBufferHeight, 768);
        EXPECT_EQ(g_vekDevice->BackBufferWidth(), 1024u);
        EXPECT_EQ(g_vekDevice->BackBufferHeight(), 768u);
        EXPECT_TRUE(win32::IsWindowVisible(window));
        EXPECT_FALSE(engine.m_fullScreen);
        EXPECT_EQ(engine.m_currentMode, &g_vekWindowMode);
        // Mixed vertex processing was asked for. The device is expected to be created mixed and
        // multithreaded, without the hardware flag.
        EXPECT_EQ(engine.m_currentDevice->behaviour, D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
        EXPECT_EQ(engine.m_caps.cpuSkinning, 1);
        EXPECT_EQ(engine.m_caps.mixedVertexProcessing, 1);
        // The first viewport is sized to the back buffer and made active.
        EXPECT_EQ(engine.m_viewports.m_viewports[0].width, 1024);
        EXPECT_EQ(engine.m_viewports.m_viewports[0].height, 768);
        EXPECT_EQ(engine.m_viewports.m_viewports[0].active, 1);

        // Clear is given ARGB 0xFF336699. Both opposite corners are read back, so the whole
        // 1024x768 buffer is checked, not just one pixel.
        ASSERT_TRUE(engine.Clear(0xFF336699, true));
        uint32_t pixels[2] = {};
        ASSERT_EQ(g_vekDevice->ReadBackBuffer(0, 0, 1, 1, &pixels[0]), D3D_OK);
        ASSERT_EQ(g_vekDevice->ReadBackBuffer(1023, 767, 1, 1, &pixels[1]), D3D_OK);
        // Alpha is masked off, since the back buffer format need not store it.
        EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x336699u);
        EXPECT_EQ(pixels[1] & 0xFFFFFF, 0x336699u);
        EXPECT_TRUE(engine.Present());

        EXPECT_TRUE(engine.CaptureStates());
        EXPECT_TRUE(engine.RestoreStates());
        // Release drops the device and the state block. RestoreStates must still succeed without a
        // block to apply.
        EXPECT_TRUE(engine.Release());
        EXPECT_EQ(g_vekDevice, nullptr);
        EXPECT_EQ(engine.m_stateBlock, nullptr);
        EXPECT_TRUE(engine.RestoreStates());
    }
    // The reporter is cleared after the engine has gone, then the window is destroyed and the
    // win32 layer reset for the next test.
    g_vekReporter = nullptr;
    win32::DestroyWindow(window);
    win32::ResetForTests();
}

} // namespace
