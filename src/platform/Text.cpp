// Text drawing: fontconfig chooses the faces, FreeType renders the glyphs.
//
// Everything that is slow to find or make lives in one process-wide cache
// behind one mutex: the FreeType library, the fontconfig answer for each
// (family, weight, italic) request, the opened faces and their sizes, the
// face chosen for each character a face lacks, and the rendered glyph
// coverage. The game makes a font and draws with it every frame, so after
// the first frame a draw costs a few hash look-ups and the blending.
#include "platform/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VANTROK_TEXT_AVX2 1
#endif

namespace {

// Height 0 asks for "some normal size".
constexpr int kDefaultCell = 16;
// Requests beyond this are drawn at this size: a corrupt or silly height must
// not make us render glyphs of gigabytes.
constexpr int kMaxCell = 1024;
// Glyph bitmaps bigger than this on either side are not drawn at all.
constexpr unsigned kMaxGlyphSide = 4096;
// Cache limits. Reaching one drops that cache and it fills again.
constexpr std::size_t kGlyphBudgetBytes = std::size_t{32} << 20;
constexpr std::size_t kMaxSizesPerFace = 32;
constexpr std::size_t kMaxRequests = 64;
constexpr std::size_t kMaxPicksPerRequest = 8192;
constexpr std::size_t kMaxFamilyBytes = 200;

constexpr char32_t kReplacement = 0xFFFD;

// Synthesised styles, for a face that lacks the weight or slant asked for.
constexpr unsigned kSynthBold = 1;
constexpr unsigned kSynthOblique = 2;

// Decodes the character at s[i] and moves i past it. A byte that does not
// begin a well-formed sequence (stray continuation, overlong form, surrogate,
// beyond U+10FFFF, cut short) reads as U+FFFD and only that byte is consumed.
char32_t NextChar(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, least = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (s.size() - i < len) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Family names go to fontconfig as C strings of valid UTF-8.
std::string CleanFamily(const std::string& face) {
  std::string out;
  std::size_t i = 0;
  while (i < face.size() && out.size() < kMaxFamilyBytes) {
    const std::size_t start = i;
    const char32_t cp = NextChar(face, i);
    if (cp == 0) break;
    if (cp == kReplacement && !(i - start == 3 && face.compare(start, 3, "\xEF\xBF\xBD") == 0)) {
      out += '?';
    } else {
      out.append(face, start, i - start);
    }
  }
  return out;
}

std::int64_t RoundToInt(double v) { return static_cast<std::int64_t>(std::llround(v)); }

struct SizeSlot {
  FT_Size size = nullptr;
  std::uint32_t id = 0;  // unique over the life of the process: part of glyph keys
};

// An opened face with the metrics the layout needs, in font units.
struct Face {
  FT_Face ft = nullptr;
  double upem = 2048;
  double ascentUnits = 0;           // the character cell: Windows ascent and descent,
  double descentUnits = 0;          // else the horizontal header's
  double avgWidthUnits = 0;         // 0 when the face does not say
  double underlineCenterUnits = 0;  // above the baseline; negative is below
  double underlineThicknessUnits = 0;
  double strikeTopUnits = 0;  // top of the strike-out stroke above the baseline
  double strikeThicknessUnits = 0;
  std::map<std::pair<FT_F26Dot6, FT_F26Dot6>, SizeSlot> sizes;
};

// The language of the game's texts that fontconfig is asked about.
constexpr const char* kTextLanguage = "zh-cn";

// One font of fontconfig's ordered answer to a request.
struct Candidate {
  std::string file;
  int index = 0;
  const FcCharSet* charset = nullptr;  // owned by the request's font set
  double fcWeight = FC_WEIGHT_REGULAR;
  int fcSlant = FC_SLANT_ROMAN;
  bool tried = false;
  Face* face = nullptr;  // opened on first use; null if it cannot be used
};

// Which candidate, and which of its glyphs, draws a character.
struct Pick {
  int candidate = 0;
  FT_UInt glyph = 0;
};

struct Request {
  FcFontSet* fonts = nullptr;
  std::vector<Candidate> candidates;
  int primary = -1;
  bool wantBold = false;
  bool wantItalic = false;
  std::unordered_map<char32_t, Pick> picks;

  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request() {
    if (fonts) FcFontSetDestroy(fonts);
  }
};

struct Glyph {
  int left = 0;  // ink offset from the pen position
  int top = 0;   // ink top above the baseline
  int width = 0;
  int rows = 0;
  int advance = 0;                     // whole pixels, as the hinter rounded it
  std::vector<std::uint8_t> coverage;  // width * rows, 0..255
};

struct GlyphKey {
  std::uint32_t sizeId;
  std::uint32_t glyph;
  std::uint32_t synth;
  bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    std::uint64_t h = (std::uint64_t{k.sizeId} << 34) ^ (std::uint64_t{k.synth} << 32) ^ k.glyph;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
  }
};

// How the primary face is scaled for one FontSpec. Fallback faces use the
// same em size, so their glyphs come out at the same pixel size.
struct Scale {
  FT_F26Dot6 xSize = 64;  // em width and height, 26.6 pixels
  FT_F26Dot6 ySize = 64;
  double pxPerUnit = 0;  // primary face units to pixels, vertically
  int ascent = 0;        // baseline below the top of the cell
  int cell = 0;          // ascent + descent
};

int NominalCell(const FontSpec& spec) {
  const std::int64_t h = spec.height;
  if (h == 0) return kDefaultCell;
  return static_cast<int>(std::min<std::int64_t>(h > 0 ? h : -h, kMaxCell));
}

Scale ScaleFor(const Face& face, const FontSpec& spec) {
  Scale sc;
  const double cellUnits = face.ascentUnits + face.descentUnits;
  const std::int64_t h = spec.height;
  double em = 0;
  if (h >= 0) {
    // A positive height is the whole cell: pick the em size that makes the
    // face's ascent plus descent exactly that many pixels.
    sc.cell = NominalCell(spec);
    em = sc.cell * face.upem / cellUnits;
    sc.ascent = static_cast<int>(RoundToInt(face.ascentUnits * sc.cell / cellUnits));
  } else {
    em = NominalCell(spec);
    sc.ascent = static_cast<int>(RoundToInt(face.ascentUnits * em / face.upem));
    const int descent = static_cast<int>(RoundToInt(face.descentUnits * em / face.upem));
    sc.cell = std::max(1, sc.ascent + descent);
  }
  em = std::clamp(em, 1.0, 2.0 * kMaxCell);
  sc.ySize = static_cast<FT_F26Dot6>(RoundToInt(em * 64));
  sc.xSize = sc.ySize;
  sc.pxPerUnit = em / face.upem;

  // A width is the average character width: stretch or squeeze the glyphs
  // horizontally so that the face's average comes out at that width.
  const std::int64_t w = std::min<std::int64_t>(std::abs(std::int64_t{spec.width}), kMaxCell);
  if (w > 0 && face.avgWidthUnits > 0) {
    const double xEm = std::clamp(w * face.upem / face.avgWidthUnits, 1.0, 4.0 * kMaxCell);
    sc.xSize = static_cast<FT_F26Dot6>(RoundToInt(xEm * 64));
  }
  return sc;
}

inline std::uint32_t Mix(std::uint32_t dst, std::uint32_t src, std::uint32_t a) {
  const std::uint32_t t = src * a + dst * (255 - a) + 128;
  return (t + (t >> 8)) >> 8;  // t / 255, rounded
}

inline std::uint32_t Blend(std::uint32_t dst, std::uint32_t colour, std::uint32_t a) {
  const std::uint32_t r = Mix((dst >> 16) & 0xFF, (colour >> 16) & 0xFF, a);
  const std::uint32_t g = Mix((dst >> 8) & 0xFF, (colour >> 8) & 0xFF, a);
  const std::uint32_t b = Mix(dst & 0xFF, colour & 0xFF, a);
  return (r << 16) | (g << 8) | b;
}

// The part of [left, right) x [top, bottom) inside `area`, or false. All in
// 64 bits: a pen far off the surface must not wrap around into it.
bool ClipBox(const CRect& area, std::int64_t& left, std::int64_t& top, std::int64_t& right,
             std::int64_t& bottom) {
  left = std::max<std::int64_t>(left, area.left);
  top = std::max<std::int64_t>(top, area.top);
  right = std::min<std::int64_t>(right, area.right);
  bottom = std::min<std::int64_t>(bottom, area.bottom);
  return left < right && top < bottom;
}

#if VANTROK_TEXT_AVX2
// Mix of four pixels' channels, 16 bits each.
__attribute__((target("avx2"))) inline __m256i Mix16(__m256i src, __m256i d, __m256i a) {
  const __m256i t = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(src, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a))),
      _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// The first pixels of BlendRow eight at a time, on a processor with AVX2;
