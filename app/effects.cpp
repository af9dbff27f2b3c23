/*
 * Keeps the project's particle effects in a list that steps and queues only its enabled members,
 * and reads particle parameter records from ".par" files. A record file holds a little-endian size
 * field that must be 80, then 20 four-byte fields copied as they lie into a ParticleParams, with
 * four of them multiplied by 20, and then an optional name prefixed by its length. A record is
 * written only once all its fields are read, and a file that fails is noted in the content-fault
 * log alone.
 */
#include "effects.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ivek.h"
#include "vekbytes.h"
#include "vekcontentfaults.h"
#include "win32/win32.h"

namespace {

// Fields stored divided by this factor in the files.
constexpr float kFileScale = 20.0f;
constexpr int kScaledFields[] = {1, 2, 3, 14};
// Particles the first fire has beyond its file's count.
constexpr int32_t kFireCountExtra = 10;

// Little-endian u32 from a file; false at its end.
bool ReadU32(FILE* file, uint32_t* value)
{
    uint8_t b[4];
    if (fread(b, 1, sizeof b, file) != sizeof b)
        return false;
    *value = vekLe32(b);
    return true;
}

// Reads the name of length bytes into the buffer, cut to what fits, and terminates it.
void ReadName(FILE* file, uint32_t length, char* name, int nameSize)
{
    if (!name || nameSize <= 0)
        return;
    // One byte stays free for the terminator: with nameSize 64 and a length of 100, 63 bytes are
    // read and the rest of the name is left in the file.
    const size_t room = static_cast<size_t>(nameSize) - 1;
    const size_t wanted = length < room ? length : room;
    const size_t got = fread(name, 1, wanted, file);
    name[got] = '\0';
}

} // namespace

// ---- Effect lists ------------------------------------------------------------------------------

vekListLink<ParticleEffect>& ParticleEffectTraits::Link(ParticleEffect* e) { return e->m_link; }

void ParticleEffectTraits::Destroy(ParticleEffect* e) { e->Release(true); }

void ParticleEffect::Update()
{
    // Without an engine the step is 0, so the effect stays at its current time.
    const float step = g_vekEngine ? g_vekEngine->m_timer.m_frameStep : 0.0f;
    Step(m_currentTime + step);
}

bool ParticleEffect::Render() { return vekParticleSystem::Render(); }

EffectList::~EffectList() { EffectList::Clear(); }

void EffectList::Clear()
{
    for (ParticleEffect* e = Head(); e; e = Next(e))
        e->Clear(true);
    // The head is removed on each turn instead of walking on with Next, so nothing is read from an
    // element once it has left the list.
    while (ParticleEffect* e = Head())
        Remove(e, true);
}

void EffectList::Update()
{
    for (ParticleEffect* e = Head(); e; e = Next(e))
        if (e->m_enabled)
            e->Update();
}

bool EffectList::Render()
{
    for (ParticleEffect* e = Head(); e; e = Next(e))
        if (e->m_enabled)
            e->Render();
    return true;
}

// ---- Parameter records -------------------------------------------------------------------------

ParticleParams::ParticleParams()
    : count(250), rate(0.1f), size(0.1f), life(8.0f),
      batch(5), birthColour{1.0f, 1.0f, 1.0f, 1.0f}, deathColour{1.0f, 0.25f, 0.25f, 1.0f}, spread(0.25f),
      gravity(-10.0f), fade(0.8f), speedMin(2.0f), speedMax(2.0f), frames(6), flags(0)
{}

// Field i lies 4 x i bytes from the record's start. This holds because the record is 20 four-byte
// fields that together fill the 80 bytes the header's size check asserts.
float& ParticleParams::Float(int i) { return reinterpret_cast<float*>(this)[i]; }

int32_t& ParticleParams::Int(int i) { return reinterpret_cast<int32_t*>(this)[i]; }

namespace {

// A particle record that did not load, in the program's list of content faults.
void NoteParticleFault(const char* path, const std::string& reason)
{
    const std::string tried = vekContentFilePath(path);
    // No screen shows the effects' settings: the log alone tells it.
    const vekContentFaults::Feeding logOnly(vekContentFaultList(), vekContentFeed::LogOnly());
    vekContentFaultList().Record(tried, reason, "The effects keep their own settings",
                                 "Particle record " + tried + ": " + reason);
}

} // namespace

bool LoadParticleFile(const char* path, ParticleParams* record, char* name, int nameSize)
{
    if (!path)
        return false;
    FILE* file = win32::OpenContentFile(path, "rb");
    if (!file) {
        NoteParticleFault(path, std::strerror(errno));
        return false;
    }
    uint32_t size = 0;
    uint32_t fields[ParticleParams::kFieldCount];
    // The size field must be 80 before any field is read, and the loop stops at the first read
    // that comes up short.
    bool ok = ReadU32(file, &size) && size == ParticleParams::kRecordSize;
    for (int i = 0; ok && i < ParticleParams::kFieldCount; ++i)
        ok = ReadU32(file, &fields[i]);
    if (ok) {
        // The record is written only here, after all 20 fields have arrived, so a cut-short file
        // leaves it as it was. A null record still lets the name be read.
        ParticleParams read;
        static_assert(sizeof fields == sizeof read);
        std::memcpy(&read, fields, sizeof read);
        for (int i : kScaledFields)
            read.Float(i) *= kFileScale;
        if (record)
            *record = read;
        uint32_t length = 0;
        if (ReadU32(file, &length))
            ReadName(file, length, name, nameSize);
    }
    fclose(file);
    if (!ok)
        NoteParticleFault(path, "the record is cut short or not of this kind");
    return ok;
}

void LoadSmokeParams() { LoadParticleFile("smoke.par", &g_smokeParams, g_smokeName, kParticleNameSize); }

void LoadFireParams()
{
    LoadParticleFile("fire1.par", &g_fire1Params, g_fire1Name, kParticleNameSize);
    // These changes apply even when fire1.par did not load, and then act on what the record held
    // before: a life of 8 becomes 4, and a count of 250 becomes 260.
    g_fire1Params.life *= 0.5f;
    g_fire1Params.speedMin = 1.0f;
    g_fire1Params.speedMax = 1.0f;
    // A count at the top of its range stays there.
    g_fire1Params.count =
        g_fire1Params.count > INT32_MAX - kFireCountExtra ? INT32_MAX : g_fire1Params.count + kFireCountExtra;
    LoadParticleFile("fire2.par", &g_fire2Params, g_fire2Name, kParticleNameSize);
}
