/*
 * Tests the player screen's digit display, its zoomable time window, the turn-by-turn refresh of
 * its camera previews and the placement of camera marks on the track. Digits are checked by
 * reading back each digit quad's texture coordinates from its mesh. The fixture builds those quads
 * first, so the screen's setters have vertices to write into.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "code/kit_fixture.h"
#include "playerscreen.h"
#include "vekmesh.h"
#include "vekvertx.h"

namespace {

class PlayerScreenTest : public kit::KitTest
{
protected:
    // Every digit sprite gets its quad before a test runs, because SetDigit writes texture
    // coordinates into the mesh's vertex buffer.
    void SetUp() override
    {
        KitTest::SetUp();
        for (auto& row : screen_.m_digits)
            for (vekSprite& s : row)
                s.CreateQuad();
    }
    // The strip cell a digit sprite shows, read back from its left texture coordinate.
    int Cell(int row, int position)
    {
        vekVertexArray* a = screen_.m_digits[row][position].m_mesh->m_vertexBuffer;
        const float* t = reinterpret_cast<const float*>(a->ElementAt(0, VEK_VE_TEXTURE0));
        // The left edge sits a quarter cell into its cell. Scaling it to cells, taking off that
        // quarter and rounding gives back the cell index. For example, 7.25 cells becomes 7.
        return static_cast<int>(std::lround(t[0] * PlayerScreen::kDigitCells - 0.25f));
    }
    std::string Shown(int row)
    {
        std::string s;
        for (int i = 0; i < PlayerScreen::kDigitsPerRow; i++) {
            const int c = Cell(row, i);
            // Turns each position into a character, so a row reads like "01:01:50" with the
            // separator cell shown as a colon.
            s += c == PlayerScreen::kSeparator ? ':' : static_cast<char>('0' + c);
        }
        return s;
    }

    PlayerScreen screen_{4, "player"};
};

TEST_F(PlayerScreenTest, TimesShowAsMinutesSecondsAndHundredthsUpToOneHour)
{
    // Times are in hundredths of a second. 6150 is 61.50 s, which shows as 1 minute, 1 second and
    // 50 hundredths. 359999 is the last value below an hour. Anything from 360000 up shows as
    // "60:00:00", and a negative time shows as zeros.
    const struct
    {
        int hundredths;
        const char* shown;
    } cases[] = {
        {0, "00:00:00"},      {6150, "01:01:50"},   {359999, "59:59:99"},
        {360000, "60:00:00"}, {999999, "60:00:00"}, {-250, "00:00:00"},
    };
    for (const auto& c : cases) {
        screen_.SetTimeDigits(PlayerScreen::kRowWindowEnd, c.hundredths);
        EXPECT_EQ(Shown(PlayerScreen::kRowWindowEnd), c.shown) << c.hundredths;
    }
}

TEST_F(PlayerScreenTest, ADigitTakesTheMiddleOfItsStripCell)
{
    // The expected coordinates follow from cells 0.09090909 wide. The left edge sits a quarter
    // cell in (0.0227) and the right edge three quarters in (0.0682), each shifted by 7 cells.
    screen_.SetDigit(0, 3, 7);
    vekVertexArray* a = screen_.m_digits[0][3].m_mesh->m_vertexBuffer;
    const float* left = reinterpret_cast<const float*>(a->ElementAt(0, VEK_VE_TEXTURE0));
    const float* right = reinterpret_cast<const float*>(a->ElementAt(3, VEK_VE_TEXTURE0));
    EXPECT_NEAR(left[0], 0.022727273f + 7 * 0.09090909f, 1e-6f);
    EXPECT_NEAR(right[0], 0.06818182f + 7 * 0.09090909f, 1e-6f);
    // Vertex 0 takes the lower v of 0.875 and vertex 3 the upper v of 0.125, so the digit uses the
    // middle three quarters of the strip's height.
    EXPECT_FLOAT_EQ(left[1], 0.875f);
    EXPECT_FLOAT_EQ(right[1], 0.125f);
    // Outside the rows and positions nothing is touched; a value past the strip shows the
    // separator.
    screen_.SetDigit(3, 0, 1);
    screen_.SetDigit(0, 8, 1);
    screen_.SetDigit(-1, -1, 1);
    screen_.SetDigit(0, 3, 11);
    EXPECT_EQ(Cell(0, 3), PlayerScreen::kSeparator);
}

TEST_F(PlayerScreenTest, TheTimeWindowFollowsTheSongInsideItsLength)
{
    const struct
    {
        // The window's width is one over the zoom, centred on the position and then shifted to fit
        // inside 0..1. At zoom 10 and position 0.02, the window 0.01..0.07... is moved to 0..0.1.
        float zoom, position, start, end;
    } cases[] = {
        {1.0f, 0.7f, 0.0f, 1.0f},                                // the whole song whatever the position
        {10.0f, 0.5f, 0.45f, 0.55f}, {10.0f, 0.02f, 0.0f, 0.1f}, // kept inside at the start
        {10.0f, 0.99f, 0.9f, 1.0f},                              // and at the end
        {2.0f, 0.5f, 0.25f, 0.75f},
    };
    for (const auto& c : cases) {
        // The window is reset before each case, so every result depends only on the zoom and the
        // position.
        screen_.m_windowStart = 0.0f;
        screen_.m_windowEnd = 1.0f;
        screen_.m_zoom = c.zoom;
        screen_.UpdateTimeWindow(c.position);
        EXPECT_NEAR(screen_.m_windowStart, c.start, 1e-6f) << c.zoom << " at " << c.position;
        EXPECT_NEAR(screen_.m_windowEnd, c.end, 1e-6f) << c.zoom << " at " << c.position;
    }
}

TEST_F(PlayerScreenTest, CameraPreviewsAreRefreshedInTurnOnlyWithTheEditLayout)
{
    auto requests = [&] {
        std::string r;
        // Reads one character per preview viewport, five in all, and clears each capture request
        // so the next read sees only new requests.
        for (int v = PlayerScreen::kFirstPreview; v < PlayerScreen::kFirstPreview + PlayerScreen::kPreviewCount; v++) {
            vekViewport& record = engine_->m_viewports.m_viewports[v];
            r += record.captureRequest ? 'c' : '.';
            record.captureRequest = 0;
        }
        return r;
    };
    // With any viewport count other than the preview layout's, eight frames request no capture,
    // even while following the camera timeline.
    for (int count : {2, 6, 8}) {
        screen_.m_viewportCount = count;
        screen_.m_followCameraTimeline = 1;
        for (int frame = 0; frame < 8; frame++)
            screen_.RefreshCameraPreviews();
        EXPECT_EQ(requests(), ".....") << count << " viewports";
    }

    screen_.m_viewportCount = PlayerScreen::kPreviewLayoutViewports;
    PlayerScreen::s_previewCountdown = 0.0f;
    PlayerScreen::s_previewIndex = 0;
    screen_.m_followCameraTimeline = 1;
    // With the countdown at zero, the first refresh in the preview layout requests all five
    // previews at once and turns off following the camera timeline.
    screen_.RefreshCameraPreviews();
    EXPECT_EQ(requests(), "ccccc");
    EXPECT_FALSE(screen_.m_followCameraTimeline);
    std::string turns;
    for (int frame = 0; frame < 9; frame++) {
        screen_.RefreshCameraPreviews();
        turns += requests() + " ";
    }
    // After that, one preview is requested every fourth frame in index order: 1, then 2, then 3.
    EXPECT_EQ(turns, ".c... ..... ..... ..... ..c.. ..... ..... ..... ...c. ");
}

// The cases fit (key + 1) / 1000000 as the song fraction, placed in proportion over the 200 pixels
// from 100 to 299. Key 549999 is 0.55, the middle of the window 0.5..0.6, so it marks x = 200. A
// key outside the window, or any key in an empty window, returns false.
TEST(CameraMarks, KeysInsideTheWindowMarkTheTrackInProportion)
{
    const struct
    {
        int key;
        float start, end;
        bool shown;
        int x;
    } cases[] = {
        // The first key of a timeline sits at the track's start.
        {-1, 0.0f, 1.0f, true, 100},
        {499999, 0.0f, 1.0f, true, 100 + 100},
        // The song's end: one past the track's right.
        {999999, 0.0f, 1.0f, true, 100 + 200},
        // A window of the song: keys inside it in proportion, keys outside unmarked.
        {549999, 0.5f, 0.6f, true, 100 + 100},
        {399999, 0.5f, 0.6f, false, 0},
        {700000, 0.5f, 0.6f, false, 0},
        // An empty window marks nothing.
        {500000, 0.5f, 0.5f, false, 0},
    };
    for (const auto& c : cases) {
        int x = 0;
        EXPECT_EQ(PlayerScreen::CameraMarkX(c.key, c.start, c.end, 100, 299, &x), c.shown) << c.key;
        if (c.shown) {
            EXPECT_EQ(x, c.x) << c.key;
        }
    }
}

} // namespace
