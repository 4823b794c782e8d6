// A router of the tests' own: answers as it is told, keeps a log of what it
// was asked (shared, so that it can be read after the mapper is handed on),
// and can hold an answer back until released.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portmap/PortMapper.h"

namespace portmap {

class FakePortMapper final : public IPortMapper {
 public:
  struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;  // "map NAME 7770", "unmap NAME 7770"
    bool released = false;           // lets a held answer go
    std::vector<Clock::time_point> deadlines;

    void Add(const std::string& call, Clock::time_point deadline) {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(call);
      deadlines.push_back(deadline);
      changed.notify_all();
    }
    std::vector<std::string> Calls() {
      std::lock_guard<std::mutex> lock(mutex);
      return calls;
    }
    void Release() {
      std::lock_guard<std::mutex> lock(mutex);
      released = true;
      changed.notify_all();
    }
    // Waits (5 s at most) until `count` calls were made.
    bool WaitFor(std::size_t count) {
      std::unique_lock<std::mutex> lock(mutex);
      return changed.wait_for(lock, std::chrono::seconds(5), [&] { return calls.size() >= count; });
    }
  };

  // `answer` is what Map returns (its internal port set to the one asked).
  FakePortMapper(std::string name, MapResult answer, std::shared_ptr<Log> log, bool holdAnswer = false)
      : m_name(std::move(name)), m_answer(std::move(answer)), m_log(std::move(log)), m_hold(holdAnswer) {}

  MapResult Map(std::uint16_t port, Protocol /*protocol*/, std::uint32_t /*lifetime*/,
                Clock::time_point deadline) override {
    m_log->Add("map " + m_name + " " + std::to_string(port), deadline);
    if (m_hold) {
      // Until released (5 s at most: a test's own bound).
      std::unique_lock<std::mutex> lock(m_log->mutex);
      m_log->changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_log->released; });
    }
    MapResult r = m_answer;
    r.internalPort = port;
    return r;
  }

  void Unmap(const MapResult& mapping, Protocol /*protocol*/, Clock::time_point deadline) override {
    m_log->Add("unmap " + m_name + " " + std::to_string(mapping.externalPort), deadline);
  }

  // A successful answer through `method`.
  static MapResult Mapped(Method method, const std::string& address, std::uint16_t port,
                          std::uint32_t lifetime = 7200) {
    MapResult r;
    r.mapped = true;
    r.method = method;
    r.externalAddress = address;
    r.externalPort = port;
    r.lifetimeSeconds = lifetime;
    r.internalAddress = "192.0.2.10";
    return r;
  }
  static MapResult Failed(Failure failure, const std::string& error) {
    MapResult r;
    r.failure = failure;
    r.error = error;
    r.internalAddress = "192.0.2.10";
    return r;
  }

 private:
  std::string m_name;
  MapResult m_answer;
  std::shared_ptr<Log> m_log;
  bool m_hold;
};

}  // namespace portmap
