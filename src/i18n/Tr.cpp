#include "i18n/Tr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "i18n/Catalogue.h"

namespace i18n {

namespace {

// The catalogue in force. Set once at start-up; kept alive for good, since
// texts handed out by Tr point into it.
std::shared_ptr<const Catalogue> g_catalogue;
std::atomic<const Catalogue*> g_current{nullptr};

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;

std::uint32_t Word(std::string_view bytes, std::size_t at, bool swap) {
  std::uint32_t w = 0;
  std::memcpy(&w, bytes.data() + at, 4);
  if (swap) w = __builtin_bswap32(w);
  return w;
}

// The arguments a printf format takes, one token per conversion: its
// length modifier and the kind of argument ("d" int, "u" unsigned, "f"
// double, "s" string...), with "*" for a width or precision read from the
// arguments. A conversion that is not understood, numbered ("%1$s") or
// "%n" ends the list with "!".
std::vector<std::string> Conversions(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (++i < text.size() && text[i] == '%') continue;
    auto bad = [&] {
      out.emplace_back("!");
      return out;
    };
    while (i < text.size() && std::strchr("-+ #0'I", text[i])) ++i;
    auto number = [&] {
      if (i < text.size() && text[i] == '*') {
        out.emplace_back("*");
        ++i;
        return true;
      }
      const std::size_t from = i;
      std::size_t value = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(text[i] - '0'), kMaxFieldWidth + 1);
        ++i;
      }
      // A game text pads a number to a few places at most: a wider field or
      // a longer precision would cost seconds and gigabytes a call.
      if (value > kMaxFieldWidth) return false;
      return !(i > from && i < text.size() && text[i] == '$');
    };
    if (!number()) return bad();
    if (i < text.size() && text[i] == '.') {
      ++i;
      if (!number()) return bad();
    }
    std::string length;
    while (i < text.size() && std::strchr("hlLqjzZt", text[i])) length += text[i++];
    if (i >= text.size()) return bad();
    const char c = text[i];
    char kind = 0;
    if (std::strchr("di", c)) kind = 'd';
    else if (std::strchr("ouxX", c)) kind = 'u';
    else if (std::strchr("eEfFgGaA", c)) kind = 'f';
    else if (std::strchr("cspCSm", c)) kind = c;
    if (!kind) return bad();  // "%n" among them
    out.push_back(length + kind);
  }
  return out;
}

}  // namespace

bool FormatsAgree(std::string_view source, std::string_view translation) {
  const std::vector<std::string> wanted = Conversions(source);
  const std::vector<std::string> given = Conversions(translation);
  // A translation with a conversion not understood is never trusted, even
  // beside a source as odd: its arguments cannot be known.
  if (!given.empty() && given.back() == "!") return false;
  return wanted == given;
}

bool Catalogue::LoadMo(std::string_view bytes, std::string* error) {
  m_entries.clear();
  m_refused.clear();
  auto fail = [&](const char* why) {
    m_entries.clear();
    m_refused.clear();
    if (error) *error = why;
    return false;
  };
  if (bytes.size() < 28) return fail("too short for a catalogue");
  std::uint32_t magic = 0;
  std::memcpy(&magic, bytes.data(), 4);
  if (magic != kMagic && magic != kMagicSwapped) return fail("not a compiled gettext catalogue");
  const bool swap = magic == kMagicSwapped;
  const std::uint32_t revision = Word(bytes, 4, swap);
  if ((revision >> 16) > 1) return fail("catalogue revision not understood");
  const std::uint64_t count = Word(bytes, 8, swap);
  const std::uint64_t originals = Word(bytes, 12, swap);
  const std::uint64_t translations = Word(bytes, 16, swap);
  if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size()) {
    return fail("catalogue tables run past its end");
  }
  auto text = [&](std::uint64_t table, std::uint64_t i, std::string_view* out) {
    const std::uint64_t length = Word(bytes, table + i * 8, swap);
    const std::uint64_t offset = Word(bytes, table + i * 8 + 4, swap);
    if (offset + length >= bytes.size()) return false;  // the text's NUL must be inside too
    *out = bytes.substr(offset, length);
    return true;
  };
  // What one entry costs beyond its texts: the map's node and two strings.
  constexpr std::size_t kEntryCost = 128;
  std::size_t kept = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string_view source;
    std::string_view translation;
    if (!text(originals, i, &source) || !text(translations, i, &translation)) {
      return fail("catalogue text runs past its end");
    }
    if (source.empty()) continue;  // the header
    // Plural forms and contexts are not used by the game: only the first
    // form of a text is kept, under its first source form.
    const std::string_view key = source.substr(0, source.find('\0'));
    const std::string_view value = translation.substr(0, translation.find('\0'));
    if (key.find('\x04') != std::string_view::npos || value.empty()) continue;
    // Texts may share their bytes in the file, so its size bounds nothing:
    // count what keeping each one costs.
    kept += key.size() + value.size() + kEntryCost;
    if (kept > kMaxKeptBytes) return fail("catalogue texts too large");
    if (!FormatsAgree(key, value)) {
      m_refused.emplace_back(key);
      continue;
    }
    m_entries.emplace(std::string(key), std::string(value));
  }
  return true;
}

