// Names looked up in the background: the window goes on while a name server
// stays silent, Esc leaves at once, and a name that does not resolve is
// told in plain words. The name servers are the tests' own (FakeResolver);
// the system's resolver is tried behind a silent name server by
// tests/netns/name_lookup.sh.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "i18n/Catalogue.h"
#include "i18n/Tr.h"
#include "match/ScreenProbe.h"
#include "platform/Text.h"
#include "net/FakeResolver.h"
#include "net/LobbyTransport.h"
#include "view/NetPlay.h"

using namespace net;

namespace {

// The game on the mode menu, and its network match's ticks.
struct Player {
  probe::Game game;
  std::int64_t now = 0;
  Player() { game.Start(); }
  // Ticks of the network match while there is one; false once it is gone.
  bool Run(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      NetPlay* net = game.view.GetNetPlay();
      if (!net) return false;
      now += 70;
      net->Poll(now);
      net->OnTick(now);
      if (game.view.GetNetPlay() && game.view.GetNetPlay()->Finished()) game.view.EndNetMatch();
    }
    return game.view.GetNetPlay() != nullptr;
  }
};

NetPlayRequest Join(const std::string& address, const std::shared_ptr<IResolver>& resolver) {
  NetPlayRequest r;
  r.host = false;
  r.address = address;
  r.port = 7770;
  r.resolver = resolver;
  return r;
}

NetPlayRequest ThroughLobby(const std::string& lobby, LobbyWant want, const std::shared_ptr<IResolver>& resolver) {
  NetPlayRequest r;
  r.lobbyWant = want;
  r.lobby = lobby;
  r.lobbyPort = 7780;
  r.roomCode = "KX7M4Q";
  r.resolver = resolver;
  return r;
}

}  // namespace

