// Asking the router for the host's port, with routers of the tests' own:
// which way is tried first and with how much time, a router that does not
// answer in time, the mapping kept, renewed and removed, and the host's
// waiting screen, its log line and the end of the mapping in the game.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <mutex>
#include <thread>

#include "match/ScreenProbe.h"
#include "net/NetEmulator.h"
#include "portmap/FakePortMapper.h"
#include "support/TempDir.h"
#include "view/NetPlay.h"

using namespace portmap;
using namespace std::chrono_literals;

namespace {

using Log = FakePortMapper::Log;

// Both fakes write to one shared log, so a test sees the order of calls across the two ways. Steps
// are asked in the order they are pushed. NAT-PMP gets at most 1000 ms of the caller's time. The 0
// ms of the last step is no limit of its own: it is handed the caller's whole deadline.
std::unique_ptr<IPortMapper> Chain(const std::shared_ptr<Log>& log, const MapResult& natpmp, const MapResult& upnp) {
  std::vector<FirstOfMappers::Step> steps;
  steps.push_back({std::make_unique<FakePortMapper>("natpmp", natpmp, log), 1000ms});
  steps.push_back({std::make_unique<FakePortMapper>("upnp", upnp, log), 0ms});
  return std::make_unique<FirstOfMappers>(std::move(steps));
}

// Polls (5 s at most) until the mapping has its answer.
PortMapping::State Answer(const PortMapping& m) {
  // 500 rounds of 10 ms make the 5 s. The loop also ends when time runs out, and the state
  // returned is then still Asking. Callers therefore compare it with the state they expect, so a
  // stuck mapping fails the test instead of hanging it.
  for (int i = 0; i < 500 && m.GetState() == PortMapping::State::Asking; ++i) std::this_thread::sleep_for(10ms);
  return m.GetState();
}

}  // namespace

TEST(PortMapping, TriesNatPmpThenUpnpAndSaysWhyNeitherMapped) {
  const MapResult mappedPmp = FakePortMapper::Mapped(Method::NatPmp, "203.0.113.2", 7770);
  const MapResult mappedUpnp = FakePortMapper::Mapped(Method::Upnp, "203.0.113.2", 7771);
  const MapResult noRouter = FakePortMapper::Failed(Failure::NoRouter, "none here");
  const MapResult refused = FakePortMapper::Failed(Failure::Refused, "said no");
  const MapResult silent = FakePortMapper::Failed(Failure::TimedOut, "silent");
  struct Case {
    // There is no column for whether the port was mapped: Method::None in a case stands for "not
    // mapped", and the checks below derive it from that.
    const char* name;
    MapResult natpmp, upnp;
    std::vector<std::string> calls;
    Method method;
    Failure failure;
  };
  // The failing rows fix which reason wins when both ways fail. A refusal or a timeout tells the
  // player more than "no router", so refused then not there gives Refused, and NoRouter is
  // reported when both ways say it.
  const Case cases[] = {
      {"NAT-PMP maps: UPnP never asked", mappedPmp, mappedUpnp, {"map natpmp 7770"}, Method::NatPmp, Failure::None},
      {"no NAT-PMP: UPnP maps", noRouter, mappedUpnp, {"map natpmp 7770", "map upnp 7770"}, Method::Upnp,
       Failure::None},
      {"NAT-PMP silent: UPnP maps", silent, mappedUpnp, {"map natpmp 7770", "map upnp 7770"}, Method::Upnp,
       Failure::None},
      {"one refuses: refused", refused, noRouter, {"map natpmp 7770", "map upnp 7770"}, Method::None,
       Failure::Refused},
      {"neither there", noRouter, noRouter, {"map natpmp 7770", "map upnp 7770"}, Method::None, Failure::NoRouter},
      {"UPnP silent to the end: timed out", silent, silent, {"map natpmp 7770", "map upnp 7770"}, Method::None,
       Failure::TimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log and chain for each case, since the calls are compared as a whole list and those
    // of an earlier case would be counted too.
    auto log = std::make_shared<Log>();
    auto chain = Chain(log, c.natpmp, c.upnp);
    // The 3 s leave time over after NAT-PMP's 1000 ms share, so UPnP still has its turn in the
    // cases where the first way fails.
    const MapResult r = chain->Map(7770, Protocol::Udp, 7200, Clock::now() + 3s);
    EXPECT_EQ(log->Calls(), c.calls);
    EXPECT_EQ(r.mapped, c.method != Method::None);
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.failure, c.failure);
    if (!r.mapped) {
      // The log line says what each way answered.
      EXPECT_NE(r.error.find(c.natpmp.error), std::string::npos) << r.error;
      // Both errors must be in the text, also when one of them decided the failure: with "said no"
      // from NAT-PMP and "none here" from UPnP the result is Refused, yet it names both.
      EXPECT_NE(r.error.find(c.upnp.error), std::string::npos) << r.error;
    }
  }
}

TEST(PortMapping, TheFirstWayGetsItsShareOfTheTimeAndTheLastTheRest) {
  auto log = std::make_shared<Log>();
  auto chain = Chain(log, FakePortMapper::Failed(Failure::NoRouter, ""), FakePortMapper::Failed(Failure::NoRouter, ""));
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + 2500ms;
  chain->Map(7770, Protocol::Udp, 7200, deadline);
  ASSERT_EQ(log->deadlines.size(), 2u);
  // The chain works out the first deadline inside Map, as its own current time plus 1000 ms. That
  // moment lies between `start` and now, so the two bounds hold however slowly the test runs.
  EXPECT_LE(log->deadlines[0], Clock::now() + 1000ms);
  EXPECT_GE(log->deadlines[0], start + 1000ms);
  // Equality, not a range: the deadline must be passed on untouched. Here the last way may use all
  // that is left of the 2500 ms, also what the first way did not need.
  EXPECT_EQ(log->deadlines[1], deadline);

  // A deadline already past asks nobody.
  auto late = std::make_shared<Log>();
  // Empty results do for both fakes, because neither is reached. The failure has to come from the
  // chain itself, not from a mapper.
  const MapResult r = Chain(late, {}, {})->Map(7770, Protocol::Udp, 7200, Clock::now() - 1ms);
  EXPECT_TRUE(late->Calls().empty());
  EXPECT_EQ(r.failure, Failure::TimedOut);
}

