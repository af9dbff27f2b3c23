#include "menuscreen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ivek.h"
#include "screenkit.h"
#include "stageset.h"
#include "vekanim.h"
#include "vekbutton.h"
#include "vekcamera.h"
#include "vekcontentfaults.h"
#include "vekfont.h"
#include "vekframe.h"
#include "vekinput.h"
#include "vekoverlaytext.h"
#include "vekreport.h"
#include "veksprite.h"
#include "vektexmng.h"
#include "vekviewport.h"
#include "videoproject.h"
#include "win32/win32.h"

namespace {

constexpr const char* kHighlightFolder = "buttons/select";
constexpr const char* kLogoPicture = "icons/misc/ostrova.bmp";
constexpr const char* kLogoInstead = "The logo shows as a frame";
constexpr const char* kNoLayoutInstead = "This screen shows without its buttons; ESC leaves it";
constexpr const char* kNoBackgroundInstead = "This screen shows without its background";
constexpr const char* kBusyCursorFile = "art/textures/icons/misc/loading.ani";
constexpr const char* kTextureFolder = "art/textures";
// The layout map's folders as the project gives them.
constexpr int kFolderButtons = 0;
constexpr int kFolderSprites = 1;
constexpr int kFolderLayouts = 2;
// The screens' messages: red or white lines one and a half text sizes apart, a shadow one
// pixel below and right when asked for.
constexpr int kMessageShadowOffset = 1;
const vekColour kMessageColour(1.0f, 0.25f, 0.25f, 1.0f);
const vekColour kMessageShadowColour(0.0f, 0.0f, 0.0f, 1.0f);
// The dark panel under a message over the stage, and how far it reaches past the lines.
const vekColour kMessagePanelColour(0.0f, 0.0f, 0.0f, 1.0f);
constexpr int kMessagePanelMargin = 4;
const vekColour kNoticeColour(1.0f, 1.0f, 1.0f, 1.0f);
constexpr const char* kLeftOut = "...";
// The characters a printed text holds.
constexpr size_t kLineChars = sizeof(vekOverlayText::text) - 1;
// The project's load notice is printed over the stage, viewport 1 in the first white frame,
// this far inside its top left corner (texts are placed relative to their viewport).
constexpr int kFirstRegionViewport = 1;
constexpr int kNoticeViewport = kFirstRegionViewport;
constexpr int kNoticeInset = kScreenMessageMargin;

// Visits the viewports of the white regions from the first highlight viewport on, up to limit of
// them and up to the first one missing: the k-th, its viewport index and its record.
template <class Visit>
void ForRegionViewports(int viewportCount, int limit, const Visit& visit)
{
    const int end = std::min(viewportCount, MenuScreen::kFirstHighlightViewport + limit);
    for (int v = MenuScreen::kFirstHighlightViewport; v < end; v++) {
        const vekViewport* record = ViewportRecord(v);
        if (!record)
            break;
        visit(v - MenuScreen::kFirstHighlightViewport, v, *record);
    }
}

// Loaded once per process by the first screen entered.
win32::HCURSOR g_arrowCursor = nullptr;
win32::HCURSOR g_busyCursor = nullptr;
// The busy pointer's file as last loaded, and whether it loaded.
std::string g_busyCursorPath;
bool g_busyCursorLoaded = false;

void LoadCursors()
{
    const std::string busyPath = vekContentFilePath(kBusyCursorFile);
    // Loaded again from another content folder, and once a new content load forgot a file that did
    // not load.
    if (busyPath == g_busyCursorPath && (g_busyCursorLoaded || vekContentFaultList().Find(busyPath)))
        return;
    g_busyCursorPath = busyPath;
    g_arrowCursor = win32::LoadCursorA(nullptr, win32::IDC_ARROW);
    g_busyCursor = win32::LoadCursorFromFileA(busyPath.c_str());
    g_busyCursorLoaded = g_busyCursor != nullptr;
    if (g_busyCursorLoaded)
        return;
    g_busyCursor = win32::LoadCursorA(nullptr, win32::IDC_WAIT);
    struct stat status;
    const std::string reason =
        stat(busyPath.c_str(), &status) != 0 ? std::strerror(errno) : "its frames cannot be read";
    // No screen names the pointer: the log alone tells it.
    const vekContentFaults::Feeding logOnly(vekContentFaultList(), vekContentFeed::LogOnly());
    vekContentFaultList().Record(busyPath, reason, "The busy pointer shows as the system's",
                                 "The busy pointer shows as the system's: " + busyPath + ": " + reason);
}

int LineHeight(int size) { return size * 3 / 2; }

// The height the lines take: the last one as tall as the text.
int LinesHeight(size_t count, int size)
{
    return count == 0 ? 0 : static_cast<int>(count - 1) * LineHeight(size) + size;
}

// The characters at the start of word, at least one, that fit.
size_t FittingPrefix(const std::string& word, const std::function<bool(const std::string&)>& fits)
{
    size_t n = 1;
    while (n < word.size() && fits(word.substr(0, n + 1)))
        n++;
    return n;
}

// Viewport 0 over the whole back buffer, drawn first.
void ShowWholeBackBuffer()
{
    g_vekEngine->m_viewports.Set(0, vekWholeViewport(g_vekEngine->m_backBufferWidth, g_vekEngine->m_backBufferHeight),
                                 true);
}

} // namespace

