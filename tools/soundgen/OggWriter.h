// Ogg Vorbis files of our sounds.
#pragma once

#include <string>

#include "Effects.h"

namespace soundgen {

// Writes `sound` as Ogg Vorbis at kRate with the given quality (-0.1..1).
// The stream serial number is fixed, so the same samples give the same bytes.
bool WriteOgg(const std::string& path, const Sound& sound, float quality);

}  // namespace soundgen