// Behind a name server that never answers, the joiner's and the lobby's
// screens say what is under way, the view ticks on, and Esc leaves at once
// (the lookup is dropped, not waited for).
TEST(NameLookup, ASilentNameServerHoldsNothingUpAndEscLeavesAtOnce) {
  const struct {
    const char* name;
    NetPlayRequest (*request)(const std::shared_ptr<IResolver>&);
    CRect line;  // where the step is told, in yellow or white
    std::uint32_t colour;
  } cases[] = {
      {"join", [](const std::shared_ptr<IResolver>& r) { return Join("host.example.org", r); },
       CRect(0, 175, CVantrokView::kPlayWidth, 215), probe::kYellow},
      {"create a room",
       [](const std::shared_ptr<IResolver>& r) { return ThroughLobby("lobby.example.org", LobbyWant::Create, r); },
       CRect(0, 245, CVantrokView::kPlayWidth, 285), 0xFFFFFF},
      {"join a room",
       [](const std::shared_ptr<IResolver>& r) { return ThroughLobby("lobby.example.org", LobbyWant::Join, r); },
       CRect(0, 245, CVantrokView::kPlayWidth, 285), 0xFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolver = std::make_shared<FakeResolver>();
    Player player;
    player.game.view.StartNetMatch(c.request(resolver));
    ASSERT_NE(player.game.view.GetNetPlay(), nullptr);
    // Seven seconds of ticks: still looking, still drawing.
    ASSERT_TRUE(player.Run(100));
    EXPECT_GT(probe::CountColour(player.game.window, c.line, c.colour), 100);
    EXPECT_EQ(resolver->Asked()->live.load(), 1);
    EXPECT_TRUE(player.game.window.MessageBoxes().empty());

    player.game.window.KeyDown(VK_ESCAPE);
    EXPECT_FALSE(player.Run(1));
    EXPECT_EQ(player.game.view.m_gameState, CVantrokView::kStateModeMenu);
    EXPECT_EQ(resolver->Asked()->live.load(), 0);
    EXPECT_TRUE(player.game.window.MessageBoxes().empty());
  }
}

// A name that does not resolve, or whose name servers stay silent past the
// lookup's time, ends the attempt with a message that says so.
TEST(NameLookup, ANameThatDoesNotResolveIsToldInPlainWords) {
  const LookupResult silent{LookupResult::State::Silent, {}, "Temporary failure in name resolution"};
  const struct {
    const char* name;
    NetPlayRequest request;
    LookupResult answer;
    const char* message;
  } cases[] = {
      {"join, no such name", Join("nowhere.example.org", nullptr), FakeResolver::NotFound(),
       "无法连接到 nowhere.example.org:7770。找不到这个地址。"},
      {"join, silent", Join("nowhere.example.org", nullptr), silent,
       "无法连接到 nowhere.example.org:7770。查找这个地址时名字服务器没有回应。"},
      {"room's host, no such lobby", ThroughLobby("nowhere.example.org", LobbyWant::Create, nullptr),
       FakeResolver::NotFound(), "找不到大厅 nowhere.example.org，请检查地址。"},
      {"room's joiner, silent", ThroughLobby("nowhere.example.org", LobbyWant::Join, nullptr), silent,
       "查找大厅 nowhere.example.org 的地址时名字服务器没有回应，请检查网络。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolver = std::make_shared<FakeResolver>();
    NetPlayRequest request = c.request;
    request.resolver = resolver;
    Player player;
    testing::internal::CaptureStderr();
    player.game.view.StartNetMatch(request);
    ASSERT_TRUE(player.Run(3));  // asked, no answer yet
    resolver->Answer("nowhere.example.org", c.answer);
    player.Run(3);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(player.game.view.GetNetPlay(), nullptr);
    ASSERT_EQ(player.game.window.MessageBoxes().size(), 1u);
    EXPECT_EQ(player.game.window.MessageBoxes()[0], c.message);
    EXPECT_NE(said.find("nowhere.example.org"), std::string::npos) << said;
    EXPECT_EQ(player.game.view.m_gameState, CVantrokView::kStateModeMenu);
  }
}

// The transport connects to the address the name stands for, once found; a
// dotted address connects at once, without a lookup; a lookup that outlasts
// its time is the name servers' silence.
TEST(NameLookup, TheTransportConnectsToTheAddressFoundAndGivesUpOnSilence) {
  auto resolver = std::make_shared<FakeResolver>();
  std::vector<std::string> connected;
  struct Quiet : ITransport {
    void Send(Channel, std::span<const std::uint8_t>) override {}
    bool Poll(TransportEvent*) override { return false; }
    void Flush() override {}
    void Close() override {}
  };
  const auto connect = [&](const std::string& address) {
    connected.push_back(address);
    return std::make_unique<Quiet>();
  };
  TransportEvent event;
  {
    ResolvingTransport t("host.example.org", resolver, connect);
    EXPECT_TRUE(t.LookingUp());
    EXPECT_FALSE(t.Poll(&event));
    EXPECT_TRUE(connected.empty());
    resolver->Answer("host.example.org", FakeResolver::Found("198.51.100.7"));
    EXPECT_FALSE(t.Poll(&event));
    EXPECT_FALSE(t.LookingUp());
    EXPECT_EQ(connected, std::vector<std::string>{"198.51.100.7"});
    EXPECT_EQ(t.Error(), "");
  }
  {
    ResolvingTransport t("203.0.113.9", resolver, connect);
    EXPECT_FALSE(t.LookingUp());
    EXPECT_EQ(connected.back(), "203.0.113.9");
    EXPECT_EQ(resolver->Asked()->asked, std::vector<std::string>{"host.example.org"});
  }
  {
    testing::internal::CaptureStderr();
    ResolvingTransport t("silent.example.org", resolver, connect, /*lookupWithinMs=*/50);
    const auto start = std::chrono::steady_clock::now();
    while (!t.Poll(&event) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(event.kind, TransportEvent::Kind::Disconnected);
    EXPECT_EQ(t.LookupState(), LookupResult::State::Silent);
    EXPECT_EQ(connected.size(), 2u);
    EXPECT_EQ(resolver->Asked()->live.load(), 0);
    EXPECT_FALSE(t.Poll(&event));  // told once
  }
}

// The system's resolver behind a name server that never answers: starting
// the match and leaving it take no time. Run by tests/netns/name_lookup.sh
// (VANTROK_SILENT_DNS set) in a namespace whose only name server is silent.
TEST(NameLookup, TheSystemResolverBehindASilentNameServerHoldsNothingUp) {
  if (!std::getenv("VANTROK_SILENT_DNS")) GTEST_SKIP() << "needs a silent name server (tests/netns/name_lookup.sh)";
  using Clock = std::chrono::steady_clock;
  // The name server: a socket that takes the questions and answers none.
  const int server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(53);
  inet_pton(AF_INET, "192.0.2.53", &at.sin_addr);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << "no 192.0.2.53 here";
  {
    // A plain lookup waits: the set-up reproduces the silence.
    auto lookup = SystemResolver()->Start("plain.example.org");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(lookup->Result().state, LookupResult::State::Asking);
  }
  const NetPlayRequest requests[] = {Join("host.example.org", nullptr),
                                     ThroughLobby("lobby.example.org", LobbyWant::Create, nullptr)};
  for (const NetPlayRequest& request : requests) {
    Player player;
    const Clock::time_point start = Clock::now();
    player.game.view.StartNetMatch(request);
    ASSERT_TRUE(player.Run(10));
    player.game.window.KeyDown(VK_ESCAPE);
    EXPECT_FALSE(player.Run(1));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  }
  close(server);
}

// The lookup's and the turned-off router's texts have their English, and the
// lines drawn fit the picture.
TEST(NameLookup, TheNewTextsAreTranslatedAndTheDrawnLinesFit) {
  std::string message;
  ASSERT_TRUE(i18n::UseLanguage(i18n::Language::English,
                                {"/nonexistent", std::string(VANTROK_BUILD_DIR) + "/locale"}, &message))
      << message;
  const auto format = [](const char* f, const char* a) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, f, a);
    return std::string(buffer);
  };
  FontSpec font;
  font.height = NetPlay::kTextHeight;
  font.weight = FW_MEDIUM;
  font.face = "Arial";
  const std::string drawn[] = {
      format(i18n::Tr("正在查找 %s 的地址…"), "lobby.example-friends.org"),
      format(i18n::Tr("正在查找大厅 %s 的地址…"), "lobby.example-friends.org"),
  };
  for (const std::string& text : drawn) EXPECT_LE(MeasureText(text, font).cx, CVantrokView::kPlayWidth - 20) << text;
  font.height = 20;
  EXPECT_LE(MeasureText(i18n::Tr("端口映射已在设置中关闭（net.portmap）"), font).cx, CVantrokView::kPlayWidth - 20);
  for (const char* text : {"正在查找 %s 的地址…", "正在查找大厅 %s 的地址…", "查找这个地址时名字服务器没有回应。",
                           "查找大厅 %s 的地址时名字服务器没有回应，请检查网络。", "端口映射已在设置中关闭（net.portmap）"}) {
    EXPECT_STRNE(i18n::Tr(text), text);
    EXPECT_EQ(std::string(i18n::Tr(text)).find("\xE6\x9F\xA5"), std::string::npos) << i18n::Tr(text);  // 查
  }
  i18n::SetCatalogue(nullptr);
}
