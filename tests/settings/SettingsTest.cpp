/*
 * Checks the settings file from the outside: raw text goes into a scratch directory, a Settings
 * object loads it, values are read or changed, and the bytes left on disk are compared after a
 * save. Each test works in a ScratchDir of its own, so no settings file of the user is touched.
 * The test of ConfigDir also changes environment variables of the whole process and puts them back
 * at its end.
 */
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace {

// Reads in binary so that line ends compare byte for byte. A file that cannot be opened gives an
// empty string, so a match with non-empty text also proves that the file exists.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held but makes no folders; callers create the parent first. The stream
// closes on return, so a Load right after it sees the whole text.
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
  s.SetInt("window.zoom", 3);
  s.SetBool("audio.mute", true);
  ASSERT_TRUE(s.Save());
  // The changed key keeps its place, the blank line stays, and the new key is added at the end,
  // with true written as 1.
  EXPECT_EQ(ReadAll(file),
            "# mine\nfuture.thing = kept as is\nwindow.zoom = 3\n\naudio.mute = 1\n");

  // A second object has only the file to go by, so these values cannot come from the memory of the
  // first.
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
  // 7 is outside 1 to 3 and must give the fallback 1; clamping would give 3.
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
  // The explicit length of 12 keeps the zero byte inside the third text; built from the bare
  // literal it would end after "a = 1". The last text is one byte over the size limit.
  const std::string cases[] = {
      std::string("window.zoom = 2\n\x01\x02\xff\xfe garbage", 28),
      "just some words without an equals sign\n",
      std::string("a = 1\0b = 2\n", 12),
      std::string(settings::Settings::kMaxFileBytes + 1, '#'),
  };
  for (const std::string& text : cases) {
    // A new directory for each case, because the name expected below ends in 1 every time.
    testdir::ScratchDir dir;
    const auto file = dir.Path() / "settings.ini";
    WriteAll(file, text);
    settings::Settings s(file);
    std::string message;
    EXPECT_FALSE(s.Load(&message));
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
    // The first case has a readable zoom line before its bad bytes; not even that line may be
    // taken over.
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

  // The values are copied because setenv may invalidate what getenv returned. The pointers are
  // later only tested for null, which tells an unset variable from an empty one.
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = oldConfig ? oldConfig : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(settings::ConfigDir(), std::filesystem::path("/x/cfg/vantrok"));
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
  // A relative link is resolved from the folder that holds it, here cfg, so ".." leads back to the
  // scratch directory.
  std::filesystem::create_symlink("../dotfiles/vantrok.ini", file);

  settings::Settings s(file);
  ASSERT_TRUE(s.Load());
  s.SetInt("window.zoom", 3);
  ASSERT_TRUE(s.Save());
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(std::filesystem::read_symlink(file), "../dotfiles/vantrok.ini");
  EXPECT_EQ(ReadAll(target), "window.zoom = 3\n");
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".new"));

  // A link to a file not made yet makes it.
  std::filesystem::remove(target);
  // Nothing is loaded again here: the 3 comes from the values s still holds.
  ASSERT_TRUE(s.Save());
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(ReadAll(target), "window.zoom = 3\n");
}

}  // namespace