// returns how many it did. The same sums as below, so the same result.
__attribute__((target("avx2"))) std::int64_t BlendRowAvx2(std::uint32_t* dst, const std::uint8_t* coverage,
                                                         std::int64_t n, std::uint32_t colour) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i src = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour)));
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i solid = _mm256_set1_epi32(static_cast<int>(colour));
  const __m128i spreadLow = _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
  const __m128i spreadHigh = _mm_setr_epi8(4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, coverage + i, sizeof eight);
    if (eight == 0) continue;
    if (eight == ~std::uint64_t{0}) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), solid);
      continue;
    }
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + i));
    const __m256i low = Mix16(src, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(d)),
                              _mm256_cvtepu8_epi16(_mm_shuffle_epi8(c, spreadLow)));
    const __m256i high = Mix16(src, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(d, 1)),
                               _mm256_cvtepu8_epi16(_mm_shuffle_epi8(c, spreadHigh)));
    // packus works within each 128-bit half: put the four 64-bit parts back
    // in pixel order.
    const __m256i mixed = _mm256_and_si256(_mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8), rgb);
    const __m256i untouched = _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(c), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(mixed, d, untouched));
  }
  return i;
}

const bool kHasAvx2 = [] {
  __builtin_cpu_init();  // this may run before other constructors
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// One row of a glyph: `n` pixels of `colour` (0x00RRGGBB) over `dst` by
// their coverage. A pixel of coverage 0 stays as it was, one of 255 takes the
// colour, the others mix as Blend does.
void BlendRow(std::uint32_t* dst, const std::uint8_t* coverage, std::int64_t n, std::uint32_t colour) {
  std::int64_t i = 0;
#if VANTROK_TEXT_AVX2
  if (kHasAvx2) i = BlendRowAvx2(dst, coverage, n, colour);
#endif
#if defined(__SSE2__)
  // Four pixels at a time, each channel in 16 bits: Mix's sums stay below
  // 65536 (src * a + dst * (255 - a) + 128 <= 65153), so the result is the
  // same to the bit.
  const __m128i zero = _mm_setzero_si128();
  const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  auto mix = [&](__m128i d, __m128i a) {
    const __m128i t =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a))), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  const __m128i solid = _mm_set1_epi32(static_cast<int>(colour));
  for (; i + 4 <= n; i += 4) {
    std::uint32_t four;
    std::memcpy(&four, coverage + i, sizeof four);
    if (four == 0) continue;
    if (four == 0xFFFFFFFFu) {  // inside the ink: the colour itself
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), solid);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(four));
    __m128i a = _mm_unpacklo_epi8(bytes, bytes);
    a = _mm_unpacklo_epi16(a, a);  // each pixel's coverage in its four bytes
    __m128i mixed = _mm_packus_epi16(mix(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(a, zero)),
                                     mix(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(a, zero)));
    mixed = _mm_and_si128(mixed, rgb);
    const __m128i untouched =
        _mm_cmpeq_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero), zero);
    mixed = _mm_or_si128(_mm_and_si128(untouched, d), _mm_andnot_si128(untouched, mixed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), mixed);
  }
