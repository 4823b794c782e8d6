/*
 * Creates surfaces within the size limit and caches one table of non-key runs, guarded by a mutex.
 */
#include "platform/Surface.h"

std::shared_ptr<Surface> Surface::Create(int width, int height, std::uint32_t fill) {
  if (!SizeAllowed(width, height)) return nullptr;
  // The constructor is private, so make_shared could not call it.
  return std::shared_ptr<Surface>(new Surface(width, height, fill));
}

Surface::Surface(int width, int height, std::uint32_t fill)
    : m_width(width), m_height(height),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

std::shared_ptr<const Surface::RunTable> Surface::Runs(std::uint32_t key) const {
  std::lock_guard<std::mutex> lock(m_runsMutex);
  // Only the last key's table is kept, so alternating keys rebuilds it each time; callers holding
  // an older table keep it alive.
  if (m_runs && m_runs->key == key && m_runs->generation == m_generation) return m_runs;

  auto table = std::make_shared<RunTable>();
  table->key = key;
  table->generation = m_generation;
  table->rowStart.reserve(static_cast<std::size_t>(m_height) + 1);
  for (int y = 0; y < m_height; ++y) {
    table->rowStart.push_back(static_cast<std::uint32_t>(table->spans.size()));
    const std::uint32_t* row = Row(y);
    int x = 0;
    while (x < m_width) {
      while (x < m_width && row[x] == key) ++x;
      if (x == m_width) break;
      const int begin = x;
      while (x < m_width && row[x] != key) ++x;
      // With K as the key, the row K K A A K B yields the spans 2..4 and 5..6.
      table->spans.push_back(Span{begin, x});
    }
  }
  // Closes the last row; a row of key pixels alone has equal start and end entries.
  table->rowStart.push_back(static_cast<std::uint32_t>(table->spans.size()));
  m_runs = table;
  return m_runs;
}
