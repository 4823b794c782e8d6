// Measuring the hit boxes from the drawn figures (see BoxAuthoring.cpp).
#pragma once

#include <string>

namespace artgen {

// The whole source of src/fighters/FighterBoxes.cpp.
std::string EmitBoxSource();

}  // namespace artgen