TEST(PortMapping, KeptWhileItLastsAndRemovedThroughTheWayThatMadeIt) {
  auto log = std::make_shared<Log>();
  {
    // The inner scope ends the mapping's life, and its destructor is what sets off the removal.
    // The log is declared outside it so that it can still be read afterwards.
    PortMapping m(Chain(log, FakePortMapper::Failed(Failure::NoRouter, ""),
                        FakePortMapper::Mapped(Method::Upnp, "203.0.113.2", 7770)),
                  7770, Protocol::Udp);
    ASSERT_EQ(Answer(m), PortMapping::State::Mapped);
    EXPECT_EQ(m.Result().externalAddress, "203.0.113.2");
    EXPECT_EQ(m.Result().method, Method::Upnp);
    EXPECT_EQ(log->Calls().size(), 2u);  // nothing removed while it lasts
  }
  // The removal goes to the fake named "upnp", which made the mapping. NAT-PMP was asked first but
  // mapped nothing, so it must not get the unmap.
  EXPECT_EQ(log->Calls().back(), "unmap upnp 7770");

  // Nothing mapped, nothing to remove.
  auto none = std::make_shared<Log>();
  {
    PortMapping m(Chain(none, FakePortMapper::Failed(Failure::NoRouter, "a"),
                        FakePortMapper::Failed(Failure::Refused, "b")),
                  7770, Protocol::Udp);
    // NoRouter from the first way and Refused from the second give Refused, the same order of
    // reasons as for the bare chain. The list of calls after the scope shows that a failed mapping
    // sends no unmap.
    ASSERT_EQ(Answer(m), PortMapping::State::Failed);
    EXPECT_EQ(m.Result().failure, Failure::Refused);
  }
  EXPECT_EQ(none->Calls(), (std::vector<std::string>{"map natpmp 7770", "map upnp 7770"}));
}

TEST(PortMapping, ARouterThatDoesNotAnswerInTimeIsNoMappingAndItsLateYesIsUndone) {
  auto log = std::make_shared<Log>();
  PortMapping::Options options;
  // Much shorter than the 5 s Answer polls for, so the mapping gives up by itself while the fake
  // still holds its answer.
  options.answerWithin = 200ms;
  // With holdAnswer the fake notes the call and then keeps the caller waiting until Release. That
  // makes the router's late yes happen at a moment the test chooses.
  auto slow = std::make_unique<FakePortMapper>("upnp", FakePortMapper::Mapped(Method::Upnp, "203.0.113.2", 7770), log,
                                               /*holdAnswer=*/true);
  PortMapping m(std::move(slow), 7770, Protocol::Udp, options);
  // Asked in the background: the caller is never held up.
  EXPECT_EQ(m.GetState(), PortMapping::State::Asking);
  // The router must really have been asked before the time runs out, otherwise there would be no
  // late answer to undo.
  ASSERT_TRUE(log->WaitFor(1));
  ASSERT_EQ(Answer(m), PortMapping::State::Failed);
  EXPECT_EQ(m.Result().failure, Failure::TimedOut);
  // The router says yes after all: what the player was told stays true.
  log->Release();
  // The second entry is written by the mapping's background thread after Release, so the test
  // waits for it rather than reading the log at once.
  ASSERT_TRUE(log->WaitFor(2));
  EXPECT_EQ(log->Calls()[1], "unmap upnp 7770");
  // The late yes was undone, so turning the state to Mapped now would give out an address that no
  // longer works.
  EXPECT_EQ(m.GetState(), PortMapping::State::Failed);
}

TEST(PortMapping, ALeasedMappingIsRenewedBeforeItRunsOut) {
  auto log = std::make_shared<Log>();
  {
    // The fake grants a lease of 1 s, so the renewal at half of it is due after about 0.5 s and
    // the test stays short. A single mapper is used without a chain: the renewal has to go back to
    // the mapper that made the mapping.
    PortMapping m(std::make_unique<FakePortMapper>("natpmp", FakePortMapper::Mapped(Method::NatPmp, "203.0.113.2",
                                                                                    7770, /*lifetime=*/1),
                                                   log),
                  7770, Protocol::Udp);
    ASSERT_TRUE(log->WaitFor(2));  // renewed at half its lease
    EXPECT_EQ(log->Calls()[1], "map natpmp 7770");
  }
  // However many renewals there were, the last entry is the removal: no renewal may follow it, or
  // the port would stay mapped after the mapping is gone.
  EXPECT_EQ(log->Calls().back(), "unmap natpmp 7770");
}

TEST(PortMapping, LogLinesAndPrivateAddresses) {
  // The external port 7771 differs from the asked 7770 on purpose. The line must name 7770 as the
  // port mapped and give 7771 to the other player, since that is the one the router listens on.
  MapResult mapped = FakePortMapper::Mapped(Method::Upnp, "203.0.113.2", 7771);
  EXPECT_EQ(LogLine(mapped, 7770), "port 7770 mapped on the router through UPnP: give 203.0.113.2:7771");
  mapped.behindAnotherNat = true;
  EXPECT_NE(LogLine(mapped, 7770).find("behind another NAT"), std::string::npos);
  const std::string none = LogLine(FakePortMapper::Failed(Failure::NoRouter, "UPnP: nothing"), 7770);
  EXPECT_EQ(none,
            "no port mapping for 7770, the router has no UPnP or NAT-PMP (UPnP: nothing): give 192.0.2.10:7770 on "
            "the LAN, or forward UDP port 7770 on the router");

  const std::pair<const char*, bool> addresses[] = {
      {"203.0.113.2", false}, {"198.51.100.7", false}, {"10.1.2.3", true},     {"100.64.0.1", true},
      {"100.128.0.1", false}, {"172.16.0.1", true},    {"172.32.0.1", false},  {"192.168.1.1", true},
      {"169.254.1.1", true},  {"0.0.0.0", true},       {"not an address", true}, {"", true},
  };
  for (const auto& [address, isPrivate] : addresses) EXPECT_EQ(IsPrivateAddress(address), isPrivate) << address;
}

