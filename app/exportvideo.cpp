/*
 * The export screen: the user sets a start and an end point on the song, picks the avi or 3gp
 * format, and exports that interval as a video, or mails the last one with F10. StartExport checks
 * the song and the interval's stages, reserves an ExportFile, freezes the engine timer to one
 * video frame per rendered frame and starts VideoExporter on the file's descriptor. During the
 * export each RenderFrame draws a picture pass into m_capture and, now and then, a window pass;
 * the pictures reach WriteFrame through HandOnPictures, or from the back buffer when the capture
 * cannot take them. Update calls EndExport once enough pictures are taken, one is lost, or the
 * song passes m_lastPictureTime; EndExport stops the exporter and has the file named, while
 * DiscardExport stops it and removes the file. m_pass, m_exporting and the picture counters are
 * shared by these paths.
 */
#include "exportvideo.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "filesteps.h"
#include "globals.h"
#include "ivek.h"
#include "mail.h"
#include "musicplayer.h"
#include "screenkit.h"
#include "timeline.h"
#include "userfolders.h"
#include "vekimage.h"
#include "vekinput.h"
#include "videoexporter.h"
#include "videoproject.h"
#include "win32/win32.h"

namespace {

// Text is printed white over a black copy one pixel down and to the right; the green and red
// colours mark the start and end points on the scrub track.
const vekColour kShadowBlack(0.0f, 0.0f, 0.0f, 1.0f);
const vekColour kTextWhite(1.0f, 1.0f, 1.0f, 1.0f);
const vekColour kStartMarkGreen(0.0f, 0.5f, 0.0f, 1.0f);
const vekColour kEndMarkRed(1.0f, 0.25f, 0.25f, 1.0f);

// The exported badge's picture; the text after it is what NoticeMissingPicture is given should
// that picture not load.
constexpr const char* kBadgePicture = "icons/misc/y_videoexported.bmp";
constexpr const char* kBadgeInstead = "The exported badge shows as a frame";
constexpr int kCaptureBits = 24;
constexpr int kCaptionSize = 13;
constexpr int kCaptionRise = 20; // the caption's top above the viewport's bottom
// Progress text starts at size 20 and shrinks one step at a time, down to 10, until it fits the
// viewport less 8 pixels on each side.
constexpr int kProgressSize = 20;
constexpr int kSmallestProgressSize = 10;
constexpr int kProgressMargin = 8; // from the viewport's left and right
constexpr int kProgressY = 20;
// The notice over the stage keeps a margin below the progress text and its shadow.
constexpr int kNoticeTop = kProgressY + kProgressSize + 1 + kScreenMessageMargin;
// Notices stand below the exported badge and the two caption lines under it, which take twice
// the badge's height, and above the folder button.
constexpr int kNoticeBadgeHeights = 2;

// Several of these are parts joined to a fault text, as kNotExportedNotice + fault +
// kNoFileKeptNotice; kNoFolderProgramNotice ends in a space because the folder path and "." follow
// it.
constexpr const char* kStillExportingNotice = "The video is still being exported; it can be mailed when it is done.";
constexpr const char* kNoMailProgramNotice = "No mail program could take the video.";
constexpr const char* kNoFolderProgramNotice = "No program could open the videos folder ";
constexpr const char* kCancelledNotice = "The export was cancelled; no file was kept.";
constexpr const char* kNotExportedNotice = "The video could not be exported: ";
constexpr const char* kNoFileKeptNotice = "; no file was kept.";
constexpr const char* kNothingExportedNotice = "; nothing was exported.";
constexpr const char* kVideosFolderNotice = "The videos folder ";
constexpr const char* kNeedsSongNotice = "Exporting needs the song: ";
constexpr const char* kNeedsStageNotice = "Exporting needs a stage; nothing was exported:\n";

// The two formats: file extension, video bit rate and the output size (0: the capture's).
struct ExportFormat
{
    const char* extension;
    int videoBitRate;
    int width;
    int height;
};
// Zero width and height mean the video keeps the capture image's size; 3gp is always written at
// 128 by 96.
constexpr ExportFormat kMpeg4Format = {"avi", 448000, 0, 0};
constexpr ExportFormat k3gpFormat = {"3gp", 64000, 128, 96};
// The capture image holds blue, green, red bytes.
constexpr int kCaptureChannelOrder = 5;

} // namespace

// The screen's extra camera regions and its background picture are set before any button is made.
ExportVideo::ExportVideo(int sceneCount) : PlayerScreen(sceneCount, "ExportVideo")
{
    m_extraCameraRegions = kExtraCameraRegions;
    m_backgroundPath = "art/textures/menus/ExportVideo.bmp";
}

// Places the seven buttons from the region map, and the badge sprite on red layout rect 0 inside
// LoadPictures; a missing badge is only noticed, so this returns true even then.
bool ExportVideo::CreateButtons()
{
    PlayerScreen::CreateButtons();
    PlaceButtons(m_regionMap, {{&m_mpeg4, "y_mpeg4", kMpeg4Rect},
                               {&m_3gp, "y_3gp", k3gpRect},
                               {&m_startPoint, "y_startpoint", kStartPointRect},
                               {&m_myVideos, "y_myvideos", kMyVideosRect},
                               {&m_export, "y_export", kExportRect},
                               {&m_endPoint, "y_endpoint", kEndPointRect},
                               {&m_back, "y_back", kBackRect}});
    LoadPictures([this] { m_regionMap.PlaceSprite(&m_exportedBadge, kBadgePicture, kLayoutRed, 0, 0, 0, 0); });
    NoticeMissingPicture(m_exportedBadge, kBadgeInstead);
    return true;
}

