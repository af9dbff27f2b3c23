#include "musicplayer.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mci/mci.h"
#include "songbytes.h"
#include "userfolders.h"
#include "vekbase.h"
#include "vekreport.h"
#include "win32/win32.h"

namespace {

constexpr size_t kReplySize = 64;
// Largest scrambled song read into memory.
constexpr long kMaxSongFileBytes = 256L * 1024 * 1024;

// Formats a command into the slot's buffer; false (nothing written) when it does not fit.
bool FormatCommand(MusicSlot* slot, const char* format, ...)
{
    char text[sizeof slot->command];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text)
        return false;
    std::memcpy(slot->command, text, static_cast<size_t>(n) + 1);
    return true;
}

// Sends the slot's command; the reply, when asked for, goes to reply.
mci::MCIERROR SendCommand(MusicSlot* slot, char* reply = nullptr, uint32_t replySize = 0)
{
    return mci::mciSendStringA(slot->command, reply, replySize, nullptr);
}

// Sends a command without a reply whose result is not needed.
void SendSimple(MusicSlot* slot, const char* format)
{
    if (FormatCommand(slot, format, slot->alias))
        SendCommand(slot);
}

// Halts a playing slot by the command ("pause" or "stop"); false when the slot is not open.
bool HaltSlot(MusicSlot* slot, const char* format)
{
    if (!slot || !slot->open)
        return false;
    if (!slot->playing)
        return true;
    SendSimple(slot, format);
    slot->playing = 0;
    slot->paused = 1;
    return true;
}

// A path the open command can carry: no quote ends it early and no control character.
bool PathFitsCommand(const std::string& path)
{
    for (unsigned char c : path)
        if (c == '"' || c < 0x20 || c == 0x7f)
            return false;
    return !path.empty();
}

bool EndsWithNoCase(const std::string& ext, const char* wanted)
{
    if (ext.size() != std::strlen(wanted))
        return false;
    for (size_t i = 0; i < ext.size(); i++)
        if (std::tolower(static_cast<unsigned char>(ext[i])) != wanted[i])
            return false;
    return true;
}

