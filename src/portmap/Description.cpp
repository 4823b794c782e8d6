// Reading a UPnP device's description over HTTP, bounded in size and time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "portmap/PortMapper.h"

namespace portmap {

// The body of a whole answer (ParseDescriptionAnswer), its failures told as
// `what`'s.
bool ParseAnswer(const std::string& raw, std::size_t maxBytes, const std::string& what, std::string* bodyOut,
                 std::string* error);

namespace {

// Headers beyond this are no device's.
constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

// Milliseconds left until `deadline`, in the form poll takes. A deadline already past gives 0, so
// poll looks once and returns; a negative number would make it wait without end. The upper bound
// of 60000 keeps the cast to int in range.
int MsUntil(Clock::time_point deadline) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60000));
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can be. The length stays the same, so an offset found in the lowered
// headers also fits the raw ones.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The body of a chunked answer; false when it is not well formed or too big.
bool Dechunk(const std::string& raw, std::size_t maxBytes, std::string* body) {
  // `at` stands at the start of a size line on each round. For "4\r\nWiki\r\n0\r\n\r\n" the first
  // line ends at 1 and gives size 4, the data is taken from 3, `at` moves on to 9, and the 0 found
  // there ends the body.
  std::size_t at = 0;
  body->clear();
  for (;;) {
    const std::size_t eol = raw.find("\r\n", at);
    // A size line has to end within 16 characters, extension included, so a stream without line
    // ends is refused early.
    if (eol == std::string::npos || eol - at > 16) return false;
    std::size_t size = 0;
    // Whatever follows a ';' is a chunk extension and is ignored.
    for (std::size_t i = at; i < eol && raw[i] != ';'; ++i) {
      const char c = raw[i];
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : (c >= 'a' && c <= 'f')                   ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F')                   ? c - 'A' + 10
                                                                   : -1;
      // Checking the size before each multiplication keeps it from overflowing: it can pass
      // maxBytes by one digit at most, and the check further down then refuses it.
      if (digit < 0 || size > maxBytes) return false;
      size = size * 16 + static_cast<std::size_t>(digit);
    }
    // The chunk of size 0 is the regular end; trailer lines after it are not read.
    if (size == 0) return true;
    at = eol + 2;
    // The first half compares with the room left and cannot wrap below zero. It also bounds `size`
    // before the sum in the second half, which asks for the whole chunk and its closing line end
    // to be there.
    if (size > maxBytes - std::min(maxBytes, body->size()) || raw.size() < at + size + 2) return false;
    body->append(raw, at, size);
    at += size + 2;
  }
}

}  // namespace