#endif
  for (; i < n; ++i) {
    const std::uint32_t a = coverage[i];
    if (a == 0) continue;
    dst[i] = a == 255 ? colour : Blend(dst[i], colour, a);
  }
}

void BlitGlyph(Surface& target, const CRect& area, std::int64_t gx, std::int64_t gy, const Glyph& g,
               std::uint32_t colour) {
  if (g.width == 0 || g.rows == 0) return;
  std::int64_t x0 = gx, y0 = gy, x1 = gx + g.width, y1 = gy + g.rows;
  if (!ClipBox(area, x0, y0, x1, y1)) return;
  for (std::int64_t py = y0; py < y1; ++py) {
    const std::uint8_t* src =
        g.coverage.data() + static_cast<std::size_t>((py - gy) * g.width + (x0 - gx));
    BlendRow(target.Row(static_cast<int>(py)) + x0, src, x1 - x0, colour);
  }
}

void FillBox(Surface& target, const CRect& area, std::int64_t left, std::int64_t top,
             std::int64_t right, std::int64_t bottom, std::uint32_t colour) {
  if (!ClipBox(area, left, top, right, bottom)) return;
  for (std::int64_t py = top; py < bottom; ++py) {
    std::uint32_t* row = target.Row(static_cast<int>(py));
    std::fill(row + left, row + right, colour);
  }
}