// Reads a scrambled song whole and restores it into the temporary file. The partial file is
// removed on failure, whose reason goes to fault and, unless quiet, to the log.
bool RestoreSong(const char* fileName, const std::string& temporary, std::string* fault, bool quiet)
{
    const auto report = [quiet](const std::string& text) {
        if (!quiet)
            vekReportText(text.c_str(), 0);
    };
    FILE* in = std::fopen(fileName, "rb");
    if (!in) {
        *fault = std::strerror(errno);
        report(std::string("Cannot open the song ") + fileName + ": " + *fault);
        return false;
    }
    std::vector<uint8_t> bytes;
    long size = -1;
    if (std::fseek(in, 0, SEEK_END) == 0)
        size = std::ftell(in);
    bool ok = size >= 0 && size <= kMaxSongFileBytes && std::fseek(in, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    }
    std::fclose(in);
    if (!ok) {
        *fault = "the file cannot be read";
        report(std::string("Cannot read the song ") + fileName);
        return false;
    }
    for (uint8_t& b : bytes)
        b = RestoreSongByte(b);

    // Hidden and temporary attributes do not exist here; the file is private to its owner.
    win32::HANDLE file = win32::CreateFileA(
        temporary.c_str(), win32::GENERIC_READ | win32::GENERIC_WRITE, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE,
        nullptr, win32::CREATE_ALWAYS, win32::FILE_ATTRIBUTE_HIDDEN | win32::FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == win32::INVALID_HANDLE_VALUE) {
        *fault = "the temporary song " + temporary + " cannot be made";
        report("Cannot create the temporary song " + temporary);
        return false;
    }
    win32::DWORD written = 0;
    const bool complete =
        win32::WriteFile(file, bytes.data(), static_cast<win32::DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    const bool closed = win32::CloseHandle(file);
    if (!complete || !closed) {
        *fault = "the temporary song " + temporary + " cannot be written";
        report("Cannot write the temporary song " + temporary);
        DeleteFileSilently(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

void DeleteFileSilently(const char* path)
{
    if (!path || !*path)
        return;
    // The shell takes a list of paths ended by an empty one.
    std::string list = path;
    list.push_back('\0');
    list.push_back('\0');
    win32::SHFILEOPSTRUCTA operation;
    operation.wFunc = win32::FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = win32::FOF_SILENT | win32::FOF_NOCONFIRMATION;
    win32::SHFileOperationA(&operation);
}

std::string MusicPlayer::TemporarySongPath()
{
    const std::string folder = GetUserFolder(USER_FOLDER_APPDATA);
    return folder.empty() ? std::string() : folder + "/tmp.mp3";
}

MusicPlayer::~MusicPlayer()
{
    CloseAll();
    delete m_group;
}

bool MusicPlayer::Restart()
{
    Reset();
    m_group = new vekNamedGroup;
    return true;
}

void MusicPlayer::Reset()
{
    CloseAll();
    delete m_group;
    m_group = nullptr;
    m_current = nullptr;
}

MusicSlot* MusicPlayer::FindSlot(const char* name)
{
    if (!name)
        return nullptr;
    for (MusicSlot& slot : m_slots)
        if (!slot.free && slot.name == name)
            return &slot;
    return nullptr;
}

bool MusicPlayer::Select(const char* name, int flag)
{
    m_selected = 0;
    m_openFault.clear();
    if (!name)
        return false;
    MusicSlot* slot = FindSlot(name);
    if (!slot) {
        for (int i = 0; i < kMusicSlotCount && !slot; i++)
            if (m_slots[i].free)
                slot = &m_slots[i];
        if (!slot) {
            m_openFault = "every song place is in use";
            return false;
        }
        if (!Open(slot, name, static_cast<int>(slot - m_slots), flag, &m_openFault, m_quiet))
            return false;
    }
    m_current = slot;
    m_selected = 1;
    return true;
}

bool MusicPlayer::Play(const char* name, int flag)
{
    if (!Select(name, flag) || !m_current->open)
        return false;
    SendSimple(m_current, "play mymusic%d");
    m_current->playing = 1;
    m_current->paused = 0;
    return true;
}

void MusicPlayer::PauseByName(const char* name)
{
    MusicSlot* slot = FindSlot(name);
    if (slot && slot == m_current)
        Pause(slot);
}

void MusicPlayer::CloseByName(const char* name)
{
    MusicSlot* slot = FindSlot(name);
    if (!slot)
        return;
    Stop(slot);
    CloseSlot(slot);
    m_current = nullptr;
}

void MusicPlayer::CloseAll()
{
    for (MusicSlot& slot : m_slots) {
        if (slot.free)
            continue;
        Stop(&slot);
        CloseSlot(&slot);
    }
    m_current = nullptr;
}

bool MusicPlayer::CurrentPosition(float* seconds, float* fraction)
{
    *seconds = 0.0f;
    *fraction = 0.0f;
    if (!m_current || !GetPosition(m_current, seconds, fraction)) {
        *seconds = 0.0f;
        *fraction = 0.0f;
        return false;
    }
    return true;
}

void MusicPlayer::SeekCurrent(float fraction)
{
    if (m_current)
        Seek(m_current, fraction);
}

float MusicPlayer::FractionToSeconds(float fraction) const
{
    if (!m_current || !m_current->open)
        return 0.0f;
    return fraction * m_current->length;
}

bool MusicPlayer::Pause(MusicSlot* slot) { return HaltSlot(slot, "pause mymusic%d wait"); }

bool MusicPlayer::Stop(MusicSlot* slot) { return HaltSlot(slot, "stop mymusic%d wait"); }

void MusicPlayer::Seek(MusicSlot* slot, float fraction)
{
    if (!slot || !slot->open)
        return;
    // A fraction that is not a number, or a time past what an int holds, is clamped.
    double ms = static_cast<double>(fraction) * static_cast<double>(slot->length) * 1000.0;
    if (!(ms > 0.0))
        ms = 0.0;
    if (ms > 2147483647.0)
        ms = 2147483647.0;
    if (FormatCommand(slot, "seek mymusic%d to %d", slot->alias, static_cast<int>(ms)))
        SendCommand(slot);
    slot->playing = 0;
    slot->paused = 1;
}

bool MusicPlayer::GetPosition(MusicSlot* slot, float* seconds, float* fraction)
{
    if (!slot || !slot->open)
        return false;
    char reply[kReplySize] = {};
    if (!FormatCommand(slot, "status mymusic%d position", slot->alias))
        return false;
    if (SendCommand(slot, reply, sizeof reply) != 0)
        return false;
    float ms = 0.0f;
    if (std::sscanf(reply, "%f", &ms) != 1 || !std::isfinite(ms))
        return false;
    *seconds = ms * 0.001f;
    // A song without a length has no fraction.
    float f = slot->length > 0.0f && std::isfinite(slot->length) ? *seconds / slot->length : 0.0f;
    if (!std::isfinite(f))
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    *fraction = f;
    return true;
}

bool MusicPlayer::Open(MusicSlot* slot, const char* fileName, int n, int flag, std::string* fault, bool quiet)
{
    std::string ownFault;
    if (!fault)
        fault = &ownFault;
    fault->clear();
    if (!slot || !fileName)
        return false;
    slot->name = fileName;
    slot->flag = flag;
    const std::string name = fileName;
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    bool restored = false;
    if (EndsWithNoCase(ext, ".mp3") || EndsWithNoCase(ext, ".wav")) {
        slot->openedPath = name;
    } else {
        const std::string temporary = TemporarySongPath();
        if (temporary.empty()) {
            *fault = "no folder holds its temporary copy";
            return false;
        }
        if (!RestoreSong(fileName, temporary, fault, quiet))
            return false;
        slot->openedPath = temporary;
        restored = true;
    }
    auto fail = [&](const std::string& why) {
        *fault = why;
        if (!quiet)
            vekReportText(("Cannot open the song " + name + ": " + why).c_str(), 0);
        if (restored)
            DeleteFileSilently(slot->openedPath.c_str());
        return false;
    };

    slot->alias = n;
    // The path goes between quotes: one that holds a quote or a control character would change
    // the command, and one that does not fit would be cut into another path.
    if (!PathFitsCommand(slot->openedPath))
        return fail("its path holds a quote or a control character");
    if (!FormatCommand(slot, "open \"%s\" alias mymusic%d wait", slot->openedPath.c_str(), n))
        return fail("its path is too long");
    mci::MCIERROR error = SendCommand(slot);
    if (error != 0) {
        const std::string reader = mci::LastFault();
        return fail(reader.empty() ? mci::ErrorText(error) : reader);
    }

    SendSimple(slot, "set mymusic%d time format milliseconds");
    char reply[kReplySize] = {};
    float ms = 0.0f;
    if (FormatCommand(slot, "status mymusic%d length", n))
        error = SendCommand(slot, reply, sizeof reply);
    if (error != 0 || std::sscanf(reply, "%f", &ms) != 1) {
        // The device is open under the alias: close it so that the slot can be used again.
        SendSimple(slot, "close mymusic%d wait");
        return fail(error != 0 ? mci::ErrorText(error) : std::string("its length is unknown"));
    }
    slot->length = std::isfinite(ms) && ms > 0.0f ? ms * 0.001f : 0.0f;
    slot->open = 1;
    slot->paused = 0;
    slot->playing = 0;
    slot->free = 0;
    return true;
}

void MusicPlayer::CloseSlot(MusicSlot* slot)
{
    if (!slot)
        return;
    if (slot->open)
        SendSimple(slot, "close mymusic%d wait");
    slot->open = 0;
    slot->free = 1;
    // Only one temporary song exists; it goes with whichever slot closes.
    const std::string temporary = TemporarySongPath();
    std::error_code ec;
    if (!temporary.empty() && std::filesystem::exists(temporary, ec))
        DeleteFileSilently(temporary.c_str());
}