namespace {

// One HTTP request to `url` and its answer read whole, bounded in size and
// time; `raw` gets the answer as read.
Description Exchange(const std::string& url, const std::string& what, const std::string& method,
                     const std::string& headersOut, const std::string& bodyOut, std::size_t maxBytes,
                     Clock::time_point deadline, std::string* rawOut) {
  Description d;
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) {
    d.error = what + " is not at an http:// address";
    return d;
  }
  const std::size_t slash = url.find('/', scheme.size());
  const std::string hostPort = url.substr(scheme.size(), slash == std::string::npos ? std::string::npos
                                                                                     : slash - scheme.size());
  const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  // Without a colon `colon` is npos, substr then takes the whole text as the host, and the port
  // stays 80.
  const std::size_t colon = hostPort.rfind(':');
  const std::string host = hostPort.substr(0, colon);
  unsigned long port = 80;
  if (colon != std::string::npos) {
    const std::string p = hostPort.substr(colon + 1);
    // The order matters: stoul runs only on one to five digits, so it can neither throw nor
    // overflow. "0" and "70000" get past the digit checks and are refused by value.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
        (port = std::stoul(p)) == 0 || port > 65535) {
      d.error = what + ": its address has a bad port";
      return d;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  // inet_pton takes dotted numbers only, so no name lookup can hold the call up past its deadline.
  // The path goes into the request line as it is, where a space or a line end would break the
  // request apart.
  if (inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1 || path.find_first_of("\r\n ") != std::string::npos) {
    d.error = what + ": its address is not an IPv4 one";
    return d;
  }
  // Non-blocking, so that connect, send and recv return at once and all waiting is done in poll,
  // which knows the deadline.
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    d.error = "no socket for " + what + ": " + std::strerror(errno);
    return d;
  }
  // The way out of every failure once the socket is open: it closes the socket and clears the
  // body. Callers build `why` from errno before close can change it. localAddress stays if it was
  // already found.
  const auto fail = [&](const std::string& why, bool timedOut = false) {
    close(s);
    d.ok = false;
    d.timedOut = timedOut;
    d.body.clear();
    d.error = why;
    return d;
  };
  // EINPROGRESS is the usual result on a non-blocking socket: the connection is still being made.
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    return fail("cannot reach " + what + ": " + std::strerror(errno));
  }
  pollfd p{s, POLLOUT, 0};
  if (poll(&p, 1, MsUntil(deadline)) <= 0) return fail(what + " did not come in time", true);
  // The socket turns writable when the attempt is over, whether it worked or not; SO_ERROR tells
  // which.
  int soError = 0;
  socklen_t len = sizeof soError;
  getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len);
  if (soError != 0) return fail("cannot reach " + what + ": " + std::strerror(soError));
  // Once connected, the socket carries the local address the system chose for reaching this
  // device, which matters on a machine with several interfaces.
  sockaddr_in local{};
  socklen_t localLen = sizeof local;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &localLen) == 0) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    d.localAddress = text;
  }
  // "Connection: close" asks the device to hang up after its answer, which marks the end when no
  // length is given. `headersOut` has to end each of its lines with \r\n, since the next header or
  // the blank line follows directly.
  const std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + hostPort +
                              "\r\nConnection: close\r\nUser-Agent: Vantrok\r\n" + headersOut +
                              (bodyOut.empty() ? "" : "Content-Length: " + std::to_string(bodyOut.size()) + "\r\n") +
                              "\r\n" + bodyOut;
  std::size_t sent = 0;
  while (sent < request.size()) {
    p = {s, POLLOUT, 0};
    if (poll(&p, 1, MsUntil(deadline)) <= 0) return fail(what + " did not come in time", true);
    // send may take only part of the request, so the loop goes on from `sent`. MSG_NOSIGNAL turns
    // a connection closed by the other side into an error instead of a SIGPIPE that would end the
    // program.
    const ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return fail("the router closed the connection");
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  // Read no more than the headers and the largest body taken, and no later
  // than the deadline.
  const std::size_t rawLimit = kMaxHeaderBytes + maxBytes + maxBytes / 8 + 64;
  std::string raw;
  char buffer[16 * 1024];
  for (;;) {
    // poll alone would not stop a device that keeps sending: with 0 ms left it still reports data
    // that is ready.
    if (Clock::now() >= deadline) return fail(what + " did not come in time", true);
    p = {s, POLLIN, 0};
    const int ready = poll(&p, 1, MsUntil(deadline));
    if (ready == 0) return fail(what + " did not come in time", true);
    if (ready < 0 && errno != EINTR) return fail(what + " could not be read");
    // One byte more than the limit may come in, so that an answer too large shows itself below.
    // raw never exceeds rawLimit here, so room is at least 1; a recv of 0 bytes would look like
    // the end of the connection.
    const std::size_t room = rawLimit + 1 - raw.size();
    const ssize_t n = recv(s, buffer, std::min(sizeof buffer, room), 0);
    // The other side has closed. Whether the answer is complete is left to ParseAnswer.
    if (n == 0) break;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return fail(what + " could not be read");
    }
    raw.append(buffer, static_cast<std::size_t>(n));
    // Searched in all of raw after each read, because the blank line may arrive split over two
    // reads.
    const std::size_t headerEnd = raw.find("\r\n\r\n");
    if (headerEnd == std::string::npos && raw.size() > kMaxHeaderBytes) {
      return fail(what + " has no end of its headers");
    }
    if (raw.size() > rawLimit) {
      return fail(what + " is larger than " + std::to_string(maxBytes / 1024) + " KiB");
    }
    // With a length given, the answer ends there (the connection may stay).
    if (headerEnd != std::string::npos) {
      const std::string headers = Lower(raw.substr(0, headerEnd));
      // The leading \r\n ties the match to the start of a header line, so "x-content-length:" does
      // not count. The 17 added below is the length of this search text.
      const std::size_t cl = headers.find("\r\ncontent-length:");
      if (cl != std::string::npos) {
        const unsigned long long length = std::strtoull(headers.c_str() + cl + 17, nullptr, 10);
        // Refused before the sum below, which therefore cannot overflow.
        if (length > maxBytes) {
          return fail(what + " is larger than " + std::to_string(maxBytes / 1024) + " KiB");
        }
        // The 4 is the blank line after the headers. With headerEnd 100 and length 2000 the answer
        // is whole at 2104 bytes, and anything beyond is dropped.
        if (raw.size() >= headerEnd + 4 + length) {
          raw.resize(headerEnd + 4 + length);
          break;
        }
      }
    }
  }
  close(s);
  d.ok = true;
  *rawOut = std::move(raw);
  return d;
}

