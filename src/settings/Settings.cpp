/*
 * Keeps the player's settings as an ordered list of lines, so that comments and unknown keys
 * survive a read and a rewrite. Load fills the list only when the whole file passes its checks.
 * The getters and Set work on the list in memory, and nothing reaches the disk until Save rebuilds
 * the text and swaps it in through a temp file. Load and Save put the path through the same check,
 * so both refuse it in the same words. Messages go through one locked board, which drops a line
 * already printed.
 */
#include "settings/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <fstream>
#include <sstream>

namespace settings {

namespace {

// A relative value counts as unset, so the folder never depends on where the program was started.
// With the XDG variable at /x the result is /x/vantrok; with only HOME=/home/p and ".config" it is
// /home/p/.config/vantrok. An empty path means there is no folder, and Load and Save test for it.
std::filesystem::path FromEnv(const char* xdgVar, const char* homeFallback) {
  const char* xdg = std::getenv(xdgVar);
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "vantrok";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::filesystem::path(home) / homeFallback / "vantrok";
  return {};
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Checks lead bytes and the continuation bytes that must follow them. C0 and C1 are refused
// because they could only start an overlong form, and leads above F4 because they lie past the
// last code point.
bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    if (c < 0x80) extra = 0;
    else if ((c & 0xE0) == 0xC0 && c >= 0xC2) extra = 1;
    else if ((c & 0xF0) == 0xE0) extra = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    // The last continuation byte must lie inside the string: a three-byte character at 0 needs
    // index 2, so a size of 2 fails and 3 passes.
    if (i + extra >= s.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// Keeps out what would break the file at the next Load: a line feed would split the value into two
// lines, and a NUL or bad UTF-8 would make the whole file count as damaged.
bool ValidValue(const std::string& v) {
  for (char c : v) {
    if (c == '\n' || c == '\r' || c == '\0') return false;
  }
  return ValidUtf8(v);
}

// Load and Save both build their message here. The board compares whole lines, so the wording must
// stay identical for the second one to be dropped.
std::string UnwritableLine(const std::filesystem::path& file, const std::string& why) {
  return "vantrok: the settings path " + file.string() + " is " + why + "; using the defaults, settings not saved";
}

// Renames a damaged file aside to the first free "<name>.damaged-<n>".
std::filesystem::path PutAside(const std::filesystem::path& file) {
  // Gives the new path, or an empty one when the rename fails or all 999 names are taken. A taken
  // name is skipped, so an earlier damaged copy is not replaced.
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path aside = file;
    aside += ".damaged-" + std::to_string(n);
    if (std::filesystem::exists(aside, ec)) continue;
    std::filesystem::rename(file, aside, ec);
    return ec ? std::filesystem::path() : aside;
  }
  return {};
}

// One write may take only part of the text, so what was taken is cut off the front and the rest
// tried again. A signal's interruption is retried; any other error, or no progress, is a failure.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteFileDurably(const std::filesystem::path& file, const std::filesystem::path& temp,
                      std::string_view text) {
  // A temp file left by a crash (or anything else by that name) goes first.
  ::unlink(temp.c_str());
  // With O_EXCL the open fails if something has taken the name again since the unlink, so the text
  // only goes into a file made here.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The flush must come before the rename; otherwise a power cut could leave the new name on a
  // file whose data never reached the disk.
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  std::error_code ec;
  if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
    const int why = errno;  // kept for the caller's message
    std::filesystem::remove(temp, ec);
    errno = why;
    return false;
  }
  // The rename itself lasts once the folder is flushed.
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  std::error_code ec;
  // As the kernel does, give up on a chain of more than 40 links.
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(at, ec); ++hops) {
    const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec) break;
    // A relative link counts from the folder it lies in, not from the working folder: /a/b/s
    // pointing to ../c gives /a/c once normalised.
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  // After 40 hops the path may still be a link; WhyNotWritable recognises a loop by that.
  return at.lexically_normal();
}

