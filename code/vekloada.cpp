// The ASCII scene file: keyword lines that open objects, followed by lines of names and streams
// of numbers that may run over several lines. Every loop over lines stops at the end of the
// data, and an object that is cut short fails the read.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ivekmater.h"
#include "ivekvertx2.h"
#include "vekerror.h"
#include "vekframe.h"
#include "vekindex.h"
#include "vekload.h"
#include "vekmorph.h"
#include "vekreport.h"
#include "vekskinning.h"
#include "vekvertx.h"

namespace {

// Source name passed to vekReportError when a frame's links report a skinning reference error.
const char* const kSource = "vekloada";

// Further lines one number may take before the scanner gives up.
constexpr int kMaxFurtherLines = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives the value of one hexadecimal digit of either case, so 'c' and 'C' both give 12. Any other
// character gives -1, which ParseInt treats as a break in the number.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A line that closes a value stream: "};" (for integers also "},") after leading spaces.
bool IsStreamEnd(const char* line, bool integers)
{
    // Only spaces are skipped, so a tab-indented "};" does not close a stream.
    while (*line == ' ')
        ++line;
    // The rest must equal the closing text exactly, so anything after the brace and semicolon,
    // even a space, keeps the stream open.
    return std::strcmp(line, "};") == 0 || (integers && std::strcmp(line, "},") == 0);
}

// A plain prefix test: "camera" also matches a line starting "camera3", so callers that try
// several prefixes must try the longer ones first.
bool StartsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

// Decimal text to float, correctly rounded; out of range gives an infinity or 0.
float DecimalToFloat(const char* digits, size_t integerDigits, size_t count, long exponent, bool negative)
{
    // Leading zeros carry no magnitude.
    size_t skip = 0;
    while (skip < count && digits[skip] == '0')
        ++skip;
    // Every digit is zero, so the value is zero; the sign is kept, so "-0.0" gives negative zero.
    if (skip == count)
        return negative ? -0.0f : 0.0f;
    // Scientific form: 0.<significant digits> e (position of the first one).
    const long magnitude = static_cast<long>(integerDigits) - static_cast<long>(skip) + exponent;
    std::string text = "0.";
    text.append(digits + skip, count - skip);
    text += 'e';
    text += std::to_string(magnitude);
    float value = 0.0f;
    // from_chars reads the built text without regard to locale and rounds to nearest. On a range
    // error it leaves value untouched, which is why both error branches assign it.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow and underflow both report out of range. A positive magnitude means the digits sit
    // far left of the point, so the result is infinity; otherwise it is zero.
    if (result.ec == std::errc::result_out_of_range)
        value = magnitude > 0 ? HUGE_VALF : 0.0f;
    else if (result.ec != std::errc())
        value = 0.0f;
    // The sign is applied after the range handling, so an overflowing negative number becomes
    // negative infinity.
    return negative ? -value : value;
}

} // namespace

// ---- Number scanners ------------------------------------------------------------------------

void vekCutComment(char* line)
{
    // Cuts the line in place at the first '#' or "//" outside double quotes. Each quote flips the
    // quoted state, so `tex "a#b" # note` keeps `tex "a#b" `, and an unclosed quote protects the
    // rest of the line. c[1] is read only when c[0] is '/', so it is at worst the terminator.
    bool quoted = false;
    for (char* c = line; *c; ++c) {
        if (*c == '"')
            quoted = !quoted;
        else if (!quoted && (*c == '#' || (c[0] == '/' && c[1] == '/'))) {
            *c = '\0';
            return;
        }
    }
}

// The number scanners read their follow-on lines here, so those lines lose trailing comments when
// m_cutComments is set. Lines read by TextReader and ReadVekText go through ReadLine directly and
// are not cut.
bool vekLoader::ReadScanLine()
{
    if (!ReadLine(m_line))
        return false;
    if (m_cutComments)
        vekCutComment(m_line);
    return true;
}

// Scans one number from column position of m_line and returns the column just past its terminator,
// which is always above 0. Returns 0 when a follow-on line closes the stream, and -1 when the data
// ends or five further lines hold no digit. The value is written only when a number is found.
int32_t vekLoader::ParseFloat(int32_t position, float* value)
{
    int further = 0;
    int32_t p = position;
    for (;;) {
        const int32_t length = static_cast<int32_t>(std::strlen(m_line));
        // A negative column or one past the end means the line is used up, so the scan falls
        // straight through to reading the next line. TextReader relies on this when it sets its
        // column to the line length.
        if (p < 0 || p > length)
            p = length;
        // Digits of the integer and fraction parts, in order.
        char digits[kLineSize];
        size_t count = 0;
        size_t integerDigits = 0;
        bool negative = false;
        bool started = false;
        bool fraction = false;
        bool exponentPart = false;
        bool exponentNegative = false;
        long exponent = 0;
        // Before the first digit every character is skipped, so "x=-.5" still reads. The '-' marks
        // it negative and a '.' followed by a digit starts the fraction, giving digits 5 with 0
        // integer digits, which is -0.5.
        for (; p < length; ++p) {
            const char c = m_line[p];
            if (!started) {
                if (IsDigit(c)) {
                    started = true;
                } else {
                    if (c == '-')
                        negative = true;
                    else if (c == '.' && IsDigit(m_line[p + 1]))
                        fraction = true;
                    continue;
                }
            }
            // The number ends at 'f', ',', ';' or a space, and the terminator is stepped over. For
            // "1.5f, 2.0f" the first call returns the column after the 'f', and the next call
            // skips the comma and space before reading 2.0.
            if (c == 'f' || c == ',' || c == ';' || c == ' ') {
                ++p;
                break;
            }
            if (IsDigit(c)) {
                if (exponentPart) {
                    // Exponent digits stop accumulating at 100000, which keeps the long bounded
                    // however many digits follow.
                    if (exponent < 100000)
                        exponent = exponent * 10 + (c - '0');
                } else {
                    // Digits are kept without the point, and integerDigits counts those before it.
                    // "12.34" gives 1234 with 2 integer digits, which DecimalToFloat turns back
                    // into 0.1234e2.
                    digits[count++] = c;
                    if (!fraction)
                        ++integerDigits;
                }
            } else if (c == '.' && !exponentPart) {
                fraction = true;
            } else if (c == 'e' && !exponentPart) {
                exponentPart = true;
                // The character after the 'e' is the exponent's sign, whatever it is.
                if (p + 1 < length) {
                    ++p;
                    exponentNegative = m_line[p] == '-';
                }
            } else if (c == '-') {
                negative = true;
            }
        }
        if (started) {
            *value = DecimalToFloat(digits, integerDigits, count, exponentNegative ? -exponent : exponent, negative);
            return p;
        }
        // No digit was on this line, so up to kMaxFurtherLines more lines are read. A closing line
        // returns 0 before it is scanned, so the stream end is reported instead of searched past.
        if (further == kMaxFurtherLines || !ReadScanLine())
            return -1;
        ++further;
        if (IsStreamEnd(m_line, false))
            return 0;
        p = 0;
    }
}

