// The program started in a copy of the content pack whose files a test damages, walked from
// screen to screen by the test with the red texts its screens print collected.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/file_text.h"
#include "app/printed_texts.h"
#include "app/remake_app_run.h"
#include "menuscreen.h"

// How a file of the content pack is damaged.
enum class Damage {
    kMoved,          // gone
    kCutToATenth,    // its first tenth kept
    kCutToHalf,      // its first half kept
    kCutToTwoFifths, // its first two fifths kept
    kFirstTwoLines,  // its first two lines kept
    kLinkedToSelf,   // a link to itself, which the system refuses to follow
};

inline void PrintTo(Damage damage, std::ostream* os)
{
    switch (damage) {
    case Damage::kMoved:
        *os << "moved";
        return;
    case Damage::kCutToATenth:
        *os << "cut to a tenth";
        return;
    case Damage::kCutToHalf:
        *os << "cut to half";
        return;
    case Damage::kCutToTwoFifths:
        *os << "cut to two fifths";
        return;
    case Damage::kFirstTwoLines:
        *os << "cut after two lines";
        return;
    case Damage::kLinkedToSelf:
        *os << "linked to itself";
        return;
    }
}

// The bytes of the file of a linked content pack (RemakeAppRun::LinkedContentPack) as the build
// made it.
inline std::string OriginalContent(const std::filesystem::path& content, const char* name)
{
    std::ifstream in(std::filesystem::read_symlink(content / name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Puts text in the place of the linked pack's file.
inline void ReplaceContent(const std::filesystem::path& content, const char* name, const std::string& text)
{
    std::filesystem::remove(content / name);
    WriteText(content / name, text);
}

// Damages the linked pack's file.
inline void BreakContent(const std::filesystem::path& content, const char* name, Damage damage)
{
    const std::filesystem::path file = content / name;
    const std::string bytes = OriginalContent(content, name);
    switch (damage) {
    case Damage::kMoved:
        std::filesystem::remove(file);
        break;
    case Damage::kCutToATenth:
        ReplaceContent(content, name, bytes.substr(0, bytes.size() / 10));
        break;
    case Damage::kCutToHalf:
        ReplaceContent(content, name, bytes.substr(0, bytes.size() / 2));
        break;
    case Damage::kCutToTwoFifths:
        ReplaceContent(content, name, bytes.substr(0, bytes.size() * 2 / 5));
        break;
    case Damage::kFirstTwoLines:
        ReplaceContent(content, name, bytes.substr(0, bytes.find('\n', bytes.find('\n') + 1) + 1));
        break;
    case Damage::kLinkedToSelf:
        std::filesystem::remove(file);
        std::filesystem::create_symlink(file, file);
        break;
    }
}

// TestBase: the GoogleTest fixture it is (a parameterised one, say).
template <class TestBase = testing::Test>
class ScreenWalk : public TestBase, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        // The content pack as links to the build's files: a damaged file replaces its link.
        content_ = LinkedContentPack("/tmp/scenoria-walk-XXXXXX");
        ASSERT_FALSE(content_.empty());
    }
    void TearDown() override
    {
        collected_.reset();
        StopApp();
        if (!log_.empty())
            unsetenv("SCENORIA_DEBUG_LOG");
        std::error_code ec;
        if (!content_.empty())
            std::filesystem::remove_all(content_.parent_path(), ec);
    }

    // The program's log goes to a file beside the content pack while the test runs.
    void KeepLog()
    {
        log_ = content_.parent_path() / "debug.log";
        setenv("SCENORIA_DEBUG_LOG", log_.c_str(), 1);
    }
    // Starts the program in the content pack; the texts it prints are collected.
    void Start()
    {
        StartApp("/tmp/scenoria-walk-home-XXXXXX", content_);
        collected_.emplace(&printed_);
    }

    // The bytes of the pack's file as the build made it.
    std::string Original(const char* name) const { return OriginalContent(content_, name); }
    // Puts text in the place of the pack's file.
    void Replace(const char* name, const std::string& text) { ReplaceContent(content_, name, text); }
    void Break(const char* name, Damage damage) { BreakContent(content_, name, damage); }
    // The text with its first "@" standing for the content folder.
    std::string InContent(std::string text) const
    {
        if (const size_t at = text.find('@'); at != std::string::npos)
            text.replace(at, 1, content_.string());
        return text;
    }

    MenuScreen* Current() const { return static_cast<MenuScreen*>(m_app->CurrentState()); }
    template <class S>
    S& ScreenOf(int screen)
    {
        return *static_cast<S*>(m_app->Screen(screen));
    }
    // Draws a few frames; the texts printed in them, as one.
    std::string Frames()
    {
        std::string shown;
        for (const std::string& frame : DrawFrames())
            shown += frame;
        return shown;
    }
    // Draws a few frames; the texts printed in the last one.
    std::string LastOfFrames() { return DrawFrames().back(); }
    // Leaves for that screen and draws a few frames there; with load, the default remake is
    // loaded first, as a click would load it. The texts printed there, as one; none, the failure
    // told, when the remake does not load or the screen is not reached: callers assert on it.
    [[nodiscard]] std::optional<std::string> GoTo(int screen, bool load = false)
    {
        bool loaded = true;
        const bool turned = Turn([&] {
            if (load)
                loaded = Current()->SwitchModule(kDefaultRemakeSlot);
            Current()->LeaveTo(screen);
        });
        if (!loaded) {
            ADD_FAILURE() << "the default remake did not load";
            return std::nullopt;
        }
        if (!turned || !TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(screen); })) {
            ADD_FAILURE() << "screen " << screen << " was not reached";
            return std::nullopt;
        }
        return Frames();
    }

    // How often the log holds the text.
    size_t Logged(const std::string& text) const
    {
        const std::string log = ReadText(log_);
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
            count++;
        return count;
    }

    static constexpr int kFramesDrawn = 3;
    std::filesystem::path content_;
    std::filesystem::path log_; // empty unless KeepLog
    std::vector<std::string> printed_;
    std::optional<PrintedTextsCollected> collected_;

private:
    // The texts printed in each of a few frames drawn, one string a frame.
    std::vector<std::string> DrawFrames()
    {
        std::vector<std::string> frames;
        for (int i = 0; i < kFramesDrawn; i++) {
            printed_.clear();
            EXPECT_TRUE(Turn());
            std::string& shown = frames.emplace_back();
            for (const std::string& line : printed_)
                shown += line;
        }
        return frames;
    }
};
