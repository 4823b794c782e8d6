// A Redis of the tests' own, over real TCP: the few commands the lobby sends
// (PING, AUTH, SELECT, SET with NX/XX/EX, GET, DEL) on a map, and the ways a
// real one goes wrong: every answer an error (-NOAUTH, -OOM...), every answer
// late, or no answer at all until told. One thread; Start() and the setters
// may be called from another.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeRedis {
 public:
  FakeRedis() = default;
  ~FakeRedis() { Stop(); }
  FakeRedis(const FakeRedis&) = delete;
  FakeRedis& operator=(const FakeRedis&) = delete;

  // Listens on ip:port (port 0: any free one); false when it cannot.
  bool Listen(std::uint32_t ip, std::uint16_t port) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(ip);
    sa.sin_port = htons(port);
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_, 16) != 0) {
      return false;
    }
    socklen_t len = sizeof sa;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    return true;
  }
  std::uint16_t port() const { return port_; }
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (Client& c : clients_) close(c.fd);
    clients_.clear();
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
  }
  // Runs until Stop() (or forever, for a program of its own).
  void Run() {
    while (!stop_) Turn(10);
  }

  // Every command answered with this error ("NOAUTH Authentication
  // required."); empty: answered normally.
  void SetError(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = e;
  }
  // Every command answered with these bytes, as they are (RESP or not).
  void SetRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    raw_ = bytes;
  }
  void SetDelayMs(int ms) { delayMs_ = ms; }
  // Answers are kept back while held, then sent in order.
  void Hold(bool on) { hold_ = on; }
  void Put(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    store_[key] = value;
  }
  std::optional<std::string> Get(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = store_.find(key);
    return it == store_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // Closes every connection (as Redis does with idle clients).
  void DropClients() { drop_ = true; }
  int commands() const { return commands_; }
  int connections() const { return connections_; }

 private:
  struct Answer {
    std::chrono::steady_clock::time_point at;
    std::string bytes;
  };
  struct Client {
    int fd = -1;
    std::string in;
    std::deque<Answer> out;
  };

  static std::string Bulk(const std::string& s) { return "$" + std::to_string(s.size()) + "\r\n" + s + "\r\n"; }

  // One command off the front of `in`, if a whole one is there.
  static std::optional<std::vector<std::string>> TakeCommand(std::string& in, bool& broken) {
    std::size_t pos = 0;
    auto line = [&]() -> std::optional<std::string> {
      const auto eol = in.find("\r\n", pos);
      if (eol == std::string::npos) return std::nullopt;
      std::string l = in.substr(pos, eol - pos);
      pos = eol + 2;
      return l;
    };
    const auto head = line();
    if (!head) return std::nullopt;
    if (head->empty() || (*head)[0] != '*') {
      broken = true;
      return std::nullopt;
    }
    const long n = std::atol(head->c_str() + 1);
    std::vector<std::string> args;
    for (long i = 0; i < n; ++i) {
      const auto len = line();
      if (!len) return std::nullopt;
      const std::size_t size = static_cast<std::size_t>(std::atol(len->c_str() + 1));
      if (in.size() < pos + size + 2) return std::nullopt;
      args.push_back(in.substr(pos, size));
      pos += size + 2;
    }
    in.erase(0, pos);
    return args;
  }

  std::string Execute(std::vector<std::string> a) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++commands_;
    if (!raw_.empty()) return raw_;
    if (!error_.empty()) return "-" + error_ + "\r\n";
    for (char& c : a[0]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (a[0] == "PING") return "+PONG\r\n";
    if (a[0] == "AUTH" || a[0] == "SELECT") return "+OK\r\n";
    if (a[0] == "GET" && a.size() == 2) {
      auto it = store_.find(a[1]);
      return it == store_.end() ? "$-1\r\n" : Bulk(it->second);
    }
    if (a[0] == "DEL" && a.size() == 2) return ":" + std::to_string(store_.erase(a[1])) + "\r\n";
    if (a[0] == "SET" && a.size() >= 3) {
      bool nx = false, xx = false;
      for (std::size_t i = 3; i < a.size(); ++i) {
        nx |= a[i] == "NX";
        xx |= a[i] == "XX";
      }
      const bool exists = store_.count(a[1]) != 0;
      if ((nx && exists) || (xx && !exists)) return "$-1\r\n";
      store_[a[1]] = a[2];
      return "+OK\r\n";
    }
    return "-ERR unknown command\r\n";
  }

  void Turn(int waitMs) {
    if (drop_.exchange(false)) {
      for (Client& c : clients_) close(c.fd);
      clients_.clear();
    }
    std::vector<pollfd> fds{{listen_, POLLIN, 0}};
    for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});
    poll(fds.data(), fds.size(), waitMs);
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        clients_.push_back({fd, {}, {}});
        ++connections_;
      }
    }
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < clients_.size();) {
      Client& c = clients_[i];
      bool gone = false;
      if (i + 1 < fds.size() && fds[i + 1].fd == c.fd && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) {
          gone = true;
        } else {
          c.in.append(buf, static_cast<std::size_t>(n));
        }
      }
      bool broken = false;
      while (auto cmd = TakeCommand(c.in, broken)) {
        if (cmd->empty()) continue;
        c.out.push_back({now + std::chrono::milliseconds(delayMs_.load()), Execute(*cmd)});
      }
      while (!hold_ && !c.out.empty() && c.out.front().at <= now) {
        send(c.fd, c.out.front().bytes.data(), c.out.front().bytes.size(), MSG_NOSIGNAL);
        c.out.pop_front();
      }
      if (gone || broken) {
        close(c.fd);
        clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }

  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false}, hold_{false}, drop_{false};
  std::atomic<int> delayMs_{0}, commands_{0}, connections_{0};
  std::mutex mutex_;
  std::string error_, raw_;
  std::map<std::string, std::string> store_;
  std::vector<Client> clients_;
};

}  // namespace testsupport