std::vector<std::string> WrapText(const std::string& text, int width, const TextMeasure& measure, size_t maxChars,
                                  std::vector<int>* widths)
{
    int fitWidth = 0; // of the last string that fit
    const auto fits = [&](const std::string& s) {
        if (s.size() > maxChars)
            return false;
        const int w = measure(s);
        if (w > width)
            return false;
        fitWidth = w;
        return true;
    };
    std::vector<std::string> lines;
    const auto push = [&](const std::string& line, int lineWidth) {
        lines.push_back(line);
        if (widths)
            widths->push_back(lineWidth);
    };
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const size_t first = lines.size();
        std::string line;
        int lineWidth = 0;
        size_t at = start;
        while (at < end) {
            const size_t space = std::min(text.find(' ', at), end);
            std::string word = text.substr(at, space - at);
            at = space + 1;
            if (word.empty())
                continue;
            const std::string joined = line.empty() ? word : line + " " + word;
            if (fits(joined)) {
                line = joined;
                lineWidth = fitWidth;
                continue;
            }
            if (!line.empty())
                push(line, lineWidth);
            while (!word.empty() && !fits(word)) {
                // A prefix longer than one character is the last string that fit.
                const size_t n = FittingPrefix(word, fits);
                const std::string part = word.substr(0, n);
                push(part, n > 1 ? fitWidth : measure(part));
                word.erase(0, n);
            }
            line = word;
            lineWidth = word.empty() ? 0 : fitWidth;
        }
        // A line of its own for an empty one of the text, none for the rest of a broken word.
        if (!line.empty() || lines.size() == first)
            push(line, lineWidth);
        start = end + 1;
    }
    return lines;
}

MessageLines FitMessage(const vekFont& font, const std::string& text, int width, int height)
{
    MessageLines m;
    TextMeasure measure;
    std::vector<int> widths;
    for (m.size = kScreenMessageTextSize;; m.size--) {
        measure = [&font, size = m.size](const std::string& s) { return font.TextWidth(s.c_str(), size); };
        widths.clear();
        m.lines = WrapText(text, width, measure, kLineChars, &widths);
        if (LinesHeight(m.lines.size(), m.size) <= height || m.size <= kSmallestMessageTextSize)
            break;
    }
    m.lineHeight = LineHeight(m.size);
    size_t shown = m.lines.size();
    while (shown > 1 && LinesHeight(shown, m.size) > height)
        shown--;
    if (shown < m.lines.size()) {
        m.lines.resize(shown);
        widths.resize(shown);
        std::string& last = m.lines.back();
        const std::string leftOut = kLeftOut;
        while (!last.empty() && (measure(last + leftOut) > width || last.size() + leftOut.size() > kLineChars))
            last.pop_back();
        last += kLeftOut;
        widths.back() = measure(last);
    }
    for (int w : widths)
        m.width = std::max(m.width, w);
    return m;
}

