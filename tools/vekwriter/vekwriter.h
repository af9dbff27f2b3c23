// Writes a scene document (vekdoc.h) as a binary or ASCII .vek file.
//
// Both writers emit the same objects in the same order: materials; per frame its vertex object,
// index object, applied-material table, position, rotation and scale key lists, morph and skin,
// then the frame itself; cameras; lights; the clip records. Names are cleaned (CleanName), a
// missing reference is written as "NULL", and the names of the objects a frame refers to are
// derived from the frame's name ("<frame>_vb", "_ib", "_mtl", "_pos", "_rot", "_scl", "_morph",
// "_morph<k>" with the vertex object "_morph<k>_Vertex", "_skin").
//
// A document the readers would load differently from its meaning is refused with a reason: no
// frames, a parent that is not an earlier frame, names that clean to the same text, indices out
// of range, multi-material groups whose vertices do not follow each other, key times that do
// not rise or use the markers -1 and -2, numbers that are not finite.
#ifndef VEKWRITER_H
#define VEKWRITER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vekdoc.h"

namespace vekdoc {

// The name as the readers keep it: bytes below 32 or above 126 become '_'; leading spaces,
// double quotes and ampersands and trailing brackets, equals signs, commas, semicolons, double
// quotes, closing braces and spaces are cut; a name that begins with "NULL" gets a leading '_'
// (such names read as none), and an empty result becomes "_".
std::string CleanName(std::string_view name);

// Validates the document; an empty string when it can be written, else the reason.
std::string CheckDocument(const Document& doc);

// On failure the output is left empty and *error (when given) holds the reason.
bool WriteBinary(const Document& doc, std::vector<std::uint8_t>* out, std::string* error = nullptr);
bool WriteAscii(const Document& doc, std::string* out, std::string* error = nullptr);

bool SaveBinary(const Document& doc, const std::string& path, std::string* error = nullptr);
bool SaveAscii(const Document& doc, const std::string& path, std::string* error = nullptr);

} // namespace vekdoc

#endif // VEKWRITER_H