double PatternNumber(FcPattern* p, const char* object, double fallback) {
  int i = 0;
  if (FcPatternGetInteger(p, object, 0, &i) == FcResultMatch) return i;
  double d = 0;
  if (FcPatternGetDouble(p, object, 0, &d) == FcResultMatch) return d;
  return fallback;
}

class Engine {
 public:
  std::mutex mutex;

  // Everything below is called with `mutex` held.

  // The request for `spec` with a usable primary face, or null when there is
  // no font at all.
  Request* RequestFor(const FontSpec& spec) {
    if (!Ready()) return nullptr;
    const int weight = spec.weight <= 0 ? FW_NORMAL : std::min(spec.weight, 1000);
    const std::string family = CleanFamily(spec.face);
    std::string key = family;
    key += '\x1F';
    key += std::to_string(weight);
    key += spec.italic ? 'i' : 'r';
    auto it = m_requests.find(key);
    if (it == m_requests.end()) {
      if (m_requests.size() >= kMaxRequests) m_requests.clear();
      it = m_requests.emplace(std::move(key), MakeRequest(family, weight, spec.italic)).first;
    }
    Request& r = *it->second;
    return r.primary >= 0 ? &r : nullptr;
  }

  // Frees the fonts at exit; drawing after this draws nothing.
  void ShutDown() {
    std::lock_guard<std::mutex> lock(mutex);
    m_shutDown = true;
    m_requests.clear();
    m_glyphs.clear();
    m_glyphBytes = 0;
    for (auto& [key, face] : m_faces) {
      if (face) FT_Done_Face(face->ft);  // with its sizes
    }
    m_faces.clear();
    if (m_library) FT_Done_FreeType(m_library);
    m_library = nullptr;
    if (m_config) FcConfigDestroy(m_config);
    m_config = nullptr;
  }