// Same contract as ParseFloat, for decimal or "0x" hexadecimal integers, with "}," also closing
// the stream.
int32_t vekLoader::ParseInt(int32_t position, int32_t* value)
{
    // Capping at 2^40 keeps magnitude * 16 far inside uint64. Any capped value is already above 32
    // bits, so it still saturates below.
    constexpr uint64_t kCap = uint64_t{1} << 40;
    int further = 0;
    int32_t p = position;
    for (;;) {
        const int32_t length = static_cast<int32_t>(std::strlen(m_line));
        if (p < 0 || p > length)
            p = length;
        bool negative = false;
        bool started = false;
        bool hex = false;
        uint64_t magnitude = 0;
        for (; p < length; ++p) {
            const char c = m_line[p];
            if (!started) {
                if (c == '-') {
                    negative = true;
                    continue;
                }
                if (!IsDigit(c))
                    continue;
                started = true;
                // A leading "0x" or "0X" switches to hexadecimal; the '0' adds nothing and the 'x'
                // is skipped. Reading p + 1 at the last character meets the terminator.
                if (c == '0' && (m_line[p + 1] == 'x' || m_line[p + 1] == 'X')) {
                    hex = true;
                    ++p;
                    continue;
                }
            }
            // Unlike ParseFloat, 'f' is not a terminator, since in hexadecimal it is a digit.
            if (c == ',' || c == ';' || c == ' ') {
                ++p;
                break;
            }
            const int digit = hex ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
            if (digit >= 0) {
                magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
                if (magnitude > kCap)
                    magnitude = kCap;
            } else if (c == '-' && !hex) {
                negative = true;
            } else {
                magnitude = 0;
            }
        }
        if (started) {
            // Values up to 32 bits keep their bit pattern: "0xFFFFFFFF" and "4294967295" both give
            // -1, and "-1" gives 0 - 1, the same bits. This lets hex colours above 0x7FFFFFFF load
            // into an int32. Anything larger becomes INT32_MAX, or INT32_MIN when negative.
            if (magnitude > 0xFFFFFFFFu) {
                *value = negative ? INT32_MIN : INT32_MAX;
            } else {
                uint32_t bits = static_cast<uint32_t>(magnitude);
                if (negative)
                    bits = 0u - bits;
                *value = static_cast<int32_t>(bits);
            }
            return p;
        }
        if (further == kMaxFurtherLines || !ReadScanLine())
            return -1;
        ++further;
        if (IsStreamEnd(m_line, true))
            return 0;
        p = 0;
    }
}

// ---- Objects --------------------------------------------------------------------------------

namespace {

enum class Kind {
    ObjectsCount,
    Camera,
    Light,
    Table,
    Material,
    Words,
    Index,
    Vertex,
    FixedVertex,
    FormattedSkinning,
    Skinning,
    PositionKeys,
    PositionSplineKeys,
    RotationKeys,
    RotationSplineKeys,
    ScaleKeys,
    ScaleSplineKeys,
    MorphKeys,
    Morph,
    Frame,
    Anim,
};

// One recognised line start: the prefix to match, the reader it goes to, and a variant whose
// meaning depends on the kind, such as camera version, shader or compressed flag, fixed vertex
// format or frame layout. The table below lists WORDS before WORD, camera3 before camera and
// materialgroup before material, because the first fitting prefix wins.
struct Keyword
{
    const char* text;
    Kind kind;
    int variant;
};

// Tried in this order; the first keyword the line begins with wins.
const Keyword kKeywords[] = {
    {"objects_count", Kind::ObjectsCount, 0},
    {"camera3", Kind::Camera, 3},
    {"camera2", Kind::Camera, 2},
    {"camera", Kind::Camera, 1},
    {"light", Kind::Light, 0},
    {"XS0AppliedMaterial", Kind::Table, 0},
    {"materialgroup", Kind::Table, 0},
    {"XS0Material", Kind::Material, 0},
    {"material_shader", Kind::Material, 1},
    {"material", Kind::Material, 0},
    {"WORDS", Kind::Words, 0},
    {"WORD", Kind::Index, 0},
    {"index", Kind::Index, 0},
    {"vertex", Kind::Vertex, 0},
    {"XS0VERTEX0", Kind::FixedVertex, 0x003},
    {"XS0VERTEX1", Kind::FixedVertex, 0x103},
    {"XS0VERTEX2", Kind::FixedVertex, 0x203},
    {"XS0VERTEX3", Kind::FixedVertex, 0x403},
    {"XS0VERTEX4", Kind::FixedVertex, 0x803},
    {"formated_skinning2", Kind::FormattedSkinning, 1},
    {"formated_skinning", Kind::FormattedSkinning, 0},
    {"skinning2", Kind::Skinning, 1},
    {"skinning", Kind::Skinning, 0},
    {"XS0PosKey", Kind::PositionKeys, 0},
    {"poskey", Kind::PositionKeys, 0},
    {"XS0PosSplineKey", Kind::PositionSplineKeys, 0},
    {"XS0RotKey", Kind::RotationKeys, 0},
    {"rotkey", Kind::RotationKeys, 0},
    {"XS0RotSplineKey", Kind::RotationSplineKeys, 0},
    {"XS0SclKey", Kind::ScaleKeys, 0},
    {"sclkey", Kind::ScaleKeys, 0},
    {"XS0SclSplineKey", Kind::ScaleSplineKeys, 0},
    {"XS0MorphKey", Kind::MorphKeys, 0},
    {"morphkey", Kind::MorphKeys, 0},
    {"compressed_morphing", Kind::Morph, 1},
    {"morphing", Kind::Morph, 0},
    {"XS0Frame", Kind::Frame, 0},
    {"XS1Frame", Kind::Frame, 1},
    {"node", Kind::Frame, 2},
    {"XS0Anim", Kind::Anim, 0},
    {"anim", Kind::Anim, 0},
};

// The line text as vekLoaderName renders it through Text(); every name read from a line goes
// through this or Reference.
std::string Cleaned(const char* text)
{
    vekLoaderName name(text);
    return name.Text();
}

// A referenced name: cleaned, empty when it is none by the prefix rule.
std::string Reference(const char* text)
{
    std::string name = Cleaned(text);
    return vekIsNoneName(name.c_str()) ? std::string() : name;
}

// Reads the body of one object after its keyword line, working on the loader's current line
// L.m_line. Line resets m_pos to 0, Fresh moves it to the line end so the next number comes from a
// new line, and each scanned number moves it past its terminator. A failure records a fault
// through L.Refuse and passes its result back to ReadVekText.
class TextReader
{
public:
    explicit TextReader(vekLoader& loader) : L(loader) {}

