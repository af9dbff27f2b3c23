// The texts the screens print over the picture, collected in place of drawn.
#pragma once

#include <string>
#include <vector>

#include "vekoverlaytext.h"
#include "vekrend.h"

// Where the red texts printed go (a notice's lines, not their shadows), in order; none while
// null.
inline std::vector<std::string>* g_printed = nullptr;

// A notice's line, as against its shadow and the white texts.
inline bool IsRedText(const vekOverlayText& entry) { return entry.red > entry.green; }

// A stand-in for the renderer's printing that collects into g_printed.
inline bool CollectText(const vekOverlayText& entry)
{
    if (g_printed && IsRedText(entry))
        g_printed->push_back(entry.text);
    return true;
}

// While it lives, the red texts printed go into texts in place of being drawn.
class PrintedTextsCollected
{
public:
    explicit PrintedTextsCollected(std::vector<std::string>* texts) : m_saved(vekRenderer::s_printText)
    {
        vekRenderer::s_printText = &CollectText;
        g_printed = texts;
    }
    ~PrintedTextsCollected()
    {
        g_printed = nullptr;
        vekRenderer::s_printText = m_saved;
    }
    PrintedTextsCollected(const PrintedTextsCollected&) = delete;
    PrintedTextsCollected& operator=(const PrintedTextsCollected&) = delete;

private:
    bool (*const m_saved)(const vekOverlayText&);
};

// The characters of a text without its spaces and line breaks: a message breaks a path anywhere.
inline std::string Letters(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n')
            out += c;
    return out;
}