void QueueMessageLines(const MessageLines& message, int x, int y, MessageLook look)
{
    const vekColour& colour = look == MessageLook::kWhite ? kNoticeColour : kMessageColour;
    for (size_t i = 0; i < message.lines.size(); i++) {
        const int top = y + static_cast<int>(i) * message.lineHeight;
        for (const bool isShadow : {true, false}) {
            if (isShadow && look != MessageLook::kRedOverStage)
                continue;
            const vekColour& c = isShadow ? kMessageShadowColour : colour;
            const int offset = isShadow ? kMessageShadowOffset : 0;
            vekOverlayText entry;
            entry.Init(x + offset, top + offset, message.lines[i].c_str(), c.r, c.g, c.b, c.a, message.size,
                       message.size, 0);
            vekQueueText(entry);
        }
    }
}

void QueueScreenMessage(const std::string& text, int x, int y, MessageLook look, int bottom)
{
    const vekViewport* viewport = g_vekEngine ? g_vekEngine->m_currentViewport : nullptr;
    const vekFont* font = vekCurrentSceneFont();
    if (!viewport || !font)
        return;
    const int right = viewport->width - kScreenMessageMargin;
    const int lowest = bottom >= 0 ? bottom : viewport->height - kScreenMessageMargin;
    const MessageLines message = FitMessage(*font, text, right - x, lowest - y);
    if (look == MessageLook::kRedOverStage) {
        // Lines are drawn before texts: the panel lies under the message, row by row.
        const int left = viewport->x + x - kMessagePanelMargin;
        const int panelRight = viewport->x + x + message.width + kMessagePanelMargin;
        const int top = viewport->y + y - kMessagePanelMargin;
        const int panelBottom = viewport->y + y + static_cast<int>(message.lines.size()) * message.lineHeight +
                                kMessageShadowOffset + kMessagePanelMargin;
        const vekColour& c = kMessagePanelColour;
        for (int row = top; row <= panelBottom; row++)
            vekQueueLine2D(left, row, panelRight, row, c.r, c.g, c.b, c.a);
    }
    QueueMessageLines(message, x, y, look);
}

void SetBusyCursor(bool busy)
{
    LoadCursors();
    win32::SetCursor(busy ? g_busyCursor : g_arrowCursor);
}

MenuScreen::MenuScreen(int sceneCount, const char* name) : ivekScene2(sceneCount), m_name(name ? name : "") {}

MenuScreen::~MenuScreen() = default;

uint32_t MenuScreen::Now() { return win32::timeGetTime(); }

// ---- Layout ---------------------------------------------------------------------------------

void MenuScreen::DeactivateViewports()
{
    if (!g_vekEngine)
        return;
    vekViewportSet& set = g_vekEngine->m_viewports;
    for (auto& v : set.m_viewports)
        v.active = 0;
    for (auto& v : set.m_overlays)
        v.active = 0;
}

bool MenuScreen::LoadLayout(const char* name)
{
    const std::string file = std::string(name ? name : "") + ".bmp";
    m_layoutLoaded = m_regionMap.Load(file.c_str(), 0, 0) ? 1 : 0;
    if (!m_layoutLoaded || !g_vekEngine) {
        const std::string path = vekContentFilePath(m_regionMap.m_layoutFolder + file);
        const vekContentFault* fault = vekContentFaultList().Find(path);
        NoticePicture(path, kNoLayoutInstead, fault ? fault->reason : "its regions cannot be read");
        return false;
    }
    m_selectedViewport = 0;
    m_viewportCount = 1;
    ShowWholeBackBuffer();
    m_selectedViewport = 1;

    int camera = 0;
    for (int r = 0; r <= m_extraCameraRegions && m_viewportCount < kMaxViewports; r++) {
        if (!m_regionMap.SetViewportToRect(m_viewportCount, camera, kLayoutWhite, r, 0, 0))
            break;
        m_viewportCount++;
        if (m_viewportCount > 2 && r != 0)
            camera++;
    }
    return true;
}