// The game: the host's mapping lasts as long as its match, and Esc on the
// waiting screen removes it.
TEST(PortMapping, TheHostsMappingGoesWithItsMatch) {
  // Declared before the game and so destroyed after it: the match holds a pointer into this
  // network as long as it lives.
  net::NetEmulator network(5);
  probe::Game game;
  game.Start();
  NetPlayRequest request;
  request.host = true;
  // StartNetMatch takes ownership of its transport, but the end belongs to the emulator. This
  // wrapper forwards each call and can be destroyed with the match without deleting the end it
  // points to.
  struct Lent : net::ITransport {
    explicit Lent(net::ITransport* to) : to(to) {}
    void Send(net::Channel c, std::span<const std::uint8_t> d) override { to->Send(c, d); }
    bool Poll(net::TransportEvent* e) override { return to->Poll(e); }
    void Flush() override { to->Flush(); }
    void Close() override { to->Close(); }
    net::ITransport* to;
  };
  game.view.StartNetMatch(request, std::make_unique<Lent>(network.End(0)));
  auto log = std::make_shared<Log>();
  std::int64_t now = 0;
  // One tick is 70 on the match's clock. Poll comes before OnTick with the same time, so what has
  // arrived is taken in before the tick is played.
  const auto run = [&](int ticks) {
    for (int i = 0; i < ticks; ++i) {
      now += 70;
      game.view.GetNetPlay()->Poll(now);
      game.view.GetNetPlay()->OnTick(now);
    }
  };
  // The line with the address to give, under the waiting line.
  const CRect addressLine(0, 195, CVantrokView::kPlayWidth, 235);
  run(2);
  // The area must be free of white before the mapping exists. Otherwise the count after it could
  // come from something else drawn there.
  EXPECT_EQ(probe::CountColour(game.window, addressLine, 0xFFFFFF), 0);
  // Capturing starts before the mapping is handed over and ends after the two ticks, so the log
  // line falls inside it whichever of those steps prints it.
  testing::internal::CaptureStderr();
  auto mapping = std::make_unique<PortMapping>(
      std::make_unique<FakePortMapper>("upnp", FakePortMapper::Mapped(Method::Upnp, "203.0.113.2", 7770), log), 7770,
      Protocol::Udp);
  // Ownership moves to the match in the next line. This reference stays good while the match keeps
  // the mapping, and must not be used once the match has ended.
  const PortMapping& asked = *mapping;
  game.view.GetNetPlay()->MapPort(std::move(mapping));
  // Waiting for the answer first makes the two ticks after it certain to find a finished mapping,
  // which the match then logs and draws.
  ASSERT_EQ(Answer(asked), PortMapping::State::Mapped);
  run(2);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("vantrok: port 7770 mapped on the router through UPnP: give 203.0.113.2:7770"),
            std::string::npos)
      << said;
  EXPECT_GT(probe::CountColour(game.window, addressLine, 0xFFFFFF), 100);
  EXPECT_EQ(log->Calls().size(), 1u);
  game.window.KeyDown(VK_ESCAPE);
  // Escape may have ended the match already, in which case GetNetPlay gives null; if the match is
  // still there but finished, it is ended here. Ending it destroys the mapping it owns, and that
  // sends the unmap checked below.
  if (game.view.GetNetPlay() && game.view.GetNetPlay()->Finished()) game.view.EndNetMatch();
  EXPECT_EQ(game.view.GetNetPlay(), nullptr);
  EXPECT_EQ(log->Calls().back(), "unmap upnp 7770");
}

namespace {

// A host's match in a headless game, on one end of an emulated network.
struct HostedGame {
  // Member order matters: the game is declared after the network, so it is destroyed first, while
  // the end its transport points to still exists.
  net::NetEmulator network{5};
  probe::Game game;
  std::int64_t now = 0;
  // The line with the address to give, under the waiting line.
  const CRect addressLine{0, 195, CVantrokView::kPlayWidth, 235};

  HostedGame() {
    game.Start();
    NetPlayRequest request;
    request.host = true;
    // The match owns and destroys this wrapper, while the end itself stays with the emulator.
    struct Lent : net::ITransport {
      explicit Lent(net::ITransport* to) : to(to) {}
      void Send(net::Channel c, std::span<const std::uint8_t> d) override { to->Send(c, d); }
      bool Poll(net::TransportEvent* e) override { return to->Poll(e); }
      void Flush() override { to->Flush(); }
      void Close() override { to->Close(); }
      net::ITransport* to;
    };
    game.view.StartNetMatch(request, std::make_unique<Lent>(network.End(0)));
  }
  // Needs a running match, since GetNetPlay is used without a check. `now` is a member, so a
  // second call goes on from where the first left the clock.
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      now += 70;
      game.view.GetNetPlay()->Poll(now);
      game.view.GetNetPlay()->OnTick(now);
    }
  }
};

}  // namespace

// Port mapping turned off: the waiting screen still gives an address (the
// LAN's) and says which port to forward, as stderr does.
TEST(PortMapping, TurnedOffTheWaitingScreenGivesTheLanAddressAndThePortToForward) {
  // Set before StartPortMapping is called, which is where the setting has to be seen. The last
  // argument replaces a value the environment may already have.
  setenv("VANTROK_NO_PORTMAP", "1", 1);
  HostedGame host;
  testing::internal::CaptureStderr();
  // This takes the game's own way to a mapping, not MapPort with a fake. As mapping is turned off,
  // the result is a failure with its own reason, and the screen still has to show an address.
  host.game.view.GetNetPlay()->StartPortMapping();
  host.Run(2);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no port mapping for 7770, turned off in the settings"), std::string::npos) << said;
  EXPECT_NE(said.find("forward UDP port 7770 on the router"), std::string::npos) << said;
  EXPECT_GT(probe::CountColour(host.game.window, host.addressLine, 0xFFFFFF), 100);
  // The notes under it: what was turned off, the port to forward, Esc.
  EXPECT_GT(probe::CountColour(host.game.window, CRect(0, 245, CVantrokView::kPlayWidth, 330), 0xC8C8C8), 100);
}

