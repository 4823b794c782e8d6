// The lobby with a shared room directory that answers late, errs or never
// answers: requests wait for it without holding up anyone else, and a
// directory that is down or slow leaves the lobby with its own rooms.
#include <gtest/gtest.h>

#include "lobby/LobbyHarness.h"

using namespace lobbytest;

namespace {

// A directory whose every answer the test gives by hand (or never).
struct ScriptedDirectory : RoomDirectory {
  struct ClaimCall {
    RoomCode code;
    Endpoint home;
    ClaimDone done;
  };
  struct FindCall {
    RoomCode code;
    FindDone done;
  };
  std::vector<ClaimCall> claims;
  std::vector<FindCall> finds;
  std::vector<RoomCode> refreshed, released;
  void Claim(const RoomCode& c, const Endpoint& home, ClaimDone done) override {
    claims.push_back({c, home, std::move(done)});
  }
  void Find(const RoomCode& c, FindDone done) override { finds.push_back({c, std::move(done)}); }
  void Refresh(const RoomCode& c, const Endpoint&) override { refreshed.push_back(c); }
  void Release(const RoomCode& c) override { released.push_back(c); }
};

struct Lobby {
  ScriptedDirectory directory;
  LobbyConfig config = TestConfig();
  std::unique_ptr<LobbyServer> server;
  explicit Lobby(std::size_t maxWaits = 1024) {
    config.maxDirectoryWaits = maxWaits;
    server = std::make_unique<LobbyServer>(config, nullptr, &directory);
  }
  // What Service sends, parsed.
  std::vector<std::pair<Endpoint, Message>> Service(std::uint64_t now) {
    std::vector<Datagram> out;
    server->Service(now, out);
    std::vector<std::pair<Endpoint, Message>> got;
    for (const Datagram& d : out) got.emplace_back(d.to, *Parse(d.bytes).message);
    return got;
  }
};

// The answer a waiting request got from Service, if any.
template <class T>
std::optional<T> AnswerTo(const std::vector<std::pair<Endpoint, Message>>& sent, const Endpoint& to) {
  for (const auto& [where, m] : sent) {
    if (where == to && std::holds_alternative<T>(m)) return std::get<T>(m);
  }
  return std::nullopt;
}

const Endpoint kOtherLobby{0xcb007111u, 7781};  // 203.0.113.17

}  // namespace

TEST(LobbyDirectory, ACreateWaitsForItsClaimWhileOthersAreAnswered) {
  Lobby l;
  LobbyServer& s = *l.server;
  // A room made while the directory answers at once.
  const Endpoint host = Addr(5, 1), joiner = Addr(6, 1), waiting = Addr(9, 1);
  Enter(s, host, Want::Create, {}, 1000);
  ASSERT_EQ(l.directory.claims.size(), 1u);
  l.directory.claims[0].done(DirectoryAnswer::Yes);
  const auto made = AnswerTo<RoomInfo>(l.Service(1001), host);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->code, l.directory.claims[0].code);
  EXPECT_EQ(l.directory.claims[0].home, l.config.self);

  // Another Create waits for its claim: no answer yet, and sent again it
  // asks nothing more of the directory.
  const Entered e = Enter(s, waiting, Want::Create, {}, 1100);
  EXPECT_FALSE(e.info);
  EXPECT_FALSE(e.refused);
  Enter(s, waiting, Want::Create, {}, 1300);
  EXPECT_EQ(l.directory.claims.size(), 2u);
  EXPECT_EQ(s.directoryWaits(), 1u);

  // Meanwhile the room's pair goes on: a join (found here) and polls.
  const Entered j = Enter(s, joiner, Want::Join, made->code, 1400);
  ASSERT_TRUE(j.info);
  EXPECT_TRUE(l.directory.finds.empty());
  const auto polled = One(s, host, Poll{made->token, 3}, 1500);
  ASSERT_TRUE(polled && std::holds_alternative<RoomInfo>(*polled));
  EXPECT_EQ(std::get<RoomInfo>(*polled).peer, joiner);

  l.directory.claims[1].done(DirectoryAnswer::Yes);
  const auto late = AnswerTo<RoomInfo>(l.Service(1600), waiting);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->code, l.directory.claims[1].code);
  EXPECT_EQ(late->slot, 0);
  EXPECT_TRUE(s.HasRoom(late->code));
  EXPECT_EQ(s.directoryWaits(), 0u);
}