void MenuScreen::LoadBackgroundPicture()
{
    if (!g_vekEngine) {
        SetBackground(m_backgroundPath.c_str(), 0);
        return;
    }
    // The failure told is the background's own, as its read recorded it.
    const vekContentFaults& list = vekContentFaultList();
    const size_t recorded = list.Faults().size();
    bool loaded = false;
    LoadPictures([&] { loaded = SetBackground(m_backgroundPath.c_str(), 0); });
    if (loaded)
        return;
    const vekContentFault* fault =
        list.Faults().size() > recorded ? &list.Faults().back() : list.Find(ContentPath(m_backgroundPath));
    const std::string path = fault ? fault->path : ContentPath(m_backgroundPath);
    const std::string reason = fault ? fault->reason : "the picture does not load";
    NoticePicture(path, kNoBackgroundInstead, reason);
}

void MenuScreen::LoadPictures(const std::function<void()>& load)
{
    if (!g_vekEngine) {
        load();
        return;
    }
    vekTextureManager& textures = g_vekEngine->m_textureManager;
    const uint8_t reportErrors = textures.m_reportErrors;
    textures.m_reportErrors = 0;
    load();
    textures.m_reportErrors = reportErrors;
}

void MenuScreen::NoticeMissingPicture(const vekSprite& sprite, const char* instead)
{
    if (!sprite.m_standIn)
        return;
    // Recorded once: the list keeps it for as long as it lasts.
    const vekTextureFailure& missing = sprite.m_missingPicture;
    const vekContentFault* fault = vekContentFaultList().Find(missing.path);
    if (fault && !fault->instead.empty() && vekContentFaults::Feeds(*fault, vekContentFeed::Screen(m_name)))
        return;
    NoticePicture(missing.path, instead, missing.reason);
}

void MenuScreen::NoticePicture(const std::string& path, const char* instead, const std::string& reason)
{
    // The program's list keeps what goes on without the picture, and logs it once in a load.
    vekContentFaults& list = vekContentFaultList();
    const vekContentFaults::Feeding feeding(list, vekContentFeed::Screen(m_name));
    list.Record(path, reason, instead);
    list.Tell(path, std::string(instead) + ": " + path + ": " + reason);
}

bool MenuScreen::BuildMenuLayout()
{
    DeactivateViewports();
    if (!LoadLayout(m_name.c_str())) {
        ShowWithoutLayout();
        return false;
    }
    return CreateButtons();
}

void MenuScreen::ShowWithoutLayout()
{
    if (!g_vekEngine)
        return;
    ShowWholeBackBuffer();
    m_viewportCount = 1;
    // The first white region's viewport, inactive now: no viewport shows the stage.
    m_selectedViewport = kFirstRegionViewport;
}

bool MenuScreen::LeaveWithoutLayout()
{
    if (m_layoutLoaded || !g_vekEngine || !g_vekEngine->m_input.m_keys[VEK_KEY_ESCAPE].pressed)
        return false;
    Back();
    return true;
}

bool MenuScreen::BuildLayout()
{
    DeactivateViewports();
    return true;
}

bool MenuScreen::CreateButtons()
{
    ForRegionViewports(m_viewportCount, kHighlightCount, [this](int k, int v, const vekViewport& record) {
        vekButton& b = m_highlights[k];
        if (m_perViewportHighlights)
            b.LoadImages(kHighlightFolder, 0, 0, record.width, record.height, v);
        else
            b.LoadImages(kHighlightFolder, record.x, record.y, record.width, record.height, 0);
    });
    return true;
}

bool MenuScreen::CreateDecorations()
{
    // A logo feeds no screen until it shows: then the screen names it (Frame). What goes on
    // without it is known before.
    vekContentFaults& list = vekContentFaultList();
    const vekContentFaults::Feeding unseen(list, vekContentFeed::LogOnly());
    LoadPictures([this] {
        ForRegionViewports(m_viewportCount, kMaxLogos, [this](int k, int, const vekViewport& record) {
            const int h = record.width / 2;
            m_logos[k].LoadImageAt(kLogoPicture, record.x + h, record.y + record.height + h / 2 - 2, h, h, 0, true,
                                   false, true);
        });
    });
    for (const vekSprite& logo : m_logos)
        if (logo.m_standIn)
            list.Record(logo.m_missingPicture.path, logo.m_missingPicture.reason, kLogoInstead);
    return true;
}

