// Particle parameter files, the effect list and the generated ".par" files of the content pack.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "code/image_files.h"
#include "effects.h"
#include "ivek.h"

namespace {

// The bytes of a ".par" file: size field, 20 fields, name length and name.
files::Bytes ParFile(uint32_t sizeField, const ParticleParams& record, uint32_t nameLength, const std::string& name)
{
    // Bytes go out little-endian, so a size field of 80 is written as 0x50 0x00 0x00 0x00, and a
    // whole "smoke" file is 4 + 80 + 4 + 5 = 93 bytes.
    files::Bytes b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(sizeField);
    // The record's first kFieldCount × 4 bytes are copied as words, so int and float fields are
    // written by their bit patterns alike.
    uint32_t fields[ParticleParams::kFieldCount];
    std::memcpy(fields, &record, sizeof fields);
    for (uint32_t f : fields)
        u32(f);
    u32(nameLength);
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// Runs in a fresh working folder and restores the three records and names.
class ParticleFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The working folder is saved so TearDown can return to it; the loaders open relative
        // names such as "fire1.par", which must resolve inside the scratch folder.
        ASSERT_TRUE(getcwd(saved_, sizeof saved_));
        ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
        Reset();
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(saved_), 0);
        // The parameter records and names are globals shared by every test, so each test starts
        // and ends with the defaults.
        Reset();
    }
    static void Reset()
    {
        g_smokeParams = g_fire1Params = g_fire2Params = ParticleParams();
        g_smokeName[0] = g_fire1Name[0] = g_fire2Name[0] = '\0';
    }

    // If the working path is longer than this buffer, getcwd fails and SetUp stops the test.
    char saved_[4096] = {};
    files::ScratchFolder dir_;
};

TEST_F(ParticleFileTest, TheDefaultRecordHasThePublishedValues)
{
    ParticleParams p;
    // Field 0 is count and field 3 is life, as the checks on count and life in the next test show.
    EXPECT_EQ(p.Int(0), 250);
    EXPECT_EQ(p.Float(3), 8.0f);
    EXPECT_EQ(p.Int(4), 5);
    EXPECT_EQ(p.Float(10), 0.25f);
    EXPECT_EQ(p.Float(14), -10.0f);
    EXPECT_EQ(p.Float(15), 0.8f);
    EXPECT_EQ(p.Int(18), 6);
    EXPECT_EQ(p.Int(19), 0);
}