TEST(LobbyDirectory, WhatTheClaimSaysDecidesTheRoom) {
  // Each: the claims' answers in turn (none left: it never answers), then
  // whether a room is made, by which claim, and when.
  struct Case {
    const char* name;
    std::vector<DirectoryAnswer> answers;
    bool room;
    std::size_t claimUsed;  // the claim whose code the room has
    bool atDeadline;
  };
  using A = DirectoryAnswer;
  const std::vector<Case> cases = {
      {"claimed", {A::Yes}, true, 0, false},
      {"taken, then another code claimed", {A::No, A::Yes}, true, 1, false},
      {"taken eight times", {A::No, A::No, A::No, A::No, A::No, A::No, A::No, A::No}, false, 0, false},
      {"directory down (an error)", {A::Unavailable}, true, 0, false},
      {"never answers", {}, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lobby l;
    const Endpoint host = Addr(5, 1);
    Enter(*l.server, host, Want::Create, {}, 1000);
    std::vector<std::pair<Endpoint, Message>> sent;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      ASSERT_EQ(l.directory.claims.size(), i + 1);
      l.directory.claims[i].done(c.answers[i]);
      sent = l.Service(1010 + i);
    }
    if (c.atDeadline) {
      EXPECT_TRUE(l.Service(1000 + l.config.directoryWaitMs - 1).empty());
      sent = l.Service(1000 + l.config.directoryWaitMs);
    }
    const auto info = AnswerTo<RoomInfo>(sent, host);
    ASSERT_EQ(info.has_value(), c.room);
    if (c.room) {
      EXPECT_EQ(info->code, l.directory.claims[c.claimUsed].code);
      EXPECT_EQ(l.server->roomCount(), 1u);
    } else {
      const auto refused = AnswerTo<Refused>(sent, host);
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->reason, RefuseReason::LobbyFull);
      EXPECT_EQ(l.server->roomCount(), 0u);
    }
    EXPECT_EQ(l.server->directoryWaits(), 0u);
  }
}

TEST(LobbyDirectory, LateAnswersChangeNothingAndAClaimForNoRoomGoesBack) {
  Lobby l;
  LobbyServer& s = *l.server;
  const Endpoint a = Addr(5, 1), b = Addr(6, 1);
  Enter(s, a, Want::Create, {}, 1000);
  const auto atDeadline = AnswerTo<RoomInfo>(l.Service(1000 + l.config.directoryWaitMs), a);
  ASSERT_TRUE(atDeadline);
  // The claim comes through after all: the room stays the one room, and
  // the directory keeps its claim (it names this lobby's room).
  l.directory.claims[0].done(DirectoryAnswer::Yes);
  EXPECT_TRUE(l.Service(3000).empty());
  EXPECT_EQ(s.roomCount(), 1u);
  EXPECT_TRUE(l.directory.released.empty());

  // A Create given up for the same address's next request: its code,
  // claimed late, names no room here and is released.
  Enter(s, b, Want::Create, {}, 4000, 1);
  Enter(s, b, Want::Create, {}, 4010, 2);
  ASSERT_EQ(l.directory.claims.size(), 3u);
  l.directory.claims[1].done(DirectoryAnswer::Yes);
  l.directory.claims[2].done(DirectoryAnswer::Yes);
  const auto sent = l.Service(4020);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<RoomInfo>(sent[0].second).code, l.directory.claims[2].code);
  ASSERT_EQ(l.directory.released.size(), 1u);
  EXPECT_EQ(l.directory.released[0], l.directory.claims[1].code);
}

