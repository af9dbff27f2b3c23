// The export screen: the user sets a start and an end point of the song (45 s apart at most)
// and exports the remake over that interval as a video file in the user's videos folder. While
// it exports, the program renders at a fixed step of one video frame, the selected viewport is
// copied from the back buffer after each frame (with the caption printed over it) and handed
// to the video exporter. The folder button opens the videos folder; F10 mails the last video
// exported whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "exportcapture.h"
#include "exportfile.h"
#include "playerscreen.h"
#include "win32/win32.h"

class ExportVideo : public PlayerScreen
{
public:
    // The screen that opened this one, where it returns.
    enum Origin : int { kFromLoadScreen = 0, kFromPlayScreen = 1, kFromSaveScreen = 2 };
    // Grey rectangles of the layout.
    enum GreyRect : int {
        kMpeg4Rect = 0,
        k3gpRect = 1,
        kStartPointRect = 2,
        kMyVideosRect = 3,
        kExportRect = 4,
        kEndPointRect = 5,
        kBackRect = 7,
    };
    static constexpr int kFrameRates[] = {12, 15, 24, 30, 60, 120};
    struct CaptureSize
    {
        int width;
        int height;
    };
    static constexpr CaptureSize kCaptureSizes[] = {{160, 120}, {320, 240}, {640, 480}, {720, 480}};
    static constexpr int kDefaultFrameRate = 2;   // 24 frames a second
    static constexpr int kDefaultCaptureSize = 1; // 320 x 240
    static constexpr int kExtraCameraRegions = 5;
    // Video file names run from scenoria001 to scenoria099.
    static constexpr int kLastFileNumber = kLastExportNumber;
    static constexpr uint32_t kBadgeMilliseconds = 4000;
    static constexpr uint32_t kNoticeMilliseconds = 8000;
    // The first frames captured after the start are not written.
    static constexpr int kFirstWrittenFrame = 3;
    // Pictures still missing this many frames past the end point have stopped coming: room for
    // the first frames, which are not written, and for the capture's read-back.
    static constexpr int kLatePictureFrames = kFirstWrittenFrame + ExportCapture::kTargetCount;
    // The whole video frames in an interval of seconds; an export needs at least one.
    static int IntervalFrames(float seconds, int framesPerSecond);
    // While exporting, the window is drawn at most this often (the progress stays current).
    static constexpr uint32_t kWindowMilliseconds = 200;

    explicit ExportVideo(int sceneCount);

    void Back() override;
    // The preview draws the current stage, the video those of the interval's scenes, and an
    // export needs the song.
    ShownContent Shows() const override;
    // While exporting, the exported viewport is drawn for the video's picture (the window's own
    // pass aside).
    bool DrawingVideoPicture() const override;
    bool CreateButtons() override;

    bool Frame() override;
    bool OnEnter() override;
    void OnLeave() override;
    void Update() override;
    bool RenderViewport(const vekViewport& record) override;
    // While exporting, each frame's picture is drawn apart (the exported viewport alone at the
    // video's size, into the capture target) and the window only every kWindowMilliseconds.
    bool RenderFrame() override;
    bool SetViewport(const vekViewport& record) override;
    bool Present() override;

    bool Unpaced() const override { return m_exporting != 0; }
    void ReturnByOrigin();
    void SetOrigin(int origin) override { m_origin = origin; }
    // The selected viewport fitted to the aspect of capture size sizeIndex, centred, and the
    // capture image made at that size.
    void PrepareCapture(int sizeIndex);
    // False (with the reason on the screen) when the export could not start.
    bool StartExport();
    // The export ends: the viewport, the song clock and the controls as before. The result
    // of the exporter's Finish (-1: this export failed; DiscardExport removes its file).
    int StopExport();
    // Stops the export, deletes its file, seeks back to the point being set and says so.
    void CancelExport();

    // Where the progress text goes in the viewport: x and y from its top-left, the text size
    // and the text's width at that size.
    struct TextPlace
    {
        int x;
        int y;
        int size;
        int width;
    };
    TextPlace ProgressTextPlace(const vekViewport& viewport, const char* text) const;
    // Where the start or end mark of song fraction t stands on the time slider: the thumb's
    // centre at that time. None outside the time window.
    std::optional<int> MarkX(float t) const;

    // The text shown on the screen for a while: a failure or why a request did nothing.
    void ShowNotice(const std::string& text);
    const std::string& Notice() const { return m_notice; }

