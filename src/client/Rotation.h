#pragma once

#include <string>

namespace velmora {

// The display rotation of the first video the client's report names, in
// whole degrees: "displaymatrix: rotation of -90.00 degrees" (newer clients)
// or "rotate          : 90" (older ones); 0 when the report gives none or
// its figure does not read.
int ReadRotation(const std::string& report);

// A rotation by an odd number of quarter turns (±90°, ±270°, ...): the
// picture shown has the stored frame's width and height swapped.
bool IsQuarterTurn(int degrees);

}  // namespace velmora