    bool Read(const Keyword& k)
    {
        // rest is the text right after the keyword: the object's name, or for vertex its option
        // suffixes followed by the name.
        const char* rest = L.m_line + std::strlen(k.text);
        switch (k.kind) {
        case Kind::ObjectsCount: {
            int32_t n;
            // The count sits on the keyword line itself, so scanning starts right after the
            // keyword: "objects_count 12" gives 12.
            m_pos = static_cast<int32_t>(std::strlen(k.text));
            if (!Int(&n))
                return false;
            L.m_itemsExpected = n;
            return true;
        }
        case Kind::Camera:
            return Camera(rest, k.variant);
        case Kind::Light:
            return Light(rest);
        case Kind::Table:
            return Table(rest);
        case Kind::Material:
            return Material(rest, k.variant == 1);
        case Kind::Words:
            return IndexObject(rest, true);
        case Kind::Index:
            return IndexObject(rest, false);
        case Kind::Vertex:
            return VertexObject(rest);
        case Kind::FixedVertex:
            return FixedVertexObject(rest, static_cast<uint32_t>(k.variant));
        case Kind::FormattedSkinning:
            return FormattedSkinning(rest, static_cast<uint8_t>(k.variant));
        case Kind::Skinning:
            return Skinning(rest, static_cast<uint8_t>(k.variant));
        case Kind::PositionKeys:
            return Keys<vekPositionKey>(rest, *L.m_positionKeys);
        case Kind::PositionSplineKeys:
            return Keys<vekPositionKeyTCB>(rest, *L.m_positionSplineKeys);
        case Kind::RotationKeys:
            return Keys<vekRotationKey>(rest, *L.m_rotationKeys);
        case Kind::RotationSplineKeys:
            return Keys<vekRotationKeyTCB>(rest, *L.m_rotationSplineKeys);
        case Kind::ScaleKeys:
            return Keys<vekScaleKey>(rest, *L.m_scaleKeys);
        case Kind::ScaleSplineKeys:
            return Keys<vekScaleKeyTCB>(rest, *L.m_scaleSplineKeys);
        case Kind::MorphKeys:
            return MorphKeys(rest);
        case Kind::Morph:
            return Morph(rest, k.variant == 1);
        case Kind::Frame:
            return Frame(rest, k.variant);
        case Kind::Anim:
            return Anim();
        }
        // Reached only for a kind value the switch does not list.
        return false;
    }

private:
    // ---- Lines and streams ----

    bool Line()
    {
        // Any object that meets the end of the data mid-read fails as truncated. Object lines come
        // through ReadLine, so comments are not cut from them.
        if (!L.ReadLine(L.m_line))
            return L.Refuse(vekSceneFault::kTruncated, "ends inside an object");
        m_pos = 0;
        return true;
    }
    // The next number of the stream starts on the next line.
    void Fresh() { m_pos = static_cast<int32_t>(std::strlen(L.m_line)); }
    // A stream starting on the next line: false at the end of the data; *ended when that line
    // closes the stream at once.
    bool StartStream(bool integers, bool* ended)
    {
        if (!Line())
            return false;
        *ended = IsStreamEnd(L.m_line, integers);
        return true;
    }
    // 1 for a number, 0 at the end of the stream, -1 on failure.
    int NextFloat(float* v) { return Scanned(L.ParseFloat(m_pos, v)); }
    int NextInt(int32_t* v) { return Scanned(L.ParseInt(m_pos, v)); }
    // Turns a scanner result into 1, 0 or -1. A number moves m_pos past it, and a closed stream
    // leaves m_pos alone. A failure is recorded as truncated when the data ran out, and as a
    // missing number when five extra lines held none.
    int Scanned(int32_t r)
    {
        if (r > 0)
            m_pos = r;
        else if (r < 0 && L.AtEnd())
            L.Refuse(vekSceneFault::kTruncated, "ends inside a number stream");
        else if (r < 0)
            L.Refuse(vekSceneFault::kMissingNumber, "lines without a number");
        return r > 0 ? 1 : r;
    }
    // A number the object needs; a stream that closes first fails.
    bool Needed(int r)
    {
        // A -1 already has its fault recorded by Scanned, so only a closed stream needs one here.
        if (r == 0)
            return L.Refuse(vekSceneFault::kMissingNumber, "stream closed before a number");
        return r == 1;
    }
    bool Float(float* v) { return Needed(NextFloat(v)); }
    bool Floats(float* v, int n)
    {
        // Numbers are stored as they are read, so a failure leaves the earlier ones written and
        // the rest untouched.
        for (int i = 0; i < n; ++i) {
            if (!Float(v + i))
                return false;
        }
        return true;
    }
    bool Int(int32_t* v) { return Needed(NextInt(v)); }
    bool NonNegative(int32_t* v)
    {
        if (!Int(v))
            return false;
        // A negative count is refused, not treated as zero.
        return *v >= 0 || L.Refuse(vekSceneFault::kCountOutOfRange, "negative count");
    }
    // A count of items that follow, each taking at least one byte of the line or the data.
    bool Count(int32_t* v)
    {
        if (!NonNegative(v))
            return false;
        // The bound is the unread bytes plus the current line: with 100 bytes unread and a
        // 20-character line, counts up to 120 pass. This keeps a huge count from driving a loop
        // far past what the data could hold.
        const int64_t bytes =
            static_cast<int64_t>(L.m_size) - L.m_position + static_cast<int64_t>(std::strlen(L.m_line));
        return *v <= bytes || L.Refuse(vekSceneFault::kCountOutOfRange, "count beyond the data");
    }
    // One line read and cleaned; the numbers after it start on the next line.
    bool NameLine(std::string* name, bool reference)
    {
        // The whole next line is the name. Fresh then keeps digits inside the name from being
        // scanned as the following number.
        if (!Line())
            return false;
        *name = reference ? Reference(L.m_line) : Cleaned(L.m_line);
        Fresh();
        return true;
    }