// Leaving never waits for the router; the mapping's thread removes what
// stands, also what a slow router grants after the player left, and the
// program's end waits for those removals.
TEST(PortMapping, LeavingNeverWaitsForTheRouterAndWhatItGrantsLaterIsRemoved) {
  PortMapping::Options options;
  // More than the 1000 ms the slow mapper below needs for its removal, so that removal is not cut
  // off by its own deadline.
  options.unmapWithin = 3000ms;
  {
    // The router is still thinking about the mapping when the player leaves.
    auto log = std::make_shared<Log>();
    auto slow = std::make_unique<FakePortMapper>("natpmp", FakePortMapper::Mapped(Method::NatPmp, "203.0.113.2", 7770),
                                                 log, /*holdAnswer=*/true);
    auto m = std::make_unique<PortMapping>(std::move(slow), 7770, Protocol::Udp, options);
    // Makes sure the mapping's thread is already inside the router's Map. If the player left
    // before that, there would be no late grant to clean up.
    ASSERT_TRUE(log->WaitFor(1));
    const Clock::time_point before = Clock::now();
    // Release comes later on this same thread, so a destructor that waited for the router's answer
    // could not be woken by it. The 500 ms leave room for a slow machine.
    m.reset();
    EXPECT_LT(Clock::now() - before, 500ms);
    // False means the time ran out with work still open: the fake holds its answer, so the
    // mapping's thread cannot be done after 50 ms.
    EXPECT_FALSE(FinishRemovals(50ms));  // still asking
    log->Release();                      // it says yes after all
    EXPECT_TRUE(FinishRemovals(5000ms));
    EXPECT_EQ(log->Calls(), (std::vector<std::string>{"map natpmp 7770", "unmap natpmp 7770"}));
  }
  {
    // A mapping that stands, with a router slow to remove it.
    auto log = std::make_shared<Log>();
    // The sleep of 1000 ms is twice the 500 ms allowed for leaving, so a destructor that waited
    // for the removal would be caught. The unmap is noted after the sleep, so its entry proves
    // that the removal ran to its end.
    struct SlowToRemove : IPortMapper {
      std::shared_ptr<Log> log;
      MapResult Map(std::uint16_t port, Protocol, std::uint32_t, Clock::time_point deadline) override {
        log->Add("map " + std::to_string(port), deadline);
        return FakePortMapper::Mapped(Method::Upnp, "203.0.113.2", port);
      }
      void Unmap(const MapResult& mapping, Protocol, Clock::time_point deadline) override {
        std::this_thread::sleep_for(1000ms);
        log->Add("unmap " + std::to_string(mapping.externalPort), deadline);
      }
    };
    auto mapper = std::make_unique<SlowToRemove>();
    mapper->log = log;
    auto m = std::make_unique<PortMapping>(std::move(mapper), 7770, Protocol::Udp, options);
    ASSERT_EQ(Answer(*m), PortMapping::State::Mapped);
    const Clock::time_point before = Clock::now();
    m.reset();
    EXPECT_LT(Clock::now() - before, 500ms);
    EXPECT_TRUE(FinishRemovals(5000ms));
    EXPECT_EQ(log->Calls().back(), "unmap 7770");
  }
}

// A mapping that stands is remembered in the data folder until removed; a
// record a run left (killed before it removed its mapping) is removed from
// the router at the next start, through the way that made it, and a file
// that is no record is left alone.
TEST(PortMapping, AMappingIsRememberedWhileItStandsAndWhatAKilledRunLeftIsRemovedNextTime) {
  testdir::ScratchDir dir;
  const std::string folder = (dir.Path() / "data").string();
  // With an error code the iterator of a folder that does not exist is an end iterator, so the
  // list is just empty. The test relies on this, as it does not create the data folder itself
  // before the first mapping.
  const auto records = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    return names;
  };
  auto log = std::make_shared<Log>();
  PortMapping::Options options;
  options.recordFolder = folder;
  {
    PortMapping m(std::make_unique<FakePortMapper>("upnp", FakePortMapper::Mapped(Method::Upnp, "203.0.113.2", 7771),
                                                   log),
                  7770, Protocol::Udp, options);
    ASSERT_EQ(Answer(m), PortMapping::State::Mapped);
    // The state may say Mapped a moment before the record is on disk, so the test polls for up to
    // 1 s.
    for (int i = 0; i < 100 && records().empty(); ++i) std::this_thread::sleep_for(10ms);
    const std::vector<std::string> kept = records();
    ASSERT_EQ(kept.size(), 1u);
    LeftMapping read;
    std::ifstream in(folder + "/" + kept[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(ParseRecord(text, &read)) << text;
    EXPECT_EQ(read.mapping.method, Method::Upnp);
    // The ports differ so that a record that swapped them would show: 7771 is the router's side,
    // which a removal needs, and 7770 is the game's own.
    EXPECT_EQ(read.mapping.externalPort, 7771);
    EXPECT_EQ(read.mapping.internalPort, 7770);
    EXPECT_EQ(read.pid, static_cast<long>(getpid()));
  }
  // The mapping's thread removes both the router's entry and the record after the scope has
  // closed, so the folder is looked at once that work is done.
  ASSERT_TRUE(FinishRemovals(5000ms));
  EXPECT_TRUE(records().empty());  // removed, forgotten

  // Records of runs that are gone (process numbers no process has), and
  // files that are none.
  MapResult natpmp = FakePortMapper::Mapped(Method::NatPmp, "203.0.113.2", 7780);
  // RecordText is called directly here, with no PortMapping that asked for a port, so the internal
  // port is filled in by hand.
  natpmp.internalPort = 7780;
  // External 7791 and internal 7790 differ, so the unmap expected below shows that the external
  // port reaches the mapper. The file name carries the internal one.
  MapResult upnp = FakePortMapper::Mapped(Method::Upnp, "203.0.113.2", 7791);
  upnp.internalPort = 7790;
  const long gone = 4194303;  // above any process number the kernel gives (pid_max)
  std::ofstream(folder + "/port-mapping-4194303-UDP-7780") << RecordText(gone, natpmp, Protocol::Udp);
  std::ofstream(folder + "/port-mapping-4194302-UDP-7790") << RecordText(gone - 1, upnp, Protocol::Udp);
  // The protocol and both address lines are missing, so it does not parse. Such a file must stay
  // where it is and be named on stderr, although its name looks like a record's.
  std::ofstream(folder + "/port-mapping-1-UDP-1") << "pid 1\nmethod UPnP\n";  // cut short
  std::ofstream(folder + "/replay-notes.txt") << "the player's own";
  std::vector<std::string> asked;
  std::mutex askedMutex;
  testing::internal::CaptureStderr();
  // The factory is called with the method each record names, and the fake takes that name, so the
  // log shows which way each removal went through. The mutex guards the list because the calls may
  // come from background threads.
  RemoveLeftMappings(folder, [&](Method method) -> std::unique_ptr<IPortMapper> {
    std::lock_guard<std::mutex> lock(askedMutex);
    asked.push_back(MethodName(method));
    return std::make_unique<FakePortMapper>(MethodName(method), MapResult{}, log);
  });
  ASSERT_TRUE(FinishRemovals(5000ms));
  const std::string said = testing::internal::GetCapturedStderr();
  // The order in which the records are handled is not part of the contract, so the list is sorted
  // before it is compared.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"NAT-PMP", "UPnP"}));
  // The same log still holds the first mapping's calls, so the removals are searched for instead
  // of comparing the whole list.
  const std::vector<std::string> calls = log->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "unmap NAT-PMP 7780"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "unmap UPnP 7791"), calls.end());
  std::vector<std::string> left = records();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"port-mapping-1-UDP-1", "replay-notes.txt"}));
  EXPECT_NE(said.find("port-mapping-1-UDP-1 is no record of a port mapping"), std::string::npos) << said;
  EXPECT_NE(said.find("removed the port mapping 203.0.113.2:7791 that an earlier run left"), std::string::npos);
}