// ---- Scene side -----------------------------------------------------------------------------

bool MenuScreen::OnEnter()
{
    // What the screen reads from here on is its own (the screen left gave it over already).
    vekContentFaultList().SetDefaultFeed(vekContentFeed::Screen(m_name));
    LoadCursors();
    std::string folders[3];
    VideoProject::SetUiFolders(folders);
    m_regionMap.m_buttonFolder = folders[kFolderButtons];
    m_regionMap.m_spriteFolder = folders[kFolderSprites];
    m_regionMap.m_layoutFolder = folders[kFolderLayouts];
    if (g_project)
        g_project->CloseSong();
    m_showLogo = 1;
    m_drawHighlights = 0;
    m_reopenSong = 1;
    m_perViewportHighlights = 1;
    m_pictureNotice.clear();
    m_missingUseNotice.clear();
    m_contentNoticeBuilt = false;
    if (g_vekEngine)
        g_vekEngine->SetTextureFolder(kTextureFolder, true);
    LoadBackgroundPicture();
    if (g_project)
        g_project->ApplyStageLights();
    BuildLayout();
    if (g_project && g_project->HasAnimatedSet())
        g_project->CurrentSet()->ApplyCameraEdits(this);
    Create(this, kLayoutMagenta);
    m_followCameraTimeline = 1;
    m_ready = 1;
    return true;
}

void MenuScreen::OnLeave()
{
    // A notice is shown on one screen, until that screen is left.
    if (m_showedLoadNotice && g_project)
        g_project->ClearLoadNotice();
    m_showedLoadNotice = 0;
    // The next screen reads its pictures again from its entry on, its own code before this
    // base's included: those that still do not load are recorded again, for it.
    vekContentFaults& list = vekContentFaultList();
    if (const auto* next = dynamic_cast<const MenuScreen*>(m_next)) {
        list.Forget(vekContentFeed::Screen(next->Name()));
        list.SetDefaultFeed(vekContentFeed::Screen(next->Name()));
    } else {
        list.SetDefaultFeed({});
    }
    for (vekButton& b : m_highlights)
        b.Release();
    for (vekSprite& s : m_logos)
        s.Destroy();
    Release();
    m_ready = 0;
}

void MenuScreen::Update()
{
    if (!g_vekEngine)
        return;
    if (m_reopenSong) {
        if (g_project)
            g_project->OpenSong();
        m_reopenSong = 0;
    }
    Tick();
    if (g_project)
        g_project->Update();
    if (g_vekEngine->m_input.m_keys[VEK_KEY_ESCAPE].pressed)
        Back();
}

bool MenuScreen::Frame()
{
    // What nobody told yet reaches the log in its reader's words.
    vekContentFaultList().LogUntold(true);
    vekViewport* selected = ViewportRecord(m_selectedViewport);
    if (selected)
        selected->advancesTime = 1;
    const int drawing = m_drawingViewport;
    // A video's picture is the stage and the video's caption, none of the screen's notices or
    // controls; the highlights still take their clicks, undrawn.
    const bool picture = DrawingVideoPicture();
    const bool drawHighlights = m_drawHighlights != 0 && !picture;
    const int highlight = drawing - kFirstHighlightViewport;
    if (highlight >= 0 && highlight < kHighlightCount && m_perViewportHighlights)
        m_highlights[highlight].Update(drawHighlights);
    if (drawing == m_selectedViewport) {
        if (!m_perViewportHighlights && m_viewportCount >= 3) {
            const int end = std::min(m_viewportCount - kFirstHighlightViewport, kHighlightCount);
            for (int i = 0; i < end; i++)
                m_highlights[i].Update(drawHighlights);
        }
        if (g_project)
            g_project->RenderStage(drawing, true);
        if (!picture)
            ControlPanel::Update();
    }
    // Told in the window, never in a video.
    if (!picture)
        TellNotice(drawing);
    // The logo stands below its region, drawn with the whole back buffer: never in a picture.
    if (drawing == 0 && m_showLogo && selected) {
        const int logo = selected->cameraIndex;
        if (logo >= 0 && logo < kLogoCount) {
            // Named once, when it first shows.
            NoticeMissingPicture(m_logos[logo], kLogoInstead);
            m_logos[logo].Draw(false);
        }
    }
    if (const vekViewport* record = ViewportRecord(drawing))
        if (vekCamera* camera = ObjectAt(record->cameraIndex))
            camera->Update(m_selectedViewport);
    return true;
}