    // ---- Objects ----

    bool Material(const char* name, bool shader)
    {
        // The material is put in the list before anything is read, so a failed read still leaves
        // the partly filled material there.
        auto* material = new ivekMaterial;
        L.m_materials->Append(new vekLoaderNode<vekMaterial>(name, material));
        // The line after the keyword line is skipped unread.
        if (!Line())
            return false;
        for (int32_t slot = 0; slot < 3; ++slot) {
            std::string texture;
            if (!NameLine(&texture, true))
                return false;
            // Three texture lines follow, and a none-prefixed name becomes empty before
            // vekContainedTextureName sees it.
            material->m_textureNames[slot] = vekContainedTextureName(texture);
        }
        // Eighteen numbers, starting on the line after the third texture: four RGBA colours in the
        // order diffuse, ambient, specular, emissive, then power and opacity. For example, v[8] to
        // v[11] form the specular colour.
        float v[18];
        if (!Floats(v, 18))
            return false;
        vekColour* colours[4] = {&material->m_diffuse, &material->m_ambient, &material->m_specular,
                                 &material->m_emissive};
        for (int i = 0; i < 4; ++i)
            *colours[i] = vekColour{v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]};
        material->m_power = v[16];
        material->m_opacity = v[17];
        if (shader) {
            std::string shaderName;
            if (!NameLine(&shaderName, true))
                return false;
            // An empty or none-prefixed shader name is passed as nullptr.
            material->SetName(shaderName.empty() ? nullptr : shaderName.c_str());
        }
        return true;
    }

    // Each line up to one starting "};" holds an index and a material name. Entries are gathered
    // first, so the table is allocated once at its final size.
    bool Table(const char* name)
    {
        auto* table = new vekMaterialList;
        L.m_tables->Append(new vekLoaderNode<vekMaterialList>(name, table));
        if (!Line())
            return false;
        std::vector<std::pair<int32_t, vekMaterial*>> entries;
        for (;;) {
            if (!Line())
                return false;
            // The close must start at column 0 here; an indented "};" is read as an entry.
            if (StartsWith(L.m_line, "};"))
                break;
            int32_t index;
            if (!Int(&index))
                return false;
            // The material name is the rest of the line after the index's terminator: "3 Wood"
            // gives index 3 and the name Wood.
            const std::string material = Cleaned(L.m_line + m_pos);
            auto* node = vekFindNode(L.m_materials.get(), material.c_str());
            // A material must appear earlier in the data than the table naming it; an unknown name
            // fails the read.
            if (!node || !node->object)
                return L.Refuse(vekSceneFault::kMissingObject, "material not found");
            entries.emplace_back(index, node->object);
        }
        // A table with no entries stays unallocated and still succeeds.
        if (entries.empty())
            return true;
        if (entries.size() > 0xFFFF)
            return L.Refuse(vekSceneFault::kCountOutOfRange, "more than 65535 applied materials");
        if (!table->Allocate(static_cast<int32_t>(entries.size())))
            return L.Refuse(vekSceneFault::kNoMemory, "no memory for the table");
        for (size_t i = 0; i < entries.size(); ++i) {
            vekMaterialRef* ref = table->At(static_cast<int32_t>(i));
            ref->m_index = entries[i].first;
            ref->SetMaterial(entries[i].second->Grab());
        }
        return true;
    }

    // Index storage starts at 2000 and grows by 500 when full (2000, 2500, 3000), then is trimmed
    // to the count read. WORDS sets m_kind to 1; WORD and index leave it as created.
    bool IndexObject(const char* name, bool strip)
    {
        auto* object = new ivekIndexBuffer;
        L.m_indexObjects->Append(new vekLoaderNode<vekIndexBuffer>(name, object));
        int32_t capacity = 2000;
        if (!object->SetIndices(capacity))
            return NoMemory();
        bool ended = false;
        // If the first line already closes the stream, the loop is skipped and the buffer is
        // trimmed to zero indices.
        if (!StartStream(true, &ended))
            return false;
        int32_t count = 0;
        while (!ended) {
            int32_t v;
            const int r = NextInt(&v);
            if (r < 0)
                return false;
            if (r == 0)
                break;
            if (count == capacity) {
                capacity += 500;
                if (!object->Resize(capacity))
                    return NoMemory();
            }
            // Negative values keep their bits, so -1 is stored as 0xFFFFFFFF.
            object->m_indices[count++] = static_cast<uint32_t>(v);
        }
        if (!object->Resize(count))
            return NoMemory();
        if (strip)
            object->m_kind = 1;
        return true;
    }