// ---- Entering and leaving -------------------------------------------------------------------

void ExportVideo::SetLockableBackBuffer(uint8_t on)
{
    // The device is restored only when the setting actually changes, and not at all without an
    // engine; a lockable back buffer is what TakeBackBufferPicture needs before it reads a
    // picture.
    if (!g_vekEngine || g_vekEngine->m_lockableBackBuffer == on)
        return;
    g_vekEngine->m_lockableBackBuffer = on;
    g_vekEngine->RestoreDevice();
}

// The back buffer is made lockable before the base screen enters, so the device is already
// restored when the screen is set up; every export and notice field is reset for this visit.
bool ExportVideo::OnEnter()
{
    SetLockableBackBuffer(1);
    if (!PlayerScreen::OnEnter())
        return false;
    m_transportShown = 1;
    m_showLogo = 0;
    m_drawHighlights = 0;
    m_cameraMarks = 0;
    m_mpeg4Chosen = 1;
    m_3gpChosen = 0;
    m_exporting = 0;
    m_frameCounter = 1;
    m_exportedTime = 0;
    m_notice.clear();
    m_stageRefusal.reset();
    // Programs started on an earlier visit are no longer this visit's business.
    m_folderProgram = win32::ProgramWatch();
    m_mailProgram = win32::ProgramWatch();
    if (g_project) {
        g_project->OpenSong();
        const Timeline& cameras = g_project->CurrentSet()->m_cameraTimeline;
        // Finds the first camera key after the current position's key time and seeks just past it,
        // turning key time into a song fraction with kSongTimeScale.
        const int k = cameras.FirstIndexFrom(KeyTime(SongPosition()) + 1);
        if (k >= 0)
            SeekSongToFraction(static_cast<float>(cameras.Key(k).time + 1) * kSongTimeScale);
        g_project->Play(0.0f);
        g_project->Pause();
    }
    // Points are fractions of the song: the interval starts as the whole song, with the start
    // point being set.
    m_startPointTime = 0.0f;
    m_endPointTime = 1.0f;
    m_reopenSong = 0;
    m_startPointMode = 1;
    m_endPointMode = 0;
    m_controlsActive = 1;
    SeekSongToFraction(0.0f);
    if (g_project)
        g_project->SetPlayFlags(false, true);
    return true;
}

void ExportVideo::OnLeave()
{
    // A running export is cancelled first, so its temporary file is removed before the screen lets
    // go of anything.
    if (m_exporting)
        CancelExport();
    PlayerScreen::OnLeave();
    m_back.Release();
    ReleaseButtons(IdleButtons());
    for (vekButton& b : m_unplaced)
        b.Release();
    m_exportedBadge.Destroy();
}

void ExportVideo::ReturnByOrigin()
{
    // Any origin other than the load and play screens returns to the save screen; the song opened
    // in OnEnter is closed after the screen is chosen.
    LeaveTo(m_origin == kFromLoadScreen   ? SCREEN_LOAD_SAVED
            : m_origin == kFromPlayScreen ? SCREEN_PLAY_VIDEO
                                          : SCREEN_SAVE_VIDEO);
    if (g_project)
        g_project->CloseSong();
}

void ExportVideo::Back()
{
    // While exporting, Back only cancels and the screen stays.
    if (m_exporting)
        CancelExport();
    else
        ReturnByOrigin();
}

void ExportVideo::WatchPrograms()
{
    // Each watch is polled every update; a program that reports kFailed is told with the folder
    // path, or the mail notice.
    if (m_folderProgram.Poll() == win32::ProgramWatch::kFailed)
        ShowNotice(kNoFolderProgramNotice + UserFolderPath(USER_FOLDER_VIDEOS) + ".");
    if (m_mailProgram.Poll() == win32::ProgramWatch::kFailed)
        ShowNotice(kNoMailProgramNotice);
}

void ExportVideo::OpenVideosFolder()
{
    std::string fault;
    // An empty path means the folder could not be found, and fault says why.
    const std::string folder = UserFolderPath(USER_FOLDER_VIDEOS, &fault);
    if (folder.empty()) {
        ShowNotice(fault + ".");
        return;
    }
    // A folder the system refuses to search or list is told here, with the folder that refuses;
    // no program could show it.
    const FolderLookup made = MakeFolder(folder);
    // A refused folder is told through FolderRefusal with the videos folder prefix; any other
    // block carries its own fault text.
    if (made.block != FolderBlock::kNone) {
        ShowNotice(
            (made.block == FolderBlock::kRefused ? kVideosFolderNotice + FolderRefusal(folder, made) : made.fault) +
            ".");
        return;
    }
    if (!win32::SpawnExplorer(folder.c_str(), &m_folderProgram))
        ShowNotice(kNoFolderProgramNotice + folder + ".");
}

