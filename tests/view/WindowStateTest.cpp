/*
 * Checks that a window's zoom, size and fullscreen flag survive a trip through a settings file,
 * and that unusable values fall back to a default WindowState. Tests write a file in a scratch
 * folder, through Settings or as raw text, then load it into a Settings object and hand that to
 * WindowState::Load. Settings must be loaded first, since WindowState reads from that object and
 * not from the disk.
 */
#include "view/WindowState.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

namespace {

TEST(WindowState, KeptBetweenRunsInTheSettingsFile) {
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "vantrok" / "settings.ini";
  const WindowState states[] = {
      {2, 1500, 900, false},
      {0, 1013, 640, true},
      {0, 0, 0, false},
  };
  // Passes share one file, so the all-zero state must also overwrite the 1013 x 640 fullscreen
  // state saved before it.
  for (const WindowState& state : states) {
    settings::Settings out(file);
    out.Load();
    state.Store(out);
    out.Set("ui.language", "en");
    ASSERT_TRUE(out.Save());
    settings::Settings in(file);
    ASSERT_TRUE(in.Load());
    EXPECT_EQ(WindowState::Load(in), state);
    EXPECT_EQ(in.GetString("ui.language", ""), "en");
  }
}

TEST(WindowState, OddOrDamagedValuesGiveTheOpeningWindow) {
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "settings.ini";
  {
    // The inner block closes the stream, so the text is on disk before Settings reads it.
    std::ofstream out(file);
    out << "window.zoom = 9\nwindow.width = 1e9\nwindow.height = 700\nwindow.fullscreen = maybe\n";
  }
  settings::Settings s(file);
  ASSERT_TRUE(s.Load());
  // Height 700 looks usable alone, yet the result must still equal the default state.
  EXPECT_EQ(WindowState::Load(s), WindowState{});

  // A file that is not settings at all: defaults, and the file kept aside.
  {
    std::ofstream out(file, std::ios::binary);
    out << "window.zoom = 2\n\x01\xff\xfe garbage";
  }
  settings::Settings damaged(file);
  std::string message;
  EXPECT_FALSE(damaged.Load(&message));
  EXPECT_NE(message.find("damaged"), std::string::npos);
  // The readable zoom line before the garbage must not count either.
  EXPECT_EQ(WindowState::Load(damaged), WindowState{});
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "settings.ini.damaged-1"));
}

TEST(WindowState, ZoomOnlyForExactWholeNumberSizes) {
  EXPECT_EQ(WindowState::ZoomOf(750, 450), 1);
  EXPECT_EQ(WindowState::ZoomOf(1500, 900), 2);
  EXPECT_EQ(WindowState::ZoomOf(2250, 1350), 3);
  EXPECT_EQ(WindowState::ZoomOf(770, 485), 0);
  EXPECT_EQ(WindowState::ZoomOf(1500, 901), 0);
  // Exactly four times 750 x 450, but still 0: 3 is the largest zoom accepted here.
  EXPECT_EQ(WindowState::ZoomOf(3000, 1800), 0);
}

TEST(WindowState, WhatTheGameWritesReadsBackWithoutAWord) {
  // A window that was never resized by hand keeps no size: 0.
  testdir::ScratchDir dir;
  const auto file = dir.Path() / "settings.ini";
  std::ofstream(file) << "window.zoom = 0\nwindow.width = 0\nwindow.height = 0\nwindow.fullscreen = 0\n";
  settings::Settings s(file);
  ASSERT_TRUE(s.Load());
  settings::ForgetNotices();
  // Capture begins after the file is read, so only output from WindowState::Load is compared.
  testing::internal::CaptureStderr();
  const WindowState state = WindowState::Load(s);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(state.width, 0);
  EXPECT_EQ(state.height, 0);
}

}  // namespace
