/*
 * Records fights through the game's view, turns them into replay text, reads the text back and
 * plays it in a second game, comparing the fight's hash with the recorded one. RecordingGame
 * gathers finished recordings through the replay sink; RandomFight and SmallReplay drive it, the
 * first for bulk comparison, the second for a fixed fight whose numbers other tests rely on. From
 * there the data runs through Format, Parse and StartPlayback, then PlaybackStep or window ticks
 * until the playback reports its outcome. Other tests spoil the text or the records to see them
 * refused, or store fights in a folder and check which files are kept.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <random>
#include <regex>

#include "support/TempDir.h"

#include "match/ScreenProbe.h"
#include "replay/Replay.h"
#include "view/ReplayDesk.h"

namespace {

using replay::EndReason;
using replay::EventKind;

// A game whose finished recordings land in `recorded`.
struct RecordingGame : probe::Game {
  // The sink captures `this`, so it is good for as long as the object stays at this address; a
  // copied or moved game would still push into the first one's `recorded`.
  RecordingGame() {
    Start();
    view.SetReplayRecording(true);
    view.SetReplaySink([this](const replay::Replay& r) { recorded.push_back(r); });
  }
  // `recorded` goes before the view, whose end would keep a fight under way.
  ~RecordingGame() { view.SetReplayRecording(false); }
  // Grows over the life of the game. A test that runs several fights compares its size before and
  // after one to learn whether that fight was kept.
  std::vector<replay::Replay> recorded;
};

// One fight of random inputs, stepped the way the window steps them, ended
// at random by a knock-out, Esc, the start command or neither. Returns the
// hash after every tick (index: the tick).
std::vector<std::uint64_t> RandomFight(RecordingGame& g, std::mt19937& rng, bool toTheEnd) {
  // Every random choice here draws from the caller's generator, so adding, removing or reordering
  // a roll changes this fight and the ones after it. The seed repeats the same fights with one
  // standard library, but the distribution may give other numbers with another.
  CVantrokView& v = g.view;
  // Both bounds of the distribution are included, so roll(3) gives 0, 1 or 2, and roll(n) == 0
  // comes up once in n on average.
  auto roll = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  static const int kModes[] = {CVantrokView::kModeVsComputer, CVantrokView::kModeTwoPlayers,
                               CVantrokView::kModeDemo};
  // A fight to the end is a demo, where the computer plays both sides and can reach a knock-out by
  // itself.
  v.m_gameMode = toTheEnd ? CVantrokView::kModeDemo : kModes[roll(3)];
  v.m_roleName1 = roll(2) ? "Velmora" : "Zantho";
  v.m_roleName2 = roll(2) ? "Velmora" : "Zantho";
  v.SetupFight();
  v.m_gameState = CVantrokView::kStateFight;
  // Taken after the setup and before the first step, so hashes[n] is the state after tick n and
  // hashes[0] is what a playback must show right after it starts.
  std::vector<std::uint64_t> hashes{v.m_fight.Hash()};
  // A short fight gets 1 to 300 ticks. The 20000 is a ceiling that keeps the loop finite should no
  // knock-out come.
  const int length = toTheEnd ? 20000 : 1 + roll(300);
  const int ending = roll(4);
  for (int tick = 0; tick < length && v.m_gameState == CVantrokView::kStateFight; ++tick) {
    // Up to two inputs before the tick. Nothing pairs them: a release may come without a press,
    // and a press may repeat, so the recording has to carry such sequences too.
    for (int n = roll(3); n > 0; --n) {
      const int player = 1 + roll(2);
      const auto action = static_cast<PlayerAction>(roll(kPlayerActionCount));
      if (roll(2)) v.HandleActionDown(player, action);
      else v.HandleActionUp(player, action);
    }
    // About one tick in 200 changes the scene. Scene 1 is taken a third of the time and the rest
    // is split in half, so the three scenes are equally likely.
    if (roll(200) == 0) (roll(3) == 0 ? v.OnScene1() : roll(2) ? v.OnScene2() : v.OnScene3());
    if (roll(400) == 0) g.window.Paint();  // a paint the window system asks for
    if (roll(600) == 0) {
      // A pause: presses wait, releases go through, and a paint moves nothing.
      v.TogglePause();
      // One press and one release while paused, not necessarily of the same player or action. The
      // playback must reach the same hashes although it never sees the pause itself.
      v.HandleActionDown(1 + roll(2), static_cast<PlayerAction>(roll(kPlayerActionCount)));
      v.HandleActionUp(1 + roll(2), static_cast<PlayerAction>(roll(kPlayerActionCount)));
      g.window.Paint();
      v.TogglePause();
    }
    v.StepFight();
    v.NoteFightTick();
    // Read once the tick is complete, so that it lines up with the hash the playback shows after
    // its own step.
    hashes.push_back(v.m_fight.Hash());
  }
  // Still fighting here means that the length ran out first; a fight that ended by itself skips
  // this and its `ending` goes unused.
  if (v.m_gameState == CVantrokView::kStateFight) {
    // Esc ends the fight with the next tick.
    if (ending == 0) {
      // The step that takes in Esc ends the fight without counting a tick, so no hash is added for
      // it. SmallReplay shows the same: 130 steps, then Esc, and the end is at tick 130.
      g.window.KeyDown(VK_ESCAPE);
      v.StepFight();
    }
    else if (ending == 1) v.OnStartGame();
    else v.SetupFight();  // abandoned: no replay
  }
  return hashes;
}

TEST(Replay, AThousandRandomFightsPlayBackToTheSameHashAtEveryTick) {
  RecordingGame rec;
  probe::Game play;
  play.Start();
  std::mt19937 rng(2024);
  int checked = 0;
  int knockouts = 0;
  for (int fight = 0; fight < 1000; ++fight) {
    SCOPED_TRACE(testing::Message() << "fight " << fight);
    const std::size_t before = rec.recorded.size();
    // Most fights are cut short; every 50th is fought to a knock-out.
    const std::vector<std::uint64_t> hashes = RandomFight(rec, rng, fight % 50 == 0);
    // An abandoned fight leaves no recording, so there is nothing to play. Any other fight must
    // add exactly one.
    if (rec.recorded.size() == before) continue;
    ASSERT_EQ(rec.recorded.size(), before + 1);
    // Through the file's text, as a file would carry it.
    replay::Replay r;
    std::string error;
    ASSERT_TRUE(replay::Parse(replay::Format(rec.recorded.back()), &r, &error)) << error;
    ASSERT_EQ(r, rec.recorded.back());
    knockouts += r.endReason == EndReason::Knockout;

    play.view.StartPlayback(r);
    // Checked before the first step: a wrong start state is reported as such and not as a
    // divergence at tick 1.
    ASSERT_EQ(play.view.m_fight.Hash(), hashes[0]);
    int tick = 0;
    while (play.view.PlaybackStep(/*draw=*/false)) {
      ++tick;
      // Guards the index below, and catches a playback that runs on past the recorded fight.
      ASSERT_LT(static_cast<std::size_t>(tick), hashes.size());
      ASSERT_EQ(play.view.m_fight.Hash(), hashes[static_cast<std::size_t>(tick)]) << "tick " << tick;
    }
    EXPECT_EQ(play.view.Replays().outcome, ReplayDesk::Outcome::Matched) << "at " << play.view.Replays().mismatchTick;
    ++checked;
  }
  // Guards against a test that passes by skipping. Of the 980 short fights about half draw Esc or
  // the start command, some 490, and the 20 long ones come on top, so 400 leaves room for chance.
  EXPECT_GT(checked, 400);
  EXPECT_GT(knockouts, 0);
}

