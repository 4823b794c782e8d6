// Any bytes as a bitmap file: read at the file's own size, and stretched as
// a portrait is. Nothing may crash, leak, overflow or take too long.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  if (auto own = DecodeBitmapFile(bytes)) {
    // Every row of what came back is there to read.
    volatile std::uint32_t sum = 0;
    for (int y = 0; y < own->Height(); ++y) sum = sum + own->Row(y)[own->Width() - 1];
  }
  DecodeBitmapFile(bytes, 50, 50);
  return 0;
}