void MenuScreen::TellNotice(int drawing)
{
    // The screen's own pictures that did not load come first, then what the content lacks for
    // this screen and the project's notice; without a region for the notice the pictures are told
    // over the whole screen. The region is looked for only when there is a notice.
    const std::string* project = g_project && !g_project->LoadNotice().empty() ? &g_project->LoadNotice() : nullptr;
    const std::string& content = UntoldContentNotice(project);
    const bool pictures = !m_pictureNotice.empty();
    const bool tell =
        (drawing == kNoticeViewport && (project || pictures || !content.empty())) || (drawing == 0 && pictures);
    if (!tell)
        return;
    const bool noticeRegion = m_layoutLoaded && m_regionMap.FindRect(kLayoutWhite, 0) != nullptr;
    if (drawing != (noticeRegion ? kNoticeViewport : 0))
        return;
    std::string text;
    const std::string* parts[] = {&m_pictureNotice, &content, project ? &m_loadNoticeLeft : nullptr};
    for (const std::string* part : parts)
        if (part && !part->empty())
            text += (text.empty() ? "" : "\n") + *part;
    QueueScreenMessage(text, kNoticeInset, drawing == kNoticeViewport ? NoticeTop() : kNoticeInset,
                       MessageLook::kRedOverStage);
    if (project)
        m_showedLoadNotice = 1;
}

int MenuScreen::NoticeTop() const { return kNoticeInset; }

const std::string& MenuScreen::UntoldContentNotice(const std::string* loadNotice)
{
    // Built again only when what it is made of moved.
    const NoticeSources sources{vekContentFaultList().Version(), g_project ? g_project->CurrentScene() : -1,
                                Shows().stages, m_missingUseNotice, loadNotice ? *loadNotice : std::string()};
    if (m_contentNoticeBuilt && sources == m_contentNoticeSources)
        return m_contentNotice;
    m_contentNoticeSources = sources;
    m_contentNoticeBuilt = true;
    // The screen's own pictures, in the order their reads failed.
    m_pictureNotice.clear();
    for (const vekContentFault& fault : vekContentFaultList().Faults()) {
        const std::string text = vekContentFaults::NoticeText(fault);
        if (!text.empty() && vekContentFaults::Feeds(fault, vekContentFeed::Screen(m_name)) &&
            m_pictureNotice.find(text) == std::string::npos)
            m_pictureNotice += (m_pictureNotice.empty() ? "" : "\n") + text;
    }
    // What the project's notice tells already is not told twice.
    m_contentNotice.clear();
    std::vector<std::string> notices = ContentNotices();
    notices.insert(notices.begin(), m_missingUseNotice);
    for (const std::string& notice : notices)
        if (!notice.empty() && (!loadNotice || loadNotice->find(notice) == std::string::npos) &&
            m_contentNotice.find(notice) == std::string::npos)
            m_contentNotice += (m_contentNotice.empty() ? "" : "\n") + notice;
    // The lines of the project's notice that the screen's own tells already, under its heading, are
    // not told twice.
    m_loadNoticeLeft.clear();
    for (size_t at = 0; loadNotice && at < loadNotice->size();) {
        const size_t end = std::min(loadNotice->find('\n', at), loadNotice->size());
        const std::string line = loadNotice->substr(at, end - at);
        if (m_contentNotice.find(line) == std::string::npos)
            m_loadNoticeLeft += (m_loadNoticeLeft.empty() ? "" : "\n") + line;
        at = end + 1;
    }
    return m_contentNotice;
}