    vekButton m_back;
    vekButton m_mpeg4;
    vekButton m_3gp;
    vekButton m_export;
    vekButton m_startPoint;
    vekButton m_endPoint;
    vekButton m_myVideos;
    vekButton m_unplaced[3];
    // The buttons shown while no export runs, drawn and released together.
    std::array<vekButton*, 6> IdleButtons()
    {
        return {&m_startPoint, &m_endPoint, &m_export, &m_myVideos, &m_mpeg4, &m_3gp};
    }
    vekSprite m_exportedBadge;
    int m_frameRateIndex = kDefaultFrameRate;
    int m_captureSizeIndex = kDefaultCaptureSize;
    uint8_t m_startPointMode = 1;
    uint8_t m_endPointMode = 0;
    uint8_t m_exporting = 0;
    uint8_t m_mpeg4Chosen = 1;
    uint8_t m_3gpChosen = 0;
    float m_startPointTime = 0.0f; // song fractions
    float m_endPointTime = 1.0f;
    int m_frameCounter = 1;
    int m_intervalFrames = 0;       // video frames of the running export's interval
    int m_picturesTaken = 0;        // of them, drawn for the video so far
    int m_picturesWritten = 0;      // of those, handed to the exporter
    bool m_pictureLost = false;     // one of those could not be read back
    float m_lastPictureTime = 0.0f; // song seconds by which every picture has come
    uint32_t m_exportedTime = 0;    // when the last export ended; 0 never
    int m_origin = kFromLoadScreen;
    std::string m_notice;
    uint32_t m_noticeTime = 0;
    // The folder window and the mail program last started; a failure shows as a notice.
    win32::ProgramWatch m_folderProgram;
    win32::ProgramWatch m_mailProgram;
    // The file of the export being written; g_exportPath names the last video exported whole.
    ExportFile m_file;
    // Where the pictures of an export are drawn; not ready when the device has no target to
    // give, and then they are taken from the back buffer after each whole frame.
    ExportCapture m_capture;

private:
    // What a run through the viewports draws: the whole frame, or while exporting into the
    // capture target the picture alone, or the window alone.
    enum class Pass { kWhole, kPicture, kWindow };
    Pass m_pass = Pass::kWhole;
    uint32_t m_windowTime = 0;     // when the window was last drawn during an export; 0 not yet
    vekViewport m_pictureViewport; // the exported viewport in the capture target
    // The scenes of the interval whose stages did not load, each from a line of its own with the
    // list's faults, which may take several lines ("Scene 3: ..."); empty when every one loaded.
    std::string IntervalStageFault() const;
    // While the notice is the refusal of an export over scenes without their stage, the interval
    // (start, end) it was worked out for: it stays while the interval shows such a scene and goes
    // once it shows none.
    std::optional<std::pair<float, float>> m_stageRefusal;
    // The stage refusal as the interval now stands, worked out again only when a point moved.
    void FollowStageRefusal();
    // The notice in the column beside the exported viewport.
    void QueueNotice();
    // The notice over the stage starts below the progress text.
    int NoticeTop() const override;
    // White text with a black copy one pixel down and right under it, readable on any picture.
    void PrintShadowed(int x, int y, const char* text, int size);
    void PrintCaption(const vekViewport& record);
    // Whether this frame's picture goes into the video (not the first ones, none past the
    // interval's). A picture counts as taken once a target (the capture or the back buffer) has
    // taken it.
    bool WantPicture() const;
    // The picture from the back buffer, where the exported viewport was drawn with its caption.
    void TakeBackBufferPicture(const vekViewport& record);
    // Hands a picture to the exporter and counts it; false when the write failed.
    bool WritePicture(const uint8_t* pixels);
    // The export's end: the pictures still in the capture are written, and the video is kept
    // only when it holds every picture of the interval.
    void EndExport();
    // Ends the picture drawn into the capture, marked for the video or not, and hands on to the
    // exporter what the capture has read back.
    void TakePicture(const vekViewport& record);
    // The pictures read back from the capture on to the exporter; false when a write failed.
    bool HandOnPictures();
    // The pictures still in the capture on to the exporter; false when a write failed.
    bool HandOnRestOfPictures();
    void MakeCaptionLayer();
    void SeekToPointBeingSet();
    // The lockable back buffer option; the device is re-created when it changes.
    static void SetLockableBackBuffer(uint8_t on);
    // Start and end points follow the song position and keep the interval within the limit.
    void FollowPoints();
    void DrawIntervalMarks();
    // The export ends without a video: it stops (if it runs), its file is removed, the song goes
    // back to the point being set and the notice shows.
    void DiscardExport(const std::string& notice);
    // The notice of the exporter's last failure.
    static std::string ExporterFailureNotice();
    // The notice of a whole video that no way could name, kept under its temporary name.
    std::string UnnamedNotice(ExportFile::Kept kept, const std::string& fault) const;
    // Notices for the folder window or the mail program when they end in failure.
    void WatchPrograms();
    // Shows the videos folder in a folder window; a folder that cannot be made or listed is told.
    void OpenVideosFolder();
};
