/*
 * Runs the material code on an engine with no device. Its texture folder is a scratch folder of
 * one-pixel TGA files, and its global reporter is a fake that keeps messages as text. The tests
 * cover how the technique and environment parameter follow the filled slots and the multi-texture
 * and bump settings, and how a material passes its reference count to its texture and to an
 * animated list. They also cover failing slot loads, equality, both kinds of clone, and the counts
 * of material lists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "ivek.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "vekmater.h"
#include "vektex.h"
#include "vektexmng.h"

namespace {

// A complete 1 by 1, 24-bit TGA: the header, then one pixel stored blue, green, red.
files::Bytes Tga1(uint8_t b, uint8_t g, uint8_t r)
{
    files::Bytes t = files::TgaHeader(1, 1, 24);
    files::Append(t, {b, g, r});
    return t;
}

// An engine without a device whose texture folder holds a few one-pixel textures.
class MaterialTest : public ::testing::Test
{
protected:
    // The reporter is installed before the folder is set, so anything SetTextureFolder reports
    // reaches reporter_. Multi-texture starts on; rows of the technique test override it.
    void SetUp() override
    {
        engine_ = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter_;
        engine_->SetTextureFolder(dir_.Path().c_str(), false);
        engine_->m_textureManager.Reset();
        engine_->m_caps.multiTexture = 1;
        for (const char* name : {"base.tga", "bump.tga", "env.tga", "fourth.tga", "Wood.tga"})
            dir_.Write(name, Tga1(10, 20, 30));
    }
    // The engine goes first, while the fake reporter is still installed; the global is then
    // cleared so it does not outlive reporter_.
    void TearDown() override
    {
        engine_.reset();
        g_vekReporter = nullptr;
    }
    ivekMaterial* NewMaterial() { return new ivekMaterial; }

    files::ScratchFolder dir_;
    fake::Reporter reporter_;
    std::unique_ptr<ivekEngine> engine_;
};

// How a slot is filled in a technique case.
enum Fill { kEmpty, kName, kTexture };

// Only loaded textures count for the bump, environment and fourth slots: a merely named
// environment gives 3, as a lone fourth does, yet a named base still gives 0. Bump needs both the
// device capability and the option, or the row falls back to 2. With two stages, the environment
// parameter is 1 when the environment joins a base and 2 when the fourth is loaded too. With one
// stage, base plus environment gives 7, base plus fourth 8, and all three 9.
TEST_F(MaterialTest, TechniqueFollowsSlotsAndDevice)
{
    struct Case
    {
        bool multi, bumpCaps, bumpOption;
        Fill base, bump, env, fourth;
        int32_t technique;
        uint32_t envParam;
    } cases[] = {
        // Two stages.
        {true, false, false, kTexture, kEmpty, kEmpty, kEmpty, 0, 0},
        {true, false, false, kName, kEmpty, kEmpty, kEmpty, 0, 0},
        {true, false, false, kTexture, kEmpty, kTexture, kEmpty, 2, 1},
        {true, false, false, kTexture, kEmpty, kEmpty, kTexture, 3, 0},
        {true, false, false, kTexture, kEmpty, kName, kTexture, 3, 0}, // the environment only named
        {true, false, false, kTexture, kEmpty, kTexture, kTexture, 4, 2},
        {true, false, true, kTexture, kTexture, kTexture, kEmpty, 2, 1}, // bump off on the device
        {true, true, false, kTexture, kTexture, kTexture, kEmpty, 2, 1}, // bump off in the options
        {true, true, true, kTexture, kTexture, kEmpty, kEmpty, 5, 0},
        {true, true, true, kTexture, kTexture, kTexture, kEmpty, 6, 1},
        {true, true, true, kTexture, kTexture, kEmpty, kTexture, 5, 0},
        {true, false, false, kEmpty, kEmpty, kTexture, kEmpty, 1, 0},
        {true, false, false, kEmpty, kTexture, kEmpty, kTexture, 10, 0},
        {true, false, false, kEmpty, kEmpty, kEmpty, kEmpty, 10, 0},
        // One stage.
        {false, false, false, kTexture, kEmpty, kEmpty, kEmpty, 0, 0},
        {false, false, false, kTexture, kEmpty, kTexture, kEmpty, 7, 0},
        {false, false, false, kTexture, kEmpty, kEmpty, kTexture, 8, 0},
        {false, false, false, kTexture, kEmpty, kTexture, kTexture, 9, 0},
        {false, false, false, kTexture, kName, kName, kTexture, 8, 0},
        {false, false, false, kTexture, kTexture, kEmpty, kTexture, 0, 0}, // a bump texture blocks the fourth
        {false, false, false, kTexture, kTexture, kTexture, kTexture, 7, 0},
        {false, true, true, kEmpty, kEmpty, kTexture, kEmpty, 1, 0},
        {false, false, false, kEmpty, kEmpty, kEmpty, kTexture, 10, 0},
    };
    const char* files[VEK_SLOT_COUNT] = {"base.tga", "bump.tga", "env.tga", "fourth.tga"};
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        // The engine lives across rows, so each row sets all three values.
        engine_->m_caps.multiTexture = c.multi;
        engine_->m_caps.bumpMapping = c.bumpCaps;
        engine_->m_options.bumpMapping = c.bumpOption;
        ivekMaterial* m = NewMaterial();
        const Fill fills[VEK_SLOT_COUNT] = {c.base, c.bump, c.env, c.fourth};
        for (int32_t s = 0; s < VEK_SLOT_COUNT; ++s) {
            // kName writes the name field directly, past the setters, so nothing is loaded for
            // that slot.
            if (fills[s] == kTexture)
                ASSERT_TRUE(m->LoadTextureSlot(s, files[s], 0, 0, false));
            else if (fills[s] == kName)
                m->m_textureNames[s] = "named.tga";
        }
        m->ChooseTechnique();
        EXPECT_EQ(m->m_technique, c.technique);
        EXPECT_EQ(m->m_slotParams[VEK_SLOT_ENVIRONMENT], c.envParam);
        // Only the environment slot may carry a parameter.
        EXPECT_EQ(m->m_slotParams[0] | m->m_slotParams[1] | m->m_slotParams[3], 0u);
        m->Release(true);
    }
}

TEST_F(MaterialTest, DefaultsSettersAndNoEngine)
{
    ivekMaterial* m = NewMaterial();
    // Defaults: technique 10, no name, diffuse 0.5, opaque ambient, zero specular alpha, opacity
    // 1.
    EXPECT_EQ(m->m_technique, 10);
    EXPECT_EQ(m->GetName(), nullptr);
    EXPECT_FLOAT_EQ(m->m_diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(m->m_ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(m->m_specular.a, 0.0f);
    EXPECT_FLOAT_EQ(m->GetOpacity(), 1.0f);
    m->m_diffuse.a = 0.25f;
    m->SetDiffuseLevel(0.75f);
    EXPECT_FLOAT_EQ(m->m_diffuse.g, 0.75f);
    EXPECT_FLOAT_EQ(m->m_diffuse.a, 0.25f); // setters leave alpha

    // The base-name setter re-chooses the technique: 0 with a name, and 10 again once null is
    // stored as an empty string.
    m->SetTextureName("base.tga");
    EXPECT_EQ(m->m_technique, 0);
    m->SetTextureName(nullptr);
    EXPECT_EQ(m->m_textureNames[0], "");
    EXPECT_EQ(m->m_technique, 10);

    // Without an engine the parameters are cleared and the technique stays.
    engine_.reset();
    // Primed nonzero so the check below shows the parameter is cleared even without an engine.
    m->m_slotParams[2] = 7;
    m->SetTextureName2("env.tga");
    EXPECT_EQ(m->m_technique, 10);
    EXPECT_EQ(m->m_slotParams[2], 0u);
    EXPECT_FALSE(m->LoadTextureSlot(0, "base.tga", 0, 0, false));
    EXPECT_FALSE(m->ApplyToDevice());
    m->Release(true);
}

// The material keeps its texture raised by its own count: at count 3 the texture ends at 4, three
// for the material and one kept by the test. Handing in the texture already held leaves 4 after an
// extra AddRef. AddRef and Release on the material move the texture's count as well. Replacing the
// texture moves all three references to the new one.
TEST_F(MaterialTest, TexturesFollowTheMaterialCount)
{
    ivekMaterial* m = NewMaterial();
    m->AddRef(2); // count 3
    ivekTexture2* t = vekNewTextureArray();
    t->AddRef(1); // the test keeps one
    m->SetTexture(t);
    EXPECT_EQ(t->m_refCount, 4); // 3 held by the material
    EXPECT_EQ(m->m_technique, 0);

    t->AddRef(1);
    m->SetTexture(t); // the same texture: the handed reference is dropped
    EXPECT_EQ(t->m_refCount, 4);

    m->AddRef(1);
    EXPECT_EQ(t->m_refCount, 5);
    EXPECT_EQ(m->Release(true), 3);
    EXPECT_EQ(t->m_refCount, 4);

    ivekTexture2* other = vekNewTextureArray();
    m->SetTexture(other); // the old texture loses all three
    EXPECT_EQ(t->m_refCount, 1);
    EXPECT_EQ(other->m_refCount, 3);
    other->AddRef(1);
    for (int i = 0; i < 3; ++i)
        m->Release(true);
    EXPECT_EQ(other->m_refCount, 1);
    other->Release(true);
    t->Release(true);
}

// Slots load in order: base and bump load, the missing environment file fails, and the fourth slot
// stays empty. The bump texture carries both VEK_TEX_NO_REUSE and VEK_TEX_BUMP, and the report
// gives the full path and the system error text.
TEST_F(MaterialTest, SlotLoadsAndFailures)
{
    ivekMaterial* m = NewMaterial();
    m->SetTextureName("base.tga");
    m->SetTextureName1("bump.tga");
    m->SetTextureName2("missing.tga");
    m->SetTextureName3("fourth.tga");
    EXPECT_FALSE(m->LoadTextures()); // stops at the environment slot
    ASSERT_NE(m->m_textures[0], nullptr);
    ASSERT_NE(m->m_textures[1], nullptr);
    EXPECT_TRUE(m->m_textures[1]->m_isBump);
    EXPECT_EQ(m->m_textures[1]->m_flags, VEK_TEX_NO_REUSE | VEK_TEX_BUMP);
    EXPECT_EQ(m->m_textures[2], nullptr);
    EXPECT_EQ(m->m_textures[3], nullptr);
    EXPECT_TRUE(reporter_.Has("Could Not Load Texture :< " + (dir_ / "missing.tga") + " >: No such file or directory"));

    // A failed slot is emptied and the technique follows what is left.
    EXPECT_FALSE(m->LoadTexture1("nothing.tga", true, 0));
    // The failed load empties slot 1 but keeps the requested name.
    EXPECT_EQ(m->m_textures[1], nullptr);
    EXPECT_EQ(m->m_textureNames[1], "nothing.tga");
    // With every other name cleared only the base remains, giving technique 0.
    m->SetTextureName2(nullptr);
    m->SetTextureName3(nullptr);
    m->SetTextureName1(nullptr);
    EXPECT_EQ(m->m_technique, 0);
    EXPECT_TRUE(m->BaseTextureHasAlpha() == false);
    EXPECT_TRUE(m->LoadTexture3(nullptr, true, 0)); // no name: nothing to load
    EXPECT_FALSE(m->LoadTextureSlot(4, "base.tga", 0, 0, true));

    // ReleaseTextures frees the image but keeps the texture object in its slot.
    EXPECT_TRUE(m->ReleaseTextures());
    EXPECT_EQ(m->m_textures[0]->m_image, nullptr);
    m->Release(true);
}

// Slot names compare without case, so Wood.TGA matches wood.tga. Colours compare by value, so a
// 0.1 blue emissive makes the two differ.
TEST_F(MaterialTest, EqualityAndCopies)
{
    ivekMaterial* a = NewMaterial();
    ivekMaterial* b = NewMaterial();
    a->SetTextureName("Wood.TGA");
    b->SetTextureName("wood.tga");
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(a->Equals(nullptr));
    b->SetEmissive(0.0f, 0.0f, 0.1f);
    EXPECT_FALSE(a->Equals(b));
    b->SetEmissive(0.0f, 0.0f, 0.0f);
    b->SetTextureName3("x.tga");
    EXPECT_FALSE(a->Equals(b)); // names and technique differ
    b->Release(true);

    // A plain clone copies power, opacity and technique (2 for base plus environment on two
    // stages), but no textures or names.
    a->SetPower(12.0f);
    a->SetOpacity(0.5f);
    ASSERT_TRUE(a->LoadBaseTexture("Wood.tga", true, 0));
    ASSERT_TRUE(a->LoadTexture2("env.tga", true, 0));
    vekMaterial* plain = a->Clone(false);
    EXPECT_FLOAT_EQ(plain->m_power, 12.0f);
    EXPECT_FLOAT_EQ(plain->GetOpacity(), 0.5f);
    EXPECT_EQ(plain->m_technique, 2);
    EXPECT_EQ(plain->m_textures[0], nullptr);
    EXPECT_EQ(plain->m_textureNames[0], "");
    plain->Release(true);

    // A full clone shares the texture objects, raising the base's count by one, and takes its slot
    // names from the textures' own names. Releasing it puts the count back.
    vekTexture* wood = a->m_textures[0];
    const int32_t woodRefs = wood->m_refCount;
    vekMaterial* full = a->Clone(true);
    EXPECT_EQ(full->m_technique, 2);
    EXPECT_EQ(full->m_textures[0], wood); // found again by its file
    EXPECT_EQ(full->m_textures[2], a->m_textures[2]);
    EXPECT_EQ(wood->m_refCount, woodRefs + 1);
    EXPECT_EQ(full->m_textureNames[0], wood->m_name);
    EXPECT_TRUE(a->Equals(full) == false); // the copy names its slots by the texture files
    full->Release(true);
    EXPECT_EQ(wood->m_refCount, woodRefs);
    a->Release(true);
}

// A base name ending in .ifl, in any case, becomes an animated list. The list holds a reference to
// the material and fills the slot only when the manager updates animations; the second update
// shows a different frame. Clearing the manager drops the list's reference, after which the frame
// has only the material's.
TEST_F(MaterialTest, AnimatedBaseTexture)
{
    dir_.Write("anim.ifl", "base.tga env.tga");
    ivekMaterial* m = NewMaterial();
    ASSERT_TRUE(m->LoadBaseTexture("anim.IFL", true, 0));
    EXPECT_EQ(m->m_textures[0], nullptr);
    EXPECT_EQ(m->m_refCount, 2); // the list holds one
    engine_->m_timer.m_frameStep = 1.0f / 30.0f;
    engine_->m_textureManager.UpdateAnimated();
    ASSERT_NE(m->m_textures[0], nullptr);
    EXPECT_EQ(m->m_technique, 0);
    vekTexture* first = m->m_textures[0];
    engine_->m_textureManager.UpdateAnimated();
    EXPECT_NE(m->m_textures[0], first);
    EXPECT_EQ(m->m_textures[0]->m_refCount, 3); // the list's frame and two of the material
    engine_->m_textureManager.Clear();
    EXPECT_EQ(m->m_refCount, 1);
    EXPECT_EQ(m->m_textures[0]->m_refCount, 1);
    m->Release(true);

    // A list file that does not open is an ordinary name.
    ivekMaterial* n = NewMaterial();
    // Loading fails, the name is kept and no list takes a reference.
    EXPECT_FALSE(n->LoadBaseTexture("none.ifl", true, 0));
    EXPECT_EQ(n->m_textureNames[0], "none.ifl");
    EXPECT_EQ(n->m_refCount, 1);
    n->Release(true);
}

TEST_F(MaterialTest, ReferencesAndLists)
{
    auto* list = new vekMaterialList;
    // CreateDefault makes one element with a default material and fails on a list that already has
    // one. The default has specular red 1 with zero alpha, diffuse 0.5 and technique 10.
    ASSERT_TRUE(list->CreateDefault());
    EXPECT_FALSE(list->CreateDefault());
    ASSERT_EQ(list->m_count, 1);
    vekMaterialRef* ref = list->At(0);
    ASSERT_NE(ref->m_material, nullptr);
    vekMaterial* m = ref->m_material;
    EXPECT_FLOAT_EQ(m->m_specular.r, 1.0f);
    EXPECT_FLOAT_EQ(m->m_specular.a, 0.0f);
    EXPECT_FLOAT_EQ(m->m_diffuse.g, 0.5f);
    EXPECT_EQ(m->m_technique, 10);

    // AddRef on the list reaches each element and its material: 1 + 2 = 3 on all.
    list->AddRef(2);
    EXPECT_EQ(ref->m_refCount, 3);
    EXPECT_EQ(m->m_refCount, 3);

    auto* copy = new vekMaterialRef;
    ref->m_index = 4;
    // CopyTo copies the index and shares the material with one more reference, which releasing the
    // copy takes back.
    ref->CopyTo(copy);
    EXPECT_EQ(copy->m_index, 4);
    EXPECT_EQ(copy->m_material, m);
    EXPECT_EQ(m->m_refCount, 4);
    EXPECT_EQ(copy->Release(true), 0);
    EXPECT_EQ(m->m_refCount, 3);

    // Each list release returns the remaining count and lowers the elements with it.
    EXPECT_EQ(list->Release(true), 2);
    EXPECT_EQ(ref->m_refCount, 2);
    EXPECT_EQ(list->Release(true), 1);
    EXPECT_EQ(list->Release(true), 0); // elements, material and list go
    EXPECT_TRUE(reporter_.lines.empty());

    // A list made at count 2 raises the new elements.
    vekMaterialList raised;
    // Raised to 2 before CreateDefault, so the element and its material start at 2. The stack list
    // is released with false twice and ends with no elements.
    raised.AddRef(1);
    ASSERT_TRUE(raised.CreateDefault());
    EXPECT_EQ(raised.At(0)->m_refCount, 2);
    EXPECT_EQ(raised.At(0)->m_material->m_refCount, 2);
    raised.Release(false);
    raised.Release(false);
    EXPECT_EQ(raised.m_count, 0);
}

TEST(TextureSlotNames, EffectFileNames)
{
    // Names match exactly: a capitalised name or null gives -1.
    EXPECT_EQ(vekTextureSlotOfName("diffuse"), 0);
    EXPECT_EQ(vekTextureSlotOfName("bump"), 1);
    EXPECT_EQ(vekTextureSlotOfName("environment"), 2);
    EXPECT_EQ(vekTextureSlotOfName("Diffuse"), -1);
    EXPECT_EQ(vekTextureSlotOfName(nullptr), -1);
}

} // namespace
