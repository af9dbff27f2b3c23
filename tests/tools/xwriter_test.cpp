// The .x writer: the header of each encoding, and the documents it refuses with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "code/x_documents.h"
#include "xwriter.h"

namespace {

// The first 16 bytes of each output name the encoding and the float width. The text form is
// checked with default options and the binary form with floatBits set to 64. A default binary that
// comes out smaller than the 64-bit one shows that the default float width is narrower.
TEST(XWriter, HeadersNameEncodingAndFloatSize)
{
    const xdoc::Document doc = xfixture::TreeScene(false);
    std::string text;
    ASSERT_TRUE(xdoc::WriteText(doc, &text));
    EXPECT_EQ(text.substr(0, 16), "xof 0303txt 0032");
    std::vector<uint8_t> binary;
    xdoc::Options wide;
    wide.floatBits = 64;
    ASSERT_TRUE(xdoc::WriteBinary(doc, &binary, nullptr, wide));
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 16), "xof 0303bin 0064");
    std::vector<uint8_t> narrow;
    ASSERT_TRUE(xdoc::WriteBinary(doc, &narrow));
    EXPECT_LT(narrow.size(), binary.size());
}

// Each case spoils one field of a fresh TreeScene. Both writers must then refuse the document and
// empty their outputs. The text writer's error must also contain the case's reason as a substring.
// The "late parent" case points frame 1 at frame 3, which comes after it in the list.
TEST(XWriter, RefusesWhatReadersWouldReadOtherwise)
{
    struct Case
    {
        const char* name;
        std::function<void(xdoc::Document&)> spoil;
        const char* reason;
    } cases[] = {
        {"no frames", [](xdoc::Document& d) { d.frames.clear(); }, "no frames"},
        {"late parent", [](xdoc::Document& d) { d.frames[1].parent = 3; }, "earlier frame"},
        {"underscore", [](xdoc::Document& d) { d.frames[2].name = "Left_Arm"; }, "letters and digits"},
        {"same names", [](xdoc::Document& d) { d.frames[2].name = "Root"; }, "two frames"},
        {"face index", [](xdoc::Document& d) { d.frames[1].meshes[0].faces[0][0] = 7; }, "face index"},
        {"material index", [](xdoc::Document& d) { d.frames[1].meshes[0].faceMaterials[1] = 2; }, "material index"},
        {"normals", [](xdoc::Document& d) { d.frames[1].meshes[0].normals.pop_back(); }, "one normal"},
        {"nan", [](xdoc::Document& d) { d.frames[2].matrix.m[3] = std::nanf(""); }, "not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xdoc::Document d = xfixture::TreeScene(false);
        c.spoil(d);
        // The outputs are pre-filled ("kept" here, one byte in binary below), so the empty checks
        // prove that a refused write clears whatever the caller passed in.
        std::string text = "kept", error;
        EXPECT_FALSE(xdoc::WriteText(d, &text, &error));
        EXPECT_TRUE(text.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        std::vector<uint8_t> binary{1};
        EXPECT_FALSE(xdoc::WriteBinary(d, &binary));
        EXPECT_TRUE(binary.empty());
    }
}

} // namespace
