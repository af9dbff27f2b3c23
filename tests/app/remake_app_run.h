// The whole application started in the content folder with a fresh HOME that holds the default
// remake's slot files, the remake loaded from the main menu; the test drives its main loop one
// turn at a time.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "globals.h"
#include "ivek.h"
#include "remakeapp.h"
#include "screens.h"
#include "win32/win32.h"

class RemakeAppRun
{
public:
    // A failed step fails the running test: callers check HasFatalFailure().
    void StartApp(const char* homePattern)
    {
        namespace fs = std::filesystem;
        win32::ResetForTests();
        win32::SetMessageBoxesEnabled(false);
        std::string pattern = homePattern;
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        const char* h = getenv("HOME");
        m_savedHome = h ? h : "";
        setenv("HOME", m_home.c_str(), 1);
        const fs::path fixtures = SCENORIA_FIXTURE_DIR;
        const fs::path slots = m_home / "Documents" / "Scenoria" / "My Mods" / "music02";
        fs::create_directories(slots);
        for (const auto& f : fs::directory_iterator(fixtures / "mymods" / "music02"))
            fs::copy_file(f.path(), slots / f.path().filename());
        m_savedCwd = fs::current_path();
        fs::current_path(SCENORIA_CONTENT_DIR);

        g_newUi = 1;
        m_app = std::make_unique<RemakeApp>();
        ASSERT_TRUE(m_app->Init(nullptr));
        ASSERT_TRUE(m_app->Resume());
        ASSERT_TRUE(m_app->Screen(SCREEN_MAIN_MENU)->SwitchModule(0));
    }

    // Shuts the application down, gives back the working folder and HOME, removes the scratch HOME.
    void StopApp()
    {
        namespace fs = std::filesystem;
        if (m_app)
            m_app->Shutdown();
        m_app.reset();
        g_newUi = 0;
        if (!m_savedCwd.empty())
            fs::current_path(m_savedCwd);
        setenv("HOME", m_savedHome.c_str(), 1);
        std::error_code ec;
        if (!m_home.empty()) {
            fs::permissions(m_home, fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(m_home, ec);
        }
        win32::ResetForTests();
    }

    // One turn of the main loop; before is done between drawing and the frame's update.
    template <class Fn>
    bool Turn(Fn before)
    {
        if (!m_app->Render())
            return false;
        before();
        return m_app->Frame();
    }
    bool Turn()
    {
        return Turn([] {});
    }
    bool Click(vekButton& b)
    {
        return Turn([&] { b.m_clicked = 1; });
    }
    bool Key(int key)
    {
        return Turn([&] { g_vekEngine->m_input.m_keys[key].pressed = 1; });
    }

    std::unique_ptr<RemakeApp> m_app;
    std::filesystem::path m_home, m_savedCwd;
    std::string m_savedHome;
};