TEST_F(ParticleFileTest, RecordsAreReadScaledOrLeftAlone)
{
    ParticleParams written;
    written.count = 7;
    written.rate = 0.5f;
    written.size = 0.25f;
    written.life = 2.0f;
    written.gravity = -1.0f;
    written.fade = 0.5f;
    const files::Bytes good = ParFile(80, written, 5, "smoke");
    struct Case
    {
        const char* what;
        files::Bytes bytes;
        bool read;
    } cases[] = {
        {"a whole file", good, true},
        {"size field 84", ParFile(84, written, 5, "smoke"), false},
        {"size field 0", ParFile(0, written, 5, "smoke"), false},
        {"ends inside the record", files::Bytes(good.begin(), good.begin() + 50), false},
        {"ends after the size field", files::Bytes(good.begin(), good.begin() + 4), false},
        {"empty", files::Bytes(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.Write("p.par", c.bytes);
        ParticleParams record;
        char name[16] = "before";
        // The return value tells whether the file was read; the table's last column gives the
        // expected answer.
        EXPECT_EQ(LoadParticleFile(path.c_str(), &record, name, sizeof name), c.read);
        if (c.read) {
            EXPECT_EQ(record.count, 7);
            // Rate, size, life and gravity are each multiplied by 20: 0.5 becomes 10, 0.25 becomes
            // 5, 2 becomes 40 and -1 becomes -20. Count is not scaled.
            EXPECT_EQ(record.rate, 10.0f);
            EXPECT_EQ(record.size, 5.0f);
            EXPECT_EQ(record.life, 40.0f);
            EXPECT_EQ(record.gravity, -20.0f);
            EXPECT_EQ(record.fade, 0.5f); // not scaled
            EXPECT_STREQ(name, "smoke");
        } else {
            // On any refusal the record keeps its defaults and the name buffer keeps "before", so
            // nothing is half-applied.
            EXPECT_EQ(record.count, 250);
            EXPECT_EQ(record.life, 8.0f);
            EXPECT_STREQ(name, "before");
        }
    }
    ParticleParams record;
    // A missing file with a null name buffer of size 0 is refused, and the record is left alone.
    EXPECT_FALSE(LoadParticleFile((dir_ / "missing.par").c_str(), &record, nullptr, 0));
    EXPECT_EQ(record.count, 250);
}

TEST_F(ParticleFileTest, NamesAreCutToTheirBufferWhateverLengthTheFileClaims)
{
    struct Case
    {
        const char* what;
        uint32_t length;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"fits", 4, "fire", "fire"},
        {"longer than the buffer", 12, "abcdefghijkl", "abcdefg"},
        {"length beyond the file", 0xFFFFFFF0u, "abc", "abc"},
        {"empty", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A claimed length of 0xFFFFFFF0 with only 3 bytes behind it still yields "abc", so the
        // length is bounded by the data as well as the buffer.
        const std::string path = dir_.Write("n.par", ParFile(80, ParticleParams(), c.length, c.bytes));
        // Ten bytes are filled with 'x', but only 8 are handed over, so a name is cut to 7 letters
        // plus its terminator. For example, "abcdefghijkl" becomes "abcdefg".
        char buffer[10];
        std::memset(buffer, 'x', sizeof buffer);
        ParticleParams record;
        ASSERT_TRUE(LoadParticleFile(path.c_str(), &record, buffer, 8));
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[8], 'x'); // nothing past the eight bytes given
        EXPECT_EQ(buffer[9], 'x');
    }
}

TEST_F(ParticleFileTest, FireParamsAreAdjustedEveryTimeEvenWithoutTheFile)
{
    // No fire1.par is present, yet the adjustment applies to the global's current values. Life is
    // halved from 8 to 4, fields 16 and 17 are set to 1, and count goes from 250 to 260.
    LoadFireParams();
    EXPECT_EQ(g_fire1Params.Float(3), 4.0f);
    EXPECT_EQ(g_fire1Params.Float(16), 1.0f);
    EXPECT_EQ(g_fire1Params.Float(17), 1.0f);
    EXPECT_EQ(g_fire1Params.Int(0), 260);
    // A second call adjusts again from what the first left: life goes from 4 to 2 and count from
    // 260 to 270.
    LoadFireParams();
    EXPECT_EQ(g_fire1Params.Float(3), 2.0f);
    EXPECT_EQ(g_fire1Params.Int(0), 270);
    EXPECT_EQ(g_fire2Params.Int(0), 250); // untouched without its file
}

TEST_F(ParticleFileTest, AFireCountAtTheTopOfItsRangeStaysThere)
{
    // Adding 10 to these counts would pass INT32_MAX, so the result is clamped there; INT32_MAX -
    // 10 reaches it exactly.
    const int32_t counts[] = {INT32_MAX, INT32_MAX - 3, INT32_MAX - 10};
    for (int32_t count : counts) {
        ParticleParams record;
        record.count = count;
        dir_.Write("fire1.par", ParFile(80, record, 0, ""));
        LoadFireParams();
        EXPECT_EQ(g_fire1Params.Int(0), INT32_MAX) << count;
    }
}

TEST_F(ParticleFileTest, TheContentPackFilesLoadAsTheGeneratorMeantThem)
{
    // Content files are found relative to the working folder; TearDown restores the saved folder
    // afterwards.
    ASSERT_EQ(chdir(SCENORIA_CONTENT_DIR), 0);
    LoadSmokeParams();
    LoadFireParams();
    struct Case
    {
        // References bind to the globals, so the values checked are those the loaders left after
        // scaling and the fire adjustment.
        const ParticleParams& record;
        const char* name;
        int32_t count;
        float rate, life, gravity, fade;
    } cases[] = {
        {g_smokeParams, g_smokeName, 250, 2.0f, 160.0f, -10.0f, 0.8f},
        {g_fire1Params, g_fire1Name, 260, 2.0f, 80.0f, -10.0f, 0.8f},
        {g_fire2Params, g_fire2Name, 180, 1.5f, 120.0f, -8.0f, 0.7f},
    };
    const char* names[] = {"smoke", "fire1", "fire2"};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(names[i]);
        // The name index advances here, keeping it in step with the cases.
        EXPECT_STREQ(c.name, names[i++]);
        EXPECT_EQ(c.record.count, c.count);
        EXPECT_FLOAT_EQ(c.record.rate, c.rate);
        EXPECT_FLOAT_EQ(c.record.life, c.life);
        EXPECT_FLOAT_EQ(c.record.gravity, c.gravity);
        EXPECT_FLOAT_EQ(c.record.fade, c.fade);
    }
}

// An effect that counts its steps and draws.
class CountingEffect : public ParticleEffect
{
public:
    void Update() override { ++updates; }
    bool Render() override
    {
        ++renders;
        return true;
    }
    int updates = 0, renders = 0;
};

TEST(EffectListTest, OnlyEnabledEffectsStepAndDrawAndClearEmptiesTheList)
{
    ivekEngine engine;
    EffectList list;
    // The effects are made with new and are not deleted by the test itself.
    auto* on = new CountingEffect;
    auto* off = new CountingEffect;
    // A disabled effect is skipped by both Update and Render.
    off->m_enabled = 0;
    list.Append(on);
    list.Append(off);
    list.Update();
    EXPECT_TRUE(list.Render());
    EXPECT_EQ(on->updates, 1);
    EXPECT_EQ(on->renders, 1);
    EXPECT_EQ(off->updates + off->renders, 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Head(), nullptr);
    // After Clear, stepping and drawing an empty list still works, and Render still answers true.
    list.Update();
    EXPECT_TRUE(list.Render());
}

TEST(EffectListTest, AParticleEffectStepsByTheEngineFrameStep)
{
    ivekEngine engine;
    // The particle effect advances by this engine frame step, so the engine must outlive the
    // list's Update.
    engine.m_timer.m_frameStep = 0.5f;
    EffectList list;
    auto* smoke = new ParticleEffect;
    smoke->m_settings = {10, 4.0f, 5.0f};
    list.Append(smoke);
    list.Update();
    // One Update advances the effect's time by exactly one frame step of 0.5, and leaves two
    // particles live.
    EXPECT_EQ(smoke->m_currentTime, 0.5f);
    EXPECT_EQ(smoke->m_live.Count(), 2);
}

} // namespace