  // The face that draws `cp` for `r`, as "file:index", with whether
  // fontconfig counts it a face for the game's language.
  TextFace FaceFor(Request& r, char32_t cp) {
    const Pick pick = PickFor(r, cp);
    const Candidate& c = r.candidates[static_cast<std::size_t>(pick.candidate)];
    TextFace out;
    out.file = c.file;
    out.index = c.index;
    out.hasChar = pick.glyph != 0;
    FcLangSet* langs = nullptr;
    FcChar8* family = nullptr;
    for (int f = 0; f < r.fonts->nfont; ++f) {
      FcPattern* p = r.fonts->fonts[f];
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || c.file != reinterpret_cast<const char*>(file)) continue;
      if (FcPatternGetInteger(p, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      if (index != c.index) continue;
      if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) != FcResultMatch) langs = nullptr;
      if (FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch) family = nullptr;
      break;
    }
    out.family = family ? reinterpret_cast<const char*>(family) : "";
    out.forTextLanguage =
        langs && FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(kTextLanguage)) == FcLangEqual;
    return out;
  }

  Face& PrimaryOf(Request& r) { return *r.candidates[static_cast<std::size_t>(r.primary)].face; }

  // Walks `text`, calling emit(glyph, pen) for every glyph with the pen
  // position relative to the start; returns the total advance.
  template <typename Emit>
  std::int64_t Walk(Request& r, const Scale& sc, std::string_view text, Emit&& emit) {
    std::int64_t pen = 0;
    Glyph scratch;
    std::size_t i = 0;
    while (i < text.size()) {
      const char32_t cp = NextChar(text, i);
      // Control characters (line breaks, tabs) take no room and show nothing.
      if (cp < 0x20 || cp == 0x7F) continue;
      const Pick pick = PickFor(r, cp);
      Candidate& c = r.candidates[static_cast<std::size_t>(pick.candidate)];
      unsigned synth = 0;
      if (r.wantBold && c.fcWeight < FC_WEIGHT_DEMIBOLD) synth |= kSynthBold;
      if (r.wantItalic && c.fcSlant == FC_SLANT_ROMAN) synth |= kSynthOblique;
      const Glyph* g = GlyphFor(*c.face, sc, pick.glyph, synth, scratch);
      if (!g) continue;
      emit(*g, pen);
      pen += g->advance;
    }
    return pen;
  }

 private:
  bool Ready() {
    if (m_shutDown) return false;
    if (!m_initTried) {
      m_initTried = true;
      m_config = FcInitLoadConfigAndFonts();
      if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
    }
    return m_config != nullptr && m_library != nullptr;
  }

  std::unique_ptr<Request> MakeRequest(const std::string& family, int weight, bool italic) {
    auto r = std::make_unique<Request>();
    r->wantBold = weight >= 600;
    r->wantItalic = italic;

    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return r;
    if (!family.empty()) {
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The game's Han characters are Simplified Chinese: asking for that
    // language puts a Chinese face ahead of a Japanese one that has the same
    // characters in other shapes (单, 对, 骨...). Latin text still comes from
    // the family asked for, which fontconfig weighs before the language.
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(kTextLanguage));
    FcConfigSubstitute(m_config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    // The best match first, then only fonts that add characters: that list
    // is where characters the first one lacks are looked for.
    FcResult result = FcResultNoMatch;
    r->fonts = FcFontSort(m_config, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!r->fonts) return r;

    for (int f = 0; f < r->fonts->nfont; ++f) {
      FcPattern* p = r->fonts->fonts[f];
      FcChar8* file = nullptr;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      Candidate c;
      c.file = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(p, FC_INDEX, 0, &c.index) != FcResultMatch) c.index = 0;
      FcCharSet* charset = nullptr;
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) == FcResultMatch) c.charset = charset;
      c.fcWeight = PatternNumber(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
      c.fcSlant = static_cast<int>(PatternNumber(p, FC_SLANT, FC_SLANT_ROMAN));
      r->candidates.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < r->candidates.size(); ++i) {
      if (FaceOf(r->candidates[i])) {
        r->primary = static_cast<int>(i);
        break;
      }
    }
    return r;
  }

  Face* FaceOf(Candidate& c) {
    if (c.tried) return c.face;
    c.tried = true;
    std::string key = std::to_string(c.index) + ':' + c.file;
    auto it = m_faces.find(key);
    if (it == m_faces.end()) it = m_faces.emplace(std::move(key), OpenFace(c)).first;
    c.face = it->second.get();
    return c.face;
  }

  std::unique_ptr<Face> OpenFace(const Candidate& c) {
    FT_Face ft = nullptr;
    if (FT_New_Face(m_library, c.file.c_str(), c.index, &ft) != 0) return nullptr;
    // Only outline faces: bitmap-only faces cannot be drawn at any size.
    if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
      FT_Done_Face(ft);
      return nullptr;
    }
    FT_Select_Charmap(ft, FT_ENCODING_UNICODE);

    auto face = std::make_unique<Face>();
    face->ft = ft;
    face->upem = ft->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const bool hasOs2 = os2 && os2->version != 0xFFFF;
    if (hasOs2 && os2->usWinAscent + os2->usWinDescent > 0) {
      face->ascentUnits = os2->usWinAscent;
      face->descentUnits = os2->usWinDescent;
    } else {
      face->ascentUnits = ft->ascender;
      face->descentUnits = -ft->descender;
    }
    // A face with no usable vertical metrics gets a plain cell of 1.2 em.
    if (face->ascentUnits <= 0 || face->ascentUnits + face->descentUnits < face->upem / 4) {
      face->ascentUnits = face->upem;
      face->descentUnits = face->upem / 5;
    }
    if (hasOs2) {
      face->avgWidthUnits = os2->xAvgCharWidth;
      face->strikeTopUnits = os2->yStrikeoutPosition;
      face->strikeThicknessUnits = os2->yStrikeoutSize;
    }
    face->underlineCenterUnits = ft->underline_position;
    face->underlineThicknessUnits = ft->underline_thickness;
    return face;
  }

  // Which face and glyph draw `cp`: the primary face if it has the
  // character, else the first font of the request's list that has it, else
  // the primary face's missing-character box.
  Pick PickFor(Request& r, char32_t cp) {
    auto it = r.picks.find(cp);
    if (it != r.picks.end()) return it->second;

    Pick pick;
    pick.candidate = r.primary;
    pick.glyph = FT_Get_Char_Index(PrimaryOf(r).ft, cp);
    if (pick.glyph == 0) {
      for (std::size_t i = 0; i < r.candidates.size(); ++i) {
        Candidate& c = r.candidates[i];
        if (static_cast<int>(i) == r.primary || !c.charset || !FcCharSetHasChar(c.charset, cp)) {
          continue;
        }
        Face* face = FaceOf(c);
        const FT_UInt glyph = face ? FT_Get_Char_Index(face->ft, cp) : 0;
        if (glyph != 0) {
          pick.candidate = static_cast<int>(i);
          pick.glyph = glyph;
          break;
        }
      }
    }
    if (r.picks.size() >= kMaxPicksPerRequest) r.picks.clear();
    r.picks.emplace(cp, pick);
    return pick;
  }

  SizeSlot* SizeOf(Face& face, const Scale& sc) {
    const auto key = std::make_pair(sc.xSize, sc.ySize);
    auto it = face.sizes.find(key);
    if (it != face.sizes.end()) return it->second.size ? &it->second : nullptr;
    if (face.sizes.size() >= kMaxSizesPerFace) {
      for (auto& [k, slot] : face.sizes) {
        if (slot.size) FT_Done_Size(slot.size);
      }
      face.sizes.clear();
      // The glyphs of those sizes can never be asked for again.
      m_glyphs.clear();
      m_glyphBytes = 0;
    }
    SizeSlot slot;
    if (FT_New_Size(face.ft, &slot.size) == 0) {
      if (FT_Activate_Size(slot.size) != 0 ||
          FT_Set_Char_Size(face.ft, sc.xSize, sc.ySize, 72, 72) != 0) {
        FT_Done_Size(slot.size);
        slot.size = nullptr;
      }
    } else {
      slot.size = nullptr;
    }
    slot.id = m_nextSizeId++;
    it = face.sizes.emplace(key, slot).first;
    return it->second.size ? &it->second : nullptr;
  }

  // The glyph from the cache, or rendered now. Large glyphs are rendered
  // into `scratch` instead of being kept.
  const Glyph* GlyphFor(Face& face, const Scale& sc, FT_UInt index, unsigned synth,
                        Glyph& scratch) {
    SizeSlot* slot = SizeOf(face, sc);
    if (!slot) return nullptr;
    const GlyphKey key{slot->id, index, synth};
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end()) return &it->second;

    Glyph g;
    Render(face, *slot, index, synth, g);
    const std::size_t bytes = g.coverage.size() + sizeof(Glyph) + 32;
    if (bytes > kGlyphBudgetBytes / 8) {
      scratch = std::move(g);
      return &scratch;
    }
    if (m_glyphBytes + bytes > kGlyphBudgetBytes) {
      m_glyphs.clear();
      m_glyphBytes = 0;
    }
    m_glyphBytes += bytes;
    return &m_glyphs.emplace(key, std::move(g)).first->second;
  }

  void Render(Face& face, SizeSlot& slot, FT_UInt index, unsigned synth, Glyph& g) {
    if (FT_Activate_Size(slot.size) != 0) return;
    if (FT_Load_Glyph(face.ft, index, FT_LOAD_NO_BITMAP) != 0 &&
        FT_Load_Glyph(face.ft, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) {
      return;
    }
    FT_GlyphSlot gs = face.ft->glyph;
    if (gs->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (synth & kSynthOblique) FT_GlyphSlot_Oblique(gs);
      if (synth & kSynthBold) FT_GlyphSlot_Embolden(gs);
    }
    g.advance = static_cast<int>(std::clamp<FT_Pos>((gs->advance.x + 32) >> 6, 0, 8 * kMaxCell));
    if (FT_Render_Glyph(gs, FT_RENDER_MODE_NORMAL) != 0) return;

    const FT_Bitmap& bm = gs->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.width > kMaxGlyphSide || bm.rows > kMaxGlyphSide ||
        !bm.buffer) {
      return;
    }
    // Anything but 8-bit grey (1-bit, 2-bit, colour) is first converted to it.
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const FT_Bitmap* src = &bm;
    unsigned levels = bm.num_grays;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.num_grays != 256) {
      if (FT_Bitmap_Convert(m_library, &bm, &converted, 1) != 0 || !converted.buffer) {
        FT_Bitmap_Done(m_library, &converted);
        return;
      }
      src = &converted;
      levels = converted.num_grays;
    }
    if (levels >= 2 && src->width == bm.width && src->rows == bm.rows) {
      g.width = static_cast<int>(src->width);
      g.rows = static_cast<int>(src->rows);
      g.left = gs->bitmap_left;
      g.top = gs->bitmap_top;
      g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
      // The pitch is negative for bitmaps stored bottom row first.
      const unsigned char* top =
          src->pitch >= 0 ? src->buffer
                          : src->buffer - static_cast<std::ptrdiff_t>(src->pitch) * (g.rows - 1);
      for (int row = 0; row < g.rows; ++row) {
        const unsigned char* in = top + static_cast<std::ptrdiff_t>(src->pitch) * row;
        std::uint8_t* out = g.coverage.data() + static_cast<std::size_t>(row) * g.width;
        if (levels == 256) {
          std::copy(in, in + g.width, out);
        } else {
          for (int col = 0; col < g.width; ++col) {
            out[col] = static_cast<std::uint8_t>(std::min<unsigned>(in[col], levels - 1) * 255 /
                                                 (levels - 1));
          }
        }
      }
    }
    FT_Bitmap_Done(m_library, &converted);
  }

  bool m_shutDown = false;
  bool m_initTried = false;
  FcConfig* m_config = nullptr;
  FT_Library m_library = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Request>> m_requests;
  std::unordered_map<std::string, std::unique_ptr<Face>> m_faces;  // null: cannot be used
  std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> m_glyphs;
  std::size_t m_glyphBytes = 0;
  std::uint32_t m_nextSizeId = 1;
};

