// The command line's options for a match through a lobby, and --fighter:
//   --lobby HOST[:PORT] --create | --room CODE | --spectate CODE
// The lobby may also come from net.lobby in settings.ini; one given here is
// kept there.
#pragma once

#include <optional>
#include <string>

#include "view/NetPlay.h"

struct LobbyArgs {
  std::optional<std::string> lobby;    // --lobby's value
  std::optional<net::LobbyWant> want;  // --create, --room, --spectate
  std::string code;
  std::optional<int> fighter;          // --fighter
  std::string wantOption;              // the option that set `want`, for messages
};

// Takes argv[*i] when it is one of these options (moving *i past its value).
// Returns false when it is none of them; sets *error for a bad one.
bool TakeLobbyArg(int argc, char** argv, int* i, LobbyArgs* args, std::string* error);

// Completes the request: the lobby's address (from --lobby or the settings),
// the room. Nothing when no lobby option was given. Sets *error when they do
// not fit together.
std::optional<NetPlayRequest> LobbyRequest(const LobbyArgs& args, std::string* error);