TEST(PortMapping, ARecordReadsBackAndAnythingElseIsNone) {
  MapResult m = FakePortMapper::Mapped(Method::NatPmp, "203.0.113.2", 40000);
  // Two different ports, and TCP where the rest of the tests use UDP, so a value that is swapped
  // or merely a default does not pass unnoticed.
  m.internalPort = 7770;
  LeftMapping read;
  ASSERT_TRUE(ParseRecord(RecordText(42, m, Protocol::Tcp), &read));
  EXPECT_EQ(read.pid, 42);
  EXPECT_EQ(read.protocol, Protocol::Tcp);
  EXPECT_EQ(read.mapping.externalAddress, "203.0.113.2");
  EXPECT_EQ(read.mapping.internalAddress, "192.0.2.10");
  // The text holds no such flag in the lines used below; a record that parses counts as a mapping
  // that stands, ready to be handed to an Unmap.
  EXPECT_TRUE(read.mapping.mapped);
  const std::string good = RecordText(42, m, Protocol::Udp);
  // Each entry breaks one rule of the format. A port must be from 1 to 65535, so 0 and 65536 both
  // fail; a process number must be positive and fit its type, which the 20 digits exceed even in
  // 64 bits; an address line takes one port, not two; and 2000 extra characters after a good
  // record spoil it.
  const std::string bad[] = {
      "",
      good.substr(0, good.size() - 30),                  // cut short
      good + "pid 43\n",                                 // twice
      good + "colour blue\n",                            // unknown
      "pid 42\nmethod none\nprotocol UDP\nexternal - 1\ninternal - 1\n",
      "pid 42\nmethod UPnP\nprotocol UDP\nexternal - 0\ninternal - 1\n",   // port 0
      "pid 42\nmethod UPnP\nprotocol UDP\nexternal - 65536\ninternal - 1\n",
      "pid -4\nmethod UPnP\nprotocol UDP\nexternal - 1\ninternal - 1\n",
      "pid 99999999999999999999\nmethod UPnP\nprotocol UDP\nexternal - 1\ninternal - 1\n",
      "pid 42\nmethod UPnP\nprotocol UDP\nexternal - 1 2\ninternal - 1\n",
      good + std::string(2000, '#'),
  };
  for (const std::string& text : bad) EXPECT_FALSE(ParseRecord(text, &read)) << text;
}

namespace {

// A slow NAT-PMP router of the test's own on a loopback address of its own
// (port 5351): the public address at once, each mapping request answered
// `delay` after it came, in order, as a busy router would.
class SlowNatPmpRouter {
 public:
  explicit SlowNatPmpRouter(std::chrono::milliseconds delay) : m_delay(delay) {
    // 127.X.Y.1, from the process number: tests of several builds at once
    // each have their own.
    const unsigned pid = static_cast<unsigned>(getpid());
    address = "127." + std::to_string(100 + pid % 150) + "." + std::to_string((pid / 150) % 250) + ".1";
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(5351);
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    // A failed bind is kept in `bound` for the test to check, and no thread is started, which is
    // why the destructor asks whether there is one to join.
    bound = m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (bound) m_thread = std::thread([this] { Serve(); });
  }
  ~SlowNatPmpRouter() {
    // The thread sees the flag after one poll of 10 ms at most, unless it is answering. The socket
    // is closed after the join, so the thread does not use a closed descriptor.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_socket >= 0) close(m_socket);
  }
  // The ports mapped now, and how many mapping requests came.
  std::map<std::uint16_t, std::uint32_t> Mapped() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mapped;
  }
  int MapRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mapRequests;
  }
  // Waits (10 s at most) until every request that came was answered and
  // none came for a while.
  void Settle() {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Nothing pending is not enough: the client may still be about to send its removal after
        // an answer. So the last request must also be older than the delay plus 300 ms, which is
        // 1.8 s for a delay of 1500 ms.
        if (m_pending == 0 && Clock::now() - m_lastRequest > m_delay + 300ms) return;
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  std::string address;
  bool bound = false;

 private:
  struct Due {
    Clock::time_point at;
    std::vector<std::uint8_t> request;
    sockaddr_in from;
  };

  // Runs on the router's thread and is the only user of the queue, which therefore needs no lock.
  // The mutex covers the counters and the map that the test reads.
  void Serve() {
    std::deque<Due> queue;
    const Clock::time_point end = Clock::now() + 20s;  // the test's own bound
    while (!m_stop && Clock::now() < end) {
      pollfd p{m_socket, POLLIN, 0};
      // The short timeout also wakes the loop when nothing arrives, so a queued answer goes out
      // about 10 ms after it is due at the latest.
      if (poll(&p, 1, 10) > 0) {
        Due d;
        d.request.resize(64);
        socklen_t size = sizeof d.from;
        const ssize_t n = recvfrom(m_socket, d.request.data(), d.request.size(), 0,
                                   reinterpret_cast<sockaddr*>(&d.from), &size);
        if (n >= 2) {
          d.request.resize(static_cast<std::size_t>(n));
          // The second byte of a NAT-PMP request is its operation: 0 asks for the public address,
          // anything else is handled as a mapping request and delayed.
          const bool mapping = d.request[1] != 0;
          d.at = Clock::now() + (mapping ? m_delay : 0ms);
          // Bytes 8 to 11 are the lifetime asked for. Zero means a removal, which is delayed like
          // a mapping but not counted as one. The lock ends with this block, as the mutex is taken
          // again below and cannot be held twice.
          if (mapping && n >= 12 && (d.request[8] | d.request[9] | d.request[10] | d.request[11]) != 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_mapRequests;
          }
          queue.push_back(d);
          std::lock_guard<std::mutex> lock(m_mutex);
          ++m_pending;
          m_lastRequest = Clock::now();
        }
      }
      // Looks at the front alone, so answers keep the order of the requests. A mapping that came
      // at 0 ms with a delay of 1500 ms also holds back an address request that came at 100 ms.
      while (!queue.empty() && queue.front().at <= Clock::now()) {
        Answer(queue.front());
        queue.pop_front();
        // Counted down after the answer was sent, so zero pending means that nothing is still on
        // its way. Answer takes the same mutex itself, so it has to be free during that call.
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_pending;
      }
    }
  }

  void Answer(const Due& d) {
    // A reply carries the request's operation plus 128. The remaining bytes start as zero, which
    // also makes the result code "success".
    std::uint8_t out[16] = {0, static_cast<std::uint8_t>(128 + d.request[1])};
    std::size_t size = 12;
    if (d.request[1] == 0) {
      // The public address: 203.0.113.2.
      const std::uint8_t a[4] = {203, 0, 113, 2};
      std::memcpy(out + 8, a, 4);
    } else if (d.request.size() >= 12) {
      // Numbers are sent high byte first: 30 and 90 make 30 * 256 + 90 = 7770.
      const std::uint16_t port = static_cast<std::uint16_t>(d.request[4] << 8 | d.request[5]);
      const std::uint32_t lifetime = static_cast<std::uint32_t>(d.request[8]) << 24 | d.request[9] << 16 |
                                     d.request[10] << 8 | d.request[11];
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The mapping comes into being when the answer is sent, not when the request arrives. A
        // client that stopped waiting earlier therefore still leaves a mapping behind, which is
        // what the test is about.
        if (lifetime) m_mapped[port] = lifetime;
        else m_mapped.erase(port);
      }
      std::memcpy(out + 8, d.request.data() + 4, 2);
      // The router grants the internal port's own number as the external one, whatever was
      // suggested. For a removal the external port stays 0 in the reply.
      if (lifetime) std::memcpy(out + 10, d.request.data() + 4, 2);
      std::memcpy(out + 12, d.request.data() + 8, 4);
      size = 16;
    }
    sendto(m_socket, out, size, 0, reinterpret_cast<const sockaddr*>(&d.from), sizeof d.from);
  }

  std::chrono::milliseconds m_delay;
  int m_socket = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::map<std::uint16_t, std::uint32_t> m_mapped;
  int m_mapRequests = 0;
  int m_pending = 0;
  Clock::time_point m_lastRequest = Clock::now();
};

}  // namespace