// The engine itself is never destroyed, so a thread that is still drawing
// while the program exits cannot find its mutex gone; at exit it only lets go
// of the fonts (which also keeps leak checkers quiet about fontconfig).
Engine& TheEngine() {
  static Engine* engine = new Engine;
  static struct AtExit {
    ~AtExit() { engine->ShutDown(); }
  } atExit;
  return *engine;
}

}  // namespace

void DrawText(Surface& target, int x, int y, std::string_view text, const FontSpec& font,
              std::uint32_t rgb, const CRect& clip) {
  if (text.empty()) return;
  const CRect area = clip.Intersect(target.Bounds());
  if (area.IsRectEmpty()) return;

  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> lock(engine.mutex);
  Request* request = engine.RequestFor(font);
  if (!request) return;
  const Face& face = engine.PrimaryOf(*request);
  const Scale sc = ScaleFor(face, font);
  const std::uint32_t colour = rgb & 0x00FFFFFF;
  const std::int64_t left = x;
  const std::int64_t top = y;
  const std::int64_t baseline = top + sc.ascent;

  const std::int64_t width = engine.Walk(*request, sc, text, [&](const Glyph& g, std::int64_t pen) {
    BlitGlyph(target, area, left + pen + g.left, baseline - g.top, g, colour);
  });

  if (width > 0 && (font.underline || font.strikeOut)) {
    // Lines from the face's own metrics where it has them, else a stroke of
    // about a fourteenth of the cell; both stay inside the cell.
    const std::int64_t cellBottom = top + sc.cell;
    auto thickness = [&](double units) {
      const std::int64_t t =
          units > 0 ? RoundToInt(units * sc.pxPerUnit) : RoundToInt(sc.cell / 14.0);
      return std::clamp<std::int64_t>(t, 1, std::max(1, sc.cell / 4));
    };
    if (font.underline) {
      const std::int64_t t = thickness(face.underlineThicknessUnits);
      std::int64_t lineTop =
          face.underlineThicknessUnits > 0
              ? baseline - RoundToInt(face.underlineCenterUnits * sc.pxPerUnit) - t / 2
              : baseline + 1;
      lineTop = std::max(lineTop, baseline);
      lineTop = std::max(std::min(lineTop, cellBottom - t), top);
      FillBox(target, area, left, lineTop, left + width, lineTop + t, colour);
    }
    if (font.strikeOut) {
      const std::int64_t t = thickness(face.strikeThicknessUnits);
      std::int64_t lineTop = face.strikeTopUnits > 0
                                 ? baseline - RoundToInt(face.strikeTopUnits * sc.pxPerUnit)
                                 : baseline - sc.ascent / 3;
      lineTop = std::clamp(lineTop, top, std::max(top, baseline - t));
      FillBox(target, area, left, lineTop, left + width, lineTop + t, colour);
    }
  }
  target.Touch();
}