TEST(LobbyDirectory, AJoinOfACodeNotHereWaitsForTheFind) {
  struct Case {
    const char* name;
    std::optional<DirectoryAnswer> answer;  // none: never answers
    Endpoint home;
    RefuseReason expect;
  };
  using A = DirectoryAnswer;
  const std::vector<Case> cases = {
      {"another lobby's room", A::Yes, kOtherLobby, RefuseReason::Redirect},
      {"this lobby's own address", A::Yes, kLobbyAddr, RefuseReason::NoSuchRoom},
      {"no lobby has it", A::No, {}, RefuseReason::NoSuchRoom},
      {"directory down", A::Unavailable, {}, RefuseReason::NoSuchRoom},
      {"never answers", std::nullopt, {}, RefuseReason::NoSuchRoom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lobby l;
    const Endpoint joiner = Addr(7, 1);
    const RoomCode code = *NormalizeCode("ABCDEF");
    const Entered e = Enter(*l.server, joiner, Want::Join, code, 1000);
    EXPECT_FALSE(e.info || e.refused);
    ASSERT_EQ(l.directory.finds.size(), 1u);
    EXPECT_EQ(l.directory.finds[0].code, code);
    std::vector<std::pair<Endpoint, Message>> sent;
    if (c.answer) {
      l.directory.finds[0].done(*c.answer, c.home);
      sent = l.Service(1100);
    } else {
      EXPECT_TRUE(l.Service(1000 + l.config.directoryWaitMs - 1).empty());
      sent = l.Service(1000 + l.config.directoryWaitMs);
    }
    const auto refused = AnswerTo<Refused>(sent, joiner);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, c.expect);
    if (c.expect == RefuseReason::Redirect) {
      EXPECT_EQ(refused->lobby, kOtherLobby);
    }
  }
}

TEST(LobbyDirectory, PastTheBoundOnWaitingRequestsTheLobbyAnswersAtOnce) {
  Lobby l(2);
  LobbyServer& s = *l.server;
  Enter(s, Addr(5, 1), Want::Create, {}, 1000);
  Enter(s, Addr(6, 1), Want::Join, *NormalizeCode("ABCDEF"), 1000);
  EXPECT_EQ(s.directoryWaits(), 2u);
  const Entered created = Enter(s, Addr(7, 1), Want::Create, {}, 1000);
  ASSERT_TRUE(created.info);
  const Entered joined = Enter(s, Addr(8, 1), Want::Join, *NormalizeCode("ABCDEG"), 1000);
  ASSERT_TRUE(joined.refused);
  EXPECT_EQ(joined.refused->reason, RefuseReason::NoSuchRoom);
  EXPECT_EQ(l.directory.claims.size(), 1u);
  EXPECT_EQ(l.directory.finds.size(), 1u);
}

TEST(LobbyDirectory, AnAnswerAfterTheLobbyIsGoneHarmsNothing) {
  ScriptedDirectory directory;
  {
    LobbyServer s(TestConfig(), nullptr, &directory);
    Enter(s, Addr(5, 1), Want::Create, {}, 1000);
    Enter(s, Addr(6, 1), Want::Join, *NormalizeCode("ABCDEF"), 1000);
  }
  ASSERT_EQ(directory.claims.size(), 1u);
  ASSERT_EQ(directory.finds.size(), 1u);
  directory.claims[0].done(DirectoryAnswer::Yes);
  directory.finds[0].done(DirectoryAnswer::Yes, kOtherLobby);
}

