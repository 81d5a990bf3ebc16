#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The display rotation of the video stream the client renders (see
// RenderedVideoStream), in whole degrees, read from that stream's own side
// data: "displaymatrix: rotation of -90.00 degrees" (5.1, 7.1) or "Display
// Matrix: rotation of -90.00 degrees" (newer clients). 0 when that stream has
// none, its figure does not read, or the report names no such stream. A
// "rotate" tag among the stream's metadata does not count: the clients turn
// the picture by the matrix alone, and a tag is the file's own text.
int ReadRotation(const std::string& report);

// The rotation one side data entry gives, in whole degrees, in any letter
// case. Unset when the entry is no display matrix; 0 when its figure does
// not read.
std::optional<int> MatrixRotation(std::string_view entry);

// A rotation by an odd number of quarter turns (±90°, ±270°, ...): the
// picture shown has the stored frame's width and height swapped.
bool IsQuarterTurn(int degrees);

}  // namespace velmora
