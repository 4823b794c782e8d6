// The unit tests' main. Run directly rather than through ctest, they still
// never write into the player's home: settings and data go to a scratch
// folder (removed at the end) unless the environment already names one, and
// nothing asks the router for a port or announces a game on the LAN.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  std::filesystem::path scratch;
  if (!std::getenv("XDG_CONFIG_HOME") || !std::getenv("XDG_DATA_HOME")) {
    char dir[] = "/tmp/vantrok-tests-XXXXXX";
    if (!mkdtemp(dir)) return 2;
    scratch = dir;
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  }
  setenv("VANTROK_NO_PORTMAP", "1", 0);
  setenv("VANTROK_NO_LAN_BEACON", "1", 0);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!scratch.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
  return result;
}