// A router that answers NAT-PMP in 1.5 s misses NAT-PMP's second: the player
// is told the router did not answer in time (not that it has no NAT-PMP),
// and the mapping it grants late is removed again.
TEST(PortMapping, ASlowNatPmpRoutersLateMappingIsRemovedAndThePlayerToldItDidNotAnswerInTime) {
  // The delay of 1500 ms is longer than the 1000 ms share of the step below, so the grant is
  // certain to come after the chain has moved on.
  SlowNatPmpRouter router(1500ms);
  ASSERT_TRUE(router.bound) << "cannot bind " << router.address << ":5351";
  std::vector<FirstOfMappers::Step> steps;
  steps.push_back({NatPmpMapperVia(router.address), 1000ms});
  auto log = std::make_shared<Log>();
  steps.push_back({std::make_unique<FakePortMapper>("upnp", FakePortMapper::Failed(Failure::NoRouter,
                                                                                    "UPnP: no router answered"),
                                                    log),
                   0ms});
  FirstOfMappers chain(std::move(steps));
  testing::internal::CaptureStderr();
  const MapResult r = chain.Map(7770, Protocol::Udp, 7200, Clock::now() + 2850ms);
  EXPECT_FALSE(r.mapped);
  // UPnP, the last to answer, says NoRouter, yet the timeout wins. Otherwise the player would read
  // that the router has no port mapping at all.
  EXPECT_EQ(r.failure, Failure::TimedOut);
  EXPECT_NE(LogLine(r, 7770).find("the router did not answer in time"), std::string::npos) << LogLine(r, 7770);
  EXPECT_NE(r.error.find("NAT-PMP: the router did not answer the mapping in time"), std::string::npos) << r.error;
  // First the client's side finishes its removals, then the router is given time to work off what
  // it received. The removal is delayed by 1.5 s too, and the map changes when it is answered.
  ASSERT_TRUE(FinishRemovals(10s));
  router.Settle();
  const std::string said = testing::internal::GetCapturedStderr();
  // At least one, not exactly one: a request over UDP may be sent again while no answer comes.
  EXPECT_GE(router.MapRequests(), 1);
  EXPECT_TRUE(router.Mapped().empty()) << "port 7770 is still mapped for " << router.Mapped()[7770] << " s";
  EXPECT_NE(said.find("the router mapped port 7770 after"), std::string::npos) << said;
  EXPECT_NE(said.find("the late mapping of port 7770 is removed"), std::string::npos) << said;
}

namespace {

// An HTTP server of the test's own on loopback: each connection is handed
// to `serve` (with the socket and the request read), one at a time, for
// 10 s at most in all.
class LocalHttp {
 public:
  // For handlers that do not care about the request. std::function accepts a callable only if it
  // fits the signature, so the number of arguments a handler takes picks the constructor.
  explicit LocalHttp(std::function<void(int)> serve)
      : LocalHttp([serve = std::move(serve)](int c, const std::string&) { serve(c); }) {}
  explicit LocalHttp(std::function<void(int, const std::string&)> serve) : m_serve(std::move(serve)) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // The port is left at 0, so the system picks a free one. It can be read back with getsockname
    // only after the bind, and goes into the URL.
    bind(m_listen, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(m_listen, 4);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &size);
    url = "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/rootDesc.xml";
    // Started last, when the socket and the URL are ready. The poll of 20 ms lets the loop notice
    // m_stop although no client connects.
    m_thread = std::thread([this] {
      const Clock::time_point end = Clock::now() + 10s;
      while (!m_stop && Clock::now() < end) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // The request is read before the handler runs. The loop closes the socket after it, so a
        // handler must not close it itself, and a handler that returns thereby ends its answer.
        m_serve(c, ReadRequest(c));
        close(c);
      }
    });
  }
  ~LocalHttp() {
    m_stop = true;
    // Waits for a handler still running. The streaming ones end once the client has left, because
    // their send then fails.
    m_thread.join();
    close(m_listen);
  }
  // MSG_NOSIGNAL turns a client that has left into a plain error. Without it SIGPIPE would end the
  // whole test program.
  static void Send(int c, const std::string& text) { send(c, text.data(), text.size(), MSG_NOSIGNAL); }
  // The headers and the body of their Content-Length (2 s at most).
  static std::string ReadRequest(int c) {
    std::string request;
    char buffer[4096];
    const Clock::time_point end = Clock::now() + 2s;
    while (Clock::now() < end && request.size() < 64 * 1024) {
      const std::size_t headerEnd = request.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        const std::size_t cl = request.find("Content-Length: ");
        // A Content-Length found after the blank line is part of the body and ignored. 16 is the
        // length of "Content-Length: ". Without the header the length is 0, so a GET is complete
        // as soon as its headers are.
        const std::size_t length = cl == std::string::npos || cl > headerEnd ? 0 : std::stoul(request.substr(cl + 16));
        if (request.size() >= headerEnd + 4 + length) break;
      }
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    return request;
  }

  std::string url;

 private:
  std::function<void(int, const std::string&)> m_serve;
  int m_listen = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