void ExportVideo::ShowNotice(const std::string& text)
{
    // The notice's time starts now, and dropping the stage refusal lets it fade after
    // kNoticeMilliseconds.
    m_notice = text;
    m_noticeTime = Now();
    m_stageRefusal.reset();
}

void ExportVideo::FollowStageRefusal()
{
    // Runs only while a stage refusal notice stands, and only when the points moved since it was
    // last checked, so scenes are not looked up every frame.
    const std::pair<float, float> interval(m_startPointTime, m_endPointTime);
    if (!m_stageRefusal || *m_stageRefusal == interval)
        return;
    m_stageRefusal = interval;
    const std::string stages = IntervalStageFault();
    // Once every scene of the new interval has its stage, the refusal and its notice go; otherwise
    // the text is remade for the new interval.
    if (stages.empty()) {
        m_notice.clear();
        m_stageRefusal.reset();
    } else {
        m_notice = kNeedsStageNotice + stages;
    }
}

// ---- Export ---------------------------------------------------------------------------------

void ExportVideo::SeekToPointBeingSet()
{
    // Returns the song to whichever point the user is setting; neither mode set leaves the song
    // where it is.
    if (m_startPointMode)
        SeekSongToFraction(m_startPointTime);
    else if (m_endPointMode)
        SeekSongToFraction(m_endPointTime);
}

void ExportVideo::PrepareCapture(int sizeIndex)
{
    // An out-of-range index is clamped to the first or last capture size.
    sizeIndex = std::clamp(sizeIndex, 0, static_cast<int>(std::size(kCaptureSizes)) - 1);
    const CaptureSize size = kCaptureSizes[sizeIndex];
    if (vekViewport* v = ViewportRecord(m_selectedViewport)) {
        const float aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
        // A viewport wider than the capture's aspect is narrowed and centred, any other is made
        // shorter: an 800 by 450 viewport for a 4:3 capture gets width 600 and moves 100 right. A
        // zero height goes to the second branch.
        if (v->height > 0 && static_cast<float>(v->width) / static_cast<float>(v->height) > aspect) {
            const int width = static_cast<int>(static_cast<float>(v->height) * aspect);
            v->x += (v->width - width) / 2;
            v->width = width;
        } else {
            const int height = static_cast<int>(static_cast<float>(v->width) / aspect);
            v->y += (v->height - height) / 2;
            v->height = height;
        }
    }
    // The capture image is remade at the chosen size every time, 24 bits per pixel.
    g_captureImage.Free();
    g_captureImage.Create(size.width, size.height, kCaptureBits, 1.0f, false);
}

int ExportVideo::IntervalFrames(float seconds, int framesPerSecond)
{
    // The points stand on whole milliseconds of the song: a millisecond or two short of a whole
    // frame still makes it.
    constexpr float kFrameSlack = 0.05f;
    // Example: 2.999 s at 25 fps gives 74.975, plus 0.05 is 75.025, so 75 frames; zero or negative
    // intervals give 0.
    const float frames = std::floor(seconds * static_cast<float>(framesPerSecond) + kFrameSlack);
    return frames > 0.0f ? static_cast<int>(frames) : 0;
}

ShownContent ExportVideo::Shows() const
{
    // The base screen's stage list gets every scene of the interval, with no duplicates; an empty
    // list is left empty.
    ShownContent shown = MenuScreen::Shows();
    shown.songNeed = "Exporting needs the song";
    // The video shows the stage of every scene of the interval, the preview the current one.
    if (!shown.stages.empty() && g_project)
        for (const int scene : g_project->ScenesBetween(m_startPointTime, m_endPointTime))
            if (std::find(shown.stages.begin(), shown.stages.end(), scene) == shown.stages.end())
                shown.stages.push_back(scene);
    return shown;
}

// One line per interval scene without a stage, joined by newlines, with the scene numbered from 1;
// empty when none lacks one or there is no project.
std::string ExportVideo::IntervalStageFault() const
{
    if (!g_project)
        return {};
    std::string fault;
    for (const int scene : g_project->ScenesBetween(m_startPointTime, m_endPointTime)) {
        if (g_project->HasStage(scene))
            continue;
        const std::string told = g_project->ContentFault(VideoProject::ContentNeed::kStage, scene);
        fault += (fault.empty() ? "" : "\n") +
                 (told.empty() ? VideoProject::NoStageText(scene) : "Scene " + std::to_string(scene + 1) + ": " + told);
    }
    return fault;
}

bool ExportVideo::DrawingVideoPicture() const
{
    // The exported viewport, drawn for a picture: all but the window's own pass.
    return m_exporting && m_pass != Pass::kWindow && m_drawingViewport == m_selectedViewport;
}

