// The default remake of the content pack loaded through the project on a real device, shared by
// the tests of a suite (loading takes seconds): HOME is a scratch folder holding the default
// slot 0, the working folder the content pack, and the song a faked MCI device of 120 seconds
// whose position the test sets; the seeks the program sends move it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/default_remake_home.h"
#include "app/ordinary_user.h"
#include "code/fake_direct3d.h"
#include "ivek.h"
#include "mci/mci.h"
#include "musicplayer.h"
#include "videoproject.h"
#include "win32/win32.h"

struct LoadedRemake
{
    static constexpr int kSongMs = 120000;

    // Builds the engine, the folders (the scratch HOME made from the mkdtemp pattern) and the
    // project and loads slot 0; false when any step fails.
    bool Start(const char* homePattern = "/tmp/scenoria-remake-XXXXXX")
    {
        win32::ResetForTests();
        win32::WNDCLASSA wc;
        wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
            return win32::DefWindowProcA(w, m, wp, lp);
        };
        wc.lpszClassName = "remake_fixture";
        win32::RegisterClassA(wc);
        window = win32::CreateWindowA("remake_fixture", "t", win32::WS_OVERLAPPED | win32::WS_CAPTION, 0, 0, 640, 480,
                                      nullptr, nullptr, nullptr);
        engine = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter;
        vekDeviceSettings settings;
        settings.showDialog = 0;
        settings.mode = -1;
        settings.minColourBits = 24;
        settings.preferredColourBits = 32;
        engine->m_window = window;
        if (!window || !engine->Init(settings) || !engine->ResetDevice())
            return false;
        // Some tests act as an ordinary user while the remake is loaded.
        if (!scratch.Enter(homePattern, ReadableByAnOrdinaryUser(SCENORIA_CONTENT_DIR)))
            return false;
        mci::SetInterceptor([this](const std::string& command, std::string& reply, mci::MCIERROR& result) {
            result = 0;
            if (command.find(" length") != std::string::npos)
                reply = std::to_string(kSongMs);
            if (command.find(" position") != std::string::npos)
                reply = std::to_string(positionMs);
            if (const size_t to = command.find(" to "); command.rfind("seek ", 0) == 0 && to != std::string::npos)
                positionMs = std::atoi(command.c_str() + to + 4);
            return true;
        });
        engine->SetRootFromCurrentDirectory();
        engine->SetTextureFolder("art/textures", true);
        engine->SetModelFolder("art/vek", true);
        project = std::make_unique<VideoProject>();
        g_project = project.get();
        project->SetMusicPlayer(&music);
        project->SetSlot(0);
        return project->LoadModule() && project->LoadedSetCount() == 5;
    }

    void Stop()
    {
        music.CloseAll();
        if (project)
            project->Unload();
        g_project = nullptr;
        project.reset();
        mci::SetInterceptor(nullptr);
        scratch.Leave();
        engine.reset();
        g_vekReporter = nullptr;
        win32::ResetForTests();
        for (vekMatrix* m : {&g_vekViewMatrix, &g_vekInvViewMatrix, &g_vekProjMatrix, &g_vekViewProjMatrix})
            m->Identity();
    }

    std::filesystem::path Slots() const { return scratch.Slots(); }

    win32::HWND window = nullptr;
    std::unique_ptr<ivekEngine> engine;
    fake::Reporter reporter;
    DefaultRemakeHome scratch;
    int positionMs = 0;
    MusicPlayer music;
    std::unique_ptr<VideoProject> project;
};