ShownContent MenuScreen::Shows() const
{
    ShownContent shown;
    // The selected viewport of a layout's first white region draws the current stage.
    if (g_project && m_layoutLoaded && m_viewportCount > kFirstRegionViewport)
        shown.stages.push_back(g_project->CurrentScene());
    return shown;
}

std::vector<std::string> MenuScreen::ContentNotices() const
{
    if (!g_project)
        return {};
    const ShownContent shown = Shows();
    std::vector<std::string> notices;
    const auto add = [&](const std::vector<std::string>& faults) {
        notices.insert(notices.end(), faults.begin(), faults.end());
    };
    if (!shown.songNeed.empty())
        if (const std::string song = g_project->ContentFault(VideoProject::ContentNeed::kSong); !song.empty())
            notices.push_back(shown.songNeed + ":\n" + song);
    // The scenes whose choices lead nowhere, unless what was used tells their loss already (one of
    // them, or a refusal for want of the stage they lack).
    if (shown.sceneChoices) {
        const int first = g_project->LoadedSetCount();
        const std::string lost = g_project->LostScenesFault(first, kSceneCount - 1);
        if (!lost.empty() && m_missingUseNotice.find(g_project->ContentFault(VideoProject::ContentNeed::kStage,
                                                                             first)) == std::string::npos)
            notices.push_back(lost);
    }
    if (shown.bandChoices)
        add(g_project->ContentFaults(VideoProject::ContentNeed::kBand));
    for (const int scene : shown.stages)
        add(g_project->ContentFaults(VideoProject::ContentNeed::kStage, scene));
    return notices;
}

bool MenuScreen::RenderViewport(const vekViewport& record)
{
    if (!vekScene::RenderViewport(record))
        return false;
    if (g_vekEngine)
        g_vekEngine->m_textureManager.EnableNormalModulate();
    return true;
}

void MenuScreen::UpdateFirstCamera()
{
    if (vekCamera* camera = ObjectAt(0))
        camera->Update(m_selectedViewport);
}

// ---- Leaving --------------------------------------------------------------------------------

void MenuScreen::LeaveTo(int screenIndex) { LeaveTo(g_screenHost ? g_screenHost->Screen(screenIndex) : nullptr); }

void MenuScreen::Open(int screenIndex, int origin)
{
    LeaveTo(g_screenHost ? g_screenHost->Open(screenIndex, origin) : nullptr);
}

void MenuScreen::LeaveTo(MenuScreen* next)
{
    m_next = next;
    m_leave = 1;
}

bool MenuScreen::SwitchModule(int slot, int) { return g_project && g_project->SwitchModule(slot); }

// ---- Camera animations ----------------------------------------------------------------------

namespace {

// Calls fn on the eye and target frames of scene cameras 0 to count - 1; a missing camera is
// skipped or, with stopAtMissing, ends the walk.
template <class Fn>
void ForEachRegionFrame(const vekScene& scene, int count, bool stopAtMissing, Fn fn)
{
    for (int i = 0; i < count; i++) {
        vekCamera* camera = scene.ObjectAt(i);
        if (!camera) {
            if (stopAtMissing)
                return;
            continue;
        }
        for (vekFrame* frame : {camera->m_params.eyeFrame, camera->m_params.targetFrame})
            if (frame)
                fn(frame);
    }
}

} // namespace

void MenuScreen::SetRegionAnimationTime(float t)
{
    ForEachRegionFrame(*this, m_extraCameraRegions, false, [t](vekFrame* f) {
        f->m_time = t;
        f->m_changed = 1;
    });
}

void MenuScreen::PauseRegionAnimations()
{
    ForEachRegionFrame(*this, m_extraCameraRegions, true, [](vekFrame* f) { f->m_clip.flags |= VEK_PLAY_PAUSED; });
}

void MenuScreen::ResumeRegionAnimations()
{
    ForEachRegionFrame(*this, m_extraCameraRegions, true, [](vekFrame* f) { f->m_clip.flags &= ~VEK_PLAY_PAUSED; });
}

void MenuScreen::RewindRegionAnimations()
{
    ForEachRegionFrame(*this, m_extraCameraRegions, true, [](vekFrame* f) {
        f->m_time = f->m_clip.start;
        f->m_changed = 1;
    });
}