TEST(LobbyDirectory, AGuessWaitingForTheDirectoryPaysForAWrongCodeEvenGivenUp) {
  // Guesses sent one after another from one socket, each replacing the one
  // before while the directory has not answered: each pays as a wrong code.
  {
    Lobby l;
    const Endpoint guesser = Addr(7, 1);
    const std::vector<const char*> guesses = {"ABCDEF", "ABCDEG", "ABCDEH"};
    std::vector<Entered> got;
    for (std::size_t i = 0; i < guesses.size(); ++i) {
      got.push_back(Enter(*l.server, guesser, Want::Join, *NormalizeCode(guesses[i]), 1000 + i, 10 + i));
    }
    EXPECT_EQ(l.directory.finds.size(), 2u);
    ASSERT_TRUE(got[2].refused);
    EXPECT_EQ(got[2].refused->reason, RefuseReason::RateLimited);
  }
  // Codes the directory finds on another lobby cost a join each, no more.
  {
    Lobby l;
    const Endpoint joiner = Addr(7, 1);
    for (int i = 0; i < l.config.joinBurst; ++i) {
      SCOPED_TRACE(i);
      Enter(*l.server, joiner, Want::Join, *NormalizeCode("ABCDEF"), 1000, 10 + static_cast<std::uint64_t>(i));
      ASSERT_EQ(l.directory.finds.size(), static_cast<std::size_t>(i + 1));
      l.directory.finds.back().done(DirectoryAnswer::Yes, kOtherLobby);
      const auto refused = AnswerTo<Refused>(l.Service(1000), joiner);
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->reason, RefuseReason::Redirect);
    }
  }
}

