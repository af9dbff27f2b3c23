// Writes a .x document (xdoc.h) in the text or the binary encoding.
//
// Both encodings hold the same objects in the same order: top-level materials that meshes
// refer to, the frames (each nested in its parent, with its matrix, meshes and children), the
// animation sets. Text files keep one vertex, face or key per line and wrap long runs of
// numbers, so that no line is longer than a reader's line buffer.
//
// A document the readers would load differently from its meaning is refused with a reason: no
// frames, a parent that is not an earlier frame, names that are not letters and digits (text
// frame names lose what precedes an underscore), face or material indices out of range, normal
// or texture-coordinate counts other than the vertex count, numbers that are not finite.
#ifndef XWRITER_H
#define XWRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "xdoc.h"

namespace xdoc {

struct Options
{
    int floatBits = 32;            // 32 or 64: the size of the binary floats, named in the header
    bool oneListPerVertex = false; // binary: a float list per vertex instead of one per array
    std::string encoding;          // the header's encoding word; empty: "txt " or "bin "
};

// An empty string when the document can be written, else the reason.
std::string CheckDocument(const Document& doc);

// On failure the output is left empty and *error (when given) holds the reason.
bool WriteText(const Document& doc, std::string* out, std::string* error = nullptr, const Options& options = {});
bool WriteBinary(const Document& doc, std::vector<std::uint8_t>* out, std::string* error = nullptr,
                 const Options& options = {});

bool SaveText(const Document& doc, const std::string& path, std::string* error = nullptr, const Options& options = {});
bool SaveBinary(const Document& doc, const std::string& path, std::string* error = nullptr,
                const Options& options = {});

} // namespace xdoc

#endif // XWRITER_H