// A short recorded fight: two players, a few blows, then Esc.
replay::Replay SmallReplay() {
  // The seed, the 130 steps and the input pattern are fixed because other tests use the outcome:
  // the end at tick 130, hash records at 60 and 120, an event after tick 70. Changing the loop
  // means changing those numbers as well.
  RecordingGame g;
  g.view.m_random.Seed(5);
  g.StartFight(CVantrokView::kModeTwoPlayers, "Velmora", "Zantho");
  for (int i = 0; i < 130; ++i) {
    if (i % 20 == 0) g.view.HandleActionDown(1, PlayerAction::MoveRight);
    if (i % 20 == 10) g.view.HandleActionUp(1, PlayerAction::MoveRight);
    // Player 2 presses at steps 0, 7, 14 and so on without a release in between. Player 1's last
    // press, at step 120, is still held when the fight ends.
    if (i % 7 == 0) g.view.HandleActionDown(2, PlayerAction::Attack2);
    g.view.StepFight();
  }
  // The key alone does not finish the fight; the window tick after it does, and then the sink gets
  // the recording.
  g.window.KeyDown(VK_ESCAPE);
  g.window.Tick();
  EXPECT_EQ(g.recorded.size(), 1u);
  return g.recorded.empty() ? replay::Replay{} : g.recorded.back();
}

