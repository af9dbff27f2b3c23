#include "playerscreen.h"

#include <algorithm>

#include "ivek.h"
#include "timeline.h"

const vekColour kLayoutYellow(1.0f, 1.0f, 0.0f, 1.0f);
const vekColour kLayoutSilver(0.75f, 0.75f, 0.75f, 1.0f);

namespace {

constexpr const char* kDigitStrip = "misc/nums.bmp";
// The cell's middle half across, three quarters down.
constexpr float kCellInset = 0.25f;
constexpr float kStripTop = 0.125f;
constexpr float kStripBottom = 0.875f;
constexpr int kHundredthsPerMinute = 6000;
constexpr int kHundredthsPerSecond = 100;
// Marks reach this far above and below the scrub track.
constexpr int kMarkOverhang = 6;
constexpr float kKeyTimeScale = 0.000001f;

}  // namespace

float PlayerScreen::s_previewCountdown = 0.0f;
int PlayerScreen::s_previewIndex = 0;

PlayerScreen::PlayerScreen(int sceneCount, const char* name) : MenuScreen(sceneCount, name) {}

void PlayerScreen::SetDigit(int row, int position, int value) {
    if (row < 0 || row >= kDigitRows || position < 0 || position >= kDigitsPerRow) return;
    value = std::clamp(value, 0, kSeparator);
    const float cell = 1.0f / static_cast<float>(kDigitCells);
    m_digits[row][position].SetTexCoords((static_cast<float>(value) + kCellInset) * cell, kStripTop,
                                         (static_cast<float>(value) + 1.0f - kCellInset) * cell, kStripBottom);
}

void PlayerScreen::SetTimeDigits(int row, int hundredths) {
    const int t = std::clamp(hundredths, 0, kMaxHundredths);
    const int minutes = t / kHundredthsPerMinute;
    const int seconds = t % kHundredthsPerMinute / kHundredthsPerSecond;
    const int cents = t % kHundredthsPerSecond;
    const int shown[kDigitsPerRow] = {minutes / 10, minutes % 10, kSeparator, seconds / 10,
                                      seconds % 10, kSeparator,   cents / 10, cents % 10};
    for (int i = 0; i < kDigitsPerRow; i++) SetDigit(row, i, shown[i]);
}

void PlayerScreen::CreateDigits() {
    for (int row = 0; row < kDigitRows; row++) {
        for (int i = 0; i < kDigitsPerRow; i++)
            m_regionMap.PlaceSprite(&m_digits[row][i], kDigitStrip, kLayoutYellow, kFirstDigitRect + row * kDigitsPerRow + i,
                                    0, 0, 0);
        SetTimeDigits(row, 0);
    }
    m_zoomSlider.SetPosition((kMaxZoom - m_zoom) / (kMaxZoom - kMinZoom));
}

void PlayerScreen::UpdateTimeWindow(float songPosition) {
    if (m_zoom == 1.0f) return;
    const float width = 1.0f / m_zoom;
    float start = std::max(0.0f, songPosition - width / 2.0f);
    const float end = std::min(1.0f, start + width);
    start = std::max(0.0f, end - width);
    m_windowStart = start;
    m_windowEnd = end;
}

bool PlayerScreen::CameraMarkX(int keyTime, float start, float end, int trackLeft, int trackRight, int* x) {
    const float t = static_cast<float>(keyTime + 1) * kKeyTimeScale;
    if (t < start || t > end || end <= start) return false;
    *x = trackLeft + static_cast<int>((t - start) / (end - start) * static_cast<float>(trackRight - trackLeft + 1));
    return true;
}

void PlayerScreen::DrawCameraMarks() {
    if (!m_cameraMarks) return;
    const vekRect& track = m_scrub.m_sprites[vekSlider::kTrack].m_rect;
    for (int set = 0; const Timeline* timeline = ProjectCameraTimeline(set); set++) {
        vekColour colour;
        ProjectCameraMarkColour(set, &colour);
        for (int k = 0; k < timeline->Count(); k++) {
            int x = 0;
            if (!CameraMarkX(timeline->Key(k).time, m_windowStart, m_windowEnd, track.left, track.right, &x)) continue;
            vekQueueLine2D(x, track.top - kMarkOverhang, x, track.bottom + kMarkOverhang, colour.r, colour.g, colour.b,
                           colour.a);
        }
    }
}

void PlayerScreen::RefreshCameraPreviews() {
    if (m_viewportCount != kPreviewLayoutViewports || !g_vekEngine) return;
    auto request = [](int preview) {
        vekViewport& r = g_vekEngine->m_viewports.m_viewports[kFirstPreview + preview];
        r.active = 1;
        r.showCaptured = 0;
        r.captureRequest = 1;
    };
    if (m_followCameraTimeline) {
        m_followCameraTimeline = 0;
        for (int i = 0; i < kPreviewCount; i++) request(i);
        return;
    }
    if (s_previewCountdown <= 0.0f) {
        s_previewIndex = (s_previewIndex + 1) % kPreviewCount;
        request(s_previewIndex);
        s_previewCountdown = kPreviewPeriod;
    }
    s_previewCountdown -= 1.0f;
}