// The text of the first <tag>...</tag> (any namespace prefix), or "".
std::string Element(const std::string& xml, const std::string& tag) {
  // Each place where the name occurs is tried until one proves to be an opening tag. In
  // "<u:errorCode>725</u:errorCode>" the prefix is "u:" and the result "725".
  for (std::size_t at = 0; (at = xml.find(tag, at)) != std::string::npos; at += tag.size()) {
    const std::size_t open = xml.rfind('<', at);
    // A '>' between the last '<' and the name means that the name stands in text, not in a tag.
    if (open == std::string::npos || xml.find_first_of(">", open) < at) continue;
    const std::string prefix = xml.substr(open + 1, at - open - 1);
    // A prefix must end in ':' and hold no slash or space, which rules out closing tags,
    // attributes and names that merely end in `tag`.
    if (!prefix.empty() && (prefix.back() != ':' || prefix.find_first_of("/ ") != std::string::npos)) continue;
    const std::size_t close = xml.find('>', at);
    // The '>' must follow the name directly, so a longer name, or a tag with attributes, is passed
    // over.
    if (close != at + tag.size()) continue;
    // The text runs to the next closing tag of whatever name, so this suits elements without
    // children. Entities are not decoded.
    const std::size_t end = xml.find("</", close);
    if (end == std::string::npos) return {};
    return xml.substr(close + 1, end - close - 1);
  }
  return {};
}

}  // namespace

// Exchange fetches the raw answer and ParseDescriptionAnswer takes the body out of it. When the
// second step fails, `timedOut` stays false and localAddress is kept.
Description DownloadDescription(const std::string& url, std::size_t maxBytes, Clock::time_point deadline) {
  std::string raw;
  Description d = Exchange(url, "the router's description", "GET", "", "", maxBytes, deadline, &raw);
  if (!d.ok) return d;
  std::string error;
  if (!ParseDescriptionAnswer(raw, maxBytes, &d.body, &error)) {
    d.ok = false;
    d.body.clear();
    d.error = error;
  }
  return d;
}