    // Reads one vertex in this order: three position floats, three normal floats when normals is
    // set, an integer colour when the format has one, then two floats per texture set. Numbers are
    // consumed even when ElementAt gives no element, so the stream stays aligned with the layout.
    bool StoreVertex(vekVertexArray* object, int32_t i, uint32_t format, int32_t sets, bool normals)
    {
        float v[3];
        if (!Floats(v, 3))
            return false;
        if (uint8_t* e = object->ElementAt(i, VEK_VE_POSITION))
            std::memcpy(e, v, sizeof v);
        if (normals) {
            if (!Floats(v, 3))
                return false;
            if (uint8_t* e = object->ElementAt(i, VEK_VE_NORMAL))
                std::memcpy(e, v, sizeof v);
        }
        if (format & VEK_VF_COLOR) {
            int32_t colour;
            if (!Int(&colour))
                return false;
            // Copying 4 bytes keeps the integer's bits, including a hex colour that ParseInt
            // wrapped to a negative value.
            if (uint8_t* e = object->ElementAt(i, VEK_VE_COLOR))
                std::memcpy(e, &colour, 4);
        }
        for (int32_t s = 0; s < sets; ++s) {
            if (!Floats(v, 2))
                return false;
            if (uint8_t* e = object->ElementAt(i, static_cast<vekVertexElement>(VEK_VE_TEXTURE0 + s)))
                std::memcpy(e, v, 2 * sizeof(float));
        }
        return true;
    }

    bool GrowVertices(vekVertexArray* object, int32_t count, int32_t* capacity)
    {
        // Grows by 2000 only once count has reached capacity; a failed Resize returns NoMemory's
        // result.
        if (count < *capacity)
            return true;
        *capacity += 2000;
        return object->Resize(*capacity) || NoMemory();
    }

    // Options are underscore pairs after "vertex". "vertex_n_c_2 Box" sets normals, colour and two
    // texture sets, and the rest, " Box", becomes the name. Unknown letters are skipped, a later
    // digit replaces an earlier one, and '0' clears the sets.
    bool VertexObject(const char* options)
    {
        uint32_t format = VEK_VF_POSITION;
        int32_t sets = 0;
        while (options[0] == '_' && options[1]) {
            switch (options[1]) {
            case 'n':
                format |= VEK_VF_NORMAL;
                break;
            case 'c':
                format |= VEK_VF_COLOR;
                break;
            case '1':
            case '2':
            case '3':
                sets = options[1] - '0';
                break;
            case '0':
                sets = 0;
                break;
            default:
                break;
            }
            options += 2;
        }
        static const uint32_t kSetFlags[4] = {0, VEK_VF_TEXTURE1, VEK_VF_TEXTURE2, VEK_VF_TEXTURE3};
        // sets only ever holds 0 to 3, so the lookup stays inside the table.
        format |= kSetFlags[sets];

        auto* object = new ivekVertexBuffer2;
        L.m_vertexObjects->Append(new vekLoaderNode<vekVertexArray>(options, object));
        int32_t capacity = 2000;
        if (!object->Create(format, capacity))
            return NoMemory();
        int32_t count = 0;
        bool boneTable = false;
        // Each line is one vertex read from column 0. Reading stops at a line starting "};", or at
        // an indented line whose first non-space character is '*', which opens a bone table; a '*'
        // at column 0 is read as a vertex.
        for (;;) {
            if (!Line())
                return false;
            if (StartsWith(L.m_line, "};"))
                break;
            if (L.m_line[0] == ' ') {
                const char* p = L.m_line;
                while (*p == ' ')
                    ++p;
                if (*p == '*') {
                    boneTable = true;
                    break;
                }
            }
            if (!GrowVertices(object, count, &capacity) ||
                !StoreVertex(object, count, format, sets, (format & VEK_VF_NORMAL) != 0))
                return false;
            ++count;
        }
        // The array is trimmed before the bone table, so the table's index check sees the trimmed
        // array.
        if (!object->Resize(count))
            return NoMemory();
        return !boneTable || BoneTable(object);
    }

    // Reads from the line after the '*' marker: an entry count, then for each entry a count and
    // that many vertex indices. The table is built apart and replaces the old one only once every
    // index is in range, so a failure leaves the previous table in place.
    bool BoneTable(vekVertexArray* object)
    {
        if (!Line())
            return false;
        int32_t n;
        if (!Count(&n))
            return false;
        auto table = std::make_unique<vekBoneTable>();
        for (int32_t e = 0; e < n; ++e) {
            int32_t m;
            if (!Count(&m))
                return false;
            vekArray<int32_t>* entry = table->AddEntry();
            for (int32_t k = 0; k < m; ++k) {
                int32_t index;
                if (!Int(&index))
                    return false;
                if (index < 0 || index >= object->m_count)
                    return L.Refuse(vekSceneFault::kIndexOutOfRange, "bone table index beyond the vertices");
                entry->Add(index);
            }
        }
        object->FreeBoneTable();
        object->m_boneTable = table.release();
        return true;
    }