TEST(Replay, TheFileTextReadsBackAndShowsItsRecords) {
  const replay::Replay r = SmallReplay();
  EXPECT_EQ(r.endReason, EndReason::Escape);
  EXPECT_EQ(r.endTick, 130);
  EXPECT_EQ(r.mode, CVantrokView::kModeTwoPlayers);
  ASSERT_EQ(r.hashes.size(), 2u);  // ticks 60 and 120
  EXPECT_EQ(r.hashes[1].tick, 120);
  const std::string text = replay::Format(r);
  // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
  // "begins with".
  EXPECT_EQ(text.rfind("vantrok-replay 2\nseed ", 0), 0u);
  EXPECT_NE(text.find("\nrules single\nlevels 0 0\nstart "), std::string::npos);
  EXPECT_NE(text.find("\nfighters Velmora Zantho\n"), std::string::npos);
  // The fields are tick, down or up, player and action number. Tick 0 stands for inputs made
  // before the first step.
  EXPECT_NE(text.find("\ne 0 down 1 3\n"), std::string::npos);  // MoveRight before the first tick
  EXPECT_NE(text.find("\ne 130 esc\nend 130 esc "), std::string::npos);
  replay::Replay back;
  std::string error;
  ASSERT_TRUE(replay::Parse(text, &back, &error)) << error;
  EXPECT_EQ(back, r);
}

TEST(Replay, DamagedCutShortAndNewerFilesAreRefusedWithAReason) {
  const std::string text = replay::Format(SmallReplay());
  replay::Replay out;
  std::string error;
  replay::Problem problem;
  // Cut short at every byte.
  for (std::size_t n = 0; n < text.size(); ++n) {
    // Runs from the empty text up to the text without its last line end, which must be refused as
    // well.
    ASSERT_FALSE(replay::Parse(std::string_view(text).substr(0, n), &out, &error, &problem)) << n;
    ASSERT_FALSE(error.empty());
    ASSERT_NE(problem, replay::Problem::None) << n;
  }
  // A bit flipped in every byte.
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string bad = text;
    // The bit moves along with the byte, 0 to 7 and round again. The checksum line is covered too,
    // where flipping bit 5 turns a hex letter into its capital, which must not pass either.
    bad[i] = static_cast<char>(bad[i] ^ (1 << (i % 8)));
    ASSERT_FALSE(replay::Parse(bad, &out, &error, &problem)) << "byte " << i;
    ASSERT_NE(problem, replay::Problem::None);
  }
  // A newer version says so, whatever follows.
  std::string newer = text;
  // The 16 characters are "vantrok-replay " and the one digit. The checksum is left as it was and
  // no longer fits, so this also shows that the version is judged before the checksum.
  newer.replace(0, 16, "vantrok-replay 4");
  EXPECT_FALSE(replay::Parse(newer, &out, &error, &problem));
  EXPECT_EQ(problem, replay::Problem::NewerVersion);
  EXPECT_NE(error.find("newer version"), std::string::npos) << error;
  EXPECT_FALSE(replay::Parse("vantrok-replay 99\ngarbage", &out, &error, &problem));
  EXPECT_EQ(problem, replay::Problem::NewerVersion);
  // Not a replay at all; a missing file.
  EXPECT_FALSE(replay::Parse("BM\x36\x00 picture", &out, &error, &problem));
  EXPECT_EQ(problem, replay::Problem::NotAReplay);
  EXPECT_FALSE(replay::Load("/no/such/dir/x.vtreplay", &out, &error, &problem));
  EXPECT_EQ(problem, replay::Problem::Missing);
  EXPECT_EQ(error, "no such file");
}