TEST(LobbyDirectory, OnlyACodeTheDirectoryGaveIsRefreshedAndReleased) {
  // A room made while the directory was down, or at the deadline, may have
  // a code another lobby holds there: this lobby leaves that entry alone,
  // and claims the code again now and then until the directory answers.
  struct Case {
    const char* name;
    std::optional<DirectoryAnswer> answer;      // before the deadline
    std::optional<DirectoryAnswer> lateAnswer;  // after it
    std::optional<DirectoryAnswer> relisted;    // to the claim made again later
    bool listed;
  };
  using A = DirectoryAnswer;
  const std::vector<Case> cases = {
      {"claimed", A::Yes, std::nullopt, std::nullopt, true},
      {"directory down", A::Unavailable, std::nullopt, std::nullopt, false},
      {"directory down, then back", A::Unavailable, std::nullopt, A::Yes, true},
      {"claimed after the deadline", std::nullopt, A::Yes, std::nullopt, true},
      {"taken, said after the deadline", std::nullopt, A::No, std::nullopt, false},
      {"taken, said when claimed again", A::Unavailable, std::nullopt, A::No, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lobby l;
    l.config.memberSilenceMs = 60 * 60 * 1000;  // the host stays: the room lasts its 10 minutes
    l.server = std::make_unique<LobbyServer>(l.config, nullptr, &l.directory);
    LobbyServer& s = *l.server;
    std::uint64_t now = 1000;
    Enter(s, Addr(5, 1), Want::Create, {}, now);
    ASSERT_EQ(l.directory.claims.size(), 1u);
    if (c.answer) l.directory.claims[0].done(*c.answer);
    now += l.config.directoryWaitMs;
    l.Service(now);
    if (c.lateAnswer) l.directory.claims[0].done(*c.lateAnswer);
    l.Service(now);
    ASSERT_EQ(s.roomCount(), 1u);
    const RoomCode code = l.directory.claims[0].code;
    ASSERT_TRUE(s.HasRoom(code));
    s.Tick(now + l.config.directoryRelistMs);
    if (c.relisted) {
      ASSERT_EQ(l.directory.claims.size(), 2u);
      EXPECT_EQ(l.directory.claims[1].code, code);
      l.directory.claims[1].done(*c.relisted);
      l.Service(now + l.config.directoryRelistMs);
    }
    EXPECT_EQ(l.directory.claims.size(), c.answer == A::Yes || c.lateAnswer == A::Yes ? 1u : 2u);
    s.Tick(now + l.config.directoryRelistMs + l.config.directoryRefreshMs);
    s.Tick(now + l.config.unmatchedRoomMs);  // closed: no match
    EXPECT_EQ(s.roomCount(), 0u);
    EXPECT_EQ(l.directory.refreshed, c.listed ? std::vector<RoomCode>{code} : std::vector<RoomCode>{});
    EXPECT_EQ(l.directory.released, c.listed ? std::vector<RoomCode>{code} : std::vector<RoomCode>{});
  }
}

namespace {

// A request through the handshake that arrives on one of the lobby's
// addresses; what it sends at once.
std::vector<Datagram> ConfirmOn(LobbyServer& s, const Endpoint& from, Want want, const RoomCode& code,
                                std::uint64_t now, std::uint32_t local, std::uint64_t nonce = 7) {
  const Hello h{want, want == Want::Create ? RoomCode{} : code, nonce, {}};
  std::vector<Datagram> out;
  s.OnDatagram(from, Encode(h), now, out, local);
  const Cookie cookie = std::get<Challenge>(Parse(out.at(0).bytes).message.value()).cookie;
  out.clear();
  s.OnDatagram(from, Encode(Confirm{h, cookie}), now, out, local);
  return out;
}

}  // namespace

TEST(LobbyDirectory, AnAnswerThatWaitedLeavesFromTheAddressItsRequestCameTo) {
  constexpr std::uint32_t kFirst = 0xcb007101u, kSecond = 0xcb007105u;  // 203.0.113.1 and .5
  Lobby l;
  LobbyServer& s = *l.server;
  const Endpoint host = Addr(5, 1), joiner = Addr(6, 1), other = Addr(8, 1), seeker = Addr(9, 1);
  EXPECT_TRUE(ConfirmOn(s, host, Want::Create, {}, 1000, kSecond).empty());
  // Datagrams on the other address come between the request and its answer.
  ConfirmOn(s, other, Want::Create, {}, 1010, kFirst);
  l.directory.claims[0].done(DirectoryAnswer::Yes);
  std::vector<Datagram> out;
  s.Service(1020, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, host);
  EXPECT_EQ(out[0].fromIp, kSecond);
  const RoomInfo made = std::get<RoomInfo>(*Parse(out[0].bytes).message);
  // The host made that way hears the relay from its own address too.
  const std::vector<Datagram> j = ConfirmOn(s, joiner, Want::Join, made.code, 1030, kFirst);
  ASSERT_EQ(j.size(), 1u);
  const RoomInfo joined = std::get<RoomInfo>(*Parse(j[0].bytes).message);
  out.clear();
  s.OnDatagram(joiner, Encode(Relay{joined.token, 0, {1}}), 1040, out, kFirst);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].fromIp, kSecond);
  // A find's answer, and one given at the deadline with nothing arriving.
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "at the deadline");
    const std::uint64_t at = answered ? 2000 : 5000;
    EXPECT_TRUE(ConfirmOn(s, seeker, Want::Join, *NormalizeCode("ABCDEF"), at, kSecond, at).empty());
    ConfirmOn(s, other, Want::Spectate, made.code, at + 1, kFirst, at);
    out.clear();
    if (answered) {
      l.directory.finds.back().done(DirectoryAnswer::Yes, kOtherLobby);
      s.Service(at + 2, out);
    } else {
      s.Service(at + l.config.directoryWaitMs, out);
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].to, seeker);
    EXPECT_EQ(out[0].fromIp, kSecond);
  }
}