bool ExportVideo::StartExport()
{
    // Without the song the points stand on no length, and a scene of the interval without its
    // stage would show as nothing: the content is named, not the points.
    if (const std::string song = g_project ? g_project->SongFault() : std::string(); !song.empty()) {
        ShowNotice(kNeedsSongNotice + song + kNothingExportedNotice);
        return false;
    }
    if (const std::string stages = IntervalStageFault(); !stages.empty()) {
        ShowNotice(kNeedsStageNotice + stages);
        // Recording the interval keeps this notice shown without a time limit, and lets
        // FollowStageRefusal remake or clear it as the points move.
        m_stageRefusal.emplace(m_startPointTime, m_endPointTime);
        return false;
    }
    const int framesPerSecond = kFrameRates[m_frameRateIndex];
    const float start = ProjectSongSeconds(m_startPointTime);
    const float end = ProjectSongSeconds(m_endPointTime);
    const float duration = end - start;
    const int intervalFrames = IntervalFrames(duration, framesPerSecond);
    // A start and end point less than one video frame apart export nothing.
    if (intervalFrames < 1) {
        ShowNotice("The end point must be at least one video frame after the start point; nothing was exported.");
        return false;
    }
    const ExportFormat& format = m_mpeg4Chosen ? kMpeg4Format : k3gpFormat;
    std::string folderFault;
    const std::string folder = GetUserFolder(USER_FOLDER_VIDEOS, &folderFault);
    if (folder.empty()) {
        ShowNotice(folderFault + kNothingExportedNotice);
        return false;
    }
    // Written under a temporary name; the video takes its name once it is whole.
    std::string fault;
    // From here on, any failure must go through DiscardExport so the temporary file is removed.
    switch (m_file.Reserve(folder, format.extension, &fault)) {
    case ExportFile::Reserved::kHeld:
        break;
    case ExportFile::Reserved::kEveryNameTaken:
        ShowNotice("All " + EveryNameTaken() + " in " + folder + ". Move or delete some videos to export again.");
        return false;
    case ExportFile::Reserved::kFolderRefused:
        ShowNotice(kVideosFolderNotice + fault + kNothingExportedNotice);
        return false;
    case ExportFile::Reserved::kNotMade:
        ShowNotice(kNotExportedNotice + fault + ".");
        return false;
    }
    m_notice.clear();

    // The picture counters start over; m_frameCounter begins at 1 so the first frames are skipped
    // by WantPicture.
    m_frameCounter = 1;
    m_intervalFrames = intervalFrames;
    m_picturesTaken = 0;
    m_picturesWritten = 0;
    m_pictureLost = false;
    PrepareCapture(m_captureSizeIndex);
    if (vekViewport* v = ViewportRecord(m_selectedViewport))
        v->active = 1;
    // The scrub window covers the whole song while exporting.
    m_windowStart = 0.0f;
    m_windowEnd = 1.0f;
    SeekSongToFraction(m_startPointTime);
    std::string songPath;
    if (g_project) {
        g_project->Play(0.0f);
        // The file the player opened: a scrambled song's restored copy.
        const MusicPlayer* music = ProjectMusic();
        const MusicSlot* song = music ? music->Current() : nullptr;
        // The exporter gets the path the music player actually opened, and g_songPath only when no
        // slot is open.
        songPath = song && song->open ? song->openedPath : std::string(g_songPath);
        g_project->PauseSong();
        g_project->SetSongTime(start);
        g_project->SetSongClock(false);
    }
    // The latest song time at which Update gives up on missing pictures: the end point plus
    // kLatePictureFrames frames.
    m_lastPictureTime = end + static_cast<float>(kLatePictureFrames) / static_cast<float>(framesPerSecond);

    const int outputWidth = format.width ? format.width : g_captureImage.m_widths[0];
    const int outputHeight = format.height ? format.height : g_captureImage.m_heights[0];
    // The pictures are drawn at the video's own size where the device gives a target for them.
    if (m_capture.Begin(outputWidth, outputHeight)) {
        g_captureImage.Free();
        g_captureImage.Create(outputWidth, outputHeight, kCaptureBits, 1.0f, false);
    }
    m_windowTime = 0;
    const int captureWidth = g_captureImage.m_widths[0];
    const int captureHeight = g_captureImage.m_heights[0];
    // The status names the final name, although the bytes go to the temporary file.
    snprintf(g_exportStatus, sizeof g_exportStatus, "Saving: %s", PathName(m_file.FinalPath()).c_str());

    m_exporting = 1;
    m_controlsActive = 0;
    if (g_vekEngine) {
        // Each rendered frame then moves time on by exactly one video frame: 0.04 s at 25 fps.
        g_vekEngine->m_timer.m_frozen = 1;
        g_vekEngine->m_timer.m_frameStep = 1.0f / static_cast<float>(framesPerSecond);
    }
    // The length in seconds is truncated and then raised by one (12.4 s gives 13), and the start
    // is given in milliseconds; a nonzero result means the exporter did not start.
    if (VideoExporter::Start(songPath.c_str(), m_file.WritingPath().c_str(), captureWidth, captureHeight,
                             format.videoBitRate, framesPerSecond, static_cast<int>(duration) + 1, outputWidth,
                             outputHeight, 0, 0, static_cast<int>(start * 1000.0f), kCaptureChannelOrder,
                             m_file.Descriptor()) != 0) {
        DiscardExport(ExporterFailureNotice());
        return false;
    }
    if (g_project)
        g_project->SetPlayFlags(false, true);
    return true;
}