SoapAnswer SoapCall(const std::string& controlUrl, const std::string& service, const std::string& action,
                    const std::vector<std::pair<std::string, std::string>>& arguments, Clock::time_point deadline) {
  std::string body = "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
                     action + " xmlns:u=\"" + service + "\">";
  // Arguments are written in the order of the vector.
  for (const auto& [name, value] : arguments) body += "<" + name + ">" + value + "</" + name + ">";
  body += "</u:" + action + "></s:Body></s:Envelope>\r\n";
  const std::string headers = "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" + service + "#" +
                              action + "\"\r\n";
  // `code` starts as -1, so the early returns below report no answer without setting it.
  SoapAnswer answer;
  std::string raw;
  const Description d =
      Exchange(controlUrl, "the router's answer", "POST", headers, body, kMaxDescriptionBytes, deadline, &raw);
  if (!d.ok) {
    answer.timedOut = d.timedOut;
    answer.error = "UPnP " + action + ": " + d.error;
    return answer;
  }
  // A fault comes as 500 with its UPnP error code; anything else but 200 is
  // no answer.
  std::string forParse = raw;
  // ParseAnswer accepts a 200 only, so the copy of a fault gets its status rewritten to have its
  // body read like any other. "HTTP/1.1 " is 9 characters long, which puts the status at 9 to 11.
  const bool fault = raw.compare(0, 13, "HTTP/1.1 500 ") == 0 || raw.compare(0, 13, "HTTP/1.0 500 ") == 0;
  if (fault) forParse.replace(9, 3, "200");
  std::string text, error;
  if (!ParseAnswer(forParse, kMaxDescriptionBytes, "the router's answer", &text, &error)) {
    answer.error = "UPnP " + action + ": " + error;
    return answer;
  }
  if (fault) {
    const std::string code = Element(text, "errorCode");
    // At most five digits reach stoi, so it cannot throw. "725" gives 725; a missing or odd code
    // gives -1, while the error text still shows what was sent.
    answer.code = !code.empty() && code.size() < 6 && code.find_first_not_of("0123456789") == std::string::npos
                      ? std::stoi(code)
                      : -1;
    answer.error = "UPnP " + action + ": error " + (code.empty() ? "without a code" : code);
    return answer;
  }
  answer.ok = true;
  answer.code = 0;
  answer.body = std::move(text);
  return answer;
}

// SoapCall fills `body` on success only, so after a fault or a time-out this gives "".
std::string SoapAnswer::Value(const std::string& name) const { return Element(body, name); }

// Judges an answer already read whole: status first, then the body by chunks, by length, or as it
// stands. `bodyOut` is written only on success, `error` only on failure.
bool ParseAnswer(const std::string& raw, std::size_t maxBytes, const std::string& what, std::string* bodyOut,
                 std::string* error) {
  const std::size_t headerEnd = raw.find("\r\n\r\n");
  if (headerEnd == std::string::npos || headerEnd > kMaxHeaderBytes) {
    *error = what + " was cut short";
    return false;
  }
  const std::string headers = Lower(raw.substr(0, headerEnd));
  // At least 12 characters are needed for the version and a three-digit status, which the lines
  // below read at fixed places.
  if (headerEnd < 12 || (headers.compare(0, 9, "http/1.1 ") != 0 && headers.compare(0, 9, "http/1.0 ") != 0)) {
    *error = what + " is no HTTP answer";
    return false;
  }
  if (headers.compare(9, 3, "200") != 0) {
    *error = what + " answered " + raw.substr(9, 3);
    return false;
  }
  std::string body = raw.substr(headerEnd + 4);
  const std::size_t cl = headers.find("\r\ncontent-length:");
  // Chunks are looked for first, because HTTP gives them precedence over a Content-Length sent
  // along with them.
  if (headers.find("\r\ntransfer-encoding: chunked") != std::string::npos) {
    std::string plain;
    if (!Dechunk(body, maxBytes, &plain)) {
      *error = what + " is cut short or larger than " + std::to_string(maxBytes / 1024) + " KiB";
      return false;
    }
    body = std::move(plain);
  } else if (cl != std::string::npos) {
    const unsigned long long length = std::strtoull(headers.c_str() + cl + 17, nullptr, 10);
    if (length > maxBytes) {
      *error = what + " is larger than " + std::to_string(maxBytes / 1024) + " KiB";
      return false;
    }
    // Fewer bytes than announced means that the connection ended early.
    if (body.size() < length) {
      *error = what + " was cut short";
      return false;
    }
    body.resize(length);
  }
  // Needed for an answer with neither chunks nor a length, whose body is all that came before the
  // connection closed.
  if (body.size() > maxBytes) {
    *error = what + " is larger than " + std::to_string(maxBytes / 1024) + " KiB";
    return false;
  }
  *bodyOut = std::move(body);
  return true;
}

}  // namespace portmap

namespace portmap {

// Uses the same wording as DownloadDescription gives to Exchange, so failures of reading and of
// parsing look alike.
bool ParseDescriptionAnswer(const std::string& raw, std::size_t maxBytes, std::string* body, std::string* error) {
  return ParseAnswer(raw, maxBytes, "the router's description", body, error);
}

}  // namespace portmap
