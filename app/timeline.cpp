#include "timeline.h"

#include <climits>
#include <cstdio>
#include <string>

#include "filesteps.h"
#include "slotfile.h"

namespace {

constexpr int kResetCapacity = 5;
constexpr int kGrowth = 10;

enum class KeyInsertion { Exact, Merging };

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One decimal int as "%d" scans it (blanks, an optional sign, digits), independent of the
// locale; false when there is none or it does not fit an int.
bool ReadInt(std::FILE* f, int* out)
{
    int c = std::fgetc(f);
    while (c != EOF && IsBlank(c))
        c = std::fgetc(f);
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = std::fgetc(f);
    }
    if (c < '0' || c > '9') {
        if (c != EOF)
            std::ungetc(c, f);
        return false;
    }
    long long value = 0;
    bool overflow = false;
    for (; c >= '0' && c <= '9'; c = std::fgetc(f)) {
        if (!overflow) {
            value = value * 10 + (c - '0');
            overflow = value > static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (c != EOF)
        std::ungetc(c, f);
    if (negative)
        value = -value;
    if (overflow || value < INT_MIN || value > INT_MAX)
        return false;
    *out = static_cast<int>(value);
    return true;
}

bool IsKeptKey(int t, int v) { return t >= 0 && t <= kTimelineEndTime && v >= 0 && v <= kTimelineLastValue; }

// Writes text through a slot file writer: whole or not at all, flushed to the disk, and part
// of the open slot save of its folder.
bool ReplaceFile(const char* path, const char* mode, const std::string& text)
{
    if (!path || !*path)
        return false;
    SlotFileWriter file(path);
    return file.Open(mode) && file.Write(text) && file.Commit();
}

// The count line and one "time value" line per key; "%d" prints no grouping in any locale.
std::string KeyText(const TimelineKey* keys, int count)
{
    char line[32];
    std::snprintf(line, sizeof line, "%d\n", count);
    std::string text = line;
    for (int i = 0; i < count; i++) {
        std::snprintf(line, sizeof line, "%d %d\n", keys[i].time, keys[i].value);
        text += line;
    }
    return text;
}

} // namespace

Timeline::~Timeline() { Clear(); }

void Timeline::Clear()
{
    delete[] m_keys;
    m_keys = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void Timeline::Reset()
{
    Clear();
    m_keys = new TimelineKey[kResetCapacity];
    m_capacity = kResetCapacity;
    m_keys[0] = {0, 0};
    m_count = 1;
}

int Timeline::IndexAt(int t) const
{
    // Binary search for the first key after t.
    int low = 0, high = m_count;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (m_keys[mid].time <= t)
            low = mid + 1;
        else
            high = mid;
    }
    return low - 1;
}

int Timeline::FirstIndexFrom(int t) const
{
    int low = 0, high = m_count;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (m_keys[mid].time < t)
            low = mid + 1;
        else
            high = mid;
    }
    return low < m_count ? low : -1;
}

void Timeline::InsertAt(int index, int t, int v)
{
    if (m_count == m_capacity) {
        const int capacity = m_capacity + kGrowth;
        TimelineKey* keys = new TimelineKey[capacity];
        for (int i = 0; i < m_count; i++)
            keys[i] = m_keys[i];
        delete[] m_keys;
        m_keys = keys;
        m_capacity = capacity;
    }
    for (int i = m_count; i > index; i--)
        m_keys[i] = m_keys[i - 1];
    m_keys[index] = {t, v};
    m_count++;
}

void Timeline::Insert(int t, int v)
{
    const int k = IndexAt(t);
    if (k != -1 && m_keys[k].time == t)
        m_keys[k].value = v;
    else
        InsertAt(k + 1, t, v);
    RemoveRepeats();
}

void Timeline::InsertMerging(int t, int v)
{
    const int k = IndexAt(t);
    // Key k lies at or before t, so the distance is t - time; done in 64 bits for extreme times.
    if (k != -1 && static_cast<long long>(t) - m_keys[k].time < kTimelineMergeDistance)
        m_keys[k] = {t, v};
    else
        InsertAt(k + 1, t, v);
    RemoveRepeats();
}

void Timeline::SetValueFrom(int t, int v)
{
    const int k = IndexAt(t);
    if (k != -1 && m_keys[k].value != v)
        m_keys[k].value = v;
    RemoveRepeats();
}

int Timeline::RemoveRepeats()
{
    // One pass: each key is kept when its value differs from the last key kept.
    if (m_count < 2)
        return m_count;
    int kept = 1;
    for (int i = 1; i < m_count; i++)
        if (m_keys[i].value != m_keys[kept - 1].value)
            m_keys[kept++] = m_keys[i];
    m_count = kept;
    return m_count;
}

namespace {

void LoadKeys(Timeline* timeline, const char* path, KeyInsertion insertion)
{
    timeline->Clear();
    std::FILE* f = path ? OpenReadStep(path, "rt") : nullptr;
    if (!f) {
        timeline->Reset();
        return;
    }
    // The keys go in one by one through the insertions, never allocated from the count, so
    // a damaged file cannot over-allocate and what is kept stays sorted without repeats.
    int count = 0;
    if (ReadInt(f, &count)) {
        for (int i = 0; i < count && i < kTimelineMaxFileKeys; i++) {
            int t = 0, v = 0;
            if (!ReadInt(f, &t) || !ReadInt(f, &v))
                break;
            if (!IsKeptKey(t, v))
                continue;
            if (insertion == KeyInsertion::Merging)
                timeline->InsertMerging(t, v);
            else
                timeline->Insert(t, v);
        }
    }
    std::fclose(f);
}

} // namespace

void Timeline::LoadSceneFileAt(const char* path) { LoadKeys(this, path, KeyInsertion::Merging); }

bool Timeline::SaveSceneFileAt(const char* path) const { return ReplaceFile(path, "wt", KeyText(m_keys, m_count)); }

void Timeline::LoadCameraFileAt(const char* path) { LoadKeys(this, path, KeyInsertion::Exact); }

bool Timeline::SaveCameraFileAt(const char* path) const
{
    // The trailing number is 0 written with "%.2f", spelled out so no locale changes its point.
    return ReplaceFile(path, "w", KeyText(m_keys, m_count) + "0.00");
}
