// The player's settings: one small text file of "key = value" lines under the
// desktop's config folder ($XDG_CONFIG_HOME/vantrok/settings.ini, by default
// ~/.config/vantrok/settings.ini), shared by every feature that remembers
// something between runs (window size, language, sound, key bindings...).
//
// Keys are dotted names ("window.zoom", "audio.mute"). Lines the game does not
// know are kept, in place, when the file is written again. A file that is not
// text of that form is damaged: it is renamed aside (never overwritten) and
// the defaults are used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// $XDG_CONFIG_HOME/vantrok, else $HOME/.config/vantrok. Empty when neither
// variable gives an absolute path.
std::filesystem::path ConfigDir();
// $XDG_DATA_HOME/vantrok, else $HOME/.local/share/vantrok. Empty likewise.
std::filesystem::path DataDir();

class Settings {
 public:
  // The largest file read; a larger one counts as damaged.
  static constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

  Settings() = default;
  explicit Settings(std::filesystem::path file) : m_file(std::move(file)) {}

  // Reads the file. A missing, unreadable or damaged file leaves the settings
  // empty (every Get gives its default) and sets `*message` to one line for
  // stderr; a damaged file is first renamed to "<name>.damaged-<n>". Returns
  // true when the file was read whole.
  bool Load(std::string* message = nullptr);
  // Writes every value to the file (its folder is created), replacing it in
  // one step so that a crash never leaves half a file. A settings file that
  // is a symbolic link stays one: the file it points to gets the values. A
  // path (or link) to anything but a regular file is never replaced (see
  // WhyNotWritable): nothing is saved. Returns false, with a one-line reason
  // in `*message` (the same line Load gave for such a path), when it cannot.
  bool Save(std::string* message = nullptr) const;

  const std::filesystem::path& File() const { return m_file; }
  // Whether Load found the path no file it may read or replace (a device, a
  // FIFO, a folder, a loop of links): Save then saves nothing.
  bool Unwritable() const { return m_unwritable; }

  std::optional<std::string> Get(const std::string& key) const;
  std::string GetString(const std::string& key, const std::string& fallback) const;
  // The value as an integer within [min, max]; the fallback when it is absent,
  // not a number, or out of range. Every getter treats a value it cannot take
  // alike: it says so on stderr, once a key and value ("vantrok: settings:
  // match.rules = x is not ...; using single"), and gives the fallback.
  int GetInt(const std::string& key, int fallback, int min, int max) const;
  bool GetBool(const std::string& key, bool fallback) const;
  // The value when it is one of `choices`, else (said as above) the fallback.
  std::string GetChoice(const std::string& key, const std::vector<std::string>& choices,
                        const std::string& fallback) const;

  // Keys are [A-Za-z0-9._-]+; values one line of text (no CR or LF). A call
  // with anything else is ignored.
  void Set(const std::string& key, const std::string& value);
  void SetInt(const std::string& key, int value) { Set(key, std::to_string(value)); }
  void SetBool(const std::string& key, bool value) { Set(key, value ? "1" : "0"); }
  void Remove(const std::string& key);

  static bool IsValidKey(const std::string& key);

 private:
  struct Line {
    std::string key;   // empty for a comment or blank line
    std::string text;  // the value, or the comment line as it stood
  };
  std::filesystem::path m_file;
  std::vector<Line> m_lines;
  bool m_unwritable = false;
};

// Writes `text` to `temp`, flushes it to the disk, renames it over `file`
// and flushes the folder, so that after a crash or a power cut `file` is
// either the old file or the new one, whole. `temp` must be in `file`'s
// folder. Returns false, leaving `file` untouched and `temp` removed, when
// any step fails.
bool WriteFileDurably(const std::filesystem::path& file, const std::filesystem::path& temp,
                      std::string_view text);

// The file a path names once its symbolic links are followed (the path
// itself when it is none; a link to a missing file gives the missing file).
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// Why `file` may not be replaced by a new file, or empty when it may: only a
// regular file is ever replaced (also at the end of a chain of links), or a
// file not made yet, and one reached through a link only in an existing
// folder of the player's own. Never a device, a FIFO, a folder or a loop.
std::string WhyNotWritable(const std::filesystem::path& file);

// What the player is told about their files: one line on stderr, once for
// each distinct line (a settings file that cannot be written says so once,
// not at every change), and, once a run for each kind, a box in the window,
// which takes them with TakeWindowNotices. Any thread.
enum class Notice { SettingsNotSaved, ReplayNotSaved };
void Tell(Notice kind, const std::string& line);
std::vector<Notice> TakeWindowNotices();
// Forgets what was told, as at the start of a run (tests).
void ForgetNotices();
// Saves `s`; a failure is told (Tell). Returns whether it was saved.
bool SaveAndTell(const Settings& s);

// The program's one settings object, on the default file. Loaded on first use
// (the message, if any, goes to stderr then); UI thread only.
Settings& AppSettings();

}  // namespace settings