    // The keyword's format fixes the layout: each vertex is x, then y, z and a three-float normal,
    // then two floats per texture set as vekVertexFormatTextureSetCount gives. Only the x may meet
    // the stream's close; once it is read, the rest of the vertex must follow.
    bool FixedVertexObject(const char* name, uint32_t format)
    {
        auto* object = new ivekVertexBuffer2;
        L.m_vertexObjects->Append(new vekLoaderNode<vekVertexArray>(name, object));
        int32_t capacity = 2000;
        if (!object->Create(format, capacity))
            return NoMemory();
        const int32_t sets = vekVertexFormatTextureSetCount(format);
        bool ended = false;
        if (!StartStream(false, &ended))
            return false;
        int32_t count = 0;
        while (!ended) {
            float x;
            const int r = NextFloat(&x);
            if (r < 0)
                return false;
            if (r == 0)
                break;
            if (!GrowVertices(object, count, &capacity))
                return false;
            float v[5];
            if (!Floats(v, 5))
                return false;
            const float position[3] = {x, v[0], v[1]};
            if (uint8_t* e = object->ElementAt(count, VEK_VE_POSITION))
                std::memcpy(e, position, sizeof position);
            // The normal is v[2] to v[4], after the y and z held in v[0] and v[1].
            if (uint8_t* e = object->ElementAt(count, VEK_VE_NORMAL))
                std::memcpy(e, v + 2, 3 * sizeof(float));
            for (int32_t s = 0; s < sets; ++s) {
                if (!Floats(v, 2))
                    return false;
                if (uint8_t* e = object->ElementAt(count, static_cast<vekVertexElement>(VEK_VE_TEXTURE0 + s)))
                    std::memcpy(e, v, 2 * sizeof(float));
            }
            ++count;
        }
        return object->Resize(count) || NoMemory();
    }

    // Each key is a time, then a value of four floats for rotation keys or three otherwise, then
    // five spline parameters for the TCB types. A closed stream or a time of exactly -1 ends the
    // list. A plain position key takes 4 numbers; a spline rotation key takes 10.
    template <class K>
    bool Keys(const char* name, vekKeyRecordList<K>& list)
    {
        // The record joins the list before any key is read, so a failed read leaves it there with
        // the keys read so far.
        auto* record = list.Append(new vekKeyListRecord<K>(name));
        bool ended = false;
        if (!StartStream(false, &ended))
            return false;
        while (!ended) {
            K key;
            const int r = NextFloat(&key.time);
            if (r < 0)
                return false;
            if (r == 0 || key.time == -1.0f)
                break;
            float v[5];
            if constexpr (std::is_same_v<K, vekRotationKey> || std::is_same_v<K, vekRotationKeyTCB>) {
                if (!Floats(v, 4))
                    return false;
                key.value = vekQuaternion(v[0], v[1], v[2], v[3]);
            } else {
                if (!Floats(v, 3))
                    return false;
                key.value = vekVec3(v[0], v[1], v[2]);
            }
            if constexpr (std::is_same_v<K, vekPositionKeyTCB> || std::is_same_v<K, vekRotationKeyTCB> ||
                          std::is_same_v<K, vekScaleKeyTCB>) {
                if (!Floats(v, 5))
                    return false;
                key.params = {v[0], v[1], v[2], v[3], v[4]};
            }
            if (!record->keys.AppendKeys(&key, 1))
                return NoMemory();
        }
        return true;
    }

    // Holds one key per line: a time, then on the same line a vertex object name. The key gets a
    // clone of that object; a none-prefixed name leaves it without one, and an unknown name fails
    // the read. Fresh sends the next time to a new line.
    bool MorphKeys(const char* name)
    {
        auto* record = L.m_morphKeys->Append(new vekKeyListRecord<vekObjectKey>(name));
        bool ended = false;
        if (!StartStream(false, &ended))
            return false;
        while (!ended) {
            vekObjectKey key;
            const int r = NextFloat(&key.time);
            if (r < 0)
                return false;
            if (r == 0 || key.time == -1.0f)
                break;
            if (const std::string target = Reference(L.m_line + m_pos); !target.empty()) {
                auto* node = vekFindNode(L.m_vertexObjects.get(), target.c_str());
                if (!node)
                    return L.Refuse(vekSceneFault::kMissingObject, "morph target not found");
                key.SetObject(node->object->Clone());
            }
            Fresh();
            const bool stored = record->keys.AppendKeys(&key, 1) != nullptr;
            // The stored copy holds the target's reference now.
            if (stored)
                key.object = nullptr;
            if (!stored)
                return NoMemory();
        }
        return true;
    }

    // Every value sits on its own line, scanned from column 0. After one skipped line come the
    // type, position, direction and diffuse RGB, then seven float lines from range to phi, three
    // flag lines and the bulb texture line, and finally one more line. Specular is always white.
    bool Light(const char* name)
    {
        auto* light = new vekLightDesc;
        L.m_lights->Append(new vekLoaderNode<vekLightDesc>(name, light));
        // The name is copied from the stored node, so it has the form the list holds.
        light->name = L.m_lights->Last()->name.Text();
        // The light is counted before reading, so a light that fails to read is still counted.
        ++L.m_lightCount;
        int32_t type;
        float v[3];
        if (!Line() || !Line() || !Int(&type))
            return false;
        light->type = type;
        if (!Line() || !Floats(v, 3))
            return false;
        light->position = vekVec3(v[0], v[1], v[2]);
        if (!Line() || !Floats(v, 3))
            return false;
        light->direction = vekVec3(v[0], v[1], v[2]);
        if (!Line() || !Floats(v, 3))
            return false;
        light->diffuse.r = v[0];
        light->diffuse.g = v[1];
        light->diffuse.b = v[2];
        light->specular.r = light->specular.g = light->specular.b = 1.0f;
        for (float* f : {&light->range, &light->falloff, &light->attenuation0, &light->attenuation1,
                         &light->attenuation2, &light->theta, &light->phi}) {
            if (!Line() || !Float(f))
                return false;
        }
        for (uint8_t* b : {&light->active, &light->flags[0], &light->flags[1]}) {
            int32_t n;
            if (!Line() || !Int(&n))
                return false;
            *b = n ? 1 : 0;
        }
        std::string bulb;
        if (!NameLine(&bulb, false))
            return false;
        // Only the exact cleaned text NULL means no bulb texture; any other name goes through
        // vekContainedTextureName.
        light->bulbTextureName = bulb == "NULL" ? std::string() : vekContainedTextureName(bulb);
        return Line();
    }

    // A frame named by a camera must already be parsed; an empty or unknown name gives nullptr,
    // not a fault.
    vekFrame* ParsedFrame(const std::string& name)
    {
        auto* node = name.empty() ? nullptr : vekFindNode(L.m_frames.get(), name.c_str());
        return node && node->object ? node->object->frame : nullptr;
    }

