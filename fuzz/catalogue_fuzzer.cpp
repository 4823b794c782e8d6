// Any bytes as the English catalogue: read, then every format text the game
// has is formatted as the game does, with the text the catalogue gives for
// it. A translation kept must agree with its source's conversions; nothing
// may crash, leak or overflow, and the memory kept stays bounded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "i18n/Catalogue.h"

namespace {

enum class Args { Int, Unsigned, StringUnsigned, StringUnsignedString, UnsignedString, Versions };

// The game's format texts and the arguments it passes them.
constexpr struct {
  const char* source;
  Args args;
} kFormats[] = {
    {"录像回放停止：第 %d 帧的对战与录像不符。", Args::Int},
    {"等待对方加入（端口 %u）…", Args::Unsigned},
    {"正在连接 %s:%u…", Args::StringUnsigned},
    {"对方的游戏版本与本机不同，无法对战。\n对方：%s（协议 %u）\n本机：%s（协议 %u）", Args::Versions},
    {"双方的比赛状态在第 %u 帧不一致，比赛已停止。\n双方都保留了这场比赛的录像。", Args::Unsigned},
    {"无法在端口 %u 上等待对方：%s", Args::UnsignedString},
    {"无法连接到 %s:%u。%s", Args::StringUnsignedString},
};

void FormatAsTheGameDoes(const char* format, Args args) {
  char text[512];
  switch (args) {
    case Args::Int:
      std::snprintf(text, sizeof text, format, 1154);
      break;
    case Args::Unsigned:
      std::snprintf(text, sizeof text, format, 7770u);
      break;
    case Args::StringUnsigned:
      std::snprintf(text, sizeof text, format, "127.0.0.1", 7770u);
      break;
    case Args::StringUnsignedString:
      std::snprintf(text, sizeof text, format, "127.0.0.1", 7770u, "Nobody answers there.");
      break;
    case Args::UnsignedString:
      std::snprintf(text, sizeof text, format, 7770u, "This port is in use.");
      break;
    case Args::Versions:
      std::snprintf(text, sizeof text, format, "Vantrok 1.0", 3u, "Vantrok 1.1", 4u);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > i18n::Catalogue::kMaxFileBytes) return 0;  // LoadFile reads no more
  i18n::Catalogue catalogue;
  std::string error;
  const bool loaded =
      catalogue.LoadMo(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!loaded && (error.empty() || catalogue.Size() != 0)) __builtin_trap();
  std::size_t kept = 0;
  for (const auto& [source, translation] : catalogue.Entries()) {
    if (!i18n::FormatsAgree(source, translation)) __builtin_trap();
    kept += source.size() + translation.size();
  }
  if (kept > i18n::Catalogue::kMaxKeptBytes) __builtin_trap();
  for (const auto& f : kFormats) {
    const std::string* translated = catalogue.Find(f.source);
    FormatAsTheGameDoes(translated ? translated->c_str() : f.source, f.args);
  }
  return 0;
}