TEST(Replay, FilesWithAGoodChecksumButImpossibleContentAreRefused) {
  const replay::Replay good = SmallReplay();
  struct Case {
    const char* what;
    // Changes the replay in memory, before Format writes it with a checksum that fits, so the
    // refusal has to come from the content checks. The lambdas capture nothing, which lets them
    // convert to this plain function pointer.
    void (*spoil)(replay::Replay&);
    const char* reason;  // the first fault met, as reported
  };
  // Values held in both the header and the start state, such as scene and mode, are spoiled
  // together to reach the range check; changing fighter1 alone reaches the comparison of the two.
  // Hash records fall every 60 ticks, so 61 is refused. An end at 100 lies before the Esc at 130.
  // Dropping the last event takes away that Esc while the end record still names it.
  const Case cases[] = {
      {"health", [](replay::Replay& r) { r.start.fighter1.hp = 500; }, "line 8: start state: "},
      {"strip index", [](replay::Replay& r) { r.start.fighter2.curStripIndex = 24; }, "line 8: start state: "},
      {"action", [](replay::Replay& r) { r.start.fighter1.action = -7; }, "line 8: start state: "},
      {"random taps", [](replay::Replay& r) { std::memset(static_cast<void*>(&r.start.random), 0x7f, sizeof r.start.random); }, "line 8: start state: "},
      {"scene", [](replay::Replay& r) { r.scene = r.start.stage.scene = 3; }, "line 5: bad scene"},
      {"mode", [](replay::Replay& r) { r.mode = r.start.mode = 5; }, "line 3: bad mode"},
      {"header against state", [](replay::Replay& r) { r.fighter1 = 1 - r.fighter1; }, "line 8: the start state does not match the header"},
      {"start screen", [](replay::Replay& r) { r.start.screen = CVantrokView::kStateModeMenu; }, "line 8: "},
      {"player", [](replay::Replay& r) { r.events[0].a = 3; }, "bad action event"},
      {"action number", [](replay::Replay& r) { r.events[0].b = 10; }, "bad action event"},
      {"tick order", [](replay::Replay& r) { r.events[1].tick = r.events[0].tick - 1; }, "bad event tick"},
      {"hash tick", [](replay::Replay& r) { r.hashes[0].tick = 61; }, "bad hash record"},
      {"end before events", [](replay::Replay& r) { r.endTick = 100; }, "bad end record"},
      {"end without its Esc", [](replay::Replay& r) { r.events.pop_back(); }, "the end record does not match the last event"},
      {"Esc before the end", [](replay::Replay& r) { r.endReason = EndReason::Knockout; }, "an event after the fight ended"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one fault cannot hide behind the one before it.
    replay::Replay bad = good;
    c.spoil(bad);
    replay::Replay out;
    std::string error;
    replay::Problem problem;
    EXPECT_FALSE(replay::Parse(replay::Format(bad), &out, &error, &problem)) << c.what;
    EXPECT_EQ(problem, replay::Problem::Damaged) << c.what << ": " << error;
    // Searched for anywhere in the message, since the reasons for events and records leave out the
    // line number.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  // A text editor's byte order mark or CR LF line ends: damaged, not foreign.
  const std::string text = replay::Format(good);
  std::string crlf;
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // The last of the three is a header line alone: its CR is enough for the text editor message,
  // even with nothing after it.
  for (const std::string& edited : {"\xEF\xBB\xBF" + text, crlf, std::string("vantrok-replay 1\r\n")}) {
    replay::Replay out;
    std::string error;
    replay::Problem problem;
    EXPECT_FALSE(replay::Parse(edited, &out, &error, &problem));
    EXPECT_EQ(problem, replay::Problem::Damaged) << error;
    EXPECT_NE(error.find("text editor"), std::string::npos) << error;
  }
}

TEST(Replay, APlaybackThatDivergesStopsAndNamesTheTick) {
  replay::Replay r = SmallReplay();
  // A scene change after tick 70 that the fight never had.
  const auto at = std::find_if(r.events.begin(), r.events.end(),
                               [](const replay::Event& e) { return e.tick > 70; });
  // Put in front of the first event later than 70, which keeps the ticks in order. Adding 1 modulo
  // 3 gives a valid scene that differs from the current one, so the state really changes.
  r.events.insert(at, replay::Event{70, EventKind::Scene, (r.scene + 1) % 3, 0});
  probe::Game play;
  play.Start();
  play.view.StartPlayback(r);
  while (play.view.IsPlayingBack()) play.window.Tick();
  EXPECT_EQ(play.view.Replays().outcome, ReplayDesk::Outcome::Mismatch);
  EXPECT_EQ(play.view.Replays().mismatchTick, 120);  // the first hash record after the change
  ASSERT_EQ(play.window.MessageBoxes().size(), 1u);
  EXPECT_NE(play.window.MessageBoxes()[0].find("120"), std::string::npos) << play.window.MessageBoxes()[0];
  EXPECT_EQ(play.view.m_gameState, CVantrokView::kStateModeMenu);
}

TEST(Replay, DuringPlaybackKeysOnlyControlTheSpeed) {
  const replay::Replay r = SmallReplay();
  probe::Game play;
  play.Start();
  play.view.StartPlayback(r);
  CVantrokView& v = play.view;
  // Gives the number of ticks the fight moved while `act` ran. The checks below build on one
  // another: speed and hold carry over from one to the next, so their order matters.
  auto ticked = [&](auto&& act) {
    const int before = v.m_fight.Tick();
    act();
    return v.m_fight.Tick() - before;
  };
  EXPECT_EQ(ticked([&] { play.window.Tick(); }), 1);
  // At speed 4, one window tick steps the fight four times.
  EXPECT_EQ(ticked([&] { play.window.KeyDown('4'); play.window.KeyUp('4'); play.window.Tick(); }), 4);
  EXPECT_EQ(ticked([&] { play.window.KeyDown(VK_SPACE); play.window.Tick(); play.window.Tick(); }), 0);
  // The right arrow moves a held playback by a single tick, whatever the speed, and leaves it
  // held: the two window ticks after it add nothing.
  EXPECT_EQ(ticked([&] { play.window.KeyDown(VK_RIGHT); play.window.Tick(); play.window.Tick(); }), 1);
  // The players' keys and pads, a paint and the scene menu change nothing.
  const FightState held = v.m_fight.Save();
  // The playback is still held here, so no tick of its own can alter the state between `held` and
  // the Save it is compared with.
  play.window.KeyDown('J');
  play.window.KeyDown(VK_NUMPAD2);
  play.window.KeyUp('J');
  play.window.Paint();
  v.OnScene3();
  play.window.LoseFocus({'A'});
  input::PadOutput pad;
  pad.player = 2;
  pad.action = PlayerAction::Attack1;
  v.HandlePadOutputs({pad});
  pad.kind = input::PadOutput::ActionUp;
  pad.action = PlayerAction::MoveLeft;
  v.HandlePadOutputs({pad});
  EXPECT_EQ(v.m_fight.Save(), held);
  // '1' sets the normal speed and also lets go of the hold from the space key, so this window tick
  // counts again.
  EXPECT_EQ(ticked([&] { play.window.KeyDown('1'); play.window.Tick(); }), 1);
  // The View menu's pause holds the playback, not the recorded inputs.
  EXPECT_EQ(ticked([&] { v.OnPause(); play.window.Tick(); }), 0);
  EXPECT_EQ(ticked([&] { v.OnPause(); play.window.Tick(); }), 1);
  // Played on to the end, it matches.
  while (v.IsPlayingBack()) play.window.Tick();
  EXPECT_EQ(v.Replays().outcome, ReplayDesk::Outcome::Matched);
  EXPECT_EQ(v.m_gameState, CVantrokView::kStateGameOver);  // the recorded fight ended by Esc
  EXPECT_TRUE(play.window.MessageBoxes().empty());

  // Esc leaves a playback for the mode menu.
  v.StartPlayback(r);
  play.window.Tick();
  play.window.KeyDown(VK_ESCAPE);
  EXPECT_FALSE(v.IsPlayingBack());
  EXPECT_EQ(v.m_gameState, CVantrokView::kStateModeMenu);
}

TEST(Replay, AFightCutOffByTheEndOfTheProgramIsKeptAndPlaysBackToWhereItStopped) {
  std::vector<replay::Replay> recorded;
  {
    // The inner block ends the game while a fight is under way. `recorded` is declared outside it
    // because the sink still writes to it during that destruction.
    probe::Game g;
    g.Start();
    g.view.SetReplayRecording(true);
    g.view.SetReplaySink([&](const replay::Replay& r) { recorded.push_back(r); });
    g.StartFight(CVantrokView::kModeDemo, "Zantho", "Velmora");
    for (int i = 0; i < 100; ++i) g.window.Tick();
    // A paint between ticks draws and moves nothing: nothing to record.
    g.window.Paint();
    g.window.KeyDown('J');  // no player's key in a demo, but kept as it reached the fight
  }
  ASSERT_EQ(recorded.size(), 1u);
  const replay::Replay& r = recorded[0];
  EXPECT_EQ(r.endReason, EndReason::Unfinished);
  EXPECT_EQ(r.endTick, 100);
  ASSERT_FALSE(r.events.empty());
  // The key came after the 100th tick with no step to follow, yet it must not be lost with the end
  // of the program.
  EXPECT_EQ(r.events.back().kind, EventKind::ActionDown);
  EXPECT_EQ(std::count_if(r.events.begin(), r.events.end(),
                          [](const replay::Event& e) { return e.kind == EventKind::Paint; }),
            0);
  probe::Game play;
  play.Start();
  play.view.StartPlayback(r);
  while (play.view.IsPlayingBack()) play.window.Tick();
  EXPECT_EQ(play.view.Replays().outcome, ReplayDesk::Outcome::Matched);
  // An unfinished fight has no ending to show, so its playback goes back to the mode menu, whereas
  // one that ended by Esc stops at the game over state.
  EXPECT_EQ(play.view.m_gameState, CVantrokView::kStateModeMenu);
}

TEST(Replay, EveryFightIsStoredAndOnlyTheLastFiftyAreKept) {
  probe::Game game;
  const std::string data = game.dir.Prepare("data/x");
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied at once, because the pointer from getenv may not survive the setenv below.
  const std::string saved = old ? old : "";
  // No sink is set in this test, so the recordings go to files, and this variable sends them to
  // the scratch folder instead of the player's own.
  setenv("XDG_DATA_HOME", (game.dir.Path() / "data").c_str(), 1);
  game.Start();
  game.view.SetReplayRecording(true);
  game.view.m_roleName1 = "Zantho";
  game.view.m_roleName2 = "Velmora";
  // Three fights more than are kept. Each runs three ticks, and the window tick after Esc closes
  // it, which gives the end tick of 3 checked below.
  for (int fight = 0; fight < 53; ++fight) {
    game.NewFight(CVantrokView::kModeDemo);
    for (int i = 0; i < 3; ++i) game.window.Tick();
    game.window.KeyDown(VK_ESCAPE);
    game.window.KeyUp(VK_ESCAPE);
    game.window.Tick();
  }
  const std::vector<std::filesystem::path> files = replay::List(replay::Folder());
  // Folder has to be asked while the variable still points to the scratch folder, so it is put
  // back after the listing. It is also put back before the first ASSERT, which on failure would
  // leave the test with the variable changed for later ones.
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(files.size(), 50u);
  replay::Replay last;
  std::string error;
  ASSERT_TRUE(replay::Load(files.back(), &last, &error)) << error;
  EXPECT_EQ(last.endTick, 3);
  EXPECT_EQ(last.endReason, EndReason::Escape);
  probe::Game play;
  play.Start();
  play.view.StartPlayback(last);
  while (play.view.IsPlayingBack()) play.window.Tick();
  EXPECT_EQ(play.view.Replays().outcome, ReplayDesk::Outcome::Matched);
}

TEST(Replay, OnlyTheGamesOwnFilesArePrunedOldestFirst) {
  testdir::ScratchDir dir;
  const std::filesystem::path folder = dir.Path() / "replays";
  std::filesystem::create_directories(folder);
  // The content is no replay at all, so what List and Store do with these files can depend on
  // nothing but their names.
  auto touch = [&](const std::string& name) { std::ofstream(folder / name) << "x\n"; };
  // The player's own files, some named much like the game's.
  const std::string mine[] = {"Best KO ever.vtreplay", "fight-notes.vtreplay",
                              "fight-20200101-000000.000Z-1-000001.vtreplay.bak",
                              "fight-20200101-000000.000Z-1-01.vtreplay"};
  for (const std::string& name : mine) touch(name);
  // Two from an earlier version (local time, counter not padded), where
  // "-10" was written after "-2", then 48 of today's names.
  touch("fight-20190101-120000-000-1-10.vtreplay");
  touch("fight-20190101-120000-000-1-2.vtreplay");
  for (int i = 2; i < 50; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "fight-20200101-000000.000Z-1-%06d.vtreplay", i);
    touch(name);
  }
  // The 2 older names and the 48 from the loop (2 to 49). The player's four files do not count,
  // not even the one whose counter has two digits instead of six.
  ASSERT_EQ(replay::List(folder).size(), 50u);
  // The counter is compared as a number: as text "-10" would sort before "-2" and the wrong file
  // would be pruned first.
  EXPECT_EQ(replay::List(folder).front().filename(), "fight-20190101-120000-000-1-2.vtreplay");

  std::string error;
  // This is the 51st file, so storing it must remove one: the oldest, "-2", which leaves "-10" at
  // the front.
  const auto stored = replay::Store(replay::Replay{}, folder, &error);
  ASSERT_TRUE(stored) << error;
  const std::vector<std::filesystem::path> files = replay::List(folder);
  ASSERT_EQ(files.size(), 50u);
  EXPECT_EQ(files.front().filename(), "fight-20190101-120000-000-1-10.vtreplay");
  EXPECT_EQ(files.back(), *stored);
  EXPECT_FALSE(std::filesystem::exists(folder / "fight-20190101-120000-000-1-2.vtreplay"));
  for (const std::string& name : mine) EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;

  // The game's names sort by time, then by their padded count.
  const std::string name = stored->filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(fight-\d{8}-\d{6}\.\d{3}Z-\d+-\d{6}\.vtreplay)")))
      << name;
  // Both stores may fall within the same millisecond; then the count in the name is what puts the
  // second one last.
  const auto next = replay::Store(replay::Replay{}, folder, &error);
  ASSERT_TRUE(next) << error;
  EXPECT_EQ(replay::List(folder).back(), *next);
  EXPECT_TRUE(std::filesystem::exists(folder / "Best KO ever.vtreplay"));
}

}  // namespace
