/*
 * Turns engine codes, Direct3D results and free texts into one message in a shared buffer, then
 * sends it through Output to the debugger and, when set up, to a message box, a log file and a
 * callback. Report and ReportText fill the buffer and filter the box bit; Output adds the
 * "<source,line>" tag and delivers. The HResultText step is virtual, so the Direct3D 9 reporter
 * supplies the result names. The free functions at the end go to the global reporter, or to a
 * built-in Direct3D 9 reporter when none is set.
 */
#include "vekerror.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vekreport.h"
#include "win32/win32.h"

namespace {

// The message being reported and the line number while it is formatted. Reports are not
// re-entrant: a report from inside the callback overwrites the text being delivered.
char s_text[vekErrorTextSize];
// Twelve bytes hold any int32_t in decimal: "-2147483648" is 11 characters plus the terminator.
char s_line[12];

// Longest message in characters, 259, leaving room for the terminator.
constexpr size_t kMaxText = vekErrorTextSize - 1;

// Indexed by vekErrorCode value, so the order must match the enum: entry 8 is "File Loading
// Aborted" for VEK_ERR_LOAD_ABORTED. Null entries (0, 20, 21) have no text and get the UNKNOWN
// wording from MessageText.
const char* const kMessages[] = {
    nullptr,
    "Default device not supported, force to last valid",
    "Invalid Bit Format (<=8bits)",
    "DirectX7 not installed",
    "No texture name specified for Bulb objects. See vekLightManager",
    "Reference count not null while deleting object",
    "An Auxiliary point frame does not have a parent and therefore will not be accounted as an Auxiliary point",
    "An Auxiliary point frame has a child and therefore will not be accounted as an Auxiliary point",
    "File Loading Aborted",
    "Not found in list",
    "Morph target not found",
    "Anim count corrupted",
    "A mesh is without material. This may crash the application",
    "Problem restoring a texture",
    "Could not open output file",
    "Could not init vertex object",
    "Pos key not found",
    "Rot key not found",
    "Scale key not found",
    "Morph key not found",
    nullptr,
    nullptr,
    "Vertex reference not found",
    "Index reference not found",
    "Unknown file type",
    "Unknown data type",
    "Could not init index object",
    "Could not init strip object",
    "Could not init bone index object",
    "Material reference not found",
    "Applied material table reference not found",
    "Bone vertex reference not found",
    "Strip reference not found",
    "No bone defined in bone item",
    "Bone reference not found",
    "Parent frame not found",
    "Child frame not found",
    "Sister frame not found",
    "Two top frames found",
    "No top frame found",
    "No Z Buffer",
    "The default texture path is too long",
    "The default file path is too long",
    "DirectX8 not installed",
    "DirectX9 not installed",
    "Device Enumeration failed",
    "No device was accepted after enumeration",
    "Trying reference rasterizer",
    "Unknown texture stage type",
    "Mixed Spline and Linear Keys (disable spline)",
    "Mesh being Optimized for pure Hardware TnL...",
    "Do not support requested stencil buffer",
    "No volume shadow in this mode since there is no stencil buffer",
    "Cannot create a texture with alpha in this mode",
    "Error Writing 3DS (Material)",
    "Error Writing 3DS (Frame)",
    "Error Writing 3DS (Keys)",
    "Error Writing 3DS (Cannot Find Material)",
    "LOD must be initialized if LOD is requested",
    "A bone reference was not found when attaching a vertex to a skinning object",
    "Skinning reference not found",
    "Multi material mesh has unaligned vertices",
};
// Derived from the table, so entries appended there widen the accepted code range on their own.
constexpr int32_t kMessageCount = static_cast<int32_t>(sizeof(kMessages) / sizeof(kMessages[0]));

struct ResultName
{
    uint32_t value;
    const char* name;
};

// Searched front to back for an exact unsigned match; an unlisted value is printed as a number
// instead.
const ResultName kResultNames[] = {
    {0x88760818u, "D3DERR_WRONGTEXTUREFORMAT"},
    {0x88760819u, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {0x8876081Au, "D3DERR_UNSUPPORTEDCOLORARG"},
    {0x8876081Bu, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {0x8876081Cu, "D3DERR_UNSUPPORTEDALPHAARG"},
    {0x8876081Du, "D3DERR_TOOMANYOPERATIONS"},
    {0x8876081Eu, "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {0x8876081Fu, "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {0x88760821u, "D3DERR_CONFLICTINGRENDERSTATE"},
    {0x88760822u, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {0x88760826u, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {0x88760827u, "D3DERR_DRIVERINTERNALERROR"},
    {0x88760866u, "D3DERR_NOTFOUND"},
    {0x88760867u, "D3DERR_MOREDATA"},
    {0x88760868u, "D3DERR_DEVICELOST"},
    {0x88760869u, "D3DERR_DEVICENOTRESET"},
    {0x8876086Au, "D3DERR_NOTAVAILABLE"},
    {0x8876086Bu, "D3DERR_INVALIDDEVICE"},
    {0x8876086Cu, "D3DERR_INVALIDCALL"},
    {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY"},
    {0x80004005u, "E_FAIL"},
    {0x8007000Eu, "E_OUTOFMEMORY"},
    {0x80070057u, "E_INVALIDARG"},
};

// A null or zero-size destination is left untouched; snprintf cuts a long source and always
// terminates it.
void CopyText(char* text, size_t size, const char* source)
{
    if (!text || size == 0)
        return;
    std::snprintf(text, size, "%s", source);
}

} // namespace

vekErrorReporter::MessageBoxFunc vekErrorReporter::s_messageBox = win32::MessageBoxA;
vekErrorReporter::FullScreenFunc vekErrorReporter::s_isFullScreen = vekEngineIsFullScreen;

vekErrorReporter::~vekErrorReporter() { std::free(m_logFile); }

// The old copy is freed first; if allocation fails the path stays null and file logging is simply
// off.
void vekErrorReporter::SetLogFile(const char* path)
{
    std::free(m_logFile);
    m_logFile = nullptr;
    if (!path)
        return;
    const size_t size = std::strlen(path) + 1;
    m_logFile = static_cast<char*>(std::malloc(size));
    if (m_logFile)
        std::memcpy(m_logFile, path, size);
}

// Opened in append mode and closed again for every message, so each line is on disk before the
// next report; if the file cannot be opened the line is dropped.
void vekErrorReporter::LogToFile(const char* text)
{
    if (!m_logFile)
        return;
    FILE* file = std::fopen(m_logFile, "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", text);
    std::fclose(file);
}

void vekErrorReporter::LogToDebugger(const char* text)
{
    win32::OutputDebugStringA("3DEngine: ");
    win32::OutputDebugStringA(text);
    win32::OutputDebugStringA(".\n");
}

void vekErrorReporter::CallCallback(const char* text)
{
    if (m_callback)
        m_callback(text);
}

// Codes outside the table or on a null entry are printed as numbers: code 20 and code -1 give
// "UNKNOWN vek ERROR = (20)" and "UNKNOWN vek ERROR = (-1)".
void vekErrorReporter::MessageText(int32_t code, char* text, size_t size) const
{
    if (code >= 0 && code < kMessageCount && kMessages[code]) {
        CopyText(text, size, kMessages[code]);
        return;
    }
    if (text && size > 0)
        std::snprintf(text, size, "UNKNOWN vek ERROR = (%d)", static_cast<int>(code));
}

// Codes-only mode replaces any text with the number, such as "Warning: 8", or "Critical Error: 8"
// when level has bit 4.
void vekErrorReporter::Report(int32_t code, int32_t level, const char* source, int32_t line)
{
    if (m_codesOnly)
        std::snprintf(s_text, sizeof s_text, (level & VEK_LEVEL_CRITICAL) ? "Critical Error: %d" : "Warning: %d",
                      static_cast<int>(code));
    else if (level & VEK_LEVEL_HRESULT)
        HResultText(code, s_text, sizeof s_text);
    else
        MessageText(code, s_text, sizeof s_text);

    // A box needs two switches for non-critical reports: level 2 with warning boxes off becomes 0
    // and is only logged; level 6 with message boxes off becomes 4.
    if (!(level & VEK_LEVEL_CRITICAL) && !m_warningBoxes)
        level &= ~VEK_LEVEL_BOX;
    if ((level & VEK_LEVEL_BOX) && !m_messageBoxes)
        level &= ~VEK_LEVEL_BOX;

    Output(level, source, line);
}

// A null text reports as empty; at most 259 characters are copied, so a longer text is cut.
void vekErrorReporter::ReportText(const char* text, int32_t level)
{
    const char* from = text ? text : "";
    const size_t length = std::min(std::strlen(from), kMaxText);
    std::memcpy(s_text, from, length);
    s_text[length] = '\0';

    // Only the warning-box switch decides here, whatever the critical bit says.
    if (!m_warningBoxes)
        level &= ~VEK_LEVEL_BOX;

    // No source, so Output adds no tag.
    Output(level, nullptr, 0);
}

void vekErrorReporter::Output(int32_t level, const char* source, int32_t line)
{
    if (source && !m_codesOnly) {
        const size_t length = std::strlen(s_text);
        const size_t nameLength = std::strlen(source);
        if (nameLength + 10 < kMaxText - length) {
            const int digits = std::snprintf(s_line, sizeof s_line, "%d", static_cast<int>(line));
            // "<" name "," line ">" must fit as a whole.
            if (digits > 0 && length + nameLength + static_cast<size_t>(digits) + 3 <= kMaxText)
                std::snprintf(s_text + length, vekErrorTextSize - length, "<%s,%s>", source, s_line);
        }
    }

    // A missing full-screen test counts as windowed; in full screen the box is skipped but the
    // message is still logged.
    if ((level & VEK_LEVEL_BOX) && !(s_isFullScreen && s_isFullScreen()))
        if (s_messageBox)
            s_messageBox(nullptr, s_text, "!", 0);

    // The debugger always gets the text, before the optional file and callback.
    LogToDebugger(s_text);
    if (m_logFile)
        LogToFile(s_text);
    if (m_callback)
        CallCallback(s_text);
}

// The code is compared as unsigned, so the negative int32_t form of a failure result matches the
// table values.
void ivekErrorReporter9::HResultText(int32_t code, char* text, size_t size)
{
    const uint32_t value = static_cast<uint32_t>(code);
    for (const ResultName& entry : kResultNames) {
        if (entry.value == value) {
            CopyText(text, size, entry.name);
            return;
        }
    }
    if (text && size > 0)
        std::snprintf(text, size, "UNKNOWN D3D ERROR = (%d)", static_cast<int>(code));
}

vekErrorReporter* g_vekReporter = nullptr;

namespace {
vekErrorReporter& CurrentReporter()
{
    // Built on first use; it has the default settings: message boxes on, warning boxes off, no log
    // file, no callback.
    static ivekErrorReporter9 fallback;
    return g_vekReporter ? *g_vekReporter : fallback;
}
} // namespace

// Returns false in every case, so a failing function can return the call's result directly.
bool vekReportError(int code, int level, const char* source, int line)
{
    CurrentReporter().Report(code, level, source, line);
    return false;
}

void vekReportText(const char* text, int level) { CurrentReporter().ReportText(text, level); }
