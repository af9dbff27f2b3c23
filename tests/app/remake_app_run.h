// The whole application started in the content folder with a fresh HOME that holds the default
// remake's slot files, the remake loaded from the main menu; the test drives its main loop one
// turn at a time.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/default_remake_home.h"
#include "globals.h"
#include "ivek.h"
#include "remakeapp.h"
#include "screens.h"
#include "win32/win32.h"

class RemakeAppRun
{
public:
    // A copy of the content pack made of links to the build's files, in a scratch folder made from
    // the mkdtemp pattern: a damaged file replaces its link. Its "content" folder; a failed step
    // fails the running test.
    static std::filesystem::path LinkedContentPack(const char* pattern)
    {
        namespace fs = std::filesystem;
        std::string name = pattern;
        if (!mkdtemp(name.data())) {
            ADD_FAILURE() << "no scratch folder from " << pattern;
            return {};
        }
        const fs::path content = fs::path(name) / "content";
        const fs::path from = SCENORIA_CONTENT_DIR;
        for (const auto& e : fs::recursive_directory_iterator(from)) {
            const fs::path to = content / fs::relative(e.path(), from);
            if (e.is_directory())
                fs::create_directories(to);
            else
                fs::create_symlink(e.path(), to);
        }
        return content;
    }

    // Runs in the content folder. A failed step fails the running test: callers check
    // HasFatalFailure().
    void StartApp(const char* homePattern, const std::filesystem::path& content = SCENORIA_CONTENT_DIR)
    {
        win32::ResetForTests();
        win32::SetMessageBoxesEnabled(false);
        ASSERT_TRUE(m_scratch.Enter(homePattern, content));

        g_newUi = 1;
        m_app = std::make_unique<RemakeApp>();
        ASSERT_TRUE(m_app->Init(nullptr));
        ASSERT_TRUE(m_app->Resume());
        ASSERT_TRUE(m_app->Screen(SCREEN_MAIN_MENU)->SwitchModule(0));
    }

    // Shuts the application down, gives back the working folder and HOME, removes the scratch HOME.
    void StopApp()
    {
        if (m_app)
            m_app->Shutdown();
        m_app.reset();
        g_newUi = 0;
        m_scratch.Leave();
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
    // Turns the main loop until done() holds, for at most a minute of the wall clock; whether it
    // came to hold.
    template <class Done>
    bool TurnUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !Turn())
                return false;
        }
        return true;
    }
    bool Click(vekButton& b)
    {
        return Turn([&] { b.m_clicked = 1; });
    }
    bool Key(int key)
    {
        return Turn([&] { g_vekEngine->m_input.m_keys[key].pressed = 1; });
    }

    const std::filesystem::path& Home() const { return m_scratch.home; }

    std::unique_ptr<RemakeApp> m_app;
    DefaultRemakeHome m_scratch;
};
