// The engine's error reporter: turns failure codes into messages and sends them to the
// debugger output and, as configured, a message box, a log file and a callback.
#pragma once

#include <cstddef>
#include <cstdint>

// Report levels (bit set).
enum : int32_t {
    VEK_LEVEL_LOG = 0,     // logged only
    VEK_LEVEL_HRESULT = 1, // the code is a Direct3D result
    VEK_LEVEL_BOX = 2,     // show a message box
    VEK_LEVEL_CRITICAL = 4,
};

// Codes of the messages the engine reports (the reporter's message table).
enum vekErrorCode : int32_t {
    VEK_ERR_DEFAULT_DEVICE = 1,
    VEK_ERR_LIVE_REFERENCES = 5,
    VEK_ERR_AUX_POINT_PARENT = 6,
    VEK_ERR_AUX_POINT_CHILD = 7,
    VEK_ERR_LOAD_ABORTED = 8,
    VEK_ERR_MORPH_TARGET = 10,
    VEK_ERR_MESH_WITHOUT_MATERIAL = 12,
    VEK_ERR_TEXTURE_RESTORE = 13,
    VEK_ERR_VERTEX_OBJECT = 15,
    VEK_ERR_VERTEX_REFERENCE = 22,
    VEK_ERR_INDEX_REFERENCE = 23,
    VEK_ERR_UNKNOWN_DATA_TYPE = 25,
    VEK_ERR_INDEX_OBJECT = 26,
    VEK_ERR_MATERIAL_REFERENCE = 29,
    VEK_ERR_TABLE_REFERENCE = 30,
    VEK_ERR_PARENT_FRAME = 35,
    VEK_ERR_CHILD_FRAME = 36,
    VEK_ERR_SIBLING_FRAME = 37,
    VEK_ERR_TWO_TOP_FRAMES = 38,
    VEK_ERR_NO_TOP_FRAME = 39,
    VEK_ERR_NO_DIRECTX9 = 44,
    VEK_ERR_NO_DEVICE = 46,
    VEK_ERR_REFERENCE_RASTERIZER = 47,
    VEK_ERR_PURE_HARDWARE_MESH = 50,
    VEK_ERR_NO_STENCIL = 51,
    VEK_ERR_NO_ALPHA_TEXTURE = 53,
    VEK_ERR_SKINNING_REFERENCE = 60,
    VEK_ERR_UNALIGNED_MULTI_MATERIAL = 61,
};

// Size of the engine-wide message buffer, terminator included.
inline constexpr size_t vekErrorTextSize = 260;

// True only when an engine exists and runs full screen.
bool vekEngineIsFullScreen();

class vekIErrorReporter
{
public:
    virtual ~vekIErrorReporter() = default;
    virtual void LogToFile(const char* text) = 0;
    virtual void LogToDebugger(const char* text) = 0;
    virtual void CallCallback(const char* text) = 0;
    // Writes the name of a Direct3D result into text (size bytes, terminator included).
    virtual void HResultText(int32_t code, char* text, size_t size) = 0;
};

class vekErrorReporter : public vekIErrorReporter
{
public:
    using Callback = void (*)(const char* text);
    using MessageBoxFunc = int (*)(void* owner, const char* text, const char* caption, unsigned type);
    using FullScreenFunc = bool (*)();

    vekErrorReporter() = default;
    ~vekErrorReporter() override;
    vekErrorReporter(const vekErrorReporter&) = delete;
    vekErrorReporter& operator=(const vekErrorReporter&) = delete;

    void LogToFile(const char* text) override;
    void LogToDebugger(const char* text) override;
    void CallCallback(const char* text) override;

    // Reports an engine code (or a Direct3D result with level bit 1) from source:line.
    void Report(int32_t code, int32_t level, const char* source, int32_t line);
    // Reports a free text; texts beyond 259 characters are cut.
    void ReportText(const char* text, int32_t level);
    // Writes the engine message of code into text (size bytes, terminator included).
    void MessageText(int32_t code, char* text, size_t size) const;

    // Null switches the log file off; the path is copied.
    void SetLogFile(const char* path);
    const char* LogFile() const { return m_logFile; }
    void SetCallback(Callback callback) { m_callback = callback; }
    void SetWarningBoxes(bool on) { m_warningBoxes = on ? 1 : 0; }
    void SetMessageBoxes(bool on) { m_messageBoxes = on ? 1 : 0; }
    void SetCodesOnly(bool on) { m_codesOnly = on ? 1 : 0; }

    // Where message boxes go and how the display mode is learnt; tests replace them.
    static MessageBoxFunc s_messageBox;
    static FullScreenFunc s_isFullScreen;

private:
    void Output(int32_t level, const char* source, int32_t line);

    char* m_logFile = nullptr;
    Callback m_callback = nullptr;
    uint8_t m_warningBoxes = 0;
    uint8_t m_messageBoxes = 1;
    uint8_t m_codesOnly = 0;
};

// The Direct3D 9 reporter: names Direct3D and COM results.
class ivekErrorReporter9 : public vekErrorReporter
{
public:
    void HResultText(int32_t code, char* text, size_t size) override;
};
