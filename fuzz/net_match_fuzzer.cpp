// libFuzzer target: a running network match fed hostile packets. The input is
// cut into packets (a length byte, a channel bit, the bytes) that reach the
// host in the middle of a fight over the network emulator, on its opponent's
// connection or on a spectator's; the match must stay sound: no crash, no
// out-of-bounds access, no runaway loop.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/Hub.h"
#include "net/NetEmulator.h"
#include "net/NetMatch.h"
#include "net/ToyGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace net;
  nettest::Hub hub;
  NetEmulator& emulator = hub.Add(1, LinkConditions{20, 5, 0.05});
  NetEmulator& watchLink = hub.Add(2, LinkConditions{30, 5, 0.05});
  nettest::ToyGame hostGame;
  nettest::ToyGame joinGame;
  MatchConfig hostConfig;
  hostConfig.host = true;
  hostConfig.gameVersion = "fuzz";
  MatchConfig joinConfig = hostConfig;
  joinConfig.host = false;
  NetMatch host(hostConfig, &hub, &hostGame, nullptr);
  NetMatch join(joinConfig, emulator.End(1), &joinGame, nullptr);
  MatchConfig watchConfig = joinConfig;
  watchConfig.spectator = true;
  NetMatch watch(watchConfig, watchLink.End(1), nullptr, nullptr);
  host.SetLocalPick(0);
  join.SetLocalPick(1);

  std::size_t pos = 0;
  for (std::int64_t now = 1; now < 4000; ++now) {
    hub.AdvanceTo(now);
    // From the fight's 30th tick on, one hostile packet every 3 ms.
    if (host.Session() && host.Session()->CurrentTick() > 30 && now % 3 == 0 && pos < size) {
      const std::size_t length = data[pos] >> 2;
      const Channel channel = (data[pos] & 1) ? Channel::Reliable : Channel::Unreliable;
      NetEmulator& to = (data[pos] & 2) ? watchLink : emulator;
      ++pos;
      const std::size_t n = std::min(length, size - pos);
      to.Inject(0, channel, std::vector<std::uint8_t>(data + pos, data + pos + n));
      pos += n;
    }
    host.Update(now);
    join.Update(now);
    watch.Update(now);
    if (watch.WatchNextReady()) watch.WatchNextFight();
    if (now % 70 == 0) {
      host.Tick(now, static_cast<InputBits>(now & kInputMask));
      join.Tick(now, static_cast<InputBits>((now >> 3) & kInputMask));
    }
  }
  // A well-formed forgery may end the match (a forged goodbye is a goodbye;
  // forged inputs or hashes end it as out of step), but while both sides
  // still fight they agree on every confirmed tick.
  if (host.Phase() == MatchPhase::Running && join.Phase() == MatchPhase::Running) {
    const std::uint32_t confirmed =
        std::min(host.Session()->ConfirmedCount(), join.Session()->ConfirmedCount());
    const std::uint32_t from = confirmed > 100 ? confirmed - 100 : 0;
    for (std::uint32_t t = from; t < confirmed; ++t) {
      if (host.Session()->HashAfter(t) != join.Session()->HashAfter(t)) std::abort();
    }
  }
  return 0;
}