int ExportVideo::StopExport()
{
    // Undoes the export's state in turn: the viewport goes back to its rect, the song pauses with
    // its clock on, the capture ends and the timer is unfrozen, and only then does the exporter
    // finish; its result is returned.
    m_regionMap.SetViewportToRect(m_selectedViewport, m_currentCamera, kLayoutWhite, 0, 0, 0);
    if (g_project) {
        g_project->Pause();
        g_project->SetSongClock(true);
    }
    m_exporting = 0;
    m_capture.End();
    if (g_vekEngine)
        g_vekEngine->m_timer.m_frozen = 0;
    const int result = VideoExporter::Finish();
    if (g_project)
        g_project->SetPlayFlags(false, true);
    m_controlsActive = 1;
    return result;
}

void ExportVideo::DiscardExport(const std::string& notice)
{
    // StopExport runs only when an export is running, since DiscardExport is also called after
    // StopExport has already run.
    if (m_exporting)
        StopExport();
    // The part written goes; the last whole video stays what F10 mails.
    m_file.Discard();
    SeekToPointBeingSet();
    ShowNotice(notice);
}

void ExportVideo::CancelExport()
{
    // A cancel also puts the back buffer's lockability back to the engine default.
    DiscardExport(kCancelledNotice);
    SetLockableBackBuffer(g_lockableBackBufferDefault);
}

std::string ExportVideo::ExporterFailureNotice()
{
    // The exporter's own last error, between the standard prefix and "; no file was kept."
    return kNotExportedNotice + VideoExporter::LastError() + kNoFileKeptNotice;
}

std::string ExportVideo::UnnamedNotice(ExportFile::Kept kept, const std::string& fault) const
{
    std::string notice = "The video is whole but could not be named (" + fault + "). It is kept as " +
                         PathName(m_file.WritingPath()) + " in " + PathFolder(m_file.WritingPath());
    // kUnnamed files are read-only and stay; any other kept value warns that a later start-up may
    // remove the file.
    return notice + (kept == ExportFile::Kept::kUnnamed
                         ? "; take .part off its name to play it."
                         : " for now: the program's next start may remove it, so take .part off its name before then.");
}

// ---- Per frame ------------------------------------------------------------------------------

void ExportVideo::FollowPoints()
{
    // The point being set follows the song position; moving the start past the end carries the end
    // along, and an end dragged before the start is clamped to it, each time seeking the song to
    // the end point.
    const float position = SongPosition();
    if (m_startPointMode) {
        if (position != m_startPointTime) {
            m_startPointTime = position;
            if (m_startPointTime > m_endPointTime) {
                m_endPointTime = m_startPointTime;
                SeekSongToFraction(m_endPointTime);
            }
        }
    } else if (m_endPointMode) {
        if (position != m_endPointTime) {
            m_endPointTime = position;
            if (m_endPointTime < m_startPointTime) {
                m_endPointTime = m_startPointTime;
                SeekSongToFraction(m_endPointTime);
            }
        }
    }
    // An interval longer than g_maxExportSeconds is scaled back to that length: with a limit of 60
    // and 90 chosen, r is 2/3. Dragging the end point pulls the start in behind it; otherwise the
    // end is pulled back.
    const float d = ProjectSongSeconds(m_endPointTime) - ProjectSongSeconds(m_startPointTime);
    if (d > g_maxExportSeconds) {
        const float r = g_maxExportSeconds / d;
        const bool dragging = g_vekEngine && g_vekEngine->m_input.m_mouse.leftHeld;
        if (m_endPointMode && dragging)
            m_startPointTime = m_endPointTime - (m_endPointTime - m_startPointTime) * r;
        else
            m_endPointTime = m_startPointTime + (m_endPointTime - m_startPointTime) * r;
    }
}

void ExportVideo::Update()
{
    PlayerScreen::Update();
    if (!g_vekEngine || !g_project)
        return;

    // Camera changes follow the song position on every update, exporting or not.
    FollowCameraTimeline(&g_project->CurrentSet()->m_cameraTimeline, SongPosition());

    WatchPrograms();
    vekKeyRecord* keys = g_vekEngine->m_input.m_keys;
    // Escape is consumed whether or not an export runs, and cancels only one that does.
    if (keys[VEK_KEY_ESCAPE].pressed) {
        keys[VEK_KEY_ESCAPE].pressed = 0;
        if (m_exporting)
            CancelExport();
    }
    if (keys[VEK_KEY_F10].pressed) {
        // The file being written is not handed on: a cancel would delete it under the mail
        // program.
        if (m_exporting)
            ShowNotice(kStillExportingNotice);
        else if (const int looked = g_exportPath.empty() ? ENOENT : LookStep(g_exportPath); looked == ENOENT)
            ShowNotice("There is no exported video to mail yet: export one first.");
        else if (looked != 0)
            ShowNotice("The last video cannot be mailed: " + NameFault(g_exportPath, looked) + " (in " +
                       PathFolder(g_exportPath) + ").");
        else if (SendFileByMail(g_exportPath.c_str()) != 0)
            ShowNotice(kNoMailProgramNotice);
        else
            m_mailProgram = TakeMailProgram();
    }
    if (TakeClick(m_back)) {
        if (m_exporting)
            CancelExport();
        else
            ReturnByOrigin();
        return;
    }
    if (TakeClick(m_myVideos)) {
        OpenVideosFolder();
        return;
    }
    // While exporting, only the end test runs; the point, export and format buttons are not read.
    if (m_exporting) {
        // The frame step is set again each update, so the timer keeps exactly one video frame per
        // render while exporting.
        g_vekEngine->m_timer.m_frameStep = 1.0f / static_cast<float>(kFrameRates[m_frameRateIndex]);
        // Ends once the interval's frames are drawn for the video (the first pictures are not) or
        // one of them is lost, or should they stop coming, a few frames past the end point.
        if (m_picturesTaken >= m_intervalFrames || m_pictureLost || g_project->SongTime() >= m_lastPictureTime)
            EndExport();
        return;
    }
    if (TakeClick(m_startPoint)) {
        m_startPointMode = 1;
        m_endPointMode = 0;
        m_controlsActive = 1;
        SeekSongToFraction(m_startPointTime);
    }
    if (TakeClick(m_endPoint)) {
        m_startPointMode = 0;
        m_endPointMode = 1;
        m_controlsActive = 1;
        SeekSongToFraction(m_endPointTime);
    }
    if (TakeClick(m_export)) {
        StartExport();
        return;
    }
    if (TakeClick(m_mpeg4)) {
        m_mpeg4Chosen = 1;
        m_3gpChosen = 0;
    }
    if (TakeClick(m_3gp)) {
        m_mpeg4Chosen = 0;
        m_3gpChosen = 1;
    }
    FollowPoints();
    FollowStageRefusal();
    m_startPoint.m_selected = m_startPointMode;
    m_endPoint.m_selected = m_endPointMode;
    m_export.m_selected = m_exporting;
    m_mpeg4.m_selected = m_mpeg4Chosen;
    m_3gp.m_selected = m_3gpChosen;
}

