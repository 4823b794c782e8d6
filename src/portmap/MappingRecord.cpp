// The mappings that stand on the router, remembered in the data folder (one
// small file each, replaced in one step), so that a run that ended without
// removing its mapping (killed, or its removal unanswered) has the next run
// remove it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "portmap/PortMapper.h"
#include "portmap/Workers.h"

namespace portmap {

namespace {

// LeftMappings knows records by this start of their names, so a change here would leave the
// records of earlier runs unfound.
constexpr const char* kPrefix = "port-mapping-";
// Holds for reading only: LeftMappings reads one byte more than this, and ParseRecord refuses a
// text that long.
constexpr std::size_t kMaxRecordBytes = 1024;

const char* ProtocolName(Protocol p) { return p == Protocol::Udp ? "UDP" : "TCP"; }

// Process 4242 mapping UDP 7770 gives "port-mapping-4242-UDP-7770". RememberMapping and
// ForgetMapping both build the name here and must be given the same internal port and protocol to
// meet at the same file.
std::string RecordName(long pid, const MapResult& m, Protocol protocol) {
  return std::string(kPrefix) + std::to_string(pid) + "-" + ProtocolName(protocol) + "-" +
         std::to_string(m.internalPort);
}

bool ParsePort(const std::string& text, std::uint16_t* port) {
  // At most five digits reach stoul, so it cannot throw. `port` is left as it was when the text is
  // refused.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long v = std::stoul(text);
  if (v < 1 || v > 65535) return false;
  *port = static_cast<std::uint16_t>(v);
  return true;
}

// Whether the program that wrote a record still runs: its process is there
// and is this program (a process number taken again by another program
// does not count).
bool StillRunning(long pid) {
  // For kill, 0 and negative numbers mean process groups, not one process.
  if (pid <= 0) return false;
  if (pid == static_cast<long>(getpid())) return false;  // a run before this one, with our number
  // Signal 0 sends nothing and only asks whether the process exists. Other errors, such as a lack
  // of permission, still mean that it does.
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  // The comm files hold the program names the kernel keeps. If theirs cannot be read, the name is
  // empty and the run counts as ended.
  std::ifstream theirs("/proc/" + std::to_string(pid) + "/comm"), ours("/proc/self/comm");
  std::string a, b;
  std::getline(theirs, a);
  std::getline(ours, b);
  return !a.empty() && a == b;
}

}  // namespace

// Five lines, each a key and its values. An empty address is written as "-", so that the port
// stays the third word of its line; ParseRecord turns it back into an empty one.
std::string RecordText(long pid, const MapResult& m, Protocol protocol) {
  std::ostringstream out;
  out << "pid " << pid << "\n"
      << "method " << MethodName(m.method) << "\n"
      << "protocol " << ProtocolName(protocol) << "\n"
      << "external " << (m.externalAddress.empty() ? "-" : m.externalAddress) << " " << m.externalPort << "\n"
      << "internal " << (m.internalAddress.empty() ? "-" : m.internalAddress) << " " << m.internalPort << "\n";
  return out.str();
}

bool ParseRecord(const std::string& text, LeftMapping* left) {
  if (text.size() > kMaxRecordBytes) return false;
  std::istringstream in(text);
  std::string line;
  LeftMapping r;
  // One bit for each kind of line: 1 pid, 2 method, 4 protocol, 8 external, 16 internal. The lines
  // may come in any order, but a repeated or unknown key ends in the last else and is refused.
  int seen = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key, a, b, extra;
    fields >> key >> a;
    if (key == "external" || key == "internal") fields >> b;
    // Refuses a line with a word too many or without a value, and so an empty line too.
    if (fields >> extra || a.empty()) return false;
    if (key == "pid" && (seen & 1) == 0) {
      // Ten digits at most, so stol stays within a 64-bit long.
      if (a.size() > 10 || a.find_first_not_of("0123456789") != std::string::npos) return false;
      r.pid = std::stol(a);
      seen |= 1;
    } else if (key == "method" && (seen & 2) == 0) {
      if (a == "NAT-PMP") r.mapping.method = Method::NatPmp;
      else if (a == "UPnP") r.mapping.method = Method::Upnp;
      else return false;
      seen |= 2;
    } else if (key == "protocol" && (seen & 4) == 0) {
      if (a == "UDP") r.protocol = Protocol::Udp;
      else if (a == "TCP") r.protocol = Protocol::Tcp;
      else return false;
      seen |= 4;
    } else if (key == "external" && (seen & 8) == 0) {
      // With the port missing, `b` is empty and ParsePort refuses it.
      if (!ParsePort(b, &r.mapping.externalPort) || a.size() > 45) return false;
      r.mapping.externalAddress = a == "-" ? "" : a;
      seen |= 8;
    } else if (key == "internal" && (seen & 16) == 0) {
      if (!ParsePort(b, &r.mapping.internalPort) || a.size() > 45) return false;
      r.mapping.internalAddress = a == "-" ? "" : a;
      seen |= 16;
    } else {
      return false;
    }
  }
  // 1 + 2 + 4 + 8 + 16 = 31: every line was there once. `left` is written only after this, so a
  // refused text leaves it untouched.
  if (seen != 31) return false;
  // The record does not say it, but RememberMapping writes only mappings that were made.
  r.mapping.mapped = true;
  *left = r;
  return true;
}

