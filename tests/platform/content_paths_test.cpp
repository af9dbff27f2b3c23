// Case-blind content path resolution while the folders change under it: what was resolved
// before must not hide files made, renamed or removed since.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "code/image_files.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;

std::string Resolve(const std::string& path) { return win32::ResolveContentPath(path.c_str()); }

std::string ReadAll(const std::string& path)
{
    std::FILE* f = win32::OpenContentFile(path.c_str(), "rb");
    if (!f)
        return "(none)";
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

TEST(ContentPaths, ResolvesEveryPartWithoutRegardToCaseAndAgainFromWhatItLearnt)
{
    files::ScratchFolder dir;
    dir.Write("Art/Textures/Stone.TGA", std::string("stone"));
    dir.Write("Art/Textures/wood.tga", std::string("wood"));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(Resolve(dir.Path() + "\\ART\\textures\\stone.tga"), dir / "Art/Textures/Stone.TGA");
        EXPECT_EQ(Resolve(dir.Path() + "/art/TEXTURES/WOOD.TGA"), dir / "Art/Textures/wood.tga");
        EXPECT_EQ(Resolve(dir.Path() + "/art/./textures/../Textures/Wood.tga"),
                  dir / "Art/./Textures/../Textures/wood.tga");
        EXPECT_EQ(Resolve(dir.Path() + "\\art\\none.tga"), dir / "art/none.tga");
    }
}

TEST(ContentPaths, FollowsFilesMadeRenamedAndRemovedAfterAResolution)
{
    files::ScratchFolder dir;
    dir.Write("Scenes/old.vek", std::string("old"));
    const std::string asked = dir.Path() + "/scenes/NEW.VEK";
    EXPECT_EQ(ReadAll(dir.Path() + "/SCENES/OLD.VEK"), "old");

    // Missing first, then written by the program: the folder's listing is read again.
    EXPECT_EQ(Resolve(asked), asked);
    std::FILE* f = win32::OpenContentFile((dir.Path() + "/SCENES/new.vek").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(dir / "Scenes/new.vek"));
    EXPECT_EQ(Resolve(asked), dir / "Scenes/new.vek");
    EXPECT_EQ(ReadAll(asked), "new");

    // Renamed to another case: neither the resolved path nor the listing may hold on to it.
    fs::rename(dir / "Scenes/new.vek", dir / "Scenes/New.Vek");
    EXPECT_EQ(Resolve(asked), dir / "Scenes/New.Vek");
    EXPECT_EQ(ReadAll(asked), "new");

    // Removed: back to the path as asked.
    fs::remove(dir / "Scenes/New.Vek");
    EXPECT_EQ(Resolve(asked), asked);
    EXPECT_EQ(ReadAll(asked), "(none)");

    // A folder that goes and comes back under another case.
    fs::remove_all(dir / "Scenes");
    EXPECT_EQ(Resolve(dir.Path() + "/scenes/old.vek"), dir.Path() + "/scenes/old.vek");
    dir.Write("SCENES/Old.vek", std::string("again"));
    EXPECT_EQ(ReadAll(dir.Path() + "/scenes/old.vek"), "again");
}

} // namespace