bool ExportVideo::Frame()
{
    if (!PlayerScreen::Frame())
        return false;
    // Buttons are updated on the main viewport's pass only; the idle buttons are frozen during an
    // export, while Back is updated on every pass.
    if (m_drawingViewport == 0) {
        if (!m_exporting) {
            UpdateButtons(IdleButtons());
        }
        // Clicks count on every frame, drawn or not.
        m_back.Update(m_pass != Pass::kPicture);
    }
    return true;
}

ExportVideo::TextPlace ExportVideo::ProgressTextPlace(const vekViewport& viewport, const char* text) const
{
    // Clear of the frame's edges; a narrow viewport takes a smaller text.
    const int room = viewport.width - 2 * kProgressMargin;
    // Example: a 300-pixel viewport leaves 284 pixels of room; a text 320 wide at size 20 shrinks
    // until it fits or reaches size 10.
    TextPlace place{kProgressMargin, kProgressY, kProgressSize, m_font.TextWidth(text, kProgressSize)};
    while (place.width > room && place.size > kSmallestProgressSize) {
        place.size--;
        place.width = m_font.TextWidth(text, place.size);
    }
    return place;
}

std::optional<int> ExportVideo::MarkX(float t) const
{
    const float span = m_windowEnd - m_windowStart;
    // No mark outside the scrub window; the negated test also rejects a NaN span.
    if (!(span > 0.0f) || t < m_windowStart || t > m_windowEnd)
        return std::nullopt;
    return m_scrub.ThumbCentreAt((t - m_windowStart) / span);
}

void ExportVideo::DrawIntervalMarks()
{
    const vekRect& track = m_scrub.m_sprites[vekSlider::kTrack].m_rect;
    const struct
    {
        float t;
        const vekColour& colour;
    } marks[] = {{m_startPointTime, kStartMarkGreen}, {m_endPointTime, kEndMarkRed}};
    for (const auto& m : marks) {
        const std::optional<int> x = MarkX(m.t);
        if (!x)
            continue;
        // Each mark is three pixels wide and overhangs the track by kMarkOverhang above and below.
        for (int dx = -1; dx <= 1; dx++)
            vekQueueLine2D(*x + dx, track.top - kMarkOverhang, *x + dx, track.bottom + kMarkOverhang, m.colour.r,
                           m.colour.g, m.colour.b, m.colour.a);
    }
}

void ExportVideo::QueueNotice()
{
    const vekRect* badge = m_regionMap.FindRect(kLayoutRed, 0);
    const vekRect* folder = m_regionMap.FindRect(kLayoutGrey, kMyVideosRect);
    if (!badge || !folder)
        return;
    // Example: a badge on rows 100 to 131 is 32 high, so the notice starts at 132 + 64 = 196, and
    // it may reach down to the folder button's top less the margin.
    const int top = badge->bottom + 1 + kNoticeBadgeHeights * (badge->bottom - badge->top + 1);
    QueueScreenMessage(m_notice, badge->left, top, MessageLook::kWhite, folder->top - kScreenMessageMargin);
}

