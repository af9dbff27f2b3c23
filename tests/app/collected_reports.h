// The engine's reports, collected in place of being printed for as long as this lives. None of
// them may end with a full stop: the reporter adds one to every line it writes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vekerror.h"
#include "vekreport.h"

class CollectedReports
{
public:
    CollectedReports() : m_previous(g_vekReporter)
    {
        Store().clear();
        m_reporter.SetMessageBoxes(false);
        m_reporter.SetCallback(&Collect);
        g_vekReporter = &m_reporter;
    }
    ~CollectedReports() { g_vekReporter = m_previous; }
    CollectedReports(const CollectedReports&) = delete;
    CollectedReports& operator=(const CollectedReports&) = delete;

    // The reports so far, in their order.
    const std::vector<std::string>& Texts() const { return Store(); }
    void Clear() { Store().clear(); }

private:
    // The reporter's callback takes no context: one store serves the one collector that lives.
    static std::vector<std::string>& Store()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    static void Collect(const char* text)
    {
        const std::string& kept = Store().emplace_back(text);
        EXPECT_TRUE(kept.empty() || kept.back() != '.') << "the reporter writes two full stops: " << kept;
    }

    vekErrorReporter* const m_previous;
    ivekErrorReporter9 m_reporter;
};
