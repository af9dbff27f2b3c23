/*
 * Tests texture loading from files written into a scratch folder, with an engine that has no
 * device. TextureFilesTest gives each test a new engine whose root and texture folders lie in that
 * folder, and sends reports to reporter_. TextureManagerTest adds tex/stone.tga and an emptied
 * manager. AnimatedListTest adds frame pictures, an .ifl list and material hooks. The cases cover
 * where names are looked up, redirect files, the DDS fallback, the registry lists, sharing and
 * unique names in the manager, how failures are kept and told, and list frames stepping per
 * update.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "ivek.h"
#include "ivektex2.h"
#include "vekcontentfaults.h"
#include "vekregistry.h"
#include "vektex.h"
#include "vektexmng.h"

namespace {

using files::Bytes;

// A 1 x 1 24-bit TGA of one colour (blue, green, red).
Bytes Tga1(uint8_t b, uint8_t g, uint8_t r)
{
    // The single pixel follows the header as blue, green, red bytes; the tests expect FirstPixel
    // of Tga1(1, 2, 3) to read 0x030201, so the blue byte is the low one.
    Bytes t = files::TgaHeader(1, 1, 24);
    files::Append(t, {b, g, r});
    return t;
}

Bytes Bmp1(uint8_t b, uint8_t g, uint8_t r)
{
    Bytes t = files::BmpHeader(1, 1, 24);
    // The fourth zero byte pads the 3-byte row to four, as BMP rows are padded to a multiple of
    // four bytes.
    files::Append(t, {b, g, r, 0});
    return t;
}

uint32_t FirstPixel(const vekTexture& t)
{
    uint32_t v = 0;
    if (t.m_image && t.m_image->m_pixels)
        std::memcpy(&v, t.m_image->m_pixels, 4);
    return v & 0xFFFFFF;
}

std::string Cwd()
{
    char buffer[4096];
    // Gives an empty string when getcwd fails, e.g. on a path longer than the buffer; used to
    // check that loads leave the working directory where it was.
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// An engine without a device, its folders in a scratch folder.
class TextureFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root folder is set directly, and SetTextureFolder with false takes dir_/tex as
        // given; AFailureNamesThePathTried passes true to put a relative folder under the root.
        engine_ = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter_;
        engine_->m_rootFolder = dir_ / "root";
        engine_->SetTextureFolder((dir_ / "tex").c_str(), false);
    }
    void TearDown() override
    {
        // The engine goes while g_vekReporter still points at reporter_, so anything reported
        // while it is destroyed is caught; the global is then cleared, as reporter_ dies with the
        // fixture.
        engine_.reset();
        g_vekReporter = nullptr;
    }

    // A new texture loaded from name: the name it took, or "" when nothing loaded.
    std::string LoadName(const char* name, uint32_t flags = 0, uint32_t* pixel = nullptr)
    {
        ivekTexture2* t = vekNewTextureArray();
        // m_name and the pixel are read before Release(true), which drops the only reference to a
        // texture made here (the registration test expects it to return 0).
        std::string result = t->Load(name, 0, flags) ? t->m_name : "";
        if (pixel)
            *pixel = FirstPixel(*t);
        t->Release(true);
        return result;
    }

    files::ScratchFolder dir_;
    fake::Reporter reporter_;
    std::unique_ptr<ivekEngine> engine_;
};

TEST_F(TextureFilesTest, CandidatePathsInOrder)
{
    // Each file carries its own blue value, 1 to 6, so the pixel shows which of the two f.bmp
    // files was read.
    dir_.Write("given/a.bmp", Bmp1(1, 0, 0));
    dir_.Write("tex/b.bmp", Bmp1(2, 0, 0));
    dir_.Write("tex/c.tga", Tga1(3, 0, 0));
    dir_.Write("root/d.bmp", Bmp1(4, 0, 0));
    dir_.Write("tex/f.bmp", Bmp1(5, 0, 0));
    dir_.Write("root/f.bmp", Bmp1(6, 0, 0));
    // As these cases show, a full path is used as given. Any other name is tried in the texture
    // folder by its file name alone, even with a folder in it (elsewhere/c.tga), and then in the
    // root folder. A missing or empty name loads nothing and reads pixel 0.
    struct Case
    {
        std::string asked, name;
        uint32_t pixel;
    } cases[] = {
        {dir_ / "given/a.bmp", dir_ / "given/a.bmp", 0x000001},
        {"b.bmp", dir_ / "tex/b.bmp", 0x000002},
        {"elsewhere/c.tga", dir_ / "tex/c.tga", 0x000003},
        {"d.bmp", dir_ / "root/d.bmp", 0x000004},
        {"f.bmp", dir_ / "tex/f.bmp", 0x000005}, // the texture folder before the root
        {"missing.bmp", "", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        uint32_t pixel = 0;
        EXPECT_EQ(LoadName(c.asked.c_str(), 0, &pixel), c.name) << c.asked;
        EXPECT_EQ(pixel, c.pixel) << c.asked;
    }
}

TEST_F(TextureFilesTest, RedirectFilesAndTheirLimits)
{
    dir_.Write("tex/brick.tga", Tga1(0x11, 0, 0));
    // Only the first word of a redirect file counts: the spaces around it and the second line are
    // ignored, so wall.bmp shows brick.tga's 0x11.
    dir_.Write("tex/wall.tsc", std::string("  brick.tga \n ignored.tga"));
    dir_.Write("tex/hop1.tsc", std::string("hop2.bmp"));
    // A redirect may name another redirect, and its target may use a backslash and other letter
    // case than the file on disk, tex/sub/brick2.tga.
    dir_.Write("tex/hop2.tsc", std::string("Sub\\BRICK2.tga"));
    dir_.Write("tex/sub/brick2.tga", Tga1(0x22, 0, 0));
    // Two redirects name each other: the load is expected to fail rather than follow them for
    // ever.
    dir_.Write("tex/loopa.tsc", std::string("loopb.bmp"));
    dir_.Write("tex/loopb.tsc", std::string("loopa.bmp"));
    dir_.Write("secret.tga", Tga1(0x33, 0, 0));
    // Targets that leave the texture folder, by .. or by a full path, are expected not to load
    // although secret.tga exists; so are a 304-character name and a blank file.
    dir_.Write("tex/up.tsc", std::string("../secret.tga"));
    dir_.Write("tex/absolute.tsc", dir_ / "secret.tga");
    dir_.Write("tex/long.tsc", std::string(300, 'x') + ".tga");
    dir_.Write("tex/empty.tsc", std::string(" \n"));
    dir_.Write("tex/both.bmp", Bmp1(0x44, 0, 0));
    // With a picture and a redirect of the same base name, the redirect is expected to win: 0x11,
    // not 0x44.
    dir_.Write("tex/both.tsc", std::string("brick.tga"));
    const std::string before = Cwd();
    struct Case
    {
        const char* asked;
        bool loads;
        uint32_t pixel;
    } cases[] = {
        {"wall.bmp", true, 0x11},   {"hop1.bmp", true, 0x22}, {"loopa.bmp", false, 0}, {"up.bmp", false, 0},
        {"absolute.bmp", false, 0}, {"long.bmp", false, 0},   {"empty.bmp", false, 0}, {"both.bmp", true, 0x11},
    };
    for (const Case& c : cases) {
        uint32_t pixel = 0;
        const std::string name = LoadName(c.asked, 0, &pixel);
        EXPECT_EQ(!name.empty(), c.loads) << c.asked;
        // The texture keeps the name it was asked under.
        if (c.loads) {
            EXPECT_EQ(name, dir_ / "tex/" + c.asked) << c.asked;
        }
        EXPECT_EQ(pixel, c.pixel) << c.asked;
    }
    EXPECT_EQ(Cwd(), before);
}

TEST_F(TextureFilesTest, DdsBesideAMissingImageAndCaseBlindNames)
{
    files::DdsLayout layout;
    Bytes dds = files::DdsHeader(layout);
    const Bytes block = files::Dxt1Block(0xF800);
    // One DXT1 block, 8 bytes for 4 x 4 pixels, after the default header gives the file its
    // compressed data.
    dds.insert(dds.end(), block.begin(), block.end());
    dir_.Write("tex/tile.dds", dds);
    dir_.Write("tex/Art/Stone.TGA", Tga1(0x55, 0, 0));

    ivekTexture2* t = vekNewTextureArray();
    // tile.bmp does not exist: the load is expected to fall back to tile.dds and keep its
    // compressed format, while still recording the load parameter 7 and the flip flag.
    ASSERT_TRUE(t->Load("tile.bmp", 7, VEK_TEX_FLIP));
    ASSERT_NE(t->m_image, nullptr);
    EXPECT_EQ(t->m_image->m_hasFormat, 1);
    EXPECT_EQ(t->m_image->m_format.compression, 1u);
    EXPECT_EQ(t->m_loadParam, 7u);
    EXPECT_EQ(t->m_flags, static_cast<uint32_t>(VEK_TEX_FLIP));
    t->Release(true);

    uint32_t pixel = 0;
    // tex/Art/Stone.TGA is found under a spelling with other case and a backslash, and the texture
    // keeps the spelling it was asked under.
    EXPECT_EQ(LoadName("ART\\stone.tga", 0, &pixel), dir_ / "tex/ART\\stone.tga");
    EXPECT_EQ(pixel, 0x55u);

    // A cube texture only needs its file to exist; it has no image.
    ivekTexture2* cube = vekNewTextureArray();
    ASSERT_TRUE(cube->Load("tile.dds", 0, VEK_TEX_CUBE));
    EXPECT_EQ(cube->m_isCube, 1);
    EXPECT_EQ(cube->m_image, nullptr);
    EXPECT_FALSE(cube->Load("none.dds", 0, VEK_TEX_CUBE));
    cube->Release(true);
}

TEST_F(TextureFilesTest, TexturesJoinAndLeaveTheEngineLists)
{
    const int registered = g_textureRegistry.Count();
    ivekTexture2* t = vekNewTextureArray();
    EXPECT_EQ(g_textureRegistry.Count(), registered + 1);
    EXPECT_TRUE(engine_->m_resources.IsRegistered(t));
    engine_->m_textureManager.Register(t, "x", 0, false);
    EXPECT_EQ(engine_->m_textureManager.FindByName("x"), t);
    // Release(true) returning 0 means the last reference is gone; the texture is then expected to
    // be off the global registry, the engine's resource list and the manager's entries.
    EXPECT_EQ(t->Release(true), 0);
    EXPECT_EQ(g_textureRegistry.Count(), registered);
    EXPECT_FALSE(engine_->m_resources.IsRegistered(t));
    EXPECT_EQ(engine_->m_textureManager.FindByName("x"), nullptr);
    EXPECT_EQ(engine_->m_textureManager.m_entries.Count(), 0);
}

// ---- Texture manager -------------------------------------------------------------------------

TEST(TexturePaths, Equality)
{
    // Names compare equal with case ignored and / matching a backslash, but nothing else is
    // folded: _ differs from -, a missing last letter differs, and a null name does not equal "a".
    struct Case
    {
        const char *a, *b;
        bool equal;
    } cases[] = {{"ART/Stone.TGA", "art\\stone.tga", true},
                 {"art/stone.tga", "art/stone.tg", false},
                 {"a/b", "a\\B", true},
                 {"a_b", "a-b", false},
                 {"", "", true},
                 {nullptr, "a", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TexturePathEquals(c.a, c.b), c.equal) << (c.a ? c.a : "null") << " / " << c.b;
}

class TextureManagerTest : public TextureFilesTest
{
protected:
    void SetUp() override
    {
        TextureFilesTest::SetUp();
        dir_.Write("tex/stone.tga", Tga1(1, 2, 3));
        manager().Reset();
    }
    vekTextureManager& manager() { return engine_->m_textureManager; }
};

TEST_F(TextureManagerTest, SharesByNameAndByFile)
{
    vekTexture* a = manager().Load("stone.tga", 0, 0, false, false);
    ASSERT_NE(a, nullptr);
    vekTexture* b = manager().Load("STONE.TGA", 0, 0, false, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->m_refCount, 2);

    const int textures = g_textureRegistry.Count();
    // VEK_TEX_NO_REUSE makes a new texture, yet its file matches a's, so a comes back with a third
    // reference while the new texture is dropped; the registry and the single entry stay as they
    // were.
    vekTexture* c = manager().Load("stone.tga", 0, VEK_TEX_NO_REUSE, false, false);
    EXPECT_EQ(c, a);
    EXPECT_EQ(a->m_refCount, 3);
    EXPECT_EQ(g_textureRegistry.Count(), textures); // the new one went again
    EXPECT_EQ(manager().m_entries.Count(), 1);

    // With m_noCache set the manager still hands back a; the loop below gives back the four
    // references taken.
    manager().m_noCache = 1;
    vekTexture* d = manager().Load("stone.tga", 0, 0, false, false);
    EXPECT_EQ(d, a);
    EXPECT_EQ(a->m_refCount, 4);
    for (int i = 0; i < 4; i++)
        a->Release(true);
}

TEST_F(TextureManagerTest, UniqueNamesPerFolder)
{
    std::vector<ivekTexture2*> made;
    auto make = [&](const char* own) {
        ivekTexture2* t = vekNewTextureArray();
        t->SetName(own);
        made.push_back(t);
        return t;
    };
    manager().Register(make("a"), "sky", 0, false);
    manager().Register(make("b"), "sky", 0, false);
    // SKY clashes with sky and, case-blind, with sky_0, so it is expected to become SKY_1 while
    // keeping its own letters.
    manager().Register(make("c"), "SKY", 0, false);
    // A null name is registered as unnamed, and the texture's own empty name is expected to become
    // unnamed too (made[3]).
    manager().Register(make(""), nullptr, 0, false);
    manager().Register(make(""), nullptr, 0, false);
    std::vector<std::string> names;
    for (vekTextureEntry* e = manager().m_entries.Head(); e; e = manager().m_entries.Next(e))
        names.push_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"sky", "sky_0", "SKY_1", "unnamed", "unnamed_0"}));
    EXPECT_EQ(made[3]->m_name, "unnamed");
    EXPECT_EQ(manager().FindByName("Sky_0"), made[1]);

    // The same name under another texture folder is another registration.
    engine_->SetTextureFolder((dir_ / "other").c_str(), false);
    EXPECT_EQ(manager().FindByName("sky"), nullptr);
    manager().Register(make("d"), "sky", 0, false);
    EXPECT_EQ(manager().FindByName("sky"), made[5]);
    engine_->SetTextureFolder((dir_ / "tex").c_str(), false);
    EXPECT_EQ(manager().FindByName("sky"), made[0]);
    EXPECT_EQ(manager().FindByFile(made[2]), made[2]);

    // After Clear each texture goes with one release, so the manager holds none of them.
    manager().Clear();
    EXPECT_EQ(manager().m_entries.Count(), 0);
    for (ivekTexture2* t : made)
        EXPECT_EQ(t->Release(true), 0);
}

// AltName hands out these names in call order, repeating the last slot from the fifth call on; a
// null slot means no other name, and each answer is a new[] copy.
char* g_altNames[4];
int g_altCalls = 0;

char* AltName(const char*)
{
    char* next = g_altNames[g_altCalls < 4 ? g_altCalls : 3];
    g_altCalls++;
    if (!next)
        return nullptr;
    char* copy = new char[std::strlen(next) + 1];
    std::strcpy(copy, next);
    return copy;
}

// Always offers one more name, an x put before the last, so only a limit in the manager can end
// the search; g_altCalls counts the offers.
char* EndlessAltName(const char* name)
{
    g_altCalls++;
    std::string next = std::string("x") + name;
    char* copy = new char[next.size() + 1];
    std::strcpy(copy, next.c_str());
    return copy;
}

TEST_F(TextureManagerTest, MissingTexturesAndOtherNames)
{
    EXPECT_EQ(manager().Load(nullptr, 0, 0, false, true), nullptr);
    EXPECT_EQ(manager().Load("nothing.bmp", 0, 0, false, false), nullptr);
    // Told where the texture folder puts it, with the system's reason, and kept for the caller.
    EXPECT_TRUE(
        reporter_.Has("Could Not Load Texture :< " + (dir_ / "tex/nothing.bmp") + " >: No such file or directory"));
    // Failures keeps each failed path with the system's reason text, for a caller to read after a
    // load returns null.
    const std::vector<vekTextureFailure> failures = manager().Failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, dir_ / "tex/nothing.bmp");
    EXPECT_EQ(failures[0].reason, "No such file or directory");
    reporter_.lines.clear();
    manager().m_reportErrors = 0;
    EXPECT_EQ(manager().Load("nothing.bmp", 0, 0, false, false), nullptr);
    EXPECT_TRUE(reporter_.lines.empty());

    char missing[] = "still_missing.tga", stone[] = "stone.tga";
    g_altNames[0] = missing;
    g_altNames[1] = stone;
    g_altCalls = 0;
    manager().m_altNameCallback = AltName;
    // still_missing.tga fails, so the callback is asked a second time, and stone.tga loads with
    // its bytes 1, 2, 3 read back as 0x030201.
    vekTexture* t = manager().Load("first.tga", 0, 0, false, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(g_altCalls, 2);
    EXPECT_EQ(FirstPixel(*t), 0x030201u);
    // Not asked without useAltName.
    EXPECT_EQ(manager().Load("second.tga", 0, 0, false, false), nullptr);
    EXPECT_EQ(g_altCalls, 2);

    manager().m_altNameCallback = EndlessAltName;
    g_altCalls = 0;
    // Endless names must still end in failure, after at most 32 offers.
    EXPECT_EQ(manager().Load("loop.tga", 0, 0, false, true), nullptr);
    EXPECT_LE(g_altCalls, 32);
    t->Release(true);
}

// A missing file that many materials share is looked at and told once, and fills one place of
// the failures kept: the files that fail after it are kept too.
TEST_F(TextureManagerTest, AFailingFileIsToldOnceWhateverUsesItAndTheNextOnesAreKept)
{
    manager().m_reportErrors = 1;
    // Seventy loads of one missing file are expected to add one failure and one log line, so
    // other.bmp still gets its own place.
    for (int material = 0; material < 70; material++)
        EXPECT_EQ(manager().Load("shared.bmp", 0, 0, false, false), nullptr);
    EXPECT_EQ(manager().Load("other.bmp", 0, 0, false, false), nullptr);
    const std::vector<vekTextureFailure> failures = manager().Failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].path, dir_ / "tex/shared.bmp");
    EXPECT_EQ(failures[1].path, dir_ / "tex/other.bmp");
    EXPECT_EQ(std::count_if(reporter_.lines.begin(), reporter_.lines.end(),
                            [](const std::string& l) { return l.find("shared.bmp") != std::string::npos; }),
              1);
}

// The file named is the one the loads tried: a name that already starts with the texture folder
// is not put under it again, and a file that is there is named with the reader's reason.
TEST_F(TextureManagerTest, AFailureNamesThePathTried)
{
    // true puts the relative folder under the root, as the expected paths show:
    // dir_/root/art/textures.
    engine_->SetTextureFolder("art/textures", true);
    // A four-byte file that starts like a BMP exists but cannot be read, so its reason must differ
    // from the missing-file one.
    dir_.Write("root/art/textures/menus/cut.bmp", Bytes{'B', 'M', 1, 2});
    EXPECT_EQ(manager().Load("art/textures/menus/gone.bmp", 0, 0, false, false), nullptr);
    EXPECT_EQ(manager().Load("art/textures/menus/cut.bmp", 0, 0, false, false), nullptr);
    // stone.tga was written to dir_/tex, not to the new folder, so it is missing here.
    EXPECT_EQ(manager().Load("stone.tga", 0, 0, false, false), nullptr);
    const std::vector<vekTextureFailure> failures = manager().Failures();
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].path, dir_ / "root/art/textures/menus/gone.bmp");
    EXPECT_EQ(failures[0].reason, "No such file or directory");
    EXPECT_EQ(failures[1].path, dir_ / "root/art/textures/menus/cut.bmp");
    EXPECT_NE(failures[1].reason, "No such file or directory");
    EXPECT_NE(failures[1].reason, "");
    EXPECT_EQ(failures[2].path, dir_ / "root/art/textures/stone.tga");

    // A redirect file sends the load to another picture: that one is named.
    dir_.Write("root/art/textures/moved.tsc", Bytes{'g', 'o', 'n', 'e', '.', 'b', 'm', 'p'});
    // moved.tsc redirects to gone.bmp, which does not exist: the failure names gone.bmp, not
    // moved.bmp.
    EXPECT_EQ(manager().Load("moved.bmp", 0, 0, false, false), nullptr);
    ASSERT_EQ(manager().Failures().size(), 4u);
    const vekTextureFailure& redirected = manager().Failures().back();
    EXPECT_EQ(redirected.path, dir_ / "root/art/textures/gone.bmp");
    EXPECT_EQ(redirected.reason, "No such file or directory");
}

// The lines of the log that name the text.
size_t LinesNaming(const fake::Reporter& reporter, const std::string& text)
{
    return static_cast<size_t>(std::count_if(reporter.lines.begin(), reporter.lines.end(),
                                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// A DDS cut short loads what is there, under its own name and beside a missing picture, and is
// kept as a failure with the file it read and why, told once however often it is asked for.
TEST_F(TextureManagerTest, ADdsCutShortLoadsInPartAndIsKeptAsAFailureToldOnce)
{
    constexpr uint8_t kFill = 0x5A;
    // 8 x 8 pixels at four bytes each make 256 bytes; the file holds the first 128.
    constexpr size_t kWholeBytes = 8 * 8 * 4, kKeptBytes = kWholeBytes / 2;
    files::DdsLayout layout;
    layout.width = layout.height = 8;
    layout.fourCC = nullptr; // A8R8G8B8
    Bytes half = files::DdsHeader(layout);
    half.resize(half.size() + kKeptBytes, kFill);
    const std::string file = dir_.Write("tex/floor.dds", half);

    manager().m_reportErrors = 1;
    std::vector<vekTexture*> loaded;
    // The file is asked for directly, through the .bmp fallback and in capitals. Each load is
    // expected to give the whole 256-byte image, with the kept bytes as written and the missing
    // half zero.
    for (const char* asked : {"floor.dds", "floor.bmp", "FLOOR.DDS"}) {
        vekTexture* t = manager().Load(asked, 0, 0, false, false);
        ASSERT_NE(t, nullptr) << asked;
        loaded.push_back(t);
        ASSERT_NE(t->m_image, nullptr) << asked;
        ASSERT_EQ(t->m_image->GetTotalSize(), kWholeBytes) << asked;
        EXPECT_EQ(t->m_image->m_pixels[kKeptBytes - 1], kFill) << asked;
        EXPECT_EQ(t->m_image->m_pixels[kKeptBytes], 0) << asked;
    }
    // One failure covers all three loads, marked kInPart, with a single log line; unlike a cut
    // BMP, the texture still loads.
    const std::vector<vekTextureFailure>& failures = manager().Failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, file);
    EXPECT_EQ(failures[0].reason, "the file is cut short");
    EXPECT_EQ(failures[0].shows, vekTextureShows::kInPart);
    EXPECT_EQ(LinesNaming(reporter_, "floor.dds"), 1u);
    EXPECT_TRUE(reporter_.Has("Texture Shows In Part :< " + file + " >: the file is cut short"));
    for (vekTexture* t : loaded)
        t->Release(true);
}

// A DDS with mips cut short keeps the levels its file holds whole (the first one in part when none
// is), so that every size of it shows what the file holds; one cut before its first pixel shows
// black, and is told so.
TEST_F(TextureManagerTest, ADdsCutShortIsToldAsWhatShows)
{
    constexpr uint8_t kFill = 0x5A;
    // DXT1 8 x 8 with four levels: 32, 8, 8 and 8 bytes.
    struct Case
    {
        const char* what;
        size_t keptBytes;
        int32_t levels; // of the image loaded
        vekTextureShows shows;
    } const cases[] = {
        {"cut after the header", 0, 1, vekTextureShows::kBlack},
        {"half the first level", 16, 1, vekTextureShows::kInPart},
        {"two levels whole", 40, 2, vekTextureShows::kInPart},
    };
    manager().m_reportErrors = 1;
    // DXT1 8 x 8 levels: 40 kept bytes are the 32-byte first level and the 8-byte second, so two
    // levels load. 16 bytes are half the first level, which loads alone in part. 0 bytes leave one
    // level that shows black.
    for (const Case& c : cases) {
        files::DdsLayout layout;
        layout.width = layout.height = 8;
        layout.mipCount = 4;
        Bytes bytes = files::DdsHeader(layout);
        bytes.resize(bytes.size() + c.keptBytes, kFill);
        // One file per case, named by its kept bytes (tex/40.dds), so no case meets a failure that
        // an earlier case recorded; substr(4) asks by the bare name.
        const std::string name = std::string("tex/") + std::to_string(c.keptBytes) + ".dds";
        const std::string file = dir_.Write(name, bytes);
        vekTexture* t = manager().Load(name.substr(4).c_str(), 0, 0, false, false);
        ASSERT_NE(t, nullptr) << c.what;
        ASSERT_NE(t->m_image, nullptr) << c.what;
        EXPECT_EQ(t->m_image->m_levelCount, c.levels) << c.what;
        const vekTextureFailure& failure = manager().Failures().back();
        EXPECT_EQ(failure.path, file) << c.what;
        EXPECT_EQ(failure.reason, "the file is cut short") << c.what;
        EXPECT_EQ(failure.shows, c.shows) << c.what;
        t->Release(true);
    }
}

// A file that does not load is tried and told once until the failures are cleared, however
// often it is asked for; each load that meets it again finds it among the failures it met.
TEST_F(TextureManagerTest, AFailingFileIsTriedAndToldOncePerLoad)
{
    // A 4 x 4 24-bit BMP needs 48 bytes of pixels in 12-byte rows. Only 8 are given, and unlike a
    // cut DDS this load is expected to give nothing.
    Bytes cut = files::BmpHeader(4, 4, 24);
    cut.resize(cut.size() + 8, 0x40);
    struct Case
    {
        const char* what;
        const char* name;
        const Bytes* bytes; // null: no file
    } cases[] = {{"missing", "gone.bmp", nullptr}, {"cut short", "cut.bmp", &cut}};
    manager().m_reportErrors = 1;
    for (const Case& c : cases) {
        if (c.bytes)
            dir_.Write(std::string("tex/") + c.name, *c.bytes);
        // Three materials ask for one file. Each gets null, with LastFailure naming the path and
        // the content-fault list holding it, while the log names the file once.
        for (int material = 0; material < 3; material++) {
            EXPECT_EQ(manager().Load(c.name, 0, 0, false, false), nullptr) << c.what;
            EXPECT_EQ(manager().LastFailure().path, dir_ / "tex/" + c.name) << c.what;
            EXPECT_NE(vekContentFaultList().Find(dir_ / "tex/" + c.name), nullptr) << c.what;
        }
        EXPECT_EQ(LinesNaming(reporter_, c.name), 1u) << c.what;
    }
    EXPECT_EQ(manager().Failures().size(), 2u);

    // Not looked at again: a file put in place now loads only once the failures are cleared.
    dir_.Write("tex/gone.bmp", Bmp1(7, 0, 0));
    EXPECT_EQ(manager().Load("gone.bmp", 0, 0, false, false), nullptr);
    manager().ClearFailures();
    EXPECT_TRUE(manager().Failures().empty());
    vekTexture* t = manager().Load("gone.bmp", 0, 0, false, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(FirstPixel(*t), 0x000007u);
    t->Release(true);
}

TEST_F(TextureManagerTest, RestoreReportsTexturesItCannotRebuild)
{
    vekTexture* t = manager().Load("stone.tga", 0, 0, false, false);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(manager().RestoreAll()); // no device: nothing can be rebuilt
    // RestoreAll still returns true; the texture it cannot rebuild shows only as this logged line.
    EXPECT_TRUE(reporter_.Has("Problem restoring a texture<vektexmng,325>"));
    t->Release(true);
}

// ---- Animated lists --------------------------------------------------------------------------

struct FakeMaterial
{
    // Starts at 1 for its owner; the hooks raise and lower it, so a list holding the material
    // reads 2.
    int refs = 1;
    // The base texture last set; the setBaseTexture hook releases the one before it, and TearDown
    // releases the last.
    vekTexture* base = nullptr;
};

// Each hook turns the material pointer back into the FakeMaterial that material() cast it from.
FakeMaterial* AsFake(vekMaterial* m) { return reinterpret_cast<FakeMaterial*>(m); }

class AnimatedListTest : public TextureManagerTest
{
protected:
    void SetUp() override
    {
        TextureManagerTest::SetUp();
        vekTextureList::s_materialHooks.grab = [](vekMaterial* m) { AsFake(m)->refs++; };
        vekTextureList::s_materialHooks.release = [](vekMaterial* m) { AsFake(m)->refs--; };
        vekTextureList::s_materialHooks.setBaseTexture = [](vekMaterial* m, vekTexture* t) {
            if (AsFake(m)->base)
                AsFake(m)->base->Release(true);
            AsFake(m)->base = t;
        };
        dir_.Write("tex/f0.tga", Tga1(0, 0, 0));
        dir_.Write("tex/f1.tga", Tga1(1, 0, 0));
        dir_.Write("tex/f2.tga", Tga1(2, 0, 0));
        dir_.Write("secret.tga", Tga1(9, 0, 0));
        // Words are split on spaces, tabs and line ends. The 400-letter name, the one leaving the
        // folder and the missing file are expected to be dropped, leaving f0, f1 and f2 as three
        // frames.
        dir_.Write("tex/anim.ifl",
                   "f0.tga\n  f1.tga " + std::string(400, 'y') + " ../secret.tga\r\nmissing.tga\tf2.tga");
        engine_->m_timer.m_frameStep = 1.0f / 30.0f;
    }
    void TearDown() override
    {
        // The material's base is released before the base TearDown destroys the engine, and the
        // hooks are reset so later tests meet the defaults.
        if (material_.base)
            material_.base->Release(true);
        material_.base = nullptr;
        TextureManagerTest::TearDown();
        vekTextureList::s_materialHooks = vekTextureList::MaterialHooks();
    }
    vekMaterial* material() { return reinterpret_cast<vekMaterial*>(&material_); }
    FakeMaterial material_;
};

TEST_F(AnimatedListTest, ListsStepOncePerFrameAndLoop)
{
    auto* list = new vekTextureList;
    ASSERT_TRUE(list->LoadListFile("anim.ifl"));
    ASSERT_EQ(list->m_frameCount, 3);
    EXPECT_EQ(list->m_frames[2].texture->m_name, dir_ / "tex/f2.tga");
    list->SetMaterial(material());
    EXPECT_EQ(material_.refs, 2);
    manager().AddAnimatedList(list);

    std::vector<uint32_t> shown;
    // Each update moves on a frame before the base is read, so seven updates from frame 0 show 1,
    // 2, 0 and round again.
    for (int i = 0; i < 7; i++) {
        manager().UpdateAnimated();
        shown.push_back(FirstPixel(*material_.base));
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{1, 2, 0, 1, 2, 0, 1}));

    list->m_flags = 0; // no loop: stays on the last frame
    for (int i = 0; i < 4; i++)
        manager().UpdateAnimated();
    EXPECT_EQ(FirstPixel(*material_.base), 2u);
    // While paused, the update is expected to leave the base on frame 2 even with m_current set
    // back to 0.
    list->m_flags = vekTextureList::kPaused | vekTextureList::kLoop;
    list->m_current = 0;
    manager().UpdateAnimated();
    EXPECT_EQ(FirstPixel(*material_.base), 2u);

    vekTexture* frame = list->m_frames[2].texture; // the material holds it too
    const int32_t refs = frame->m_refCount;
    // Clearing the manager releases what the list held: its reference on the material and its
    // reference on frame 2, which the material's base still keeps alive.
    manager().Clear();
    EXPECT_EQ(material_.refs, 1);
    EXPECT_EQ(frame->m_refCount, refs - 1);
}

TEST_F(AnimatedListTest, FramesOfAListInASubfolderAreTextureNames)
{
    // Frames are looked up as any texture name is (from the texture folder), not beside the list.
    dir_.Write("tex/sub/g0.tga", Tga1(5, 0, 0));
    dir_.Write("tex/sub/anim.ifl", "g0.tga sub/g0.tga f1.tga");
    vekTextureList list;
    ASSERT_TRUE(list.LoadListFile("sub/anim.ifl"));
    // The bare g0.tga is in neither tex nor root and is dropped, leaving two frames.
    ASSERT_EQ(list.m_frameCount, 2);
    EXPECT_EQ(list.m_frames[0].texture->m_name, dir_ / "tex/sub/g0.tga");
    EXPECT_EQ(list.m_frames[1].texture->m_name, dir_ / "tex/f1.tga");
}

TEST_F(AnimatedListTest, UnknownListFile)
{
    vekTextureList list;
    EXPECT_FALSE(list.LoadListFile("none.ifl"));
    EXPECT_FALSE(list.LoadListFile(nullptr));
    EXPECT_EQ(list.m_frameCount, 0);
    list.Update(); // nothing to show
    EXPECT_EQ(material_.base, nullptr);
}

} // namespace