bool ExportVideo::RenderViewport(const vekViewport& record)
{
    if (!PlayerScreen::RenderViewport(record))
        return false;
    const int index = m_drawingViewport;
    if (index == m_selectedViewport && m_exporting) {
        // Only the picture pass with a ready capture takes its picture straight from the capture
        // target.
        if (m_pass == Pass::kPicture && m_capture.Ready()) {
            TakePicture(record);
        } else {
            // The window's pass, a whole frame, or a picture that the capture could not take and
            // that was drawn into the back buffer instead. A whole frame's picture is read before
            // the window's notice goes over it.
            PrintCaption(record);
            if (m_pass != Pass::kWindow)
                TakeBackBufferPicture(record);
            if (m_pass == Pass::kWhole)
                TellNotice(index);
        }
        // The progress goes on every pass but the picture's, so it is never written into the
        // video: a position of 0.3 between points 0.2 and 0.6 shows 25.0%.
        if (m_pass != Pass::kPicture && m_exporting && m_endPointTime > m_startPointTime) {
            char progress[sizeof g_exportStatus + 32];
            snprintf(progress, sizeof progress, "%s (%3.1f%%)", g_exportStatus,
                     (SongPosition() - m_startPointTime) / (m_endPointTime - m_startPointTime) * 100.0f);
            const TextPlace place = ProgressTextPlace(record, progress);
            PrintShadowed(place.x, place.y, progress, place.size);
        }
    }
    // Counted once per rendered frame on the main viewport, leaving out window passes, which do
    // not move time on.
    if (index == 0 && m_exporting && m_pass != Pass::kWindow)
        m_frameCounter++;
    if (index == 0 && m_pass != Pass::kPicture) {
        if (m_controlsActive)
            DrawIntervalMarks();
        // The badge shows for kBadgeMilliseconds after a video is named; m_exportedTime of 0 means
        // none yet.
        if (m_exportedTime != 0 && Now() - m_exportedTime < kBadgeMilliseconds)
            m_exportedBadge.Draw(false);
        if (!m_notice.empty() && (m_stageRefusal || Now() - m_noticeTime < kNoticeMilliseconds))
            QueueNotice();
    }
    return vekScene::RenderViewport(record);
}

// ---- Pictures drawn apart from the window ---------------------------------------------------

void ExportVideo::PrintShadowed(int x, int y, const char* text, int size)
{
    // Shadow first, so the white text lies on top.
    m_font.Print(x + 1, y + 1, text, kShadowBlack, size, size, 0);
    m_font.Print(x, y, text, kTextWhite, size, size, 0);
}

void ExportVideo::PrintCaption(const vekViewport& record)
{
    // Centred in the viewport, and pinned to its left edge when the caption is wider than it.
    const int x = std::max(0, (record.width - m_font.TextWidth(g_exportCaption, kCaptionSize)) / 2);
    PrintShadowed(x, record.height - kCaptionRise, g_exportCaption, kCaptionSize);
}

void ExportVideo::MakeCaptionLayer()
{
    const vekViewport* selected = ViewportRecord(m_selectedViewport);
    if (!selected || !g_vekEngine)
        return;
    // Printed as the window prints it, in a viewport of the same size.
    vekViewport view = *selected;
    view.x = view.y = 0;
    // The engine's current viewport is swapped for a copy at 0,0 while the caption layer is made,
    // then put back.
    vekViewport* current = g_vekEngine->m_currentViewport;
    g_vekEngine->m_currentViewport = &view;
    m_capture.MakeCaption(view.width, view.height, [&] { PrintCaption(view); });
    g_vekEngine->m_currentViewport = current;
}

bool ExportVideo::RenderFrame()
{
    // Outside an export, or without a capture target, a frame is one whole render.
    if (!m_exporting || !m_capture.Ready() || !g_vekEngine)
        return Render();
    // The picture, with time moving on by the frame's step; the window's background is left out.
    m_pass = Pass::kPicture;
    const uint8_t background = m_backgroundSet;
    // The background is switched off only for the picture's render and restored right after.
    m_backgroundSet = 0;
    bool ok = Render();
    m_backgroundSet = background;
    m_capture.Leave();
    // Now and then the window, at the same moment.
    if (ok && m_exporting && (m_windowTime == 0 || Now() - m_windowTime >= kWindowMilliseconds)) {
        m_pass = Pass::kWindow;
        vekTimer& timer = g_vekEngine->m_timer;
        const float step = timer.m_frameStep;
        timer.m_frameStep = 0.0f;
        ok = Render();
        timer.m_frameStep = step;
        m_windowTime = std::max<uint32_t>(Now(), 1);
    }
    // Back to kWhole, so renders outside RenderFrame count as whole frames.
    m_pass = Pass::kWhole;
    return ok;
}

bool ExportVideo::SetViewport(const vekViewport& record)
{
    // Outside the picture pass, and for the picture's own viewport record, viewports are set as
    // usual.
    if (m_pass != Pass::kPicture || !g_vekEngine || &record == &m_pictureViewport)
        return PlayerScreen::SetViewport(record);
    if (&record != ViewportRecord(m_selectedViewport)) {
        // The other viewports draw into the back buffer, which is not shown and is drawn whole
        // again before it is: nothing cleared, and one pixel of theirs filled.
        vekViewport quiet = record;
        quiet.noClear = 1;
        quiet.width = quiet.height = 1;
        return PlayerScreen::SetViewport(quiet);
    }
    // The caption layer is made once, on the first picture that needs it.
    if (!m_capture.HasCaption())
        MakeCaptionLayer();
    m_pictureViewport = record;
    m_pictureViewport.x = m_pictureViewport.y = 0;
    m_pictureViewport.width = m_capture.Width();
    m_pictureViewport.height = m_capture.Height();
    // When the capture cannot be entered, the pictures it already holds are handed on and the
    // capture ends; only if handing them on fails is the export discarded.
    if (!m_capture.Enter()) {
        // From the next frame on the pictures come from the back buffer.
        const bool handedOn = HandOnRestOfPictures();
        m_capture.End();
        if (!handedOn)
            DiscardExport(ExporterFailureNotice());
        return PlayerScreen::SetViewport(record);
    }
    g_vekEngine->m_currentViewport = &m_pictureViewport;
    return PlayerScreen::SetViewport(m_pictureViewport);
}

