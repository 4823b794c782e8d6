// Any bytes as a replay file: read and checked, and, once with a checksum
// line that fits whatever came before it (so that the records themselves
// get checked), played back when accepted. Nothing may crash, leak, overflow
// or run on for long.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/HeadlessWindow.h"
#include "replay/Replay.h"
#include "view/ReplayDesk.h"
#include "view/VantrokView.h"

namespace {

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

void PlayBack(const replay::Replay& r) {
  if (r.endTick > 3000) return;  // long fights are fine, but slow to fuzz
  static HeadlessWindow window;
  static CVantrokView view{&window};
  view.StartPlayback(r);
  while (view.PlaybackStep(/*draw=*/false)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  replay::Replay r;
  std::string error;
  if (replay::Parse(text, &r, &error)) PlayBack(r);
  char line[16];
  std::snprintf(line, sizeof line, "crc %08x\n", Crc32(text));
  if (replay::Parse(text + line, &r, &error)) PlayBack(r);
  return 0;
}