bool Catalogue::LoadFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    m_entries.clear();
    m_refused.clear();
    if (error) *error = why;
    return false;
  };
  // Non-blocking, so that opening a pipe with no writer returns at once; it
  // is then refused as not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail("cannot read " + path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail("cannot read " + path);
  if (!S_ISREG(st.st_mode)) return fail(path + " is not a regular file");
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
    return fail(path + " is too large for a catalogue");
  }
  // Read what fstat gave, and one byte more to see a file still growing.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read " + path);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > static_cast<std::size_t>(st.st_size)) return fail(path + " changed while being read");
  bytes.resize(got);
  std::string why;
  if (!LoadMo(bytes, &why)) return fail(path + ": " + why);
  return true;
}

const std::string* Catalogue::Find(std::string_view source) const {
  const auto it = m_entries.find(std::string(source));
  return it == m_entries.end() ? nullptr : &it->second;
}

void SetCatalogue(std::shared_ptr<const Catalogue> catalogue) {
  // The catalogue put aside is kept: texts it gave may still be on show.
  static std::vector<std::shared_ptr<const Catalogue>> kept;
  if (g_catalogue) kept.push_back(g_catalogue);
  g_catalogue = std::move(catalogue);
  g_current = g_catalogue.get();
}

const char* Tr(const char* source) {
  const Catalogue* catalogue = g_current.load();
  if (!catalogue || !source) return source;
  const std::string* found = catalogue->Find(source);
  return found ? found->c_str() : source;
}

std::string TitleFromMenuText(std::string text) {
  for (std::size_t i = 0; i + 3 < text.size();) {
    if (text.compare(i, 2, "(&") == 0 && text[i + 3] == ')') text.erase(i, 4);
    else ++i;
  }
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') plain += text[i];
    else if (i + 1 < text.size() && text[i + 1] == '&') plain += text[++i];
  }
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (const std::string_view tail : {std::string_view("..."), std::string_view("\u2026"), std::string_view(" ")}) {
      if (plain.size() >= tail.size() && std::string_view(plain).substr(plain.size() - tail.size()) == tail) {
        plain.erase(plain.size() - tail.size());
        trimmed = true;
      }
    }
  }
  return plain;
}

std::string FillIn(std::string sentence, const std::string& name, const std::string& value) {
  const std::string mark = "{" + name + "}";
  for (std::size_t at = sentence.find(mark); at != std::string::npos;
       at = sentence.find(mark, at + value.size())) {
    sentence.replace(at, mark.size(), value);
  }
  return sentence;
}

bool ParseLanguage(std::string_view name, Language* language) {
  // The language part of a locale name: "en" of "en_GB.UTF-8@euro".
  const std::string_view code = name.substr(0, name.find_first_of("_.@-"));
  if (code == "zh") {
    *language = Language::Chinese;
    return true;
  }
  if (code == "en") {
    *language = Language::English;
    return true;
  }
  return false;
}

const char* LanguageCode(Language language) {
  return language == Language::English ? "en" : "zh";
}

Language LanguageFromEnvironment(const char* language, const char* lcAll,
                                 const char* lcMessages, const char* lang) {
  std::string_view locale;
  for (const char* v : {lcAll, lcMessages, lang}) {
    if (v && *v) {
      locale = v;
      break;
    }
  }
  const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || base == "C" || base == "POSIX") return Language::Chinese;
  Language chosen = Language::Chinese;
  if (language) {
    std::string_view list = language;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      if (ParseLanguage(list.substr(0, colon), &chosen)) return chosen;
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  if (ParseLanguage(locale, &chosen)) return chosen;
  return Language::Chinese;
}

Language LanguageFromEnvironment() {
  return LanguageFromEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                 std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace i18n

namespace i18n {

Language ChooseLanguage(const char* commandLine, const char* saved, Language desktop) {
  Language chosen = desktop;
  if (commandLine && ParseLanguage(commandLine, &chosen)) return chosen;
  if (saved && ParseLanguage(saved, &chosen)) return chosen;
  return desktop;
}

bool UseLanguage(Language language, const std::vector<std::string>& dirs, std::string* message) {
  if (language == Language::Chinese) {
    SetCatalogue(nullptr);
    return true;
  }
  const std::string relative = std::string("/") + LanguageCode(language) + "/LC_MESSAGES/vantrok.mo";
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    const std::string path = dir + relative;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    auto catalogue = std::make_shared<Catalogue>();
    std::string why;
    if (!catalogue->LoadFile(path, &why)) {
      if (message) *message = "vantrok: the English texts are damaged (" + why + "); showing Chinese";
      SetCatalogue(nullptr);
      return false;
    }
    // One line for the texts that would have broken a message: they show
    // in Chinese rather than crash the game.
    if (!catalogue->Refused().empty()) {
      std::fprintf(stderr,
                   "vantrok: %zu English texts in %s do not match their Chinese conversions"
                   " and are shown in Chinese\n",
                   catalogue->Refused().size(), path.c_str());
    }
    SetCatalogue(std::move(catalogue));
    return true;
  }
  if (message) *message = "vantrok: no English texts found (vantrok.mo); showing Chinese";
  SetCatalogue(nullptr);
  return false;
}

}  // namespace i18n