TEST(LobbyDirectory, RequestsThatWaitKeepTheLobbysLimits) {
  // Rooms held per address: counted when the room is made, so that creations
  // waiting at once from one address's sockets make no more than its share;
  // a code claimed for a room refused goes back.
  {
    Lobby l;
    l.config.maxRoomsPerAddress = 1;
    l.server = std::make_unique<LobbyServer>(l.config, nullptr, &l.directory);
    const Endpoint a = Addr(5, 1), b = Addr(5, 2), c = Addr(5, 3);
    Enter(*l.server, a, Want::Create, {}, 1000);
    Enter(*l.server, b, Want::Create, {}, 1000);
    ASSERT_EQ(l.directory.claims.size(), 2u);
    for (auto& claim : l.directory.claims) claim.done(DirectoryAnswer::Yes);
    const auto sent = l.Service(1010);
    EXPECT_TRUE(AnswerTo<RoomInfo>(sent, a));
    const auto refused = AnswerTo<Refused>(sent, b);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, RefuseReason::RateLimited);
    EXPECT_EQ(l.directory.released, std::vector<RoomCode>{l.directory.claims[1].code});
    // Over the cap, a creation asks the directory nothing.
    const Entered third = Enter(*l.server, c, Want::Create, {}, 1020);
    ASSERT_TRUE(third.refused);
    EXPECT_EQ(third.refused->reason, RefuseReason::RateLimited);
    EXPECT_EQ(l.directory.claims.size(), 2u);
    EXPECT_EQ(l.server->stats().heldCapRefusals, 2u);
  }
  // Wrong codes per /24: a guess waiting for the find pays at once, so that
  // guesses sent together from many addresses of a /24 stop at its burst;
  // a code found on another lobby is given back.
  {
    Lobby l;
    l.config.subnetGuessBurst = 2;
    l.server = std::make_unique<LobbyServer>(l.config, nullptr, &l.directory);
    const RoomCode code = *NormalizeCode("ABCDEF");
    for (std::uint32_t host = 10; host < 15; ++host) {
      Enter(*l.server, Addr(host, 1), Want::Join, code, 1000);
      l.directory.finds.back().done(DirectoryAnswer::Yes, kOtherLobby);
      const auto refused = AnswerTo<Refused>(l.Service(1000), Addr(host, 1));
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->reason, RefuseReason::Redirect);
    }
    const std::size_t finds = l.directory.finds.size();
    Enter(*l.server, Addr(20, 1), Want::Join, code, 1000);
    Enter(*l.server, Addr(21, 1), Want::Join, code, 1000);
    const Entered over = Enter(*l.server, Addr(22, 1), Want::Join, code, 1000);
    ASSERT_TRUE(over.refused);
    EXPECT_EQ(over.refused->reason, RefuseReason::RateLimited);
    EXPECT_EQ(l.directory.finds.size(), finds + 2);
  }
  // Wrong codes naming a room's prefix, answered by the directory, lock it.
  {
    Lobby l;
    l.config.roomGuessLimit = 2;
    l.server = std::make_unique<LobbyServer>(l.config, nullptr, &l.directory);
    Enter(*l.server, Addr(5, 1), Want::Create, {}, 1000);
    l.directory.claims[0].done(DirectoryAnswer::Yes);
    const auto made = AnswerTo<RoomInfo>(l.Service(1000), Addr(5, 1));
    ASSERT_TRUE(made);
    for (std::uint32_t host = 10; host < 12; ++host) {
      RoomCode wrong = made->code;
      wrong[kCodeLength - 1] = wrong[kCodeLength - 1] == kCodeAlphabet[host] ? kCodeAlphabet[0] : kCodeAlphabet[host];
      Enter(*l.server, Addr(host, 1), Want::Join, wrong, 1000);
      l.directory.finds.back().done(DirectoryAnswer::No, {});
      const auto refused = AnswerTo<Refused>(l.Service(1000), Addr(host, 1));
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->reason, RefuseReason::NoSuchRoom);
    }
    EXPECT_EQ(l.server->stats().wrongCodes, 2u);
    const Entered right = Enter(*l.server, Addr(13, 1), Want::Join, made->code, 1000);
    ASSERT_TRUE(right.refused);
    EXPECT_EQ(right.refused->reason, RefuseReason::RoomLocked);
  }
}