TextMask MaskText(std::string_view text, const FontSpec& font) {
  TextMask mask;
  if (text.empty() || font.underline || font.strikeOut) {
    mask.size = MeasureText(text, font);
    return mask;
  }
  struct Piece {
    std::int64_t x, y;
    int width, rows;
    std::vector<std::uint8_t> coverage;
  };
  std::vector<Piece> pieces;
  std::int64_t advance = 0;
  int cell = NominalCell(font);
  {
    Engine& engine = TheEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    Request* request = engine.RequestFor(font);
    if (!request) {
      mask.size = CSize(0, cell);
      return mask;
    }
    const Scale sc = ScaleFor(engine.PrimaryOf(*request), font);
    cell = sc.cell;
    advance = engine.Walk(*request, sc, text, [&](const Glyph& g, std::int64_t pen) {
      if (g.width == 0 || g.rows == 0) return;
      pieces.push_back({pen + g.left, std::int64_t{sc.ascent} - g.top, g.width, g.rows, g.coverage});
    });
  }
  mask.size = CSize(static_cast<int>(std::min<std::int64_t>(advance, std::numeric_limits<int>::max())), cell);
  if (pieces.empty()) return mask;
  std::int64_t x0 = pieces[0].x, y0 = pieces[0].y, x1 = x0, y1 = y0;
  for (const Piece& p : pieces) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x + p.width);
    y1 = std::max(y1, p.y + p.rows);
  }
  constexpr std::int64_t kMaxMaskPixels = 1 << 20;
  if ((x1 - x0) * (y1 - y0) > kMaxMaskPixels || x0 < INT_MIN / 2 || x1 > INT_MAX / 2) return mask;
  mask.left = static_cast<int>(x0);
  mask.top = static_cast<int>(y0);
  mask.width = static_cast<int>(x1 - x0);
  mask.height = static_cast<int>(y1 - y0);
  mask.coverage.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
  for (const Piece& p : pieces) {
    for (int row = 0; row < p.rows; ++row) {
      std::uint8_t* out = mask.coverage.data() + static_cast<std::size_t>(p.y - y0 + row) * mask.width + (p.x - x0);
      const std::uint8_t* in = p.coverage.data() + static_cast<std::size_t>(row) * p.width;
      for (int col = 0; col < p.width; ++col) {
        // Coverage over coverage, as a second glyph drawn over the first.
        const std::uint32_t a = out[col];
        const std::uint32_t b = in[col];
        out[col] = static_cast<std::uint8_t>(a + Mix(0, 255 - a, b));
      }
    }
  }
  return mask;
}

