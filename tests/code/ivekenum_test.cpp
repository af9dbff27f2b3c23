/*
 * Tests the engine's adapter enumeration and device creation against a fake Direct3D 9 layer. Each
 * test describes adapters in fake::g_machine and re-runs Enumerate. It then checks the adapter,
 * device and mode tables the engine builds, the lines sent to the reporter, and the present
 * parameters recorded for every CreateDevice call. The fixture gives each test a fresh engine and
 * points the global reporter at its own reporter. CreateDeviceTest adds one 32-bit adapter with
 * two sizes during SetUp, and its tests expect every creation to fail, so they inspect the
 * recorded calls rather than a device.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "code/fake_direct3d.h"
#include "ivek.h"

namespace {

using namespace d3d9;
using fake::Mode;

class EnumerateTest : public testing::Test
{
protected:
    // The install and reporter members are built before SetUp runs, so the fake is in place before
    // the engine exists. Messages the engine sends through g_vekReporter land in this fixture's
    // reporter for later checks.
    void SetUp() override
    {
        engine = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter;
    }
    // The engine is destroyed while g_vekReporter still points at the live reporter, so anything
    // reported during destruction is not sent through a dangling pointer.
    void TearDown() override
    {
        engine.reset();
        g_vekReporter = nullptr;
    }

    // Releases any earlier Direct3D object and creates a new one, so adapters edited in g_machine
    // since the last call are seen. Tests call this again after changing the machine or the
    // settings.
    bool Enumerate()
    {
        if (engine->m_d3d)
            engine->m_d3d->Release();
        engine->m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        return engine->Enumerate();
    }
    // Returns a reference into g_machine.adapters, which the next push_back may move, so callers
    // set fields on it at once, before adding another adapter.
    fake::Adapter& AddAdapter(std::vector<D3DDISPLAYMODE> modes, D3DFORMAT desktop = D3DFMT_X8R8G8B8)
    {
        fake::Adapter a;
        a.modes = std::move(modes);
        a.desktop = desktop;
        fake::g_machine.adapters.push_back(a);
        return fake::g_machine.adapters.back();
    }
    // Indexes the engine's packed adapter table, not the adapter ordinal; the second test shows
    // ordinal 1 sitting in slot 0.
    const vekDeviceRecord& Device0(int adapter = 0) const { return engine->m_adapters[adapter].devices[0]; }

    fake::Install install;
    fake::Reporter reporter;
    std::unique_ptr<ivekEngine> engine;
};

// Both modes and the desktop are 16-bit, below the 24 bits required, so no adapter qualifies and
// exactly one report line is expected.
TEST_F(EnumerateTest, SixteenBitAdapterYieldsNoDeviceWhenTwentyFourBitsAreRequired)
{
    AddAdapter({Mode(640, 480, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_R5G6B5)}, D3DFMT_R5G6B5);
    engine->m_settings.minColourBits = 24;

    EXPECT_FALSE(Enumerate());
    EXPECT_EQ(engine->m_adapterCount, 0);
    ASSERT_EQ(reporter.lines.size(), 1u);
    EXPECT_EQ(reporter.lines[0], "No device was accepted after enumeration<ivekenum,480>");
}

// The first adapter fails the colour test, so the second one (ordinal 1) fills slot 0. Its
// 100-character description is cut to 63 characters in name.
TEST_F(EnumerateTest, AdaptersThatQualifyFillTheTableFromTheStart)
{
    AddAdapter({Mode(640, 480, D3DFMT_R5G6B5)}, D3DFMT_R5G6B5);
    AddAdapter({Mode(640, 480, D3DFMT_X8R8G8B8)}).description = std::string(100, 'n');
    engine->m_settings.minColourBits = 24;

    ASSERT_TRUE(Enumerate());
    EXPECT_TRUE(reporter.lines.empty());
    EXPECT_EQ(engine->m_adapterCount, 1);
    EXPECT_EQ(engine->m_adapters[0].ordinal, 1u);
    EXPECT_EQ(engine->m_adapters[0].name, std::string(63, 'n'));
    EXPECT_EQ(engine->m_adapters[0].deviceCount, 1);
}

// The 60 Hz and 85 Hz entries share size and format, so they collapse into a single mode record.
TEST_F(EnumerateTest, RefreshRatesOfOneSizeAndFormatGiveOneMode)
{
    AddAdapter({Mode(1024, 768, D3DFMT_X8R8G8B8, 60), Mode(1024, 768, D3DFMT_X8R8G8B8, 85)});
    ASSERT_TRUE(Enumerate());
    ASSERT_EQ(Device0().ModeCount(), 1);
    EXPECT_EQ(Device0().modes[0].width, 1024);
    EXPECT_EQ(Device0().modes[0].height, 768);
}

// At 640x480 the 32-bit mode sorts before the 16-bit one, and both sort before 800x600.
// desktopFormat is 1 only where the mode's format matches the adapter's X8R8G8B8 desktop, and
// windowed is 1 because that desktop format is usable.
TEST_F(EnumerateTest, ModesSortBySizeThenByColourBitsDescending)
{
    AddAdapter({Mode(800, 600, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R5G6B5), Mode(640, 480, D3DFMT_X8R8G8B8)});
    ASSERT_TRUE(Enumerate());
    const vekDeviceRecord& d = Device0();
    ASSERT_EQ(d.ModeCount(), 3);
    struct Expected
    {
        int w, h, bits;
        D3DFORMAT format;
        uint8_t desktop;
    };
    const Expected expected[] = {
        {640, 480, 32, D3DFMT_X8R8G8B8, 1}, {640, 480, 16, D3DFMT_R5G6B5, 0}, {800, 600, 32, D3DFMT_X8R8G8B8, 1}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.modes[i].width, expected[i].w);
        EXPECT_EQ(d.modes[i].height, expected[i].h);
        EXPECT_EQ(d.modes[i].colourBits, expected[i].bits);
        EXPECT_EQ(d.modes[i].format, expected[i].format);
        EXPECT_EQ(d.modes[i].desktopFormat, expected[i].desktop);
    }
    EXPECT_EQ(d.windowed, 1);
    // CompareModes is negative when its first argument sorts earlier, positive when later, and
    // zero for the same mode.
    EXPECT_LT(ivekAdapter2::CompareModes(d.modes[0], d.modes[1]), 0);
    EXPECT_GT(ivekAdapter2::CompareModes(d.modes[2], d.modes[1]), 0);
    EXPECT_EQ(ivekAdapter2::CompareModes(d.modes[0], d.modes[0]), 0);
}

TEST_F(EnumerateTest, SizesOutsideTheRangeAndUnknownFormatsAreSkipped)
{
    // 320x240 is below the minimum size index, 2560x1600 above the maximum, 1280x1024 is not in
    // the size table, and 10-bit formats count 0 bits.
    AddAdapter({Mode(320, 240, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_X8R8G8B8), Mode(1280, 1024, D3DFMT_X8R8G8B8),
                Mode(2560, 1600, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_A2R10G10B10)});
    ASSERT_TRUE(Enumerate());
    ASSERT_EQ(Device0().ModeCount(), 1);
    EXPECT_EQ(Device0().modes[0].width, 640);

    // The custom size counts as index 17 once the range lets it in.
    engine->m_settings.width = 1280;
    engine->m_settings.height = 1024;
    // Raising the maximum to 17 admits both the custom 1280x1024 and 2560x1600. That gives three
    // modes in size order, while the 10-bit 800x600 mode is still dropped.
    engine->m_settings.maxSizeIndex = 17;
    ASSERT_TRUE(Enumerate());
    ASSERT_EQ(Device0().ModeCount(), 3);
    EXPECT_EQ(Device0().modes[1].width, 1280);
    EXPECT_EQ(Device0().modes[1].height, 1024);
    EXPECT_EQ(Device0().modes[2].width, 2560);
}

TEST_F(EnumerateTest, DepthRelaxationPersistsForLaterAdapters)
{
    engine->m_options.depthBits = 24;

    // Alone, an adapter that takes D24X8 gets it.
    AddAdapter({Mode(640, 480, D3DFMT_X8R8G8B8)}).depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    ASSERT_TRUE(Enumerate());
    EXPECT_EQ(Device0().modes[0].depthStencilFormat, D3DFMT_D24X8);
    EXPECT_EQ(engine->m_wantedDepthBits, 24);

    // After an adapter that only takes D16, the wanted depth stays at 16.
    fake::g_machine.adapters.clear();
    AddAdapter({Mode(640, 480, D3DFMT_X8R8G8B8)}).depthFormats = {D3DFMT_D16};
    AddAdapter({Mode(640, 480, D3DFMT_X8R8G8B8)}).depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    ASSERT_TRUE(Enumerate());
    ASSERT_EQ(engine->m_adapterCount, 2);
    EXPECT_EQ(Device0(0).modes[0].depthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(Device0(1).modes[0].depthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(engine->m_wantedDepthBits, 16);
    EXPECT_EQ(engine->m_options.depthBits, 24);
}

// One row per run: a single adapter accepting only the listed depth formats, with 24 depth bits
// wanted and the given stencil request.
struct DepthCase
{
    int requestedStencil;
    std::vector<D3DFORMAT> accepted;
    D3DFORMAT expected; // D3DFMT_UNKNOWN: no device
    int stencilBits;
};

// Each row checks the chosen depth-stencil format and its stencil bits. For example, asking for 8
// stencil bits where D24X8 and D24S8 are both accepted gives D24S8 with 8 bits, while asking for 0
// gives D24X8.
TEST_F(EnumerateTest, DepthStencilChoice)
{
    const DepthCase cases[] = {
        {0, {D3DFMT_D24X8, D3DFMT_D24S8}, D3DFMT_D24X8, 0},
        {8, {D3DFMT_D24X8, D3DFMT_D24S8}, D3DFMT_D24S8, 8},
        {4, {D3DFMT_D24X4S4}, D3DFMT_D24X4S4, 4},
        {0, {D3DFMT_D32}, D3DFMT_D32, 0},
        {1, {D3DFMT_D15S1}, D3DFMT_D15S1, 1},
        // Nothing with stencil: the format still passes without it.
        {8, {D3DFMT_D16}, D3DFMT_D16, 0},
        {0, {}, D3DFMT_UNKNOWN, 0},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stencil " << c.requestedStencil << " expected " << c.expected);
        fake::g_machine.adapters.clear();
        AddAdapter({Mode(640, 480, D3DFMT_X8R8G8B8)}).depthFormats = c.accepted;
        engine->m_options.depthBits = 24;
        engine->m_requestedStencilBits = c.requestedStencil;
        const bool ok = Enumerate();
        // Enumeration must leave the stencil request as it was, even when it falls back to a
        // format without stencil.
        EXPECT_EQ(engine->m_requestedStencilBits, c.requestedStencil);
        if (c.expected == D3DFMT_UNKNOWN) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(Device0().modes[0].depthStencilFormat, c.expected);
        EXPECT_EQ(Device0().modes[0].stencilBits, c.stencilBits);
    }
}

// Bit counts are per pixel, so 24-bit depth formats count 32, and 8-bit luminance, alpha and
// palette formats count 8. 10-bit colour, floating depth, compressed and unknown formats count 0,
// which keeps them out of mode lists.
TEST(FormatBits, Table)
{
    const std::pair<D3DFORMAT, int> cases[] = {
        {D3DFMT_R8G8B8, 24},     {D3DFMT_A8R8G8B8, 32},
        {D3DFMT_X8R8G8B8, 32},   {D3DFMT_X8L8V8U8, 32},
        {D3DFMT_Q8W8V8U8, 32},   {D3DFMT_V16U16, 32},
        {D3DFMT_D32, 32},        {D3DFMT_D24S8, 32},
        {D3DFMT_D24X8, 32},      {D3DFMT_D24X4S4, 32},
        {D3DFMT_R5G6B5, 16},     {D3DFMT_X1R5G5B5, 16},
        {D3DFMT_A1R5G5B5, 16},   {D3DFMT_A4R4G4B4, 16},
        {D3DFMT_X4R4G4B4, 16},   {D3DFMT_A8R3G3B2, 16},
        {D3DFMT_A8L8, 16},       {D3DFMT_V8U8, 16},
        {D3DFMT_L6V5U5, 16},     {D3DFMT_D16_LOCKABLE, 16},
        {D3DFMT_D15S1, 16},      {D3DFMT_D16, 16},
        {D3DFMT_R3G3B2, 8},      {D3DFMT_A8, 8},
        {D3DFMT_A8P8, 8},        {D3DFMT_P8, 8},
        {D3DFMT_L8, 8},          {D3DFMT_A4L4, 8},
        {D3DFMT_A2R10G10B10, 0}, {D3DFMT_D32F_LOCKABLE, 0},
        {D3DFMT_DXT1, 0},        {D3DFMT_UNKNOWN, 0},
    };
    for (const auto& [format, bits] : cases)
        EXPECT_EQ(ivekAdapter2::FormatBits(format), bits) << "format " << format;
}

// expected is the raw behaviour value the engine stores for the device, compared as a whole.
struct BehaviourCase
{
    const char* name;
    DWORD devCaps;
    DWORD vertexShader;
    DWORD vertexProcessing;
    bool mixedRequested;
    bool hwTnLRequested;
    DWORD expected;
};

TEST_F(EnumerateTest, BehaviourFlags)
{
    const DWORD hwtl = D3DDEVCAPS_HWTRANSFORMANDLIGHT, pure = D3DDEVCAPS_PUREDEVICE;
    const DWORD lights = D3DVTXPCAPS_DIRECTIONALLIGHTS, vs11 = D3DVS_VERSION(1, 1), vs0 = D3DVS_VERSION(0, 0);
    // The first two rows share one value, as do the last three. Missing directional lights, a
    // mixed-processing request or no hardware T&L request all give 0x84, even on a pure-capable
    // device.
    const BehaviourCase cases[] = {
        {"no hardware T&L", 0, vs11, lights, false, true, 0x24},
        {"no vertex shaders", hwtl | pure, vs0, lights, false, true, 0x24},
        {"pure device", hwtl | pure, vs11, lights, false, true, 0x54},
        {"hardware", hwtl, vs11, lights, false, true, 0x44},
        {"hardware without directional lights", hwtl, vs11, 0, false, true, 0x84},
        {"mixed requested", hwtl | pure, vs11, lights, true, true, 0x84},
        {"hardware T&L not requested", hwtl | pure, vs11, lights, false, false, 0x84},
    };
    for (const BehaviourCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake::g_machine.adapters.clear();
        fake::Adapter& a = AddAdapter({Mode(640, 480, D3DFMT_X8R8G8B8)});
        a.caps.DevCaps = c.devCaps;
        a.caps.VertexShaderVersion = c.vertexShader;
        a.caps.VertexProcessingCaps = c.vertexProcessing;
        engine->m_options.mixedVertexProcessing = c.mixedRequested;
        engine->m_options.hwTransformAndLighting = c.hwTnLRequested;
        ASSERT_TRUE(Enumerate());
        EXPECT_EQ(Device0().behaviour, c.expected);
    }
}

// Each adapter lists REF first, so the result shows the engine's own order of preference: HAL,
// then SW, then REF. hardware is 1 only for HAL.
TEST_F(EnumerateTest, DeviceTypesAreTriedHalThenSoftwareThenReference)
{
    const std::pair<std::vector<D3DDEVTYPE>, const char*> cases[] = {
        {{D3DDEVTYPE_REF, D3DDEVTYPE_HAL}, "HAL"},
        {{D3DDEVTYPE_REF, D3DDEVTYPE_SW}, "SOFTWARE"},
        {{D3DDEVTYPE_REF}, "REFERENCE"},
    };
    for (const auto& [types, name] : cases) {
        SCOPED_TRACE(name);
        fake::g_machine.adapters.clear();
        AddAdapter({Mode(640, 480, D3DFMT_X8R8G8B8)}).types = types;
        ASSERT_TRUE(Enumerate());
        EXPECT_EQ(Device0().name, name);
        EXPECT_EQ(Device0().hardware, std::string(name) == "HAL" ? 1 : 0);
    }
}

// There is no 1024x768 mode, yet FindDefaultMode keeps the requested size and takes the 32-bit
// desktop format with D24X8 depth. It does not take the 16-bit mode's format.
TEST_F(EnumerateTest, FindDefaultModeTakesTheDesktopFormat)
{
    AddAdapter({Mode(640, 480, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_X8R8G8B8)});
    engine->m_options.depthBits = 24;
    ASSERT_TRUE(Enumerate());
    vekModeRecord mode;
    mode.width = 1024;
    mode.height = 768;
    ASSERT_TRUE(engine->FindDefaultMode(&mode));
    EXPECT_EQ(mode.width, 1024);
    EXPECT_EQ(mode.colourBits, 32);
    EXPECT_EQ(mode.format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(mode.depthStencilFormat, D3DFMT_D24X8);

    // A desktop format the device cannot run in: no window is possible.
    fake::g_machine.adapters.clear();
    // The desktop is R5G6B5 but the device only runs X8R8G8B8, so windowed is 0, FindDefaultMode
    // fails and colourBits comes back 0.
    AddAdapter({Mode(640, 480, D3DFMT_X8R8G8B8)}, D3DFMT_R5G6B5).displayFormats = {D3DFMT_X8R8G8B8};
    ASSERT_TRUE(Enumerate());
    EXPECT_EQ(Device0().windowed, 0);
    EXPECT_FALSE(engine->FindDefaultMode(&mode));
    EXPECT_EQ(mode.colourBits, 0);
}

// ---- Device creation on a Direct3D object that refuses every device ------------------------

class CreateDeviceTest : public EnumerateTest
{
protected:
    void SetUp() override
    {
        EnumerateTest::SetUp();
        engine->m_options.depthBits = 24;
        AddAdapter({Mode(640, 480, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_X8R8G8B8)});
        // An assertion here stops the test before its body runs. After sorting, modes[0] is
        // 640x480 and modes[1] is 1024x768.
        ASSERT_TRUE(Enumerate());
    }
    // Collects the full-screen refresh rate of each recorded creation call, in call order;
    // windowed calls record 0.
    std::vector<UINT> Rates() const
    {
        std::vector<UINT> rates;
        for (const auto& c : fake::g_machine.createCalls)
            rates.push_back(c.params.FullScreen_RefreshRateInHz);
        return rates;
    }
    // Always creates on the first device of adapter 0, passing the given mode and window choice.
    bool Create(vekModeRecord* mode, bool fullScreen)
    {
        vekAdapterRecord& a = engine->m_adapters[0];
        return engine->CreateDevice(&a, &a.devices[0], mode, fullScreen);
    }
};

TEST_F(CreateDeviceTest, FullScreenRetriesLowerRatesOnlyForRefusedRates)
{
    // With these answers queued, the fake sees the rates 85, 75, 0 and 0.
    fake::g_machine.createResults = {D3DERR_NOTAVAILABLE, D3DERR_INVALIDCALL, D3DERR_NOTAVAILABLE};
    EXPECT_FALSE(Create(&engine->m_adapters[0].devices[0].modes[1], true));
    EXPECT_EQ(Rates(), (std::vector<UINT>{85, 75, 0, 0}));
    const D3DPRESENT_PARAMETERS& pp = fake::g_machine.createCalls[0].params;
    EXPECT_EQ(pp.BackBufferWidth, 1024u);
    EXPECT_EQ(pp.BackBufferHeight, 768u);
    EXPECT_FALSE(pp.Windowed);
    EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D24X8);

    fake::g_machine.createCalls.clear();
    // Here an out-of-video-memory answer at 75 Hz ends the attempts with no further calls.
    fake::g_machine.createResults = {D3DERR_NOTAVAILABLE, D3DERR_OUTOFVIDEOMEMORY};
    EXPECT_FALSE(Create(&engine->m_adapters[0].devices[0].modes[1], true));
    EXPECT_EQ(Rates(), (std::vector<UINT>{85, 75}));
}

// A windowed attempt makes one call at rate 0. After it fails, the engine's device, the global
// device and the current mode all stay null. The reference-rasterizer message is reported, but no
// second call is made, so its failure line is absent.
TEST_F(CreateDeviceTest, FailureIsReportedAndLeavesNoDevice)
{
    vekModeRecord mode = engine->m_adapters[0].devices[0].modes[0];
    EXPECT_FALSE(Create(&mode, false));
    EXPECT_EQ(Rates(), (std::vector<UINT>{0}));
    EXPECT_TRUE(fake::g_machine.createCalls[0].params.Windowed);
    EXPECT_EQ(engine->m_device, nullptr);
    EXPECT_EQ(g_vekDevice, nullptr);
    EXPECT_EQ(engine->m_currentMode, nullptr);
    EXPECT_TRUE(reporter.Has("D3DERR_NOTAVAILABLE<ivekadapter2,170>"));
    EXPECT_TRUE(reporter.Has("Trying reference rasterizer<ivekadapter2,171>"));
    EXPECT_FALSE(reporter.Has("D3DERR_NOTAVAILABLE<ivekadapter2,184>"));
}

TEST_F(CreateDeviceTest, ReferenceDeviceIsTriedAfterAFailure)
{
    // The adapter now lists only REF. Enumeration is re-run so the device record reflects that,
    // and creation then makes a second call of type REF that also fails.
    fake::g_machine.adapters[0].types = {D3DDEVTYPE_REF};
    ASSERT_TRUE(Enumerate());
    vekModeRecord mode = engine->m_adapters[0].devices[0].modes[0];
    EXPECT_FALSE(Create(&mode, false));
    ASSERT_EQ(fake::g_machine.createCalls.size(), 2u);
    EXPECT_EQ(fake::g_machine.createCalls[1].type, D3DDEVTYPE_REF);
    EXPECT_TRUE(reporter.Has("D3DERR_NOTAVAILABLE<ivekadapter2,184>"));
    EXPECT_EQ(g_vekDevice, nullptr);
}

TEST_F(CreateDeviceTest, PresentParametersFollowTheOptions)
{
    vekModeRecord mode = engine->m_adapters[0].devices[0].modes[0];
    engine->m_requestedStencilBits = 8;
    // Turning off immediate presentation gives the default interval. The back-buffer size is
    // copied from the 640x480 mode into the engine even though creation fails.
    engine->m_settings.immediatePresentation = 0;
    EXPECT_FALSE(Create(&mode, false));
    const D3DPRESENT_PARAMETERS& pp = fake::g_machine.createCalls.at(0).params;
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1u);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_TRUE(pp.EnableAutoDepthStencil);
    EXPECT_EQ(pp.Flags, 0u);
    EXPECT_EQ(engine->m_backBufferWidth, 640);
    EXPECT_EQ(engine->m_backBufferHeight, 480);
    // The mode has no stencil: a warning, and creation goes on.
    EXPECT_TRUE(reporter.Has("Do not support requested stencil buffer<ivekadapter2,144>"));
}

// Multisampling is enabled on the fake. Type 0 and type 1 both give NONE, 4 and 16 pass through,
// and 17 gives NONE. A lockable back buffer forces NONE and sets the lockable flag.
TEST_F(CreateDeviceTest, MultisamplingIsOffForTypesZeroOneAboveSixteenAndLockableBuffers)
{
    fake::g_machine.multiSampling = true;
    struct Case
    {
        int type;
        uint8_t lockable;
        D3DMULTISAMPLE_TYPE expected;
        DWORD flags;
    };
    const Case cases[] = {
        {0, 0, D3DMULTISAMPLE_NONE, 0},
        {1, 0, D3DMULTISAMPLE_NONE, 0},
        {4, 0, static_cast<D3DMULTISAMPLE_TYPE>(4), 0},
        {16, 0, static_cast<D3DMULTISAMPLE_TYPE>(16), 0},
        {17, 0, D3DMULTISAMPLE_NONE, 0},
        {4, 1, D3DMULTISAMPLE_NONE, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lockable " << int(c.lockable));
        fake::g_machine.createCalls.clear();
        engine->m_options.multiSampleType = c.type;
        engine->m_lockableBackBuffer = c.lockable;
        // A fresh copy of the mode each pass, so one run cannot change the mode record used by the
        // next.
        vekModeRecord mode = engine->m_adapters[0].devices[0].modes[0];
        EXPECT_FALSE(Create(&mode, false));
        ASSERT_FALSE(fake::g_machine.createCalls.empty());
        EXPECT_EQ(fake::g_machine.createCalls[0].params.MultiSampleType, c.expected);
        EXPECT_EQ(fake::g_machine.createCalls[0].params.Flags, c.flags);
    }
}

} // namespace
