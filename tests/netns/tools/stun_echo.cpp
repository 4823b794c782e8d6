// A STUN server of the tests' own, for the router's miniupnpd in the port
// mapping test: it answers each Binding Request with the address it came
// from (XOR-MAPPED-ADDRESS), so that a router whose outside address is a
// documentation address learns it as its public one. It ignores
// CHANGE-REQUEST (it answers from its one address) and stops by itself
// after the seconds given.
// Usage: vantrok_stun_echo ADDRESS PORT SECONDS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ADDRESS PORT SECONDS\n", argv[0]);
    return 2;
  }
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (inet_pton(AF_INET, argv[1], &self.sin_addr) != 1) {
    std::fprintf(stderr, "stun_echo: '%s' is no IPv4 address\n", argv[1]);
    return 2;
  }
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    std::perror("stun_echo: bind");
    return 1;
  }
  std::fprintf(stderr, "stun_echo: listening on %s:%s\n", argv[1], argv[2]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));
  int answered = 0;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    unsigned char in[548];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(s, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A Binding Request with the magic cookie, and nothing else.
    if (n < 20 || in[0] != 0x00 || in[1] != 0x01 || in[4] != 0x21 || in[5] != 0x12 || in[6] != 0xA4 ||
        in[7] != 0x42) {
      continue;
    }
    unsigned char out[32] = {0x01, 0x01, 0x00, 0x0C};
    std::memcpy(out + 4, in + 4, 16);  // cookie and transaction
    out[20] = 0x00;                    // XOR-MAPPED-ADDRESS, IPv4
    out[21] = 0x20;
    out[22] = 0x00;
    out[23] = 0x08;
    out[24] = 0x00;
    out[25] = 0x01;
    const std::uint16_t port = ntohs(from.sin_port) ^ 0x2112;
    out[26] = static_cast<unsigned char>(port >> 8);
    out[27] = static_cast<unsigned char>(port);
    const std::uint32_t address = ntohl(from.sin_addr.s_addr) ^ 0x2112A442u;
    for (int i = 0; i < 4; ++i) out[28 + i] = static_cast<unsigned char>(address >> (24 - 8 * i));
    sendto(s, out, sizeof out, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    ++answered;
  }
  std::fprintf(stderr, "stun_echo: stopping, %d requests answered\n", answered);
  close(s);
  return 0;
}
