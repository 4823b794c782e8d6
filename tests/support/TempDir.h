// A scratch directory that is also the current directory while it lives, so
// the game's relative "images\..." paths resolve into it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace testdir {

class ScratchDir {
 public:
  ScratchDir() {
    char name[] = "/tmp/vantrok-test-XXXXXX";
    m_path = ::mkdtemp(name);
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  // Creates the folders of a relative path with '/' separators; returns it.
  std::string Prepare(const std::string& relative) const {
    std::filesystem::create_directories((m_path / relative).parent_path());
    return (m_path / relative).string();
  }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previous;
};

}  // namespace testdir
