// Translations: a compiled gettext catalogue (.mo file) read by the game
// itself, and the language the player reads, chosen from the desktop's locale
// variables or the command line. Nothing here depends on the C library's
// locales: a machine with only the C.UTF-8 locale still shows English to a
// player whose LANG asks for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace i18n {

// The source texts and their translations of one language.
class Catalogue {
 public:
  // Limits of what is read: a larger file is refused unread, and a
  // catalogue whose texts (with the cost of keeping each) would take more
  // memory than kMaxKeptBytes is refused, however its texts overlap in the
  // file.
  static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
  static constexpr std::size_t kMaxKeptBytes = 16 * 1024 * 1024;

  // Reads the bytes of a .mo file (either byte order). Returns false, with a
  // one-line reason in `*error`, for anything that is not a whole, sound
  // catalogue; the catalogue is then empty. A translation whose printf
  // conversions differ from its source's (see FormatsAgree) is not kept: the
  // source text shows instead, and the source is listed in Refused().
  bool LoadMo(std::string_view bytes, std::string* error = nullptr);
  // Reads a .mo file from disk: a regular file only (never a pipe or a
  // device), its size checked before anything is read.
  bool LoadFile(const std::string& path, std::string* error = nullptr);

  // The translation of `source`, or null when the catalogue has none.
  const std::string* Find(std::string_view source) const;
  std::size_t Size() const { return m_entries.size(); }
  // The source texts whose translation was set aside for its conversions.
  const std::vector<std::string>& Refused() const { return m_refused; }
  // Every source text kept and its translation, for the fuzz target.
  const std::unordered_map<std::string, std::string>& Entries() const { return m_entries; }

 private:
  std::unordered_map<std::string, std::string> m_entries;
  std::vector<std::string> m_refused;
};

// True when `translation` may stand in for `source` as a printf format: the
// same conversions taking the same arguments in the same order ("%d" may
// become "%3d", never "%s" or "%ld"). A translation with "%n", a numbered
// argument ("%1$s"), an unfinished conversion ("50%") or a field wider than
// kMaxFieldWidth never agrees. Two
// texts without conversions agree; "%%" is plain text.
bool FormatsAgree(std::string_view source, std::string_view translation);
// The widest field and the longest precision a translation may give a
// conversion ("%32d", "%.32f"); one beyond it never agrees.
constexpr std::size_t kMaxFieldWidth = 32;

// Puts `catalogue` in force for Tr (null: the Chinese source texts). Call at
// start-up, before any window exists.
void SetCatalogue(std::shared_ptr<const Catalogue> catalogue);

enum class Language { Chinese, English };

// "zh" or "en" (also "zh_CN", "en_GB.UTF-8"...): the language named, if the
// game has it. Returns false for anything else.
bool ParseLanguage(std::string_view name, Language* language);
const char* LanguageCode(Language language);

// The language the desktop asks for, as gettext would pick a catalogue: the
// locale is the first set of LC_ALL, LC_MESSAGES, LANG; a C or POSIX locale
// (C.UTF-8 included), or none, means Chinese, the game's own language.
// Otherwise the entries of LANGUAGE (a colon-separated list) are tried in
// order, then the locale itself; the first that names Chinese or English
// wins, and Chinese when none does. Null arguments count as unset.
Language LanguageFromEnvironment(const char* language, const char* lcAll,
                                 const char* lcMessages, const char* lang);
// The same, from this process's environment.
Language LanguageFromEnvironment();

}  // namespace i18n

namespace i18n {

// The language the player reads: `--lang` when given (`commandLine`, may be
// null), else the one kept in the settings (`saved`, may be null), else the
// desktop's. A name that is neither Chinese nor English is passed over.
Language ChooseLanguage(const char* commandLine, const char* saved, Language desktop);

// Puts `language` in force: Chinese needs nothing; English reads
// "<dir>/en/LC_MESSAGES/vantrok.mo" from the first of `dirs` that has it.
// Returns false, with a one-line reason in `*message`, when the catalogue is
// missing or damaged: the texts then stay Chinese.
bool UseLanguage(Language language, const std::vector<std::string>& dirs, std::string* message);

}  // namespace i18n