const char kDescription[] =
    "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
    "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType></device></root>";

// Bytes as fast as the reader takes them (or a block each `pace`), up to
// `total`, the reader leaving, or 8 s.
void Stream(int c, std::uint64_t total, std::chrono::milliseconds pace = 0ms) {
  const std::string block(64 * 1024, 'x');
  const Clock::time_point end = Clock::now() + 8s;
  for (std::uint64_t sent = 0; sent < total && Clock::now() < end;) {
    const ssize_t n = send(c, block.data(), block.size(), MSG_NOSIGNAL);
    // A failed send means the reader has closed the connection, which is the normal end here: the
    // readers under test are to leave long before the total.
    if (n <= 0) return;
    sent += static_cast<std::uint64_t>(n);
    if (pace > 0ms) std::this_thread::sleep_for(pace);
  }
}

}  // namespace

// The router's description is read whole when it is one, and no further
// than 64 KiB, nor past the deadline, when it is not.
TEST(PortMapping, TheRoutersDescriptionIsReadWithinItsSizeAndItsTime) {
  const std::string ok = std::string("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: ") +
                         std::to_string(sizeof kDescription - 1) + "\r\n\r\n" + kDescription;
  // Two chunks with their sizes in hexadecimal: "10" is the first 16 bytes, then the rest. sizeof
  // counts the closing NUL, so the rest is sizeof - 17. The chunk of size 0 ends the body.
  const std::string chunked = std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + "10\r\n" +
                              std::string(kDescription, 16) + "\r\n" +
                              [] {
                                char size[16];
                                std::snprintf(size, sizeof size, "%zx", sizeof kDescription - 17);
                                return std::string(size);
                              }() +
                              "\r\n" + std::string(kDescription + 16) + "\r\n0\r\n\r\n";
  // The rows that succeed have an empty error text, which is found in whatever string it is looked
  // for, so the same check serves all rows.
  const struct {
    const char* name;
    std::function<void(int)> serve;
    bool read;
    const char* error;
  } cases[] = {
      {"a description", [&](int c) { LocalHttp::Send(c, ok); }, true, ""},
      {"in chunks", [&](int c) { LocalHttp::Send(c, chunked); }, true, ""},
      {"endless, no length",
       [](int c) {
         LocalHttp::Send(c, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n");
         Stream(c, 1536ull << 20);
       },
       false, "larger than 64 KiB"},
      {"1.5 GB said",
       [](int c) {
         // 1610612736 is 1536 * 2^20, the amount Stream would then send. The length alone already
         // shows that the description is too large.
         LocalHttp::Send(c, "HTTP/1.1 200 OK\r\nContent-Length: 1610612736\r\n\r\n");
         Stream(c, 1536ull << 20);
       },
       false, "larger than 64 KiB"},
      {"endless chunks",
       [](int c) {
         LocalHttp::Send(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
         Stream(c, 1536ull << 20);
       },
       false, "larger than 64 KiB"},
      {"a trickle past the deadline",
       [](int c) {
         LocalHttp::Send(c, "HTTP/1.1 200 OK\r\n\r\n<root>");
         // One byte each 20 ms for up to 4 s, against a deadline of 1 s. As something keeps
         // arriving, a time limit on each single read would not end this; the deadline has to
         // cover the whole download.
         for (int i = 0; i < 200 && send(c, "x", 1, MSG_NOSIGNAL) == 1; ++i) std::this_thread::sleep_for(20ms);
       },
       false, "did not come in time"},
      {"no such page", [](int c) { LocalHttp::Send(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"); },
       false, "answered 404"},
      {"headers without end",
       [](int c) {
         LocalHttp::Send(c, "HTTP/1.1 200 OK\r\n");
         // 1000 lines of 15 bytes are about 15 KB, well under the 64 KiB of the body's limit, and
         // the blank line that ends the headers does not come before the connection closes.
         for (int i = 0; i < 1000; ++i) LocalHttp::Send(c, "X-Filler: yes\r\n");
       },
       false, "no end of its headers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttp server(c.serve);
    const Clock::time_point deadline = Clock::now() + 1000ms;
    const Description d = DownloadDescription(server.url, kMaxDescriptionBytes, deadline);
    // The 200 ms are slack for scheduling. The bound is checked for each row, so a download that
    // fails must not outlast its deadline either.
    EXPECT_LT(Clock::now(), deadline + 200ms);
    EXPECT_EQ(d.ok, c.read) << d.error;
    EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
    // Holds for the failed downloads too: what was read before giving up may not exceed the limit.
    EXPECT_LE(d.body.size(), kMaxDescriptionBytes);
    if (c.read) {
      EXPECT_EQ(d.body, kDescription);
      // The address of this end of the connection to the router, which the UPnP way needs as the
      // target of the mapping.
      EXPECT_EQ(d.localAddress, "127.0.0.1");
    }
  }
  // Not an address the reader takes.
  for (const char* url : {"https://127.0.0.1/x", "http://router.example.org/x", "http://127.0.0.1:99999/x", ""}) {
    EXPECT_FALSE(DownloadDescription(url, kMaxDescriptionBytes, Clock::now() + 1s).ok) << url;
  }
}

// The UPnP way with a device whose description goes on and on (a host on
// the LAN answering the search): it gives up at once and says why.
TEST(PortMapping, AUpnpDeviceWithAnEndlessDescriptionIsNoRouterAndCostsNoMoreThanTheTime) {
  // It starts like a real description, so the type and the first bytes give no reason to stop. The
  // 6 bytes of the opening tag and a single block of 64 KiB are already over the limit.
  LocalHttp server([](int c) {
    LocalHttp::Send(c, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<root>");
    Stream(c, 1536ull << 20, 2ms);  // 1.5 GB, 30 MB/s
  });
  // Starts at the given URL, so the search on the LAN has no part in this test.
  auto upnp = UpnpMapperAt(server.url);
  const Clock::time_point deadline = Clock::now() + 1500ms;
  const MapResult r = upnp->Map(7770, Protocol::Udp, 7200, deadline);
  EXPECT_LT(Clock::now(), deadline + 200ms);
  EXPECT_FALSE(r.mapped);
  // Something answered, so this is no timeout; but without a usable description the device does
  // not count as a router.
  EXPECT_EQ(r.failure, Failure::NoRouter);
  EXPECT_NE(r.error.find("UPnP: the router's description is larger than 64 KiB"), std::string::npos) << r.error;
}

namespace {

// An internet gateway of the test's own: its description, then the SOAP
// calls, each answered by `answer` (the action's name, the request) or
// with success.
struct FakeGateway {
  // Serve runs on the server's thread and Calls on the test's; the mutex guards the list between
  // them.
  std::mutex mutex;
  std::vector<std::string> calls;  // "AddPortMapping 7770", ...
  // Has to be set before the server starts, since it is read without the lock. An empty string
  // from it means "answer as usual", and the word "endless" asks for an answer without end.
  std::function<std::string(const std::string& action, const std::string& request)> answer;

  static std::string Ok(const std::string& action, const std::string& values = "") {
    const std::string body =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
        action + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + values + "</u:" + action +
        "Response></s:Body></s:Envelope>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  }
  // UPnP reports an error as HTTP 500 with a SOAP fault, so the client has to read the body of a
  // failed answer to find the code.
  static std::string Fault(int code) {
    const std::string body =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
        "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
        "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
        std::to_string(code) + "</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
    return "HTTP/1.1 500 Internal Server Error\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  void Serve(int c, const std::string& request) {
    if (request.rfind("GET ", 0) == 0) {
      // The service that maps ports sits two devices down, behind another service with a control
      // address of its own. A client that took the first controlURL it met would call the wrong
      // one.
      const std::string body =
          "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
          "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device>"
          "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><serviceList><service>"
          "<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
          "<controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL>"
          "</service></serviceList><deviceList><device>"
          "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service>"
          "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
          "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL>"
          "</service></serviceList></device></deviceList></device></deviceList></device></root>";
      LocalHttp::Send(c, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body);
      return;
    }
    const std::size_t hash = request.find("WANIPConnection:1#");
    // The action stands between the '#' and the closing quote of the SOAPAction header:
    // WANIPConnection:1#AddPortMapping" gives AddPortMapping. 18 is the length of the text
    // searched for, and 17 below is that of the port's opening tag.
    const std::string action = hash == std::string::npos ? "" : request.substr(hash + 18, request.find('"', hash) - hash - 18);
    std::string port;
    const std::size_t p = request.find("<NewExternalPort>");
    if (p != std::string::npos) port = " " + request.substr(p + 17, request.find('<', p + 17) - p - 17);
    {
      std::lock_guard<std::mutex> lock(mutex);
      calls.push_back(action + port);
    }
    std::string reply = answer ? answer(action, request) : "";
    if (reply.empty()) {
      reply = action == "GetExternalIPAddress" ? Ok(action, "<NewExternalIPAddress>203.0.113.2</NewExternalIPAddress>")
              : action == "GetStatusInfo"      ? Ok(action, "<NewConnectionStatus>Connected</NewConnectionStatus>")
                                               : Ok(action);
    }
    if (reply != "endless") return LocalHttp::Send(c, reply);
    LocalHttp::Send(c, "HTTP/1.1 200 OK\r\n\r\n<s:Envelope>");
    Stream(c, 1536ull << 20, 2ms);
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

}  // namespace

// The UPnP way asks the router with SOAP calls of its own, bounded as the
// description is: the mapping on the same port or, taken, the next; a
// router that answers on and on is given up at once.
TEST(PortMapping, TheUpnpRouterIsAskedWithBoundedCallsAndTheMappingRemovedThroughThem) {
  const struct {
    const char* name;
    std::function<std::string(const std::string&, const std::string&)> answer;
    bool mapped;
    std::uint16_t externalPort;
    const char* error;
  } cases[] = {
      {"maps", nullptr, true, 7770, ""},
      {"7770 taken: 7771",
       [](const std::string& action, const std::string& request) {
         return action == "AddPortMapping" && request.find("<NewExternalPort>7770<") != std::string::npos
                    ? FakeGateway::Fault(718)
                    : std::string();
       },
       true, 7771, ""},
      {"refuses",
       [](const std::string& action, const std::string&) {
         return action == "AddPortMapping" ? FakeGateway::Fault(606) : std::string();
       },
       false, 0, "UPnP: "},
      {"answers on and on",
       [](const std::string& action, const std::string&) {
         return action == "AddPortMapping" ? std::string("endless") : std::string();
       },
       false, 0, "the router's answer is larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the server, and so destroyed after the server's thread was joined, since
    // that thread calls into the gateway.
    FakeGateway gateway;
    gateway.answer = c.answer;
    LocalHttp server([&](int s, const std::string& request) { gateway.Serve(s, request); });
    auto upnp = UpnpMapperAt(server.url);
    const Clock::time_point deadline = Clock::now() + 1500ms;
    const MapResult r = upnp->Map(7770, Protocol::Udp, 7200, deadline);
    EXPECT_LT(Clock::now(), deadline + 200ms);
    EXPECT_EQ(r.mapped, c.mapped) << r.error;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    // A failed mapping leaves nothing to remove, and its addresses are not set to values worth
    // checking.
    if (!c.mapped) continue;
    EXPECT_EQ(r.externalAddress, "203.0.113.2");
    EXPECT_EQ(r.externalPort, c.externalPort);
    EXPECT_EQ(r.internalAddress, "127.0.0.1");
    upnp->Unmap(r, Protocol::Udp, Clock::now() + 1000ms);
    // The removal names the external port the router granted: 7771 in the second case, although
    // 7770 was asked for.
    EXPECT_EQ(gateway.Calls().back(), "DeletePortMapping " + std::to_string(c.externalPort));
  }
}
