/*
 * Maps a text and its complete font description to a mask built on the first request, so a repeat
 * costs just a map lookup.
 */
#include "view/TextCache.h"

#include <map>
#include <tuple>

namespace {

struct Key {
  std::string text;
  FontSpec font;
  bool operator<(const Key& o) const {
    return std::tie(text, font.height, font.width, font.weight, font.italic, font.underline, font.strikeOut,
                    font.face) < std::tie(o.text, o.font.height, o.font.width, o.font.weight, o.font.italic,
                                          o.font.underline, o.font.strikeOut, o.font.face);
  }
};

constexpr std::size_t kMostTexts = 64;

}  // namespace

const TextMask& CachedText(const std::string& text, const FontSpec& font) {
  static std::map<Key, TextMask> cache;
  Key key{text, font};
  const auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // A timer's seconds, a language change: old texts go once there are many.
  if (cache.size() >= kMostTexts) cache.clear();
  // Adding other texts leaves the returned reference good, since map nodes do not move, but a
  // later call that clears the cache ends it.
  return cache.emplace(std::move(key), MaskText(text, font)).first->second;
}