bool ExportVideo::WantPicture() const
{
    // Pictures before kFirstWrittenFrame are drawn but not kept, and none is kept past the
    // interval's count.
    return m_frameCounter >= kFirstWrittenFrame && m_picturesTaken < m_intervalFrames;
}

void ExportVideo::TakeBackBufferPicture(const vekViewport& record)
{
    if (!g_vekEngine || !g_vekEngine->m_lockableBackBuffer || !WantPicture())
        return;
    // Counted before the read, so a failed read still counts, and m_pictureLost ends the export in
    // Update.
    m_picturesTaken++;
    // The rectangle's right and bottom are inclusive: x + width - 1.
    const win32::RECT rect{record.x, record.y, record.x + record.width - 1, record.y + record.height - 1};
    if (!g_captureImage.CreateFromSurface(g_vekEngine->m_backBuffer, &rect)) {
        m_pictureLost = true;
        return;
    }
    // The surface rows come the other way up from the exporter's, so the image is flipped first.
    g_captureImage.FlipVertical();
    // A failed write ends the export; the program goes on.
    if (!WritePicture(g_captureImage.GetLevelData(0)))
        DiscardExport(ExporterFailureNotice());
}

bool ExportVideo::WritePicture(const uint8_t* pixels)
{
    // Only pictures the exporter accepted are counted as written; EndExport compares that count
    // with the interval.
    if (VideoExporter::WriteFrame(pixels) != 0)
        return false;
    m_picturesWritten++;
    return true;
}

void ExportVideo::TakePicture(const vekViewport& record)
{
    if (g_vekEngine)
        g_vekEngine->m_currentViewport = const_cast<vekViewport*>(&record);
    // The picture is ended either way; kept tells the capture whether it goes to the video.
    const bool kept = WantPicture();
    if (kept)
        m_picturesTaken++;
    m_capture.EndPicture(kept);
    // A failed write ends the export; the program goes on.
    if (!HandOnPictures())
        DiscardExport(ExporterFailureNotice());
}

bool ExportVideo::HandOnPictures()
{
    // Drains every picture the capture has ready; after a lost one, the rest are still drained but
    // not written. False only when a write fails.
    while (const std::optional<ExportCapture::Picture> picture = m_capture.NextPicture()) {
        if (!picture->kept)
            continue;
        // The video cannot be whole without it: nothing more is written.
        if (!picture->pixels)
            m_pictureLost = true;
        if (!m_pictureLost && !WritePicture(picture->pixels))
            return false;
    }
    return true;
}

bool ExportVideo::HandOnRestOfPictures()
{
    // Reads the pictures still pending in the capture before handing them on.
    m_capture.ReadRest();
    return HandOnPictures();
}

void ExportVideo::EndExport()
{
    // The order matters: the last pictures are written, then their count is checked, then the
    // exporter finishes, and only then is the file named.
    if (!HandOnRestOfPictures()) {
        DiscardExport(ExporterFailureNotice());
        return;
    }
    const int written = m_picturesWritten;
    if (written < m_intervalFrames) {
        DiscardExport(std::string(kNotExportedNotice) + "only " + std::to_string(written) + " of its " +
                      std::to_string(m_intervalFrames) + " pictures could be captured.");
        return;
    }
    if (StopExport() != 0) {
        DiscardExport(ExporterFailureNotice());
        return;
    }
    std::string fault;
    const ExportFile::Kept kept = m_file.Keep(&fault);
    // kNothing and kLost leave no file; kUnnamed and kUnmarked leave the whole video under its
    // temporary name, told by UnnamedNotice, and g_exportPath keeps the previous video.
    if (kept == ExportFile::Kept::kNothing) {
        DiscardExport(kNotExportedNotice + fault + kNoFileKeptNotice);
        return;
    }
    if (kept == ExportFile::Kept::kLost) {
        DiscardExport(kNotExportedNotice + m_file.WritingPath() + " was removed before it could be named (" + fault +
                      ")" + kNoFileKeptNotice);
        return;
    }
    if (kept != ExportFile::Kept::kNamed) {
        SeekToPointBeingSet();
        ShowNotice(UnnamedNotice(kept, fault));
        return;
    }
    // The named video becomes what F10 mails, and the badge's time starts; Now() is kept nonzero
    // as 0 means no export.
    g_exportPath = m_file.FinalPath();
    m_exportedTime = std::max<uint32_t>(Now(), 1);
    // The video can be mailed now.
    if (m_notice == kStillExportingNotice)
        m_notice.clear();
    SeekToPointBeingSet();
}

int ExportVideo::NoticeTop() const { return kNoticeTop; }

// The picture pass reports presented without presenting, so its frame never reaches the window.
bool ExportVideo::Present() { return m_pass == Pass::kPicture || PlayerScreen::Present(); }