std::filesystem::path ConfigDir() { return FromEnv("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path DataDir() { return FromEnv("XDG_DATA_HOME", ".local/share"); }

// The allowed characters leave out '=', '#', ';' and blanks, so a written key can't be read back
// as a comment or be split in the wrong place. An empty key is refused because it marks comment
// and blank lines in the list.
bool Settings::IsValidKey(const std::string& key) {
  if (key.empty() || key.size() > 128) return false;
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool Settings::Load(std::string* message) {
  // Cleared first and filled only at the very end, so every early return leaves the settings empty
  // rather than half read or stale.
  m_lines.clear();
  m_unwritable = false;
  auto say = [&](const std::string& text) {
    if (message) *message = text;
  };
  if (m_file.empty()) {
    say("vantrok: no settings folder (neither XDG_CONFIG_HOME nor HOME is set); using the defaults");
    return false;
  }
  std::error_code ec;
  const auto status = std::filesystem::status(m_file, ec);
  // Not a file (a device, a FIFO, a folder, a loop of links): never read,
  // never replaced; Save says the same line.
  if (const std::string why = WhyNotWritable(m_file); !why.empty()) {
    m_unwritable = true;
    say(UnwritableLine(m_file, why));
    return false;
  }
  if (!std::filesystem::exists(status)) {
    say("vantrok: no settings file yet at " + m_file.string() + "; using the defaults");
    return false;
  }
  const bool regular = std::filesystem::is_regular_file(status);
  const auto size = regular ? std::filesystem::file_size(m_file, ec) : 0;
  std::string text;
  // The size is tested before reading, so an oversized file is not pulled into memory; the text is
  // measured again afterwards because the file may have grown in between.
  bool damaged = !regular || ec || size > kMaxFileBytes;
  if (!damaged) {
    std::ifstream in(m_file, std::ios::binary);
    if (!in) {
      // A file that can't be opened is not taken for a damaged one: it keeps its name and place.
      say("vantrok: cannot read the settings file " + m_file.string() + "; using the defaults");
      return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    damaged = text.size() > kMaxFileBytes || !ValidUtf8(text) ||
              text.find('\0') != std::string::npos;
  }
  std::vector<Line> lines;
  if (!damaged) {
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const std::string trimmed = Trim(raw);
      if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') {
        lines.push_back({"", raw});
        continue;
      }
      // Only the first '=' splits the line, so "a = b=c" gives the key "a" and the value "b=c".
      const auto eq = trimmed.find('=');
      const std::string key = eq == std::string::npos ? "" : Trim(trimmed.substr(0, eq));
      // A line without '=' has an empty key and stops here too, so the substr below always has a
      // real position. One such line makes the whole file damaged.
      if (!IsValidKey(key)) {
        damaged = true;
        break;
      }
      lines.push_back({key, Trim(trimmed.substr(eq + 1))});
    }
  }
  if (damaged) {
    if (!regular) {
      m_unwritable = true;
      say(UnwritableLine(m_file, "not a file"));
      return false;
    }
    const auto aside = PutAside(m_file);
    say("vantrok: the settings file " + m_file.string() + " is damaged; " +
        (aside.empty() ? std::string("left as it is") : "kept as " + aside.string()) +
        "; using the defaults");
    return false;
  }
  m_lines = std::move(lines);
  return true;
}

std::string WhyNotWritable(const std::filesystem::path& file) {
  const std::filesystem::path target = FollowLinks(file);
  // lstat, not stat: the links have been followed already, so a link still found here is a chain
  // that did not end.
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISLNK(st.st_mode)) return "a loop of symbolic links";
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file";
    return "not a regular file";
  }
  // Only ENOENT means the file is not made yet. Other errors, such as a folder that may not be
  // searched, leave it unknown what is there, so the path is refused.
  if (errno != ENOENT) return std::string("cannot be looked at (") + std::strerror(errno) + ")";
  // A file not made yet: through a link only into a folder of the player's.
  if (target == file.lexically_normal()) return {};
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "a link into a folder that does not exist";
  if (st.st_uid != ::geteuid()) return "a link into a folder of another user";
  return {};
}

bool Settings::Save(std::string* message) const {
  if (m_file.empty()) {
    if (message) *message = "vantrok: no settings folder; settings not saved";
    return false;
  }
  std::error_code ec;
  // The error is not looked at here: if the folder could not be made, the write below fails and
  // gives the reason.
  std::filesystem::create_directories(m_file.parent_path(), ec);
  // Only a regular file (or one not made yet) is ever replaced: never a
  // device, a FIFO or a folder a link leads to.
  if (const std::string why = WhyNotWritable(m_file); !why.empty()) {
    if (message) *message = UnwritableLine(m_file, why);
    return false;
  }
  // Through a link, the file it points to is replaced, and the link kept.
  const std::filesystem::path target = FollowLinks(m_file);
  // The temp file goes beside the link's target, not beside the link, since a rename can't cross
  // file systems.
  std::filesystem::path temp = target;
  temp += ".new";
  std::ostringstream out;
  for (const Line& line : m_lines) {
    if (line.key.empty()) out << line.text << '\n';
    else out << line.key << " = " << line.text << '\n';
  }
  if (!WriteFileDurably(target, temp, out.str())) {
    // Taken before the message is built, as the string work could change errno.
    const int why = errno;
    if (message) {
      *message = "vantrok: cannot write the settings file " + target.string() + " (" + std::strerror(why) + ")";
    }
    return false;
  }
  return true;
}

// Searches from the end, so of a key written twice the later line wins: "a = 1" then "a = 2" gives
// 2.
std::optional<std::string> Settings::Get(const std::string& key) const {
  for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it) {
    if (it->key == key) return it->text;
  }
  return std::nullopt;
}

std::string Settings::GetString(const std::string& key, const std::string& fallback) const {
  return Get(key).value_or(fallback);
}

namespace {
// Declared ahead because the getters need it, while its body needs the board defined further down.
void SayBadValue(const std::string& key, const std::string& value, const std::string& wanted,
                 const std::string& fallback);
}  // namespace