    // Kind 0 reads three lines of three floats, whose first two give eye and target. Kind 1 reads
    // two frame name lines, and other kinds read nothing more here. camera2 and camera3 then scan
    // near, far, lens and field of view from wherever m_pos was left. camera3 adds two tracks,
    // lens then field of view, each a count followed by that many float pairs.
    bool Camera(const char* name, int variant)
    {
        auto* camera = new vekCameraParams;
        L.m_cameras->Append(new vekLoaderNode<vekCameraParams>(name, camera));
        ++L.m_cameraCount;
        int32_t kind;
        if (!Line() || !Line() || !Int(&kind))
            return false;
        if (kind == 0) {
            float v[9];
            for (int i = 0; i < 3; ++i) {
                if (!Line() || !Floats(v + 3 * i, 3))
                    return false;
            }
            camera->eye = vekVec3(v[0], v[1], v[2]);
            camera->target = vekVec3(v[3], v[4], v[5]);
            camera->mode = VEK_CAMERA_FIXED;
        } else if (kind == 1) {
            std::string eye, target;
            if (!NameLine(&eye, false) || !NameLine(&target, false))
                return false;
            camera->eyeFrame = ParsedFrame(eye);
            camera->targetFrame = ParsedFrame(target);
            camera->mode = VEK_CAMERA_FRAMES;
            if (!camera->targetFrame && camera->eyeFrame)
                camera->useFrameOrientation = 1;
        }
        if (variant < 2)
            return true;
        float v[4];
        if (!Floats(v, 4))
            return false;
        camera->nearPlane = v[0];
        camera->farPlane = v[1];
        camera->lens = v[2];
        camera->fieldOfView = v[3];
        if (variant < 3)
            return true;
        for (vekFloatTrack* track : {&camera->lensTrack, &camera->fieldOfViewTrack}) {
            int32_t n;
            if (!Count(&n))
                return false;
            for (int32_t i = 0; i < n; ++i) {
                float key[2];
                if (!Floats(key, 2))
                    return false;
                track->AddKey(key[0], key[1]);
            }
        }
        return true;
    }

    // A block is a line with its bone count and one name line per bone, then a line with its
    // vertex count. From the next line, each vertex has an entry count followed by that many bone
    // index and weight pairs. The block joins the list first, and a palette index of 0 or more
    // marks it as formatted.
    bool SkinBlock(vekArray<vekSkinBlock*>* blocks, uint8_t variant, int32_t palette)
    {
        auto* block = new vekSkinBlock;
        blocks->Add(block);
        block->m_variant = variant;
        if (palette >= 0) {
            block->m_paletteIndex = palette;
            block->m_formatted = 1;
        }
        int32_t b;
        if (!Line() || !Count(&b))
            return false;
        for (int32_t i = 0; i < b; ++i) {
            std::string bone;
            if (!NameLine(&bone, false))
                return false;
            block->AddBoneName(bone.c_str());
        }
        int32_t v;
        if (!Line() || !Count(&v))
            return false;
        Fresh();
        std::vector<int32_t> bones;
        std::vector<float> weights;
        for (int32_t i = 0; i < v; ++i) {
            int32_t k;
            if (!Count(&k))
                return false;
            // The vectors are reused across vertices and cleared each time, so AddVertex sees only
            // this vertex's k entries.
            bones.clear();
            weights.clear();
            for (int32_t j = 0; j < k; ++j) {
                int32_t bone;
                float weight;
                if (!Int(&bone) || !Float(&weight))
                    return false;
                // -1 is an empty entry; anything else names one of the block's bones.
                if (bone < -1 || bone >= b)
                    return L.Refuse(vekSceneFault::kIndexOutOfRange, "skin bone outside its block");
                bones.push_back(bone);
                weights.push_back(weight);
            }
            block->AddVertex(k, bones.data(), weights.data());
        }
        return true;
    }

    vekArray<vekSkinBlock*>* NewSkinning(const char* name)
    {
        auto* blocks = new vekArray<vekSkinBlock*>(5);
        L.m_skinning->Append(new vekLoaderNode<vekArray<vekSkinBlock*>>(name, blocks));
        return blocks;
    }

    // Plain skinning is one unformatted block under its own name.
    bool Skinning(const char* name, uint8_t variant) { return SkinBlock(NewSkinning(name), variant, -1); }

