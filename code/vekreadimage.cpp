// The one entry for reading an image or a cube map: the formats to try, in order, and the
// choice of the reason to give when none reads the source.
#include <string>

#include "vekimageload.h"
#include "vekpath.h"

namespace {

// How telling a refusal is: one past the format's signature tells more than another format,
// which tells more than a source that does not open.
int Weight(vekImageFault fault)
{
    switch (fault) {
    case vekImageFault::kNone:
        return 0;
    case vekImageFault::kCannotOpen:
        return 1;
    case vekImageFault::kNotThisFormat:
        return 2;
    default:
        return 3;
    }
}

// Keeps the reader's refusal when it tells more than the one kept.
void KeepRefusal(const vekImageFileReader& reader, vekImageReadResult* refusal)
{
    if (Weight(reader.Fault()) > Weight(refusal->fault)) {
        refusal->fault = reader.Fault();
        refusal->faultText = reader.FaultText();
    }
}

// The image the reader reads from the source, or null with its refusal kept in found; an image
// read is told in found: the file and whether it was cut short.
template <class Reader>
vekImage* ReadAs(const vekImageSource& source, const char* name, vekImageReadResult* found)
{
    Reader reader;
    reader.SetQuiet(source.quiet);
    vekImage* image = name ? reader.LoadFile(name) : reader.LoadMemory(source.data, source.size);
    if (!image) {
        KeepRefusal(reader, found);
        return nullptr;
    }
    found->file = name ? name : "";
    found->cutShort = reader.CutShort();
    found->cutToBlack = reader.CutToBlack();
    return image;
}

bool ReadDdsCube(const char* name, vekImage* faces[6], vekImageReadResult* refusal)
{
    vekDdsReader reader;
    const bool read = reader.LoadCubeFile(name, faces);
    if (!read)
        KeepRefusal(reader, refusal);
    return read;
}

struct FormatRow
{
    vekImageFormat format;
    // A file of this format is looked for under the source's name with this extension; null:
    // under the name itself.
    const char* extension;
    vekImage* (*read)(const vekImageSource& source, const char* name, vekImageReadResult* found);
    // The six faces of a cube map in the file of the given name; null for a format without cube
    // maps.
    bool (*readCube)(const char* name, vekImage* faces[6], vekImageReadResult* refusal);
};

// The formats in the order they are tried.
constexpr FormatRow kFormats[] = {
    {VEK_IMAGE_BMP, nullptr, ReadAs<vekBmpReader>, nullptr},
    {VEK_IMAGE_TGA, nullptr, ReadAs<vekTgaReader>, nullptr},
    {VEK_IMAGE_DDS, "dds", ReadAs<vekDdsReader>, ReadDdsCube},
};

// Hands over what was found: the refusal kept, or "no format to try" when none was tried.
void Report(vekImageReadResult found, vekImageReadResult* result)
{
    if (found.fault == vekImageFault::kNone)
        found = vekImageReadResult{VEK_IMAGE_NONE, vekImageFault::kNotThisFormat, "no format to try", {}, false};
    if (result)
        *result = found;
}

} // namespace

vekImage* vekReadImage(const vekImageSource& source, uint32_t formats, vekImageReadResult* result)
{
    vekImageReadResult found;
    for (const FormatRow& row : kFormats) {
        if (!(formats & row.format))
            continue;
        std::string renamed;
        const char* name = source.path;
        if (name && row.extension) {
            // A name without an extension has no such file beside it.
            renamed = ReplaceExtensionString(name, row.extension);
            if (renamed.empty())
                continue;
            name = renamed.c_str();
        }
        if (vekImage* image = row.read(source, name, &found)) {
            if (result)
                *result = vekImageReadResult{row.format, vekImageFault::kNone, "",
                                             found.file, found.cutShort,       found.cutToBlack};
            return image;
        }
    }
    Report(found, result);
    return nullptr;
}

bool vekReadCubeImage(const char* path, uint32_t formats, vekImage* faces[6], vekImageReadResult* result)
{
    for (int i = 0; i < 6; ++i)
        faces[i] = nullptr;
    vekImageReadResult found;
    for (const FormatRow& row : kFormats) {
        if (!(formats & row.format) || !row.readCube)
            continue;
        if (row.readCube(path, faces, &found)) {
            if (result)
                *result = vekImageReadResult{row.format, vekImageFault::kNone, "", path ? path : "", false};
            return true;
        }
    }
    Report(found, result);
    return false;
}
