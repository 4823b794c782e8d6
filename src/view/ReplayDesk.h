// What the game view keeps of replays: the fight being recorded, and the one
// being played back with its place and speed.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "replay/Playback.h"
#include "replay/Replay.h"

struct ReplayDesk {
  // Recording: on in the program, off by default (tests, the simulator).
  bool recordingOn = false;
  // Where a finished recording goes; by default a new file in replay::Folder().
  std::function<void(const replay::Replay&)> sink;
  std::optional<replay::Replay> recording;

  // A replay file being read in the background (Options > 观看录像): the
  // window goes on ticking and drawing, shows that it is loading, and Esc
  // gives it up. The reader is replay::Load unless a test gives another.
  struct Loaded {
    bool ok = false;
    replay::Replay replay;
    std::string error;
    replay::Problem problem = replay::Problem::None;
  };
  std::function<Loaded(const std::string& path)> loader;
  std::string loadingPath;
  std::future<Loaded> loading;  // valid while a file is read
  // Reads given up (Esc) that may still run: their results are dropped.
  std::vector<std::future<Loaded>> abandoned;
  int loadingTicks = 0;

  // Playback.
  std::optional<replay::Replay> playback;
  replay::Cursor cursor;
  int speed = 1;  // ticks a timer tick: 1 or 4
  bool paused = false;
  bool stepOnce = false;

  // The end of a fight as it happened: its tick, how, and the state's hash then.
  bool over = false;
  int overTick = 0;
  replay::EndReason overReason = replay::EndReason::Unfinished;
  std::uint64_t overHash = 0;

  // Whether the end of a playback is told on stdout (the program does).
  bool reportOutcome = false;
  // How the last playback ended.
  enum class Outcome { None, Matched, Mismatch, Stopped };
  Outcome outcome = Outcome::None;
  int mismatchTick = 0;
};
