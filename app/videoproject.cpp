#include "videoproject.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "filesteps.h"
#include "globals.h"
#include "ivek.h"
#include "musicplayer.h"
#include "screenkit.h"
#include "slotfile.h"
#include "slotreport.h"
#include "slottransaction.h"
#include "userfolders.h"
#include "vekcontentfaults.h"
#include "vekentity.h"
#include "vekframe.h"
#include "vekinput.h"
#include "vekmath.h"
#include "vekreport.h"
#include "win32/win32.h"

VideoProject* g_project = nullptr;

MusicPlayer* ProjectMusic() { return g_project ? g_project->Music() : nullptr; }

float ProjectSongSeconds(float fraction)
{
    MusicPlayer* music = ProjectMusic();
    return music ? music->FractionToSeconds(fraction) : 0.0f;
}

char g_songPath[260] = {};

namespace {

// The keys that choose scenes 0 to 4.
constexpr vekKeyIndex kSceneKeys[kSceneCount] = {VEK_KEY_F1, VEK_KEY_F2, VEK_KEY_F3, VEK_KEY_F4, VEK_KEY_F5};
// The step every placed model passes to its drop shadow while a project exists.
constexpr float kProjectDropShadowStep = 2.0f;
// Locations catalogue selections read from a slot: at most this many entries.
constexpr int kMaxLocationEntries = 1024;

// The song's time each frame takes its choices at, in key time, for the whole-program tests: the
// file SCENORIA_SONG_CLOCK names holds the latest, replaced whole so that a reader never sees
// part of it.
void PublishSongTime(int t)
{
    static std::string publishedPath;
    static int published = -1;
    const char* path = std::getenv("SCENORIA_SONG_CLOCK");
    if (!path || !*path || (t == published && publishedPath == path))
        return;
    const std::string next = std::string(path) + ".new";
    FILE* f = std::fopen(next.c_str(), "w");
    if (!f)
        return;
    const bool written = std::fprintf(f, "%d\n", t) > 0;
    if (std::fclose(f) == 0 && written && std::rename(next.c_str(), path) == 0) {
        published = t;
        publishedPath = path;
    }
}

const char* const kPersonaArt[] = {"d_pell", "d_korim", "d_tuvo", "d_brel"};
const char* const kPersonaSuffixes[] = {"", "zombie", "devil"};

// One light of a lighting preset.
struct PresetLight
{
    float x, y, z;
    int type;
    uint32_t argb;
};

struct LightingPreset
{
    uint32_t entryAmbient, lightAmbient;
    PresetLight lights[2];
};

// By scene (0 to 4) and lighting choice (0, other).
constexpr LightingPreset kLightingPresets[kSceneCount][2] = {
    {{0xff70a5ff,
      0xff70a5ff,
      {{0, -0.4f, 0.6f, STAGE_LIGHT_POINT, 0xffffb880}, {1, 0.3f, -0.5f, STAGE_LIGHT_DIRECTIONAL, 0xffffb880}}},
     {0x88888888,
      0x88888888,
      {{0, -0.4f, 0.6f, STAGE_LIGHT_DIRECTIONAL, 0xffddbb88}, {1, 0.3f, -0.5f, STAGE_LIGHT_DIRECTIONAL, 0xffddbb88}}}},
    {{0xffd76699,
      0xffd76699,
      {{0.2f, -0.3f, 0.8f, STAGE_LIGHT_DIRECTIONAL, 0xffffeedd}, {1, 0, 0.5f, STAGE_LIGHT_DIRECTIONAL, 0xffffffff}}},
     {0x88888888,
      0x88888888,
      {{-0.6f, -0.3f, 0.6f, STAGE_LIGHT_DIRECTIONAL, 0xffffeedd},
       {0.4f, -0.7f, -0.5f, STAGE_LIGHT_DIRECTIONAL, 0xffffeedd}}}},
    {{0xffbac695,
      0xffbac695,
      {{0, 0, 1, STAGE_LIGHT_DIRECTIONAL, 0xffffffff}, {1, 0, -0.5f, STAGE_LIGHT_DIRECTIONAL, 0xcccccccc}}},
     {0xff666666,
      0xff666666,
      {{0, -0.6f, 0.3f, STAGE_LIGHT_DIRECTIONAL, 0xffffffff}, {-1, 0, 0.5f, STAGE_LIGHT_DIRECTIONAL, 0xffffcc00}}}},
    {{0xff6080b0,
      0xff6080b0,
      {{0.4f, 0, 0.5f, STAGE_LIGHT_DIRECTIONAL, 0xffffeedd},
       {0.3f, -0.7f, -0.4f, STAGE_LIGHT_DIRECTIONAL, 0xffffeedd}}},
     {0xaaddaaaa,
      0xaaddaaaa,
      {{0, -0.4f, 0.6f, STAGE_LIGHT_POINT, 0xffffb880}, {1, 0.3f, -0.5f, STAGE_LIGHT_DIRECTIONAL, 0xffffb880}}}},
    {{0xff806033,
      0xff806033,
      {{0, -0.2f, -0.8f, STAGE_LIGHT_DIRECTIONAL, 0xdddddddd},
       {0.3f, -0.9f, 0.2f, STAGE_LIGHT_DIRECTIONAL, 0xffffffff}}},
     {0xffaa7755,
      0x99999999,
      {{-0.5f, -0.2f, 0.8f, STAGE_LIGHT_DIRECTIONAL, 0xffffffff},
       {0.3f, -0.9f, 0.2f, STAGE_LIGHT_DIRECTIONAL, 0xffffffff}}}},
};

// Scene 3's presets serve every index outside 0 to 4.
constexpr int kFallbackPresetScene = 3;

// Damaged files a load notice names, at most; the rest are counted.
constexpr size_t kMaxNoticeFaults = 4;
// A new remake's scene timeline is looked for and cleared in the first saved slot.
int SceneFileSlot(int slot) { return slot == kNewRemakeSlot ? kFirstSavedSlot : slot; }

// The slot as a notice names it.
std::string SlotTitle(int slot)
{
    if (slot == kDefaultRemakeSlot)
        return "The default remake";
    if (slot == kNewRemakeSlot)
        return "The new remake";
    return "Saved remake " + std::to_string(slot);
}

// A slot folder that cannot be used, as the screens tell it: a folder on the way that cannot be
// made, or the folder that refuses to be searched or listed.
std::string SlotFolderFault(const FolderLookup& folder)
{
    return folder.block == FolderBlock::kRefused ? kSlotFolderRefusedHead + folder.fault : folder.fault;
}

// What a slot screen or the main menu says of a slot folder that cannot be used.
std::string SlotFolderNotice(const char* head, const FolderLookup& folder)
{
    return head + SlotFolderFault(folder) + ".";
}

// The notice of a slot loaded with damaged files; empty when there are none.
std::string DamageNotice(int slot, const std::vector<std::string>& faults)
{
    if (faults.empty())
        return {};
    std::string text = SlotTitle(slot) + " is damaged; what is whole was loaded.";
    for (size_t i = 0; i < faults.size() && i < kMaxNoticeFaults; i++)
        text += "\n" + faults[i];
    if (faults.size() > kMaxNoticeFaults)
        text += "\n... and " + std::to_string(faults.size() - kMaxNoticeFaults) + " more";
    return text;
}

// Why a save is refused while a set does not hold the stage its remake names; empty when every set
// holds its own.
std::string StageSaveRefusal(const StageSet& set)
{
    if (set.HoldsNamedStage())
        return {};
    for (const StageFileFault& fault : set.LoadFaults())
        if (fault.kind == StageFileFault::kLocation)
            return "The " + set.LocationName() + " stage did not load, so the remake cannot be saved:\n" + fault.path +
                   ": " + fault.reason;
    return "The " + set.LocationName() + " stage did not load, so the remake cannot be saved";
}

// The text with its first letter in upper case, or in lower case.
enum class FirstLetter { kUpper, kLower };
std::string WithFirstLetter(std::string text, FirstLetter letter)
{
    if (!text.empty())
        text[0] = static_cast<char>(letter == FirstLetter::kUpper ? std::toupper(static_cast<unsigned char>(text[0]))
                                                                  : std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The band member an actor's folder stands for: the folder's name up to "_", capitalised.
std::string MemberName(const std::string& actor)
{
    return WithFirstLetter(actor.substr(0, actor.find('_')), FirstLetter::kUpper);
}

// A file of a stage set that did not load (or loaded in part), as a notice tells it.
std::string SetFaultText(const std::string& location, const StageFileFault& fault)
{
    const std::string file = fault.path + ": " + fault.reason + ".";
    // What the stage or band member shows of a texture of it.
    const char* const texture = fault.shows == vekTextureShows::kInPart  ? "shows a texture in part"
                                : fault.shows == vekTextureShows::kBlack ? "shows a texture as black"
                                                                         : "shows without a texture";
    switch (fault.kind) {
    case StageFileFault::kLocation:
        return "The " + location + " stage did not load; the other stages play:\n" + file;
    case StageFileFault::kTexture:
        return "The " + location + " stage " + texture + ":\n" + file;
    case StageFileFault::kActor:
        return MemberName(fault.actor) + " does not show: " + file;
    case StageFileFault::kActorTexture:
        break;
    }
    return MemberName(fault.actor) + " " + texture + ": " + file;
}

// The stages' catalogue gives each scene its stage.
static_assert(kLocationsUse.needed == kSceneCount);

// The entries a catalogue lost of what the remake needs, named where it ends: at the line where
// the file is cut, or at its last line where it ends whole but short; empty when it lost none or
// did not open.
std::string LostEntriesText(const Catalogue& catalogue, const CatalogueUse& use, const CatalogueLoss& lost)
{
    using End = CatalogueLoss::End;
    if (lost.end != End::kCut && lost.end != End::kShort)
        return {};
    const bool leftOut = lost.first <= lost.last;
    const bool one = lost.first == lost.last;
    const std::string entries = one ? "entry " + std::to_string(lost.first)
                                    : "entries " + std::to_string(lost.first) + " to " + std::to_string(lost.last);
    const std::string were = one ? " was left out" : " were left out";
    const std::string text = lost.cutShort ? "entry " + std::to_string(lost.cutShort) + " of " + use.title +
                                                 " was cut short" + (leftOut ? " and " + entries + were : std::string())
                                           : entries + " of " + use.title + were;
    const Catalogue::LineFault& where = lost.end == End::kShort ? lost.shortfall : catalogue.LineFaults().back();
    return WithFirstLetter(text, FirstLetter::kUpper) + ": " + catalogue.FaultText(&where) + ".";
}

// What of a catalogue did not load, as a notice tells it: the file, or each line left out, then
// the entries lost (lost, as CatalogueLossOf gave it), named at the line where the file is cut
// (in place of that line's own words) or at its last line where it ends short.
void AddCatalogueFaults(const Catalogue& catalogue, const CatalogueUse& use, const CatalogueLoss& lost,
                        std::vector<std::string>* faults)
{
    if (!catalogue.OpenFault().empty()) {
        faults->push_back(WithFirstLetter(CatalogueFault(catalogue, use, lost, std::string("; ") + use.without + ":\n"),
                                          FirstLetter::kUpper) +
                          ".");
        return;
    }
    const std::string lostText = LostEntriesText(catalogue, use, lost);
    const bool atCut = lost.end == CatalogueLoss::End::kCut;
    const std::vector<Catalogue::LineFault>& lines = catalogue.LineFaults();
    for (size_t i = 0; i < lines.size(); i++) {
        if (atCut && i + 1 == lines.size())
            faults->push_back(lostText);
        else
            faults->push_back("A line of " + std::string(use.title) + " was left out; the rest loads:\n" +
                              catalogue.FaultText(&lines[i]) + ".");
    }
    if (lost.end == CatalogueLoss::End::kShort)
        faults->push_back(lostText);
}

// Why a save is refused while a catalogue that the slot's files are made from did not load whole:
// the slot would hold a part of the remake beside the rest of an older one. Empty when it did, or
// when the project has read no module (it holds the remake's own files alone, whole).
std::string CatalogueSaveRefusal(const Catalogue& catalogue, const CatalogueUse& use, bool moduleRead)
{
    if (!moduleRead)
        return {};
    // Emptied since the load: it holds nothing the remake needs.
    if (catalogue.Path().empty())
        return WithFirstLetter(use.title, FirstLetter::kUpper) + " is not loaded, so the remake cannot be saved";
    return WithFirstLetter(CatalogueFault(catalogue, use, ", so the remake cannot be saved:\n"), FirstLetter::kUpper);
}

// Why a save is refused while a band member on a set did not load: the slot would lose who stands
// on the member's place and what the member wears. The member and the file that did not load with
// the system's reason; empty when every member loaded.
std::string MemberSaveRefusal(const StageSet& set)
{
    for (const ActorSlot& marker : set.AttachMarkers()) {
        if (marker.SkinOrName() != ActorSlot::kNoSkin)
            continue;
        const char* const head = " did not load, so the remake cannot be saved";
        for (const StageFileFault& fault : set.LoadFaults())
            if (fault.kind == StageFileFault::kActor)
                return MemberName(fault.actor) + head + ":\n" + fault.path + ": " + fault.reason;
        return MemberName(marker.name) + head;
    }
    return {};
}

// What goes on without a file, as a notice's line that names it says before the path.
std::string InsteadOf(const std::string& line, const std::string& path)
{
    std::string instead = line.substr(0, line.find(path));
    while (!instead.empty() && (instead.back() == ' ' || instead.back() == '\n' || instead.back() == ':'))
        instead.pop_back();
    return instead;
}

// The notice of the stages' files that did not load; empty when all did.
std::string StageNotice(const std::vector<std::string>& faults)
{
    std::string text;
    for (size_t i = 0; i < faults.size() && i < kMaxNoticeFaults; i++)
        text += (text.empty() ? "" : "\n") + faults[i];
    if (faults.size() > kMaxNoticeFaults)
        text += "\n... and " + std::to_string(faults.size() - kMaxNoticeFaults) + " more";
    return text;
}

} // namespace

// What goes on without the song.
constexpr const char* kSongInstead = "The song does not play";

std::string ContentPath(const std::string& file) { return g_vekEngine ? g_vekEngine->RootPath(file.c_str()) : file; }

VideoProject::VideoProject()
{
    g_dropShadowStep = kProjectDropShadowStep;
    for (StageSet& set : m_sets)
        set.SetProject(this);
}

VideoProject::~VideoProject() = default;

// ---- Song -------------------------------------------------------------------------------------

int VideoProject::SongFileName(int index)
{
    if (index > 99)
        index = 99;
    snprintf(g_songPath, sizeof g_songPath, "sounds/music%02d.wav", index + 1);
    if (!FileExists(g_songPath)) {
        snprintf(g_songPath, sizeof g_songPath, "sounds/music%02d.mp3", index + 1);
        if (!FileExists(g_songPath))
            snprintf(g_songPath, sizeof g_songPath, "sounds/music%02d.snd", index + 1);
    }
    return index;
}

bool VideoProject::SongFileExists()
{
    m_songIndex = SongFileName(m_songIndex);
    return FileExists(g_songPath);
}

void VideoProject::OpenSong()
{
    if (m_songFailed)
        return;
    vekContentFaults& list = vekContentFaultList();
    const vekContentFaults::Feeding feeding(list, vekContentFeed::Song());
    if (!SongFileExists()) {
        // The screen names the files looked for; the list keeps each.
        std::string first;
        for (const char* kind : {"wav", "mp3", "snd"}) {
            char file[32];
            snprintf(file, sizeof file, "sounds/music%02d.%s", m_songIndex + 1, kind);
            const std::string path = ContentPath(file);
            win32::NoteContentRead(path);
            list.Record(path, std::strerror(ENOENT), kSongInstead);
            if (first.empty())
                first = path;
        }
        m_songFailed = true;
        m_songFault = first + ", .mp3 or .snd: " + std::strerror(ENOENT);
        const std::string text = std::string(kSongInstead) + ": " + m_songFault;
        for (const vekContentFault& fault : std::vector<vekContentFault>(list.Faults()))
            if (fault.instead == kSongInstead) {
                list.SetNotice(fault.path, text + ".");
                list.Tell(fault.path, text);
            }
        return;
    }
    const std::string path = ContentPath(g_songPath);
    win32::NoteContentRead(path);
    // The list below tells a song that does not open, once.
    if (m_music)
        m_music->SetQuiet(true);
    if (m_music && !m_music->Select(g_songPath, 1)) {
        m_songFailed = true;
        m_songFault = path + ": " + m_music->OpenFault();
        const std::string text = std::string(kSongInstead) + ": " + m_songFault;
        list.Record(path, m_music->OpenFault(), kSongInstead);
        list.SetNotice(path, text + ".");
        list.Tell(path, text);
    }
}

std::vector<vekContentFeed> VideoProject::NeedFeeds(ContentNeed need, int scene) const
{
    switch (need) {
    case ContentNeed::kBand:
        return {vekContentFeed::Band()};
    case ContentNeed::kSong:
        return {vekContentFeed::Song()};
    case ContentNeed::kStage:
        break;
    }
    std::vector<vekContentFeed> feeds{vekContentFeed::Scene(scene)};
    if (scene < 0 || scene >= m_setCount)
        return feeds;
    // The set's stage, and the band members on it that went without a file.
    const StageSet& set = m_sets[scene];
    feeds.push_back(vekContentFeed::Stage(set.LocationName()));
    for (const StageFileFault& fault : set.LoadFaults())
        if (!fault.actor.empty())
            feeds.push_back(vekContentFeed::Member(fault.actor));
    return feeds;
}

std::vector<std::string> VideoProject::ContentFaults(ContentNeed need, int scene) const
{
    const std::vector<vekContentFeed> feeds = NeedFeeds(need, scene);
    std::vector<std::string> texts;
    for (const vekContentFault& fault : vekContentFaultList().Faults()) {
        if (std::none_of(feeds.begin(), feeds.end(),
                         [&](const vekContentFeed& feed) { return vekContentFaults::Feeds(fault, feed); }))
            continue;
        const std::string text = vekContentFaults::NoticeText(fault);
        if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(text);
    }
    return texts;
}

std::string VideoProject::ContentFault(ContentNeed need, int scene) const
{
    std::string text;
    for (const std::string& fault : ContentFaults(need, scene))
        text += (text.empty() ? "" : "\n") + fault;
    return text;
}

bool VideoProject::HasStage(int scene) const
{
    return scene >= 0 && scene < kStageSetCount && m_sets[scene].GetRootFrame() != nullptr;
}

std::string VideoProject::CurrentStageFault()
{
    const int scene = static_cast<int>(CurrentSet() - m_sets);
    if (HasStage(scene))
        return {};
    const std::string fault = ContentFault(ContentNeed::kStage, scene);
    return fault.empty() ? NoStageText(scene) : fault;
}

std::string VideoProject::NoStageText(int scene) { return "Scene " + std::to_string(scene + 1) + " has no stage."; }

std::string VideoProject::LostScenesFault(int first, int last) const
{
    if (first < m_setCount || first > last)
        return {};
    const std::string fault = ContentFault(ContentNeed::kStage, first);
    if (fault.empty())
        return {};
    const std::string scenes =
        first == last ? "Scene " + std::to_string(first + 1) + " has"
                      : "Scenes " + std::to_string(first + 1) + " to " + std::to_string(last + 1) + " have";
    return scenes + " no stage:\n" + fault;
}

void VideoProject::NoticeSetFaults(const StageSet& set, size_t told)
{
    const std::vector<StageFileFault>& faults = set.LoadFaults();
    vekContentFaults& list = vekContentFaultList();
    // They feed the set's stage and members, not the screen they are told on.
    const vekContentFaults::Feeding feeding(list, vekContentFeed());
    for (size_t i = told; i < faults.size(); i++) {
        const std::string text = SetFaultText(set.LocationName(), faults[i]);
        list.Record(faults[i].path, faults[i].reason, InsteadOf(text, faults[i].path));
        if (const vekContentFault* fault = list.Find(faults[i].path); fault && fault->notice.empty())
            list.SetNotice(faults[i].path, text);
        list.Tell(faults[i].path, text.substr(0, text.size() - 1));
    }
}

const std::string& VideoProject::LoadNotice() const
{
    const vekContentFaults& list = vekContentFaultList();
    if (m_loadNoticeBuilt && m_loadNoticeFaults == list.Version() && m_loadNoticeSlot == m_loadNotice)
        return m_loadNoticeText;
    m_loadNoticeBuilt = true;
    m_loadNoticeFaults = list.Version();
    m_loadNoticeSlot = m_loadNotice;
    // The content's files in the words the list has for them, but a screen's own pictures (told
    // on that screen) and what only the log tells, each text once.
    std::vector<std::string> lines;
    for (const vekContentFault& fault : list.Faults()) {
        const bool shownWithLoad =
            fault.feeds.empty() || std::any_of(fault.feeds.begin(), fault.feeds.end(), [](const vekContentFeed& f) {
                return f.kind != vekContentFeed::Kind::kScreen && f.kind != vekContentFeed::Kind::kLogOnly;
            });
        const std::string text = vekContentFaults::NoticeText(fault);
        if (!shownWithLoad || text.empty() ||
            std::find(m_toldWithLoad.begin(), m_toldWithLoad.end(), fault.path) != m_toldWithLoad.end() ||
            std::find(lines.begin(), lines.end(), text) != lines.end())
            continue;
        lines.push_back(text);
    }
    m_loadNoticeText = StageNotice(lines);
    if (!m_loadNotice.empty())
        m_loadNoticeText += (m_loadNoticeText.empty() ? "" : "\n") + m_loadNotice;
    return m_loadNoticeText;
}

void VideoProject::ClearLoadNotice()
{
    for (const vekContentFault& fault : vekContentFaultList().Faults())
        if (std::find(m_toldWithLoad.begin(), m_toldWithLoad.end(), fault.path) == m_toldWithLoad.end())
            m_toldWithLoad.push_back(fault.path);
    m_loadNotice.clear();
    m_loadNoticeBuilt = false;
}

void VideoProject::FeedCatalogueFaults(std::vector<std::string>* told)
{
    vekContentFaults& list = vekContentFaultList();
    for (const auto& [catalogue, use] : {std::pair<const Catalogue*, const CatalogueUse*>{&m_actors, &kActorsUse},
                                         {&m_props, &kPropsUse},
                                         {&m_locations, &kLocationsUse}}) {
        const CatalogueLoss lost = CatalogueLossOf(*catalogue, *use);
        std::vector<std::string> lines;
        AddCatalogueFaults(*catalogue, *use, lost, &lines);
        if (lines.empty())
            continue;
        const std::string path = ContentPath(catalogue->Path());
        // A file that ends whole holds less than the remake needs: its reader found no fault.
        if (lost.end == CatalogueLoss::End::kShort && !list.Find(path))
            list.Record(path, "line " + std::to_string(lost.shortfall.line) + ": " + lost.shortfall.reason, {},
                        "Catalogue " + catalogue->FaultText(&lost.shortfall));
        std::string text;
        for (const std::string& line : lines)
            text += (text.empty() ? "" : "\n") + line;
        list.SetNotice(path, text);
        told->insert(told->end(), lines.begin(), lines.end());
        // What it feeds: the band's choices; the scenes left without a stage.
        if (use == &kActorsUse)
            list.AddFeed(path, vekContentFeed::Band());
        if (use != &kLocationsUse)
            continue;
        for (int scene = lost.first - 1; scene < lost.last; scene++)
            list.AddFeed(path, vekContentFeed::Scene(scene));
    }
}

void VideoProject::PlaySong()
{
    if (!m_songFailed && SongFileExists() && m_music)
        m_music->Play(g_songPath, 1);
}

void VideoProject::PauseSong()
{
    if (SongFileExists() && m_music)
        m_music->PauseByName(g_songPath);
}

void VideoProject::CloseSong()
{
    if (SongFileExists() && m_music)
        m_music->CloseByName(g_songPath);
}

float VideoProject::SongPosition()
{
    if (!m_music)
        return 0.0f;
    if (m_songClock) {
        float seconds = 0.0f, fraction = 0.0f;
        if (!m_music->CurrentPosition(&seconds, &fraction))
            return 0.0f;
        return fraction;
    }
    const float length = m_music->FractionToSeconds(1.0f);
    if (!(length > 0.0f))
        return 0.0f;
    const float fraction = m_time / length;
    return fraction > 1.0f ? 1.0f : fraction;
}

// ---- Playback ---------------------------------------------------------------------------------

void VideoProject::Play(float start)
{
    Pause();
    if (start == 0.0f)
        PlaySong();
    m_animationsRunning = 1;
    StageSet* set = CurrentSet();
    vekFrame* root = set->GetRootFrame();
    if (!root || (!(root->m_clip.flags & VEK_PLAY_LOOP) && !(root->m_time < root->m_clip.end)))
        Stop();
    set->PlayAnimations(0.0f);
    if (m_listener)
        m_listener->AnimationsResumed();
}

void VideoProject::Pause()
{
    if (SongFileExists() && m_music)
        m_music->PauseByName(g_songPath);
    m_animationsRunning = 0;
    CurrentSet()->PauseAnimations();
    if (m_listener)
        m_listener->AnimationsPaused();
}

void VideoProject::Stop()
{
    if (SongFileExists() && m_music)
        m_music->CloseByName(g_songPath);
    CurrentSet()->StopAnimations();
    if (m_listener)
        m_listener->AnimationsRewound();
}

void VideoProject::AdvanceStage(float t)
{
    StageSet* set = CurrentSet();
    const float length = set->AnimationLength();
    if (length > 0.0f) {
        if (t > 4.0f * length)
            t = 1.0f;
        while (length <= t)
            t -= length;
    }
    set->SetTime(t);
}

// ---- Scenes -----------------------------------------------------------------------------------

const Timeline* VideoProject::LoadedCameraTimeline(int i)
{
    if (i < 0 || i >= m_setCount)
        return nullptr;
    return &m_sets[i].m_cameraTimeline;
}

bool VideoProject::HasAnimatedSet()
{
    for (int i = 0; i < m_setCount; i++)
        if (m_sets[i].GetFile())
            return true;
    return false;
}

void VideoProject::ApplyStageLights()
{
    StageSet* set = CurrentSet();
    if (g_vekEngine)
        g_vekEngine->m_lightManager.SetAmbient(set->m_entryAmbient, true);
    set->CreateLights();
}

CameraTimeline* VideoProject::CameraTimelineOf(int i)
{
    if (i != -1 && i >= 0 && i < m_setCount)
        return &m_sets[i].m_cameraTimeline;
    return &CurrentSet()->m_cameraTimeline;
}

vekScene* VideoProject::SelectScene(int i)
{
    if (i < 0 || i >= kStageSetCount)
        return nullptr;
    m_currentScene = i;
    vekScene* screen = m_listener ? m_listener->ShownScene() : nullptr;
    StageSet& set = m_sets[i];
    if (screen)
        set.ApplyCameraEdits(screen);
    set.UpdateActors();
    ApplyLighting();
    if (!screen)
        return nullptr;
    m_listener->SceneSelected();
    return screen;
}

bool VideoProject::IsSceneInUse(int scene) const { return scene >= 0 && scene < m_setCount; }

bool VideoProject::SceneKeyPressed(int scene) const
{
    return g_vekEngine && scene >= 0 && scene < kSceneCount && g_vekEngine->m_input.m_keys[kSceneKeys[scene]].pressed;
}

void VideoProject::SceneAtTime()
{
    const int t = KeyTime(SongPosition());
    PublishSongTime(t);
    const int current = m_currentScene;
    int timelineScene = current;
    if (m_playFromTimeline) {
        const int k = m_sceneTimeline.IndexAt(t);
        timelineScene = k == -1 ? -1 : m_sceneTimeline.Key(k).value;
        // A value no loaded set has (a damaged file) keeps the current scene.
        if (k != -1 && !IsSceneInUse(timelineScene))
            timelineScene = current;
    }
    int chosen = timelineScene;
    if (m_recordByKeys && g_vekEngine) {
        const vekKeyRecord* keys = g_vekEngine->m_input.m_keys;
        for (int scene = 0; scene < kSceneCount; scene++)
            if (keys[kSceneKeys[scene]].pressed && IsSceneInUse(scene))
                chosen = scene;
    }
    if (chosen == -1)
        chosen = current;
    if (m_playFromTimeline && chosen != timelineScene)
        m_sceneTimeline.InsertMerging(t, chosen);
    if (chosen != current)
        SelectScene(chosen);
}

std::vector<int> VideoProject::ScenesBetween(float from, float to) const
{
    const int first = KeyTime(from);
    const int last = KeyTime(to);
    const int k = m_sceneTimeline.IndexAt(first);
    std::vector<int> scenes{m_currentScene};
    if (k != -1 && IsSceneInUse(m_sceneTimeline.Key(k).value))
        scenes.front() = m_sceneTimeline.Key(k).value;
    // A key's value that no loaded set has keeps the scene before it.
    for (int i = k + 1; i < m_sceneTimeline.Count() && m_sceneTimeline.Key(i).time <= last; i++) {
        const int scene = m_sceneTimeline.Key(i).value;
        if (IsSceneInUse(scene) && std::find(scenes.begin(), scenes.end(), scene) == scenes.end())
            scenes.push_back(scene);
    }
    return scenes;
}

void SetStageLight(StageSet* set, int index, const vekVec3& vector, int type, uint32_t argb)
{
    if (!set || index < 0 || index >= StageSet::kLightCount)
        return;
    StageLight& light = set->m_lights[index];
    if (type == STAGE_LIGHT_DIRECTIONAL)
        light.direction = vector;
    else
        light.position = vector;
    light.type = type;
    vekColour colour;
    vekColourFromArgb(&colour, argb);
    light.colour[0] = colour.r;
    light.colour[1] = colour.g;
    light.colour[2] = colour.b;
    light.colour[3] = colour.a;
    light.enabled = 1;
}

void CameraMarkColour(vekColour* out) { *out = vekColour{1.0f, 0.25f, 0.25f, 1.0f}; }

void VideoProject::ApplyLighting()
{
    StageSet* set = CurrentSet();
    const int scene = m_currentScene >= 0 && m_currentScene < kSceneCount ? m_currentScene : kFallbackPresetScene;
    const LightingPreset& preset = kLightingPresets[scene][set->m_lightingChoice != 0 ? 1 : 0];
    set->m_entryAmbient = preset.entryAmbient;
    set->m_lightAmbient = preset.lightAmbient;
    for (int i = 0; i < 2; i++) {
        const PresetLight& l = preset.lights[i];
        SetStageLight(set, i, vekVec3{l.x, l.y, l.z}, l.type, l.argb);
    }
    set->CreateLights();
}

// ---- Per frame --------------------------------------------------------------------------------

void VideoProject::Update()
{
    if (!g_vekEngine)
        return;
    SceneAtTime();
    m_effects.Update();
    CurrentSet()->UpdateAttachment();
}

bool VideoProject::RenderStage(int viewport, bool flag)
{
    CurrentSet()->Activate(viewport, flag);
    return m_effects.Render();
}

// ---- Module and slots -------------------------------------------------------------------------

void VideoProject::SetPlayFlags(bool recordByKeys, bool playFromTimeline)
{
    m_recordByKeys = recordByKeys ? 1 : 0;
    m_playFromTimeline = playFromTimeline ? 1 : 0;
}

bool VideoProject::SwitchModule(int slot)
{
    const int previous = m_saveSlot;
    m_saveSlot = slot;
    const FolderLookup folder = LookUpSlotFolder();
    // Held from the recovery through the last file read: another copy's save comes wholly before
    // or after the load, and one that holds the folder keeps the remake in memory loaded.
    const SlotFolderLock hold(folder.path);
    if (!RecoverForRead(folder, hold)) {
        m_saveSlot = previous;
        return false;
    }
    CloseSong();
    Unload();
    ReadModule(folder);
    return true;
}

bool VideoProject::RecoverForRead(const FolderLookup& folder, const SlotFolderLock& hold)
{
    std::string why;
    // Without its folder a saved remake cannot be loaded; the default remake is then the built-in
    // one. A new remake has no slot to recover.
    if (folder.block != FolderBlock::kNone) {
        if (m_saveSlot <= kDefaultRemakeSlot)
            return true;
        why = SlotFolderFault(folder);
    } else if (!hold.Taken()) {
        why = kSlotFolderBusy;
    } else if (m_saveSlot == kNewRemakeSlot || RecoverSlotForUse(folder.path, m_saveSlot, &why)) {
        return true;
    }
    m_loadNotice = SlotTitle(m_saveSlot) + " cannot be loaded:\n" + why + ".";
    ReportSlotNotice(m_loadNotice);
    return false;
}

void VideoProject::NoticeSlotFolder(const FolderLookup& folder)
{
    if (folder.block == FolderBlock::kNone) {
        m_toldFolderFault.clear();
        return;
    }
    if (folder.fault == m_toldFolderFault)
        return;
    m_toldFolderFault = folder.fault;
    m_loadNotice = SlotFolderNotice(kSlotsBlockedHead, folder) +
                   (folder.block == FolderBlock::kRefused ? "\nNothing in it was changed." : "");
    ReportSlotNotice(m_loadNotice);
}

std::string VideoProject::SlotScreenNotice()
{
    const FolderLookup folder = LookUpSlotFolder();
    if (folder.block == FolderBlock::kNone)
        return {};
    // A folder that refuses may hide saves; below a folder that cannot be made there are none.
    return SlotFolderNotice(folder.block == FolderBlock::kRefused ? kSlotsUnknownHead : kSlotsBlockedHead, folder);
}

void VideoProject::RecoverSlotsAtStart()
{
    const FolderLookup folder = MakeSlotFolder();
    if (folder.block != FolderBlock::kNone) {
        NoticeSlotFolder(folder);
        return;
    }
    std::string listingFault;
    const std::vector<UnfinishedSlot> unfinished = RecoverSlotFolder(folder.path, &listingFault);
    NoticeUnfinishedSlots(unfinished, listingFault);
}

void VideoProject::NoticeUnfinishedSlots(const std::vector<UnfinishedSlot>& slots, const std::string& listingFault)
{
    if (!listingFault.empty()) {
        m_loadNotice = "The saved remakes' folder cannot be listed:\n" + listingFault + ".\nNothing in it was changed.";
        ReportSlotNotice(m_loadNotice);
    }
    for (const UnfinishedSlot& u : slots) {
        const std::string tail = u.recovery == SlotRecovery::kUnfinished   ? std::string("\n") + kUnfinishedSaveTail
                                 : u.recovery == SlotRecovery::kUnreadable ? std::string("\n") + kUnreadableRecordTail
                                                                           : "";
        const std::string text = SlotTitle(u.slot) + ": " + SlotRefusalReason(u.recovery, u.fault) + "." + tail;
        ReportSlotNotice(text);
        m_loadNotice += (m_loadNotice.empty() ? "" : "\n") + text;
    }
}

bool VideoProject::LoadModule()
{
    const FolderLookup folder = LookUpSlotFolder();
    const SlotFolderLock hold(folder.path);
    if (!RecoverForRead(folder, hold))
        return false;
    ReadModule(folder);
    return true;
}

void VideoProject::ReadModule(const FolderLookup& slotFolder)
{
    const FolderInUse inUse(this, slotFolder);
    m_loadNotice.clear();
    m_toldWithLoad.clear();
    m_failedFiles.clear();
    m_songFailed = false;
    // Every content file is tried again, and told once in this load: in the plain words of the
    // notice, the readers' own reports for what the notice leaves out.
    vekContentFaults& list = vekContentFaultList();
    list.BeginLoad();
    const vekContentFaults::Quiet quiet(list);
    // What the load does not find feeds what its code says, not the screen it is loaded from.
    const vekContentFaults::Feeding loading(list, vekContentFeed());
    if (g_vekEngine)
        g_vekEngine->m_textureManager.ClearFailures();
    m_moduleName = g_moduleName;
    const std::string folder = "modules/" + m_moduleName;
    // What of the content did not load: the catalogues first, then the stages and the band.
    std::vector<std::string> contentFaults;
    for (const auto& [catalogue, use] : {std::pair<Catalogue*, const CatalogueUse*>{&m_actors, &kActorsUse},
                                         {&m_props, &kPropsUse},
                                         {&m_locations, &kLocationsUse}})
        catalogue->Load(folder.c_str(), use->file);
    m_moduleRead = true;
    FeedCatalogueFaults(&contentFaults);

    for (int e = 0; e < m_actors.Count(); e++)
        for (CatalogueItem& item : m_actors.EntryAt(e)->items)
            for (const char* art : kPersonaArt)
                if (item.ampName == art) {
                    for (const char* suffix : kPersonaSuffixes)
                        item.variants.push_back(item.ampName + suffix);
                    break;
                }

    LoadLocationSelections();

    if (g_vekEngine)
        g_vekEngine->Clear(0xff000000, true);
    if (m_listener)
        m_listener->Busy(true);
    std::vector<std::string> toldPaths;
    // The stage sets in use are this load's: none without the stages' catalogue.
    m_setCount = 0;
    if (CatalogueEntry* places = m_locations.EntryAt(0)) {
        const int count = static_cast<int>(places->items.size());
        m_setCount = count < kStageSetCount ? count : kStageSetCount;
        for (int i = 0; i < m_setCount; i++) {
            m_currentScene = i;
            m_sets[i].LoadLocation(places->items[i].name.c_str());
            m_sets[i].SetStartTime(0.0f);
            // A file that several sets use is told once.
            for (const StageFileFault& fault : m_sets[i].LoadFaults()) {
                if (std::find(toldPaths.begin(), toldPaths.end(), fault.path) != toldPaths.end())
                    continue;
                toldPaths.push_back(fault.path);
                contentFaults.push_back(SetFaultText(m_sets[i].LocationName(), fault));
                list.SetNotice(fault.path, contentFaults.back());
            }
        }
    }
    // Each band member on the stages has a stage layout of its own, whatever order the band's
    // entries list the members in.
    std::vector<std::string> members;
    for (int i = 0; i < m_setCount; i++)
        for (const ActorSlot& marker : m_sets[i].AttachMarkers())
            if (const std::string& member = marker.SkinOrName();
                member != ActorSlot::kNoSkin && std::find(members.begin(), members.end(), member) == members.end())
                members.push_back(member);
    m_actors.SelectEach(members);
    SelectScene(0);
    if (m_listener)
        m_listener->Busy(false);
    if (g_vekEngine)
        g_vekEngine->m_loader.SetProgressCallback(nullptr);
    m_sceneTimeline.LoadSceneFile();
    LoadSmokeParams();
    LoadFireParams();

    // Without the slot folder no slot file was read: said once while it stays so, not at every
    // file.
    NoticeSlotFolder(slotFolder);
    if (slotFolder.block == FolderBlock::kNone && m_saveSlot >= 0) {
        m_loadNotice = DamageNotice(m_saveSlot, SlotFileFaults(*this, m_saveSlot));
        if (!m_loadNotice.empty())
            ReportSlotNotice(m_loadNotice);
    }
    // Each file in the log once, with the notice's lines that name it.
    for (const vekContentFault& fault : std::vector<vekContentFault>(list.Faults())) {
        std::string lines;
        for (const std::string& text : contentFaults)
            if (text.find(fault.path + ":") != std::string::npos || text.find(fault.path + ",") != std::string::npos)
                lines += (lines.empty() ? "" : "\n") + text.substr(0, text.size() - (text.back() == '.' ? 1 : 0));
        if (lines.empty())
            continue;
        list.Record(fault.path, fault.reason, InsteadOf(lines, fault.path));
        list.Tell(fault.path, lines);
    }
    list.LogUntold();
}

const StageFileFault* VideoProject::FailedBefore(const std::string& file) const
{
    for (const auto& [path, fault] : m_failedFiles)
        if (path == file)
            return &fault;
    return nullptr;
}

void VideoProject::NoteFailed(const std::string& file, const StageFileFault& fault)
{
    if (!FailedBefore(file))
        m_failedFiles.emplace_back(file, fault);
}

void VideoProject::Unload()
{
    for (int i = 0; i < m_setCount; i++)
        m_sets[i].ReleaseContents();
    m_smokeEffects.Clear();
    m_fireEffects.Clear();
    m_effects.Clear();
}

FolderLookup VideoProject::LookUpSlotFolder() const
{
    return LookUpUserSubfolder(USER_FOLDER_MODS, SlotFolderName(m_songIndex));
}

FolderLookup VideoProject::MakeSlotFolder() const
{
    return MakeUserSubfolder(USER_FOLDER_MODS, SlotFolderName(m_songIndex));
}

std::string VideoProject::SlotFolder(std::string* fault)
{
    const FolderLookup looked = m_folderInUse ? FolderLookup() : LookUpSlotFolder();
    const FolderLookup& folder = m_folderInUse ? *m_folderInUse : looked;
    if (fault)
        *fault = SlotFolderFault(folder);
    return folder.path;
}

std::string& VideoProject::SlotFilePath(std::string& out, const char* name)
{
    return SlotFilePath(out, name, m_saveSlot);
}

std::string& VideoProject::SlotFilePath(std::string& out, const char* name, int slot)
{
    // Without the slot folder no slot file has a path: none is read or written anywhere else.
    const std::string folder = SlotFolder();
    out = folder.empty() ? std::string() : SlotFileIn(folder, name, slot);
    return out;
}

std::string VideoProject::SceneFileName() const { return "scenesel_" + m_moduleName + "_"; }

bool VideoProject::LoadLocationSelections()
{
    std::string path;
    FILE* f = OpenReadStep(SlotFilePath(path, "locationssel"), "rt");
    if (!f)
        return false;
    int count = 0;
    if (fscanf(f, "%d", &count) != 1)
        count = 0;
    if (count > kMaxLocationEntries)
        count = kMaxLocationEntries;
    for (int i = 0; i < count; i++) {
        int selected = 0;
        if (fscanf(f, "%d", &selected) != 1)
            break;
        CatalogueEntry* entry = m_locations.EntryAt(i);
        if (!entry)
            break;
        // An index no item has keeps the catalogue's own selection.
        if (selected >= 0 && selected < static_cast<int>(entry->items.size()))
            entry->selectedItem = selected;
    }
    fclose(f);
    return true;
}

bool VideoProject::SaveLocationSelections()
{
    std::string path;
    SlotFileWriter file(SlotFilePath(path, "locationssel"));
    if (!file.Open("wt"))
        return false;
    file.Printf("%d\n", m_locations.Count());
    for (int i = 0; i < m_locations.Count(); i++)
        file.Printf("%d\n", m_locations.EntryAt(i)->selectedItem);
    return file.Commit();
}

std::string VideoProject::CostumeLines(std::vector<CostumeLine>* lines) const
{
    lines->clear();
    if (m_setCount == 0)
        return {};
    for (const ActorSlot& marker : m_sets[0].AttachMarkers()) {
        const std::string& name = marker.SkinOrName();
        const CatalogueItem* item = name == ActorSlot::kNoSkin ? nullptr : m_actors.MemberItem(name.c_str());
        if (item && item->variants.size() > 1)
            lines->push_back({name, item->currentVariant});
        // A project that has read no module holds no choice of the slot's to lose.
        if (item || !m_moduleRead)
            continue;
        if (name == ActorSlot::kNoSkin)
            return MemberSaveRefusal(m_sets[0]);
        return "The band's catalogue holds no costume for " + MemberName(name) + ", so the remake cannot be saved:\n" +
               m_actors.FaultText();
    }
    return {};
}

bool VideoProject::SaveMisc(const std::vector<CostumeLine>& lines)
{
    std::string path;
    SlotFileWriter file(SlotFilePath(path, "misc"));
    if (!file.Open("wt"))
        return false;
    for (const CostumeLine& line : lines)
        file.Printf("%s %d\n", line.member.c_str(), line.variant);
    return file.Commit();
}

bool VideoProject::SaveSlot(int slot)
{
    // The slot's files are made from the band's and the stages' catalogues: without either, a save
    // would write a part of the remake beside the rest of the slot's older version.
    for (const auto& [catalogue, use] :
         {std::pair<const Catalogue*, const CatalogueUse*>{&m_locations, &kLocationsUse}, {&m_actors, &kActorsUse}})
        if (std::string refusal = CatalogueSaveRefusal(*catalogue, *use, m_moduleRead); !refusal.empty()) {
            m_lastSave = {SlotSaveOutcome::kUnchanged, std::move(refusal)};
            return false;
        }
    // A band member that did not load holds none of the slot's choices for it.
    for (int i = 0; i < m_setCount; i++)
        if (std::string refusal = MemberSaveRefusal(m_sets[i]); !refusal.empty()) {
            m_lastSave = {SlotSaveOutcome::kUnchanged, std::move(refusal)};
            return false;
        }
    // The costume lines the save writes, each member's: one it cannot write refuses the save.
    std::vector<CostumeLine> costumes;
    if (std::string refusal = CostumeLines(&costumes); !refusal.empty()) {
        m_lastSave = {SlotSaveOutcome::kUnchanged, std::move(refusal)};
        return false;
    }
    // A set without the stage its remake names holds none of this remake's choices for it: saved,
    // they would be another remake's, or none, in place of the slot's.
    for (int i = 0; i < m_setCount; i++)
        if (std::string refusal = StageSaveRefusal(m_sets[i]); !refusal.empty()) {
            m_lastSave = {SlotSaveOutcome::kUnchanged, std::move(refusal)};
            return false;
        }
    m_saveSlot = slot;
    const FolderLookup folder = MakeSlotFolder();
    if (folder.block != FolderBlock::kNone) {
        m_lastSave = {SlotSaveOutcome::kUnchanged, SlotFolderFault(folder)};
        return false;
    }
    // Every file of the save is in the folder looked up here.
    const FolderInUse inUse(this, folder);
    // Every file is written beside its old one; the commit puts them in place together, once the
    // save has written every file the slot holds for the catalogue's stages.
    SlotTransaction save(folder.path, slot);
    m_lastSave = SlotSaveResult();
    if (!save.Begin(SlotFileList(SceneFileName(), CatalogueStages(m_locations), slot))) {
        m_lastSave = {save.Outcome(), save.Fault()};
        return false;
    }
    bool ok = true;
    for (int i = 0; i < m_setCount; i++) {
        StageSet& set = m_sets[i];
        ok = set.SaveActors() && ok;
        ok = set.SaveProps() && ok;
        ok = set.SaveCameraEdits() && ok;
        ok = set.SaveLighting() && ok;
    }
    ok = SaveLocationSelections() && ok;
    ok = m_sceneTimeline.SaveSceneFile() && ok;
    ok = SaveMisc(costumes) && ok;
    if (ok)
        save.Commit();
    else
        save.Abort();
    m_lastSave = {save.Outcome(), save.Fault()};
    return m_lastSave.outcome == SlotSaveOutcome::kSaved;
}

VideoProject::SlotState VideoProject::SlotStatus(int slot, std::string* reason)
{
    // Asked every frame: the slot's own files are looked up where the folder would be, and the
    // folders on the way only when that look-up is refused.
    const std::string base = UserFolderPath(USER_FOLDER_MODS);
    if (base.empty())
        return SlotState::kEmpty;
    const std::string folder = base + "/" + SlotFolderName(m_songIndex);
    const int fileSlot = SceneFileSlot(slot);
    const std::string sceneFile = SlotFileIn(folder, SceneFileName().c_str(), fileSlot);
    // A save whose renames wait to be finished is the slot even before its scene file is in place.
    for (const std::string& file : {sceneFile, folder + "/" + CommitRecordName(fileSlot)}) {
        struct stat st;
        const int looked = LookStep(file, nullptr, &st);
        // A folder where the scene file goes holds no save: nothing there can be read or cleared,
        // and a save refuses to write over it.
        if (looked == 0 && file == sceneFile && S_ISDIR(st.st_mode))
            continue;
        if (looked == 0)
            return SlotState::kSaved;
        if (looked == ENOENT)
            continue;
        // A folder on the way that refuses may hide a save; one that cannot be made holds none.
        const FolderLookup found = LookUpSlotFolder();
        if (found.block == FolderBlock::kCannotBeMade)
            return SlotState::kEmpty;
        if (reason)
            *reason = found.block == FolderBlock::kRefused ? SlotFolderFault(found) : NameFault(file, looked);
        return SlotState::kUnreadable;
    }
    return SlotState::kEmpty;
}

bool VideoProject::ClearSlot(int slot, std::string* reason)
{
    const FolderLookup folder = LookUpSlotFolder();
    if (folder.block != FolderBlock::kNone)
        return Fail(reason, SlotFolderFault(folder));
    const int fileSlot = SceneFileSlot(slot);
    // Held from the recovery through the removal: another copy's save comes before or after.
    const SlotFolderLock lock(folder.path);
    if (!lock.Taken())
        return Fail(reason, kSlotFolderBusy);
    // The scene file of a save that waits to be finished may not be in place yet.
    if (!RecoverSlotForUse(folder.path, fileSlot, reason))
        return false;
    const std::string path = SlotFileIn(folder.path, SceneFileName().c_str(), fileSlot);
    // A slot whose scene file is not there is not cleared: "no such file" is told too.
    if (!UnlinkStep(path))
        return Fail(reason, NameFault(path, errno));
    if (!FlushFolder(folder.path))
        ReportSlotFile(
            folder.path,
            ("the removal of " + PathName(path) + " cannot be flushed (" + std::strerror(errno) + ")").c_str());
    return true;
}

void VideoProject::SetUiFolders(std::string folders[3])
{
    if (g_newUi) {
        folders[0] = "art/textures/buttons/";
        folders[1] = "";
        folders[2] = "art/layout/";
    } else {
        folders[0] = "art/textures/buttons/OldUI/";
        folders[1] = "";
        folders[2] = "art/layout/OldUI/";
    }
}

// ---- Scene timeline slot file -----------------------------------------------------------------

void Timeline::LoadSceneFile()
{
    if (!g_project) {
        Reset();
        return;
    }
    std::string path;
    LoadSceneFileAt(g_project->SlotFilePath(path, g_project->SceneFileName().c_str()).c_str());
}

bool Timeline::SaveSceneFile() const
{
    if (!g_project)
        return false;
    std::string path;
    return SaveSceneFileAt(g_project->SlotFilePath(path, g_project->SceneFileName().c_str()).c_str());
}