bool RememberMapping(const std::string& folder, const MapResult& m, Protocol protocol, std::string* error) {
  // Having nothing to remember counts as success.
  if (folder.empty() || !m.mapped) return true;
  const std::string name = RecordName(static_cast<long>(getpid()), m, protocol);
  const std::string file = folder + "/" + name;
  // In the same folder, so that the rename stays on one file system and replaces the record in one
  // step. The leading dot keeps LeftMappings from taking a half-written file for a record.
  const std::string temp = folder + "/." + name + ".new";
  // The folder is the player's data folder, made if need be.
  std::error_code ec;
  // The error is not looked at here: without the folder the open below fails and is reported.
  std::filesystem::create_directories(folder, ec);
  const std::string text = RecordText(static_cast<long>(getpid()), m, protocol);
  // A temporary file left by a run with the same process number would make the O_EXCL open fail.
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A write that takes only part of the text counts as a failure.
  bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) {
    // The data is on disk before the rename gives it its final name. `ok` stands last in both
    // lines, so that fsync and close run even after a failed write.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
  }
  if (ok) ok = rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    // The message is built before unlink, which could change errno.
    if (error) *error = "cannot remember the port mapping in " + file + ": " + std::strerror(errno);
    unlink(temp.c_str());
  }
  return ok;
}

// The name holds this process's number, so this removes only records made under it. A record that
// is not there is no error.
void ForgetMapping(const std::string& folder, const MapResult& m, Protocol protocol) {
  if (folder.empty() || !m.mapped) return;
  unlink((folder + "/" + RecordName(static_cast<long>(getpid()), m, protocol)).c_str());
}

std::vector<LeftMapping> LeftMappings(const std::string& folder, std::vector<std::string>* damaged) {
  std::vector<LeftMapping> found;
  // An empty or unreadable folder name simply gives no records.
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(kPrefix, 0) != 0) continue;
    const std::string file = folder + "/" + name;
    // Only a plain file of ours, read no further than a record is long.
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    std::string text;
    // Asked of the open file, not of its name, so the file checked is the one that is read.
    bool plain = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (plain) {
      // The one byte extra makes a file that is too long visible: 1025 bytes read are more than
      // ParseRecord takes.
      char buffer[kMaxRecordBytes + 1];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
    }
    if (fd >= 0) close(fd);
    LeftMapping left;
    if (!plain || !ParseRecord(text, &left)) {
      if (damaged) damaged->push_back(file);
      continue;
    }
    // The record of a run still going is neither left over nor damaged, so it appears in neither
    // list.
    if (StillRunning(left.pid)) continue;
    left.file = file;
    found.push_back(left);
  }
  closedir(dir);
  return found;
}

void RemoveLeftMappings(const std::string& folder, std::function<std::unique_ptr<IPortMapper>(Method)> mapperFor,
                        std::chrono::milliseconds eachWithin) {
  std::vector<std::string> damaged;
  std::vector<LeftMapping> left = LeftMappings(folder, &damaged);
  for (const std::string& file : damaged) {
    std::fprintf(stderr, "vantrok: %s is no record of a port mapping; it is left alone\n", file.c_str());
  }
  if (left.empty()) return;
  // Told before the thread starts, so that a program ending right away already has this work to
  // wait for. WorkerEnded at the end of the thread is its counterpart.
  WorkerStarted();
  // The thread is detached and outlives this call, so it owns the list and the function instead of
  // referring to them.
  std::thread([left = std::move(left), mapperFor = std::move(mapperFor), eachWithin] {
    for (const LeftMapping& l : left) {
      // A port this run maps now is this run's: the record waits for the next.
      if (!ClaimPort(l.protocol, l.mapping.internalPort, std::chrono::milliseconds(0))) continue;
      std::unique_ptr<IPortMapper> mapper = mapperFor(l.mapping.method);
      // Each removal gets a fresh deadline and they run one after another: three records at 1500
      // ms can take about 4.5 s. mapperFor may give null, and then the router is not asked.
      if (mapper) mapper->Unmap(l.mapping, l.protocol, Clock::now() + eachWithin);
      // Gives back the claim taken above; a record skipped there never held one.
      ReleasePort(l.protocol, l.mapping.internalPort);
      std::fprintf(stderr, "vantrok: removed the port mapping %s:%u that an earlier run left on the router\n",
                   l.mapping.externalAddress.c_str(), unsigned{l.mapping.externalPort});
      std::fflush(stderr);
      unlink(l.file.c_str());
    }
    WorkerEnded();
  }).detach();
}

}  // namespace portmap