void DrawTextMask(Surface& target, int x, int y, const TextMask& mask, std::uint32_t rgb, const CRect& clip) {
  if (mask.width == 0 || mask.height == 0) return;
  const CRect area = clip.Intersect(target.Bounds());
  std::int64_t x0 = std::int64_t{x} + mask.left, y0 = std::int64_t{y} + mask.top;
  const std::int64_t gx = x0, gy = y0;
  std::int64_t x1 = x0 + mask.width, y1 = y0 + mask.height;
  if (area.IsRectEmpty() || !ClipBox(area, x0, y0, x1, y1)) return;
  const std::uint32_t colour = rgb & 0x00FFFFFF;
  for (std::int64_t py = y0; py < y1; ++py) {
    const std::uint8_t* src = mask.coverage.data() + static_cast<std::size_t>((py - gy) * mask.width + (x0 - gx));
    BlendRow(target.Row(static_cast<int>(py)) + x0, src, x1 - x0, colour);
  }
  target.Touch();
}

CSize MeasureText(std::string_view text, const FontSpec& font) {
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> lock(engine.mutex);
  Request* request = engine.RequestFor(font);
  if (!request) return CSize(0, NominalCell(font));
  const Scale sc = ScaleFor(engine.PrimaryOf(*request), font);
  const std::int64_t width =
      text.empty() ? 0 : engine.Walk(*request, sc, text, [](const Glyph&, std::int64_t) {});
  return CSize(static_cast<int>(std::min<std::int64_t>(width, std::numeric_limits<int>::max())),
               sc.cell);
}

TextFace FaceForCharacter(char32_t cp, const FontSpec& font) {
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> lock(engine.mutex);
  Request* request = engine.RequestFor(font);
  if (!request || !request->fonts) return {};
  return engine.FaceFor(*request, cp);
}
