/*
 * Turns the lobby options and --fighter into a match request in two steps. TakeLobbyArg takes one
 * option at a time and gathers what it recognises in a LobbyArgs; LobbyRequest then joins that
 * with the saved net.lobby setting. Neither prints anything: a problem goes into *error, which the
 * caller must check, since the return value alone does not tell a bad option from a good one.
 */
#include "shell/LobbyArgs.h"

#include <cstdio>
#include <cstring>

#include "graphics/AssetCatalogue.h"
#include "lobby/LobbyProtocol.h"
#include "net/LobbyTransport.h"
#include "settings/Settings.h"

namespace {

// Moves *i only on success. A missing or empty argument, or one that starts with "--", is refused,
// so in "--room --create" the second word is not swallowed as a room code.
bool Value(int argc, char** argv, int* i, std::string* value) {
  if (*i + 1 >= argc || argv[*i + 1][0] == '\0' || std::strncmp(argv[*i + 1], "--", 2) == 0) return false;
  *value = argv[++*i];
  return true;
}

}  // namespace

bool TakeLobbyArg(int argc, char** argv, int* i, LobbyArgs* args, std::string* error) {
  const std::string option = argv[*i];
  std::string value;
  const auto setWant = [&](net::LobbyWant want) {
    if (args->want) {
      *error = option + " and " + args->wantOption + " contradict each other: create a room, join one or watch one";
      return;
    }
    args->want = want;
    args->wantOption = option;
  };
  if (option == "--lobby") {
    std::string host;
    std::uint16_t port = 0;
    // The parts parsed here are dropped: the text is kept, and LobbyRequest parses it again into
    // the request.
    if (!Value(argc, argv, i, &value) || !net::ParseLobbyAddress(value, &host, &port)) {
      *error = "--lobby needs HOST[:PORT], e.g. --lobby lobby.example.org or --lobby 203.0.113.1:7780";
      return true;
    }
    args->lobby = value;
    return true;
  }
  if (option == "--create") {
    setWant(net::LobbyWant::Create);
    return true;
  }
  if (option == "--room" || option == "--spectate") {
    if (!Value(argc, argv, i, &value)) {
      *error = option + " needs the room's code, e.g. " + option + " KX7M4Q";
      return true;
    }
    if (!lobby::NormalizeCode(value)) {
      *error = option + ": '" + value + "' is no room code (6 letters and digits; case, spaces and dashes do not matter)";
      return true;
    }
    setWant(option == "--room" ? net::LobbyWant::Join : net::LobbyWant::Spectate);
    args->code = value;
    return true;
  }
  if (option == "--fighter") {
    if (!Value(argc, argv, i, &value)) {
      *error = "--fighter needs a fighter's name: Velmora or Zantho";
      return true;
    }
    for (int f = 0; f < assets::kFighterCount; ++f) {
      if (strcasecmp(value.c_str(), assets::kFighterNames[f]) == 0) args->fighter = f;
    }
    if (!args->fighter) *error = "--fighter: '" + value + "' is none of the fighters (Velmora, Zantho)";
    return true;
  }
  return false;
}

std::optional<NetPlayRequest> LobbyRequest(const LobbyArgs& args, std::string* error) {
  if (!args.want) {
    if (args.lobby) *error = "--lobby goes with --create, --room CODE or --spectate CODE";
    // With *error untouched this means that no lobby option was given; --fighter alone ends here
    // too.
    return std::nullopt;
  }
  settings::Settings& saved = settings::AppSettings();
  const std::string lobby = args.lobby ? *args.lobby : saved.GetString("net.lobby", "");
  NetPlayRequest request;
  if (lobby.empty()) {
    *error = args.wantOption + " needs a lobby: --lobby HOST[:PORT] (or net.lobby in settings.ini)";
    return std::nullopt;
  }
  // A --lobby value has already passed this parse in TakeLobbyArg, so a failure here comes from
  // the setting.
  if (!net::ParseLobbyAddress(lobby, &request.lobby, &request.lobbyPort)) {
    *error = "net.lobby in settings.ini is no HOST[:PORT]: '" + lobby + "'";
    return std::nullopt;
  }
  // Stored only after the parse above, and only when it differs from the saved address.
  if (args.lobby && saved.GetString("net.lobby", "") != *args.lobby) {
    saved.Set("net.lobby", *args.lobby);
    settings::SaveAndTell(saved);
  }
  request.lobbyWant = args.want;
  request.host = *args.want == net::LobbyWant::Create;
  request.roomCode = args.code;
  return request;
}