    // A line holds the block count, then each block has a line starting with its palette index,
    // followed by the block itself from the next line.
    bool FormattedSkinning(const char* name, uint8_t variant)
    {
        vekArray<vekSkinBlock*>* blocks = NewSkinning(name);
        int32_t n;
        if (!Line() || !Count(&n))
            return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t palette;
            if (!Line() || !NonNegative(&palette) || !SkinBlock(blocks, variant, palette))
                return false;
        }
        return true;
    }

    // Channel names come one per line and get "_Vertex" appended before lookup, so "Head" looks
    // for Head_Vertex. An unknown name gets an empty vertex buffer, so channel numbers keep
    // matching the name order. From the next line come a group count, and per group a time, a key
    // count and that many channel and weight pairs.
    bool Morph(const char* name, bool compressed)
    {
        auto* morph = new vekMorph;
        L.m_morphs->Append(new vekLoaderNode<vekMorph>(name, morph));
        int32_t t;
        if (!Line() || !Count(&t))
            return false;
        for (int32_t i = 0; i < t; ++i) {
            std::string target;
            if (!NameLine(&target, false))
                return false;
            target += "_Vertex";
            if (auto* node = vekFindNode(L.m_vertexObjects.get(), target.c_str())) {
                morph->AddChannel(node->object);
            } else {
                auto* empty = new ivekVertexBuffer2;
                morph->AddChannel(empty);
                empty->Release(true);
            }
        }
        Fresh();
        int32_t g;
        if (!Count(&g))
            return false;
        for (int32_t i = 0; i < g; ++i) {
            float time;
            int32_t k;
            if (!Float(&time) || !Count(&k))
                return false;
            for (int32_t j = 0; j < k; ++j) {
                int32_t channel;
                float weight;
                if (!Int(&channel) || !Float(&weight))
                    return false;
                if (channel < 0 || channel >= t)
                    return L.Refuse(vekSceneFault::kIndexOutOfRange, "morph key of a missing channel");
                morph->AddKey(time, channel, weight);
            }
        }
        if (!compressed)
            return true;
        // Read once per channel: not bounded by the data when there is none.
        int32_t m;
        if (!NonNegative(&m))
            return false;
        for (int32_t c = 0; c < t; ++c) {
            vekMorphChannel* channel = morph->m_channels[c];
            int32_t count;
            if (!Count(&count))
                return false;
            // Per channel the stream holds a kept-vertex count and that many kept vertices, then m
            // first-kept values and m kept counts.
            for (vekArray<int32_t>* a : {&channel->m_keptVertices, &channel->m_firstKept, &channel->m_keptCount}) {
                const int32_t n = a == &channel->m_keptVertices ? count : m;
                for (int32_t i = 0; i < n; ++i) {
                    int32_t w;
                    if (!Int(&w))
                        return false;
                    a->Add(w);
                }
            }
            for (int32_t i = 0; i < m; ++i) {
                const int64_t first = channel->m_firstKept[i];
                const int64_t kept = channel->m_keptCount[i];
                // 64-bit sums keep first + kept from overflowing. With count 10, first 8 and kept
                // 3, the sum is 11 and the read fails.
                if (first < 0 || kept < 0 || first + kept > count)
                    return L.Refuse(vekSceneFault::kIndexOutOfRange, "kept vertices beyond the channel");
            }
        }
        // Only compressed morphs are marked sorted and prepared here.
        morph->m_weightsSorted = 1;
        morph->m_prepared = 1;
        return true;
    }

    // After one skipped line, XS0Frame and XS1Frame read a line of three floats into the record,
    // which node skips. Then come table, vertex and index references, an extra skipped line for
    // XS1Frame, the skin reference, three track names and a morph name, and parent, child and
    // sibling references. LinkParseFrame returns 0 when every name resolved.
    bool Frame(const char* name, int variant)
    {
        vekParseFrame* record = L.AddParseFrame(name);
        if (!Line())
            return false;
        if (variant < 2 && (!Line() || !Floats(record->values, 3)))
            return false;
        vekFrameNames names;
        for (std::string* ref : {&names.table, &names.vertices, &names.indices}) {
            if (!NameLine(ref, true))
                return false;
        }
        if (variant == 1 && !Line())
            return false;
        if (!NameLine(&names.skin, true))
            return false;
        for (std::string* track : {&names.tracks[0], &names.tracks[1], &names.tracks[2], &names.morph}) {
            if (!NameLine(track, false))
                return false;
            // Track and morph names use the exact none test, not the prefix rule, before being
            // cleared.
            if (vekIsExactNoneName(track->c_str()))
                track->clear();
        }
        for (std::string* link : {&names.parent, &names.child, &names.sibling}) {
            if (!NameLine(link, true))
                return false;
        }
        const int32_t missing = L.LinkParseFrame(record, names);
        if (missing == 0)
            return true;
        // A missing skinning reference is also reported as a critical boxed error before the read
        // fails.
        if (missing == VEK_ERR_SKINNING_REFERENCE)
            vekReportError(VEK_ERR_SKINNING_REFERENCE, VEK_LEVEL_BOX | VEK_LEVEL_CRITICAL, kSource, 1306);
        return L.Refuse(vekSceneFault::kMissingObject, "a frame's reference not found");
    }

    // Records repeat until a "};" line. For each record four lines are read, and any of them may
    // close the block. The numbers start on the fourth line: a flags integer and twelve floats. A
    // block that closes before its first record fails.
    bool Anim()
    {
        int32_t records = 0;
        for (;;) {
            for (int i = 0; i < 4; ++i) {
                if (!Line())
                    return false;
                if (StartsWith(L.m_line, "};"))
                    return records > 0 || L.Refuse(vekSceneFault::kCountOutOfRange, "animation block without records");
            }
            vekAnimClip clip;
            int32_t flags;
            float v[12];
            if (!Int(&flags) || !Floats(v, 12))
                return false;
            clip.flags = static_cast<uint32_t>(flags);
            clip.start = v[0];
            clip.end = v[1];
            clip.rate = v[2];
            clip.timeCap = v[3];
            for (int i = 0; i < 8; ++i)
                std::memcpy(&clip.reserved[i], &v[4 + i], sizeof(float));
            L.AddAnimRecord(clip);
            ++records;
        }
    }

    bool NoMemory() { return L.Refuse(vekSceneFault::kNoMemory, "no memory for an object"); }

    vekLoader& L;
    // Column in L.m_line where the next number scan starts.
    int32_t m_pos = 0;
};

} // namespace

// The first line is read and not parsed; a file without it, or ending right after it, reads as
// empty and succeeds. Each further line is matched against kKeywords by prefix, and a match hands
// the following lines to TextReader until the object ends. Every line, matched or not, adds to
// m_itemsRead and progress.
bool vekLoader::ReadVekText()
{
    // Records kNone before starting, so no earlier fault stays set.
    Refuse(vekSceneFault::kNone, "");
    if (!ReadLine(m_line) || AtEnd())
        return true;
    // One reader serves every object. Each object reads a fresh line or sets m_pos before
    // scanning, so a column left by the previous object is never used.
    TextReader reader(*this);
    while (ReadLine(m_line)) {
        // "//END" at column 0 ends the read with success and leaves any later lines unread.
        if (StartsWith(m_line, "//END"))
            return true;
        for (const Keyword& k : kKeywords) {
            if (StartsWith(m_line, k.text)) {
                if (!reader.Read(k))
                    return false;
                break;
            }
        }
        ++m_itemsRead;
        ReportProgress();
    }
    return true;
}