int Settings::GetInt(const std::string& key, int fallback, int min, int max) const {
  const auto value = Get(key);
  // An empty value gives the fallback without a message, as if the key were absent.
  if (!value || value->empty()) return fallback;
  char* end = nullptr;
  // strtol reports overflow only through errno and doesn't reset it, so an old error would
  // otherwise spoil a good value. "12x" is refused because the end pointer stops at the x.
  errno = 0;
  const long v = std::strtol(value->c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) {
    SayBadValue(key, *value, "a whole number from " + std::to_string(min) + " to " + std::to_string(max),
                std::to_string(fallback));
    return fallback;
  }
  return static_cast<int>(v);
}

bool Settings::GetBool(const std::string& key, bool fallback) const {
  const auto value = Get(key);
  if (!value) return fallback;
  // The words are compared exactly, so "On" or "TRUE" is reported and gives the fallback.
  if (*value == "1" || *value == "true" || *value == "yes" || *value == "on") return true;
  if (*value == "0" || *value == "false" || *value == "no" || *value == "off") return false;
  SayBadValue(key, *value, "on or off (1, true, yes, on / 0, false, no, off)", fallback ? "on" : "off");
  return fallback;
}

std::string Settings::GetChoice(const std::string& key, const std::vector<std::string>& choices,
                                const std::string& fallback) const {
  const auto value = Get(key);
  if (!value) return fallback;
  for (const std::string& c : choices) {
    if (*value == c) return c;
  }
  std::string wanted;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Joins the choices as a phrase: three of them read "a, b or c", two read "a or b".
    wanted += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
  }
  SayBadValue(key, *value, wanted, fallback);
  return fallback;
}

// Changes the list only; the caller must save. The first line of the key keeps its place and takes
// the new value, and later ones are dropped. Left in, a later duplicate would win in Get and hide
// the new value.
void Settings::Set(const std::string& key, const std::string& value) {
  if (!IsValidKey(key) || !ValidValue(value)) return;
  bool found = false;
  for (auto it = m_lines.begin(); it != m_lines.end();) {
    if (it->key == key) {
      if (found) {
        it = m_lines.erase(it);  // a key written twice keeps one line
        continue;
      }
      it->text = Trim(value);
      found = true;
    }
    ++it;
  }
  if (!found) m_lines.push_back({key, Trim(value)});
}

void Settings::Remove(const std::string& key) {
  // Takes out every line of the key; if a duplicate stayed, Get would go on finding a value.
  std::erase_if(m_lines, [&](const Line& l) { return l.key == key; });
}

namespace {
// What has been told so far, all guarded by the lock: the lines printed, the kinds of notice ever
// raised, and those raised but not yet fetched by the window.
struct Board {
  std::mutex lock;
  std::set<std::string> said;
  std::set<Notice> shown;
  std::vector<Notice> pending;
};
Board& Notices() {
  // Never deleted, so a thread or a static destructor can still tell something while the program
  // exits.
  static Board* board = new Board;
  return *board;
}
}  // namespace

namespace {
void SayBadValue(const std::string& key, const std::string& value, const std::string& wanted,
                 const std::string& fallback) {
  const std::string line =
      "vantrok: settings: " + key + " = " + value + " is not " + wanted + "; using " + fallback;
  Board& b = Notices();
  std::lock_guard<std::mutex> guard(b.lock);
  if (b.said.insert(line).second) std::fprintf(stderr, "%s\n", line.c_str());
}
}  // namespace

// The line and the box are counted apart: a new line of a kind already shown is printed but raises
// no second box, and an empty line prints nothing yet can still raise one.
void Tell(Notice kind, const std::string& line) {
  Board& b = Notices();
  std::lock_guard<std::mutex> guard(b.lock);
  if (!line.empty() && b.said.insert(line).second) std::fprintf(stderr, "%s\n", line.c_str());
  if (b.shown.insert(kind).second) b.pending.push_back(kind);
}

std::vector<Notice> TakeWindowNotices() {
  Board& b = Notices();
  std::lock_guard<std::mutex> guard(b.lock);
  std::vector<Notice> out;
  // Empties the pending list but leaves the shown kinds, so a box once taken does not come back
  // before ForgetNotices.
  out.swap(b.pending);
  return out;
}

void ForgetNotices() {
  Board& b = Notices();
  std::lock_guard<std::mutex> guard(b.lock);
  b.said.clear();
  b.shown.clear();
  b.pending.clear();
}

bool SaveAndTell(const Settings& s) {
  std::string message;
  if (s.Save(&message)) return true;
  Tell(Notice::SettingsNotSaved, message);
  return false;
}

Settings& AppSettings() {
  static Settings* instance = [] {
    const auto dir = ConfigDir();
    auto* s = new Settings(dir.empty() ? std::filesystem::path() : dir / "settings.ini");
    std::string message;
    if (!s->Load(&message) && !message.empty()) {
      // Told through the board so that the window shows a box and Save's identical line is not
      // printed again. Other messages, such as no file yet, are plain stderr lines without a box.
      if (s->Unwritable()) Tell(Notice::SettingsNotSaved, message);
      else std::fprintf(stderr, "%s\n", message.c_str());
    }
    return s;
  }();
  return *instance;
}

}  // namespace settings
