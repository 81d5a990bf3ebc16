#pragma once

#include <string>

namespace velmora {

// The display rotation of the first video stream of the client's report, in
// whole degrees, read from that stream's own lines: "displaymatrix: rotation
// of -90.00 degrees" (5.1, 7.1), "Display Matrix: rotation of -90.00 degrees"
// (newer clients) or "rotate          : 90" (older ones). 0 when that stream
// gives none, its figure does not read, or the report names no video stream.
int ReadRotation(const std::string& report);

// A rotation by an odd number of quarter turns (±90°, ±270°, ...): the
// picture shown has the stored frame's width and height swapped.
bool IsQuarterTurn(int degrees);

}  // namespace velmora
