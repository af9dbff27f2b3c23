#pragma once

// The engine's registry of textures by name and folder, and the animated texture lists read
// from ".ifl" files.

#include <cstdint>
#include <string>
#include <vector>

#include "veklist.h"

class vekTexture;
class vekMaterial;

// Why an image file does not read: the system's reason when it does not open, else the image
// readers' refusal; empty when it reads.
std::string vekImageFileFault(const std::string& path);

// Path comparison of texture names: same length, a to z compared as upper case, '/' and '\'
// equal.
bool TexturePathEquals(const char* a, const char* b);

struct vekTextureEntry
{
    vekListLink<vekTextureEntry> m_link;
    vekTexture* texture = nullptr; // not an owned reference
    std::string folder;
    std::string name;
    std::string file;
};

// The frames of an animated texture, shown in turn as a material's base texture.
class vekTextureList
{
public:
    enum : uint32_t {
        kPaused = 0x1,
        kLoop = 0x2,
    };
    // Longest frame name an ".ifl" file may give; longer names are skipped.
    static constexpr int kMaxFrameName = 259;

    // How a list reaches its material: the material code installs these. Grab adds a
    // reference, Release drops one, SetBaseTexture takes over the texture reference handed to
    // it and releases the one it held.
    struct MaterialHooks
    {
        void (*grab)(vekMaterial* material) = nullptr;
        void (*release)(vekMaterial* material) = nullptr;
        void (*setBaseTexture)(vekMaterial* material, vekTexture* texture) = nullptr;
    };
    static MaterialHooks s_materialHooks;

    struct Frame
    {
        float duration = 0.0f;
        vekTexture* texture = nullptr;
    };

    vekTextureList() = default;
    ~vekTextureList();
    vekTextureList(const vekTextureList&) = delete;
    vekTextureList& operator=(const vekTextureList&) = delete;

    void SetMaterial(vekMaterial* material);
    // Appends a frame; the list takes over the texture reference.
    void AddFrame(float duration, vekTexture* texture);
    bool LoadFrame(const char* name, float duration, bool createNow);
    // Reads an ".ifl" file (as given, else under the texture folder): one frame of 1/30 second
    // per whitespace-delimited name. Frame names are texture names like any other (found from
    // the texture folder, not beside the list). False when the file opens under neither name.
    bool LoadListFile(const char* name);
    void Clear();
    void Update();

    vekListLink<vekTextureList> m_link;
    float m_time = 0.0f;
    uint32_t m_flags = kLoop;
    int32_t m_current = 0;
    vekMaterial* m_material = nullptr;
    Frame* m_frames = nullptr;
    int32_t m_frameCount = 0;
    int32_t m_frameCapacity = 0;
};

// What of a texture shows: nothing (it did not load), the part its file holds, or black (its file
// ends before its first pixel).
enum class vekTextureShows { kNothing, kInPart, kBlack };

// A texture that did not load: the file its loads tried and why it did not load (the system's reason when it does not
// open, else the image readers'); or a texture that loaded from a file cut short, with what of it shows.
struct vekTextureFailure
{
    std::string path;
    std::string reason;
    vekTextureShows shows = vekTextureShows::kNothing;
};

class vekTextureManager
{
public:
    // Another name to try when a load fails, allocated with new[] (the manager frees it), or null.
    using AltNameCallback = char* (*)(const char* name);
    using NewTextureCallback = void (*)(vekTexture* texture);

    vekTextureManager();
    virtual ~vekTextureManager();
    vekTextureManager(const vekTextureManager&) = delete;
    vekTextureManager& operator=(const vekTextureManager&) = delete;

    virtual void OnUnused() {}
    // Runs at the start of Clear.
    virtual void OnClear() {}

    // A reference the caller owns, or null: the failure is kept and recorded in the program's list
    // of content faults (its report logged at once when reportErrors is on, else left for the
    // caller to tell), and a name that failed in the texture folder is not tried again until
    // ClearFailures. A texture whose file is cut short is returned and kept as a failure too.
    vekTexture* Load(const char* name, uint32_t loadParam, uint32_t flags, bool createNow, bool useAltName);
    void Register(vekTexture* texture, const char* name, uint32_t flags, bool createNow);
    vekTexture* FindByName(const char* name) const;
    vekTexture* FindByFile(const vekTexture* texture) const;
    void Remove(vekTexture* texture);
    void Clear();
    bool Reset();
    void ReleaseAll();
    bool RestoreAll();
    void UpdateAnimated();
    void AddAnimatedList(vekTextureList* list);
    // The files of the textures that did not load (or show in part) since ClearFailures, each
    // once, in the order first met (as many as vekContentFaults keeps).
    const std::vector<vekTextureFailure>& Failures() const { return m_failures; }
    // Forgets the failures: a new content load begins, and tries every file again.
    void ClearFailures();
    // The failure of the last load that did not load (told or not).
    const vekTextureFailure& LastFailure() const { return m_lastFailure; }
    void EnableNormalModulate() { m_normalModulate = 1; }
    void DisableNormalModulate() { m_normalModulate = 0; }
    bool IsNormalModulate() const { return m_normalModulate != 0; }

    vekList<vekTextureEntry> m_entries;
    vekList<vekTextureList> m_animatedLists;
    uint8_t m_normalModulate = 1;
    uint8_t m_noCache = 0;
    uint8_t m_reportErrors = 0;
    AltNameCallback m_altNameCallback = nullptr;
    NewTextureCallback m_newTextureCallback = nullptr;

private:
    // A name whose load failed, under the texture folder it was asked in.
    struct FailedName
    {
        std::string folder;
        std::string name;
        size_t failure; // index in m_failures; kNotKept when the list was full
    };
    static constexpr size_t kNotKept = static_cast<size_t>(-1);

    std::string CurrentFolder() const;
    // Keeps the failure of a file once (and reports it when new); returns its index, or
    // kNotKept.
    size_t KeepFailure(vekTextureFailure failure, const char* report);
    // A load met the failure again: the program's list takes what the loading code feeds it.
    void Meet(size_t failure);
    // A texture whose file is cut short is kept as a failure.
    void NoteCutShort(const vekTexture& texture);

    std::vector<vekTextureFailure> m_failures;
    vekTextureFailure m_lastFailure;
    std::vector<FailedName> m_failedNames;
};
