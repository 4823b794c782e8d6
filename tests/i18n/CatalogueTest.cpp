// The catalogue reader against catalogues made to break it: formats that
// would crash a message, texts that overlap to cost memory, files that are
// not files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "i18n/Catalogue.h"
#include "i18n/Tr.h"
#include "support/TempDir.h"

namespace {

// A little-endian .mo file of `entries` (source, translation), each text
// written once, after the header and its tables.
std::string BuildMo(const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::uint32_t n = static_cast<std::uint32_t>(entries.size());
  const std::uint32_t originals = 28;
  // A table entry is 8 bytes, a length and an offset, so n entries take 8 * n. With one entry the
  // sources' table is at 28, the translations' at 36 and the texts start at 44.
  const std::uint32_t translations = originals + 8 * n;
  std::string texts;
  std::vector<std::uint32_t> table;
  const std::uint32_t textStart = translations + 8 * n;
  // The length leaves out the closing NUL, and the offset counts from the start of the file. The
  // offset must be taken before the text is appended, or it would point past it.
  auto add = [&](const std::string& t) {
    table.push_back(static_cast<std::uint32_t>(t.size()));
    table.push_back(textStart + static_cast<std::uint32_t>(texts.size()));
    texts += t;
    texts += '\0';
  };
  // All sources go first, then all translations: the table is written as one run, so its first n
  // pairs must land at `originals` and the next n at `translations`.
  for (const auto& e : entries) add(e.first);
  for (const auto& e : entries) add(e.second);
  std::string out;
  auto word = [&](std::uint32_t w) { out.append(reinterpret_cast<const char*>(&w), 4); };
  // Magic number, revision 0, count, the two table offsets, then an empty hash table.
  for (std::uint32_t w : {0x950412deu, 0u, n, originals, translations, 0u, 0u}) word(w);
  for (std::uint32_t w : table) word(w);
  return out + texts;
}

TEST(CatalogueFormats, ConversionsMustAgreeWithTheSource) {
  struct Case {
    const char* source;
    const char* translation;
    bool agree;
  };
  // Conversions must match in number, order and type, and %% takes no argument. Width and
  // precision may differ up to 32, so 32 passes and 33 fails; the long row of nines is beyond a
  // 64-bit integer, so a count that wraps must not let it through.
  const Case cases[] = {
      {"第 %d 帧", "at tick %d", true},
      {"第 %d 帧", "at tick %5d", true},             // width is the translator's
      {"%s:%u", "%s port %u", true},
      {"100%% 完成", "100%% done", true},
      {"无格式", "no format", true},
      {"第 %d 帧", "at tick", false},                // an argument dropped
      {"第 %d 帧", "at tick %s", false},             // the crash: an int read as a string
      {"%s:%u", "%u:%s", false},                    // order
      {"第 %d 帧", "at tick %ld", false},            // size
      {"第 %d 帧", "at tick %d of %d", false},       // one more
      {"第 %d 帧", "at tick %*d", false},            // a width read from the arguments
      {"第 %d 帧", "at tick %1$d", false},           // numbered
      {"第 %d 帧", "at tick %d%n", false},
      {"无格式", "50% off", false},                  // "% o": a conversion after all
      {"无格式", "100%", false},                     // unfinished
      {"第 %d 帧", "at tick %d %", false},
      // Widths and precisions a game text needs, and none beyond.
      {"第 %d 帧", "at tick %32d", true},
      {"丢包 %.0f%%", "lost %-32.32f%%", true},
      {"第 %d 帧", "at tick %33d", false},
      {"第 %d 帧", "at tick %2147483000d", false},         // froze a message box for seconds
      {"丢包 %.0f%%", "lost %.2147483000f%%", false},      // 22 s and 10 GB a call
      {"第 %d 帧", "at tick %99999999999999999999999d", false},
      {"%s:%u", "%.40s:%u", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.translation);
    EXPECT_EQ(i18n::FormatsAgree(c.source, c.translation), c.agree);
  }
}

TEST(CatalogueFormats, AWrongFormatShowsTheSourceAndFormatsSafely) {
  const char* source = "双方的比赛状态在第 %u 帧不一致，比赛已停止。";
  i18n::Catalogue catalogue;
  // One bad entry does not fail the load: it is left out and listed in Refused(), and its
  // neighbour stays usable.
  ASSERT_TRUE(catalogue.LoadMo(BuildMo({{source, "The games differ at tick %s."},
                                        {"单人对战", "1 Player"}})));
  EXPECT_EQ(catalogue.Find(source), nullptr);
  ASSERT_EQ(catalogue.Refused().size(), 1u);
  EXPECT_EQ(catalogue.Refused()[0], source);
  ASSERT_NE(catalogue.Find("单人对战"), nullptr);

  // In force, Tr gives the source, which formats with the game's argument.
  i18n::SetCatalogue(std::make_shared<i18n::Catalogue>(catalogue));
  char text[256];
  // Had the %s translation come through, snprintf would take 1154 for a pointer. The source's %u
  // prints it as a number.
  std::snprintf(text, sizeof text, i18n::Tr(source), 1154u);
  EXPECT_NE(std::string(text).find("1154"), std::string::npos);
  EXPECT_STREQ(i18n::Tr("单人对战"), "1 Player");
  // The catalogue in force is shared by the whole process, so it is taken out again before other
  // tests run.
  i18n::SetCatalogue(nullptr);
}

TEST(CatalogueFormats, ShippedCatalogueKeepsEveryTextAndMarksEveryFormat) {
  i18n::Catalogue shipped;
  std::string why;
  ASSERT_TRUE(shipped.LoadFile(std::string(VANTROK_BUILD_DIR) + "/locale/en/LC_MESSAGES/vantrok.mo",
                               &why))
      << why;
  EXPECT_TRUE(shipped.Refused().empty());
  // msgfmt --check compares the conversions of entries marked c-format only.
  std::ifstream po(std::string(VANTROK_SOURCE_DIR) + "/po/en.po");
  ASSERT_TRUE(po);
  // A % before anything but another %. "100%% done" matches too, at its second %, so such a text
  // also needs the mark.
  const std::regex conversion("%[^%]");
  std::string line;
  std::string previous;
  int formats = 0;
  while (std::getline(po, line)) {
    // Only a msgid with its text on the same line is looked at. Cutting at " msgstr " keeps a % in
    // the translation from counting; without it, find gives npos and the whole line is searched.
    if (line.rfind("msgid \"", 0) == 0 &&
        std::regex_search(line.substr(0, line.find(" msgstr ")), conversion)) {
      ++formats;
      // The mark must be the line directly above and hold no other flag.
      EXPECT_EQ(previous, "#, c-format") << line;
    }
    previous = line;
  }
  // Without a floor the loop would pass on a file where no line matched.
  EXPECT_GE(formats, 7);
}

TEST(CatalogueMemory, OverlappingTextsAreCountedEachTime) {
  // 2000 entries whose translations all point at one 64 KiB text: a file of
  // about 100 KB that would keep 128 MB.
  const std::string longText(64 * 1024, 'x');
  constexpr std::uint32_t n = 2000;
  std::string mo;
  auto word = [&](std::uint32_t w) { mo.append(reinterpret_cast<const char*>(&w), 4); };
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * n;
  // Here the tables end at 32028. The keys take 10890 bytes, so the long text sits at 42918 and
  // the file ends at 108455 bytes, while its translations add up to 2000 * 65536 = 131072000.
  const std::uint32_t texts = translations + 8 * n;
  for (std::uint32_t w : {0x950412deu, 0u, n, originals, translations, 0u, 0u}) word(w);
  std::string keys;
  std::vector<std::uint32_t> keyAt;
  for (std::uint32_t i = 0; i < n; ++i) {
    keyAt.push_back(static_cast<std::uint32_t>(keys.size()));
    // The NUL is added as a char; as the literal "\0" it would add nothing and the keys would run
    // together.
    keys += "k" + std::to_string(i) + '\0';
  }
  const std::uint32_t longAt = texts + static_cast<std::uint32_t>(keys.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    word(static_cast<std::uint32_t>(std::strlen(keys.c_str() + keyAt[i])));
    word(texts + keyAt[i]);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    word(static_cast<std::uint32_t>(longText.size()));
    word(longAt);
  }
  mo += keys + longText + '\0';
  // The file itself must be under the limit, so that "too large" below can only come from the sum
  // of its texts.
  ASSERT_LT(mo.size(), i18n::Catalogue::kMaxFileBytes);

  i18n::Catalogue c;
  std::string why;
  EXPECT_FALSE(c.LoadMo(mo, &why));
  EXPECT_NE(why.find("too large"), std::string::npos) << why;
  EXPECT_EQ(c.Size(), 0u);
}

TEST(CatalogueFile, OnlyRegularFilesOfABoundedSizeAreRead) {
  testdir::ScratchDir dir;
  const std::string good = BuildMo({{"单人对战", "1 Player"}});
  std::ofstream(dir.Prepare("ok.mo"), std::ios::binary) << good;
  const std::string fifo = dir.Prepare("fifo.mo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir.Prepare("big.mo");
  {
    // The block closes the stream, so the bytes are written before truncate stretches the file.
    std::ofstream out(big, std::ios::binary);
    out << good;
  }
  // One byte past the limit, with a good catalogue at its start: size is the only ground for
  // refusal.
  ASSERT_EQ(::truncate(big.c_str(), i18n::Catalogue::kMaxFileBytes + 1), 0);  // sparse
  const std::string toZero = dir.Prepare("zero.mo");
  ASSERT_EQ(::symlink("/dev/zero", toZero.c_str()), 0);

  i18n::Catalogue c;
  std::string why;
  EXPECT_TRUE(c.LoadFile(dir.Prepare("ok.mo"), &why)) << why;
  // The entry loaded here also shows, in the first refused case, that a failed load empties the
  // catalogue.
  EXPECT_EQ(c.Size(), 1u);
  const struct {
    std::string path;
    const char* reason;
  } refused[] = {
      {fifo, "not a regular file"},    // opened without waiting for a writer
      {toZero, "not a regular file"},  // never read
      {big, "too large"},
      {dir.Prepare("missing.mo"), "cannot read"},
      {dir.Path().string(), "not a regular file"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.LoadFile(r.path, &why));
    // This catches slow reads; an open that waited on the fifo would hang before reaching it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(why.find(r.reason), std::string::npos) << why;
    EXPECT_EQ(c.Size(), 0u);
  }
}

TEST(ShellTexts, TitlesLoseTheMenuMarksAndSentencesTakeTheirParts) {
  // A single & goes, && becomes one, a closing "..." or "…" goes, and a mark in brackets such as
  // (&A) goes whole. An unfinished "(&" loses just its &.
  const std::pair<const char*, const char*> titles[] = {
      {"&Network Match...", "Network Match"},
      {"关于 Vantrok(&A)...", "关于 Vantrok"},
      {"&About Vantrok...", "About Vantrok"},
      {"Key Settings…", "Key Settings"},
      {"Save && Quit", "Save & Quit"},
      {"Game Guide", "Game Guide"},
      {"(&", "("},
      {"", ""},
  };
  for (const auto& [menu, title] : titles) EXPECT_EQ(i18n::TitleFromMenuText(menu), title) << menu;

  EXPECT_EQ(i18n::FillIn("冲突：{key} 原属于 {action}，{key}", "key", "W"), "冲突：W 原属于 {action}，W");
  EXPECT_EQ(i18n::FillIn("no part %s {other}", "key", "{key}"), "no part %s {other}");
  // The value put in is not searched again; otherwise this would never end.
  EXPECT_EQ(i18n::FillIn("{key}{key}", "key", "{key}"), "{key}{key}");

  // In English, as the dialogs show them.
  std::string message;
  ASSERT_TRUE(i18n::UseLanguage(i18n::Language::English,
                                {std::string(VANTROK_BUILD_DIR) + "/locale"}, &message))
      << message;
  EXPECT_EQ(i18n::TrTitle("网络对战"), "Network Match");
  for (const char* source : {"网络对战", "按键设置", "关于 Vantrok", "游戏介绍", "观看录像"}) {
    const std::string title = i18n::TrTitle(source);
    EXPECT_EQ(title.find('&'), std::string::npos) << title;
    EXPECT_EQ(title.find("..."), std::string::npos) << title;
  }
  // The outer call also searches the action's name put in by the inner one, so that name must not
  // contain {key}.
  const std::string conflict = i18n::FillIn(
      i18n::FillIn(i18n::Tr("冲突：{key} 原属于 {action}，两者已交换。"), "action", "Player1 Jump"), "key",
      "K");
  EXPECT_EQ(conflict, "Conflict: K belonged to Player1 Jump; the two were swapped.");
  EXPECT_EQ(i18n::FillIn(i18n::Tr("{key} 留给游戏自己使用，不能设置。"), "key", "F11"),
            "F11 is kept for the game itself and cannot be set.");
  // With no catalogue the source text comes back, as the next line checks.
  i18n::SetCatalogue(nullptr);
  EXPECT_EQ(i18n::TrTitle("网络对战"), "网络对战");
}

TEST(CatalogueFormats, AHugeWidthIsRefusedAtLoadAndByTheBuildsCheck) {
  // Compiled by msgfmt --check, which lets both through.
  const std::string seed = std::string(VANTROK_SOURCE_DIR) + "/fuzz/corpus/catalogue/huge-width.mo";
  i18n::Catalogue catalogue;
  std::string why;
  ASSERT_TRUE(catalogue.LoadFile(seed, &why)) << why;
  EXPECT_EQ(catalogue.Refused().size(), 2u);
  EXPECT_EQ(catalogue.Find("录像回放停止：第 %d 帧的对战与录像不符。"), nullptr);

  testdir::ScratchDir dir;
  // The check deletes a file it refuses, so it gets a copy and the seed stays in the source tree.
  const auto copy = dir.Path() / "vantrok.mo";
  std::filesystem::copy_file(seed, copy);
  // The complaint is expected, so stderr is dropped. The paths go to the shell unquoted and must
  // hold no spaces.
  const std::string check = std::string(VANTROK_MOCHECK) + " " + copy.string() + " 2>/dev/null";
  EXPECT_NE(std::system(check.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(copy));  // the next build tries again
  const std::string shipped =
      std::string(VANTROK_MOCHECK) + " " + VANTROK_BUILD_DIR + "/locale/en/LC_MESSAGES/vantrok.mo";
  EXPECT_EQ(std::system(shipped.c_str()), 0);
}

}  // namespace
