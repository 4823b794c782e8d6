/*
 * Exercises settings::Settings on real files in scratch folders: a file is written, loaded,
 * changed through the setters and saved, and the result is compared with the expected text.
 * Ordinary files come first, then damaged or missing ones, symbolic links and paths that lead to
 * something other than a plain file. Notices about failed saves and bad values outlive the
 * Settings objects and are told once, so the tests that count them call ForgetNotices first.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace {

// A file that cannot be opened reads as empty text, so a match with non-empty text also proves
// that the file exists.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file but does not create its folder. The stream closes on return, so the text
// is written out before a Settings object loads it.
void WriteAll(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

TEST(SettingsTest, RoundTripKeepsUnknownLinesAndComments) {
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "cfg" / "settings.ini";
  std::filesystem::create_directories(file.parent_path());
  WriteAll(file, "# mine\nfuture.thing = kept as is\nwindow.zoom = 2\n\n");

  settings::Settings s(file);
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(s.GetInt("window.zoom", 1, 1, 3), 2);
  // A key already in the file is rewritten where it stands; a new one goes to the end, after the
  // blank line.
  s.SetInt("window.zoom", 3);
  s.SetBool("audio.mute", true);
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(ReadAll(file),
            "# mine\nfuture.thing = kept as is\nwindow.zoom = 3\n\naudio.mute = 1\n");

  settings::Settings again(file);
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.GetString("future.thing", ""), "kept as is");
  EXPECT_TRUE(again.GetBool("audio.mute", false));
}

TEST(SettingsTest, ValuesOutOfRangeOrMalformedGiveTheFallback) {
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "settings.ini";
  WriteAll(file, "a = 7\nb = x7\nc = 99999999999999999999\nd = maybe\n");
  settings::Settings s(file);
  ASSERT_TRUE(s.Load());
  // A number out of range is not clamped: 7 in the range 1 to 3 gives the fallback 1, not 3. The
  // twenty digits of c exceed 64 bits and must fall back too, not wrap.
  EXPECT_EQ(s.GetInt("a", 1, 1, 3), 1);
  EXPECT_EQ(s.GetInt("b", 1, 1, 3), 1);
  EXPECT_EQ(s.GetInt("c", 1, 1, 3), 1);
  EXPECT_EQ(s.GetInt("missing", 2, 1, 3), 2);
  EXPECT_TRUE(s.GetBool("d", true));
  // Keys and values that cannot be written back as one line are refused.
  s.Set("bad key", "1");
  s.Set("ok", "two\nlines");
  EXPECT_FALSE(s.Get("bad key"));
  EXPECT_FALSE(s.Get("ok"));
}

TEST(SettingsTest, DamagedFileIsKeptAsideAndGivesDefaults) {
  // Explicit lengths keep the bytes after a zero byte: the third text is 5 characters, the zero
  // and 6 more, 12 in all, and would end at "a = 1" without the count. The last text is one byte
  // over the size limit.
  const std::string cases[] = {
      std::string("window.zoom = 2\n\x01\x02\xff\xfe garbage", 28),
      "just some words without an equals sign\n",
      std::string("a = 1\0b = 2\n", 12),
      std::string(settings::Settings::kMaxFileBytes + 1, '#'),
  };
  for (const std::string& text : cases) {
    testdir::ScratchDir dir;
    const auto file = dir.Path() / "settings.ini";
    WriteAll(file, text);
    settings::Settings s(file);
    std::string message;
    EXPECT_FALSE(s.Load(&message));
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
    // The first text has a good window.zoom line before its bad bytes, so this shows that nothing
    // is kept from the readable part.
    EXPECT_FALSE(s.Get("window.zoom"));
    EXPECT_FALSE(std::filesystem::exists(file));
    auto aside = file;
    aside += ".damaged-1";
    EXPECT_EQ(ReadAll(aside), text);
    // Saving afterwards writes a fresh file and leaves the damaged one alone.
    s.SetInt("window.zoom", 1);
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(ReadAll(aside), text);
  }
}

TEST(SettingsTest, MissingFileAndFoldersFromTheEnvironment) {
  testdir::ScratchDir dir;
  settings::Settings s(dir.Path() / "none" / "settings.ini");
  std::string message;
  EXPECT_FALSE(s.Load(&message));
  EXPECT_NE(message.find("defaults"), std::string::npos);
  s.Set("k", "v");
  EXPECT_TRUE(s.Save());  // creates the folder

  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  // Copied because a later setenv may invalidate what getenv returned. The pointer, not the text,
  // decides the restoring below, so a variable that was set but empty comes back empty and an
  // absent one is unset.
  const std::string saved = oldConfig ? oldConfig : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(settings::ConfigDir(), std::filesystem::path("/x/cfg/vantrok"));
  // A relative XDG_CONFIG_HOME is passed over, and the folder comes from HOME with .config added.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(settings::ConfigDir(), std::filesystem::path("/home/p/.config/vantrok"));
  if (oldConfig) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

TEST(SettingsTest, ALinkedSettingsFileIsWrittenThroughItsLink) {
  // settings.ini -> ../dotfiles/vantrok.ini (relative), as a player keeping
  // the settings with the rest of their dotfiles would have it.
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "cfg" / "settings.ini";
  const auto target = dir.Path() / "dotfiles" / "vantrok.ini";
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::create_directories(target.parent_path());
  WriteAll(target, "window.zoom = 2\n");
  std::filesystem::create_symlink("../dotfiles/vantrok.ini", file);

  settings::Settings s(file);
  ASSERT_TRUE(s.Load());
  s.SetInt("window.zoom", 3);
  ASSERT_TRUE(s.Save());
  // Renaming a new file over settings.ini would turn the link into a plain file, so the link must
  // survive with its relative text while the target gets the content.
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(std::filesystem::read_symlink(file), "../dotfiles/vantrok.ini");
  EXPECT_EQ(ReadAll(target), "window.zoom = 3\n");
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".new"));

  // A link to a file not made yet makes it.
  std::filesystem::remove(target);
  // Nothing was set since the last save, yet this one must still write the values held in memory.
  ASSERT_TRUE(s.Save());
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(ReadAll(target), "window.zoom = 3\n");
}


namespace {

// What a path is, never following a link at its end.
mode_t KindOf(const std::filesystem::path& p) {
  struct stat st {};
  // Gives the file type bits alone. A failed lstat gives 0, which the checks below read as
  // "nothing there".
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

}  // namespace

TEST(SettingsTest, ADeviceFifoFolderOrLoopIsNeverReplacedAndNothingIsSaved) {
  struct Case {
    const char* what;
    // Makes what settings.ini leads to; false when this machine cannot.
    std::function<bool(const std::filesystem::path& dir, std::filesystem::path* target)> make;
    const char* says;
  };
  const Case cases[] = {
      {"a link to a FIFO",
       [](const std::filesystem::path& dir, std::filesystem::path* t) {
         *t = dir / "pipe";
         return ::mkfifo(t->c_str(), 0644) == 0;
       },
       "a FIFO"},
      {"a link to a character device (the numbers of /dev/null, made here)",
       [](const std::filesystem::path& dir, std::filesystem::path* t) {
         *t = dir / "null";
         return ::mknod(t->c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
       },
       "a device"},
      {"a link to a folder",
       [](const std::filesystem::path& dir, std::filesystem::path* t) {
         *t = dir / "folder";
         return std::filesystem::create_directory(*t);
       },
       "a folder"},
      {"a loop of links",
       [](const std::filesystem::path& dir, std::filesystem::path* t) {
         *t = dir / "loop-a";
         // A link can be made before its target exists, and a relative target is taken from the
         // link's own folder, so these two names lead to each other.
         std::filesystem::create_symlink("loop-b", *t);
         std::filesystem::create_symlink("loop-a", dir / "loop-b");
         return true;
       },
       "a loop of symbolic links"},
      {"a link to a file not made yet in another user's folder",
       [](const std::filesystem::path& dir, std::filesystem::path* t) {
         const auto theirs = dir / "theirs";
         std::filesystem::create_directory(theirs);
         *t = theirs / "vantrok.ini";
         // Giving a folder away normally takes root, as making the device node does, so ordinary
         // users skip both cases. A test running as user 65534 would still own the folder, so it
         // skips this one too.
         return ::chown(theirs.c_str(), 65534, 65534) == 0 && ::geteuid() != 65534;
       },
       "another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testdir::ScratchDir dir;
    const auto cfg = dir.Path() / "cfg";
    std::filesystem::create_directories(cfg);
    std::filesystem::path target;
    if (!c.make(dir.Path(), &target)) {
      std::printf("skipped (this machine cannot make it): %s\n", c.what);
      continue;
    }
    // Taken before Settings touches anything. For the file not made yet it is 0, so the comparison
    // after Save also shows that none was created.
    const mode_t before = KindOf(target);
    const auto file = cfg / "settings.ini";
    std::filesystem::create_symlink(target, file);

    settings::Settings s(file);
    std::string loaded;
    EXPECT_FALSE(s.Load(&loaded));
    EXPECT_NE(loaded.find(c.says), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("settings not saved"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.rfind("vantrok: ", 0), 0u);
    EXPECT_EQ(loaded.find("vantrok: vantrok:"), std::string::npos);
    s.SetInt("window.zoom", 3);
    std::string saved;
    EXPECT_FALSE(s.Save(&saved));
    EXPECT_EQ(saved, loaded);  // the same line, told once
    EXPECT_EQ(KindOf(target), before);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(KindOf(target.string() + ".new"), 0u);
  }

  // settings.ini itself a FIFO: kept, nothing written.
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "settings.ini";
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  settings::Settings s(file);
  // An ordinary open of a FIFO for reading blocks until a writer comes, so Load must find out what
  // the path is without one, or the test would hang.
  EXPECT_FALSE(s.Load());
  s.Set("k", "v");
  EXPECT_FALSE(s.Save());
  EXPECT_EQ(KindOf(file), static_cast<mode_t>(S_IFIFO));
}

TEST(SettingsTest, AFailedSaveIsToldOnceOnStderrAndOnceToTheWindow) {
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "settings.ini";
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  settings::Settings s(file);
  s.Load();
  s.Set("k", "v");
  // Clears anything told so far, so the first SaveAndTell is sure to speak and the second shows
  // that a repeat is silent.
  settings::ForgetNotices();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(settings::SaveAndTell(s));
  EXPECT_FALSE(settings::SaveAndTell(s));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("vantrok: vantrok:"), std::string::npos) << err;
  ASSERT_EQ(err.rfind("vantrok: the settings path ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  // Taking the notices also empties the list, and the third failure below does not add the same
  // notice again.
  EXPECT_EQ(settings::TakeWindowNotices(), std::vector{settings::Notice::SettingsNotSaved});
  EXPECT_FALSE(settings::SaveAndTell(s));
  EXPECT_TRUE(settings::TakeWindowNotices().empty());

  // A folder that cannot be written (a full disk says so alike): the reason.
  const auto ro = dir.Path() / "ro";
  std::filesystem::create_directories(ro);
  settings::Settings r(ro / "settings.ini");
  r.Set("k", "v");
  ::chmod(ro.c_str(), 0555);
  std::string message;
  if (::access(ro.c_str(), W_OK) != 0) {  // root may write anywhere
    EXPECT_FALSE(r.Save(&message));
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
  }
  ::chmod(ro.c_str(), 0755);
  settings::ForgetNotices();
}

TEST(SettingsTest, EveryKeyWithAValueItCannotTakeSaysSoOnceAndGivesTheFallback) {
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "settings.ini";
  WriteAll(file, "match.rules = garbage\nwindow.zoom = x7\naudio.mute = maybe\nok.rules = best-of-three\n"
                 "ok.zoom = 2\nok.mute = on\n");
  settings::Settings s(file);
  ASSERT_TRUE(s.Load());
  settings::ForgetNotices();
  testing::internal::CaptureStderr();
  // The second pass reads the same bad values again, and the expected text has one line for each
  // bad key, so repeats must stay silent.
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_EQ(s.GetChoice("match.rules", {"single", "best-of-three"}, "single"), "single");
    EXPECT_EQ(s.GetInt("window.zoom", 1, 0, 3), 1);
    EXPECT_TRUE(s.GetBool("audio.mute", true));
    EXPECT_EQ(s.GetChoice("ok.rules", {"single", "best-of-three"}, "single"), "best-of-three");
    EXPECT_EQ(s.GetInt("ok.zoom", 1, 0, 3), 2);
    EXPECT_TRUE(s.GetBool("ok.mute", false));
    // An absent key is no mistake: it gives the fallback without a line.
    EXPECT_EQ(s.GetChoice("absent", {"a", "b"}, "b"), "b");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // Compared whole, so the order of the reads counts as well as the wording. A fallback of true is
  // told as "on".
  EXPECT_EQ(err,
            "vantrok: settings: match.rules = garbage is not single or best-of-three; using single\n"
            "vantrok: settings: window.zoom = x7 is not a whole number from 0 to 3; using 1\n"
            "vantrok: settings: audio.mute = maybe is not on or off (1, true, yes, on / 0, false, no, off); "
            "using on\n");
  settings::ForgetNotices();
}

}  // namespace
