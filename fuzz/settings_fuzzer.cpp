// Any bytes as the settings file: read; a file read whole is written back and
// must read whole again. Nothing may crash, leak or overflow.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/Settings.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A folder of our own: a damaged file is renamed aside beside it.
  static const fs::path dir = [] {
    char name[] = "/tmp/vantrok-fuzz-settings-XXXXXX";
    return fs::path(::mkdtemp(name));
  }();
  const fs::path file = dir / "settings.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  settings::Settings first(file);
  std::string message;
  if (first.Load(&message)) {
    if (!first.Save(&message)) __builtin_trap();
    settings::Settings again(file);
    if (!again.Load(&message)) __builtin_trap();  // what we write, we read back
  }
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
  return 0;
}
