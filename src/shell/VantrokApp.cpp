// The application: reads the command line, finds the art, and opens the main
// window with the game in it.
#include <fcntl.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/SdlOutput.h"
#include "i18n/Catalogue.h"
#include "platform/CmdUI.h"
#include "platform/ImageFile.h"
#include "shell/CommandLine.h"
#include "shell/GameCanvas.h"
#include "shell/LobbyArgs.h"
#include "shell/MainFrm.h"
#include "shell/Version.h"
#include "settings/Settings.h"
#include "replay/Replay.h"
#include "sim/Simulator.h"
#include "net/EnetTransport.h"
#include "portmap/PortMapper.h"
#include "view/NetPlay.h"
#include "view/VantrokView.h"

#ifndef VANTROK_DATA_DIR
#define VANTROK_DATA_DIR ""
#endif
#ifndef VANTROK_LOCALE_DIR
#define VANTROK_LOCALE_DIR ""
#endif

namespace {
// The program's icon file, found once at start-up; empty when there is none.
std::string g_iconPath;
// The replay to play at start-up (--replay), read and checked before the
// toolkit starts.
std::optional<replay::Replay> g_replay;
// The folder of the sounds, found once at start-up, and the sound device.
std::string g_soundFolder;
std::unique_ptr<audio::SdlOutput> g_sound;
// A network match asked for on the command line.
std::optional<NetPlayRequest> g_netRequest;

// SIGTERM, SIGINT and SIGHUP: the handler writes the signal's number to a
// pipe the main loop reads (TakeQuitSignal); a second signal ends the
// program at once.
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_quitSignals = 0;

extern "C" void NoteQuitSignal(int signal) {
  if (g_quitSignals) _exit(128 + signal);
  g_quitSignals = 1;
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (write(g_signalPipe[1], &number, 1) < 0) {
    // Nothing to do in a signal handler: the pipe is never full.
  }
  errno = saved;
}

void CatchQuitSignals() {
  if (pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = NoteQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// The signal noted since the last look, or 0.
int TakeQuitSignal() {
  unsigned char number = 0;
  if (g_signalPipe[0] < 0 || read(g_signalPipe[0], &number, 1) != 1) return 0;
  return number;
}
}  // namespace

class CVantrokApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("Vantrok");
    SetVendorName("Local AppWizard-Generated Applications");
    wxImage::AddHandler(new wxPNGHandler);
    auto* frame = new CMainFrame();
    // The icon the art generator drew, beside the images it drew. A damaged
    // icon file costs the icon, never a message.
    if (!g_iconPath.empty()) {
      wxLogNull quiet;
      wxIcon loaded;
      if (loaded.LoadFile(g_iconPath, wxBITMAP_TYPE_PNG) && loaded.IsOk()) frame->SetIcon(loaded);
    }
    Bind(wxEVT_MENU, &CVantrokApp::OnAppAbout, this, WxCommandId(ID_APP_ABOUT));
    // A logout, Ctrl-C or kill ends the game as closing its window does, so
    // that a port mapping is removed: the signal's handler only writes to a
    // pipe (QuitSignals), which the main loop reads every 100 ms.
    m_signals.Start(100);
    // What an earlier run left on the router (killed before it removed its
    // mapping) is removed, in the background.
    if (NetPlay::PortMappingWanted()) {
      portmap::RemoveLeftMappings(settings::DataDir().string(), portmap::RouterMapperFor);
    }
    // The device opens in the background; the game never waits for it.
    g_sound = std::make_unique<audio::SdlOutput>();
    g_sound->Open(g_soundFolder);
    if (CVantrokView* view = frame->GetView()) view->SetSoundOutput(g_sound.get());
    if (g_replay && frame->GetView()) frame->GetView()->StartPlayback(*g_replay);
    frame->Show();
    if (g_netRequest) frame->GetView()->StartNetMatch(*g_netRequest);
    return true;
  }

  // The main window and its view are gone by now.
  int OnExit() override {
    g_sound.reset();
    return wxApp::OnExit();
  }

 private:
  // Reads the signals' pipe from the main loop; after SIGTERM, SIGINT or
  // SIGHUP the window closes the normal way.
  class SignalTimer : public wxTimer {
   public:
    void Notify() override {
      const int signal = TakeQuitSignal();
      if (signal) OnQuitSignal(signal);
    }
  };
  SignalTimer m_signals;

  static void OnQuitSignal(int signal) {
    std::fprintf(stderr, "vantrok: %s: leaving\n", strsignal(signal));
    std::fflush(stderr);
    // A box open over the window (a message, a dialog) ends first; the
    // window closes from the event loop, as when the player closes it.
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(w);
      if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    }
    if (!wxTheApp) return;
    wxTheApp->CallAfter([] {
      for (wxWindow* w : wxTopLevelWindows) w->Close(true);
    });
    wxWakeUpIdle();
  }

  void OnAppAbout(wxCommandEvent&) {
    if (auto* frame = dynamic_cast<CMainFrame*>(GetTopWindow())) {
      frame->GetCanvas()->DoModalDialog(IDD_ABOUTBOX);
    }
  }
};

wxIMPLEMENT_APP_NO_MAIN(CVantrokApp);

namespace {

void PrintUsage() {
  std::printf(
      "Usage: vantrok [--help] [--version] [--lang zh|en]\n"
      "       vantrok --replay FILE\n"
      "       vantrok --simulate [--fights N] [--seed S] [--pair A:B] [--p1 WHO] [--p2 WHO]\n"
      "                          [--csv FILE] [--rules classic|competitive]\n"
      "       vantrok --simulate --ladder [--fights N] [--seed S]\n"
      "       vantrok --simulate --balance [--rules classic|competitive] [--fights N] [--seed S] [--short]\n"
      "       vantrok --host [PORT] | --join HOST[:PORT] [--input-delay N|auto]\n"
      "       vantrok --spectate HOST[:PORT]\n"
      "       vantrok --lobby HOST[:PORT] --create | --room CODE | --spectate CODE\n"
      "               [--fighter NAME] [--input-delay N|auto]\n"
      "\n"
      "Vantrok, a two-fighter fighting game. Choose a mode and both fighters\n"
      "with the mouse, the keyboard (arrow keys or W/A/S/D move, Enter, Space\n"
      "or J chooses) or a game pad (D-pad or left stick moves, A chooses), then\n"
      "fight:\n"
      "  Player 1: W jump, S guard, A/D move, J K L U I O attacks 1-6\n"
      "  Player 2: arrows (up jump, down guard, left/right move), keypad 1-6 attacks\n"
      "  Pads: the first pad plays player 1, the second player 2 (D-pad or left\n"
      "  stick moves and jumps, X Y RB A B RT attacks 1-6); keys and buttons can\n"
      "  be changed under Options.\n"
      "  Esc ends a fight; any key leaves the game-over screen.\n"
      "  P or Pause pauses, M turns the sound off and on, F2 shows the hit boxes,\n"
      "  F11 or Alt+Enter toggles full screen, Alt or F10 opens the menu bar.\n"
      "\n"
      "The art is read from ./images when the current directory has one,\n"
      "otherwise from the installed copy; the sounds likewise from ./sounds.\n"
      "\n"
      "  --lang zh|en  show the game in Chinese or English, and keep that choice;\n"
      "                by default the desktop's language (LANGUAGE, LC_ALL,\n"
      "                LC_MESSAGES, LANG) decides, Chinese unless it asks for English\n"
      "\n"
      "--replay plays a recorded fight (every fight is kept in\n"
      "$XDG_DATA_HOME/vantrok/replays); Space pauses, 1 and 4 set the speed,\n"
      "Right steps one tick, F2 shows the hit boxes, Esc ends the playback.\n"
      "\n"
      "--simulate runs computer-against-computer fights without a window and\n"
      "prints the figures of each pairing (default: 100 fights of every\n"
      "pairing, seed 1; A and B are Velmora or Zantho). WHO plays a side: a\n"
      "computer level 1 (easiest) to 4, 5 (the expert, which learns the player),\n"
      "classic (the default), or a player bot:\n"
      "bot:mash, bot:space, bot:guard-punish, bot:jump-in, the human-paced\n"
      "bot:newcomer, bot:intermediate, bot:good, or a pattern (bot:attack1..6,\n"
      "bot:loop1..6, bot:hold-guard, bot:stand-still, bot:hold-jump,\n"
      "bot:walk-away; also as pattern:attackN, pattern:loopN, pattern:slowloopN,\n"
      "pattern:guard, pattern:still, pattern:jump, pattern:away). --rules\n"
      "competitive plays the competitive rules.\n"
      "--balance prints the balance report (human-paced bots, player 1 against\n"
      "player 2, patterns, how fights end, with 95%% intervals; exit 1 when a goal\n"
      "is missed). --ladder runs every\n"
      "level against the one below and every bot against every level, and\n"
      "prints the table with the goals the levels are tuned to.\n"
      "\n"
      "A match against another program over the network (each side plays its\n"
      "own fighter with either key set):\n"
      "  --host [PORT]        wait for the other player on PORT (default 7770)\n"
      "  --join HOST[:PORT]   join the match of HOST (default port 7770)\n"
      "  --input-delay N|auto ticks before a key takes effect, 0-4; auto (the\n"
      "                       default) chooses from the round trip\n"
      "  --spectate HOST[:PORT]  watch the match hosted at HOST (up to 8 watch)\n"
      "In the match F3 shows the link (ping, input delay, rollbacks, losses);\n"
      "after the knock-out Enter asks for a rematch and Esc leaves.\n"
      "\n"
      "Or through a lobby, where neither side needs an open port: one creates a\n"
      "room and tells the other its code; the game finds the way (on the LAN,\n"
      "directly through both routers, or through the lobby's relay):\n"
      "  --lobby HOST[:PORT]  the lobby (default port 7780; kept as net.lobby in\n"
      "                       settings.ini, so later runs may leave it out)\n"
      "  --create             create a room: its code shows on the screen and as\n"
      "                       'vantrok: room CODE' on stderr\n"
      "  --room CODE          join the room CODE (case, spaces and dashes do not matter)\n"
      "  --spectate CODE      watch the room CODE\n"
      "  --fighter NAME       pick this fighter (Velmora or Zantho) as soon as the\n"
      "                       network match's pick screen shows\n"
      "\n"
      "Options with a value may also be written --option=value.\n");
}

// The installed art: beside the program (../share/vantrok), or where the
// build was configured to install it.
std::string InstalledArtRoot() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = exe.parent_path().parent_path() / "share" / "vantrok";
    if (std::filesystem::is_directory(beside / "images", ec)) return beside.string();
  }
  const std::filesystem::path configured = VANTROK_DATA_DIR;
  if (!configured.empty() && std::filesystem::is_directory(configured / "images", ec)) {
    return configured.string();
  }
  return {};
}

// The icon in ./icons (a build directory), else the one installed under
// `installedRoot`.
std::string IconPath(const std::string& installedRoot) {
  std::error_code ec;
  if (std::filesystem::is_regular_file("icons/vantrok.png", ec)) return "icons/vantrok.png";
  if (installedRoot.empty()) return {};
  const std::string installed = installedRoot + "/icons/vantrok.png";
  return std::filesystem::is_regular_file(installed, ec) ? installed : std::string();
}

// Where the catalogues of the texts are: locale/ beside the program (a build
// directory), the installed share/locale, the configured one.
std::vector<std::string> CatalogueDirs() {
  std::vector<std::string> dirs;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    dirs.push_back((exe.parent_path() / "locale").string());
    dirs.push_back((exe.parent_path().parent_path() / "share" / "locale").string());
  }
  dirs.push_back(VANTROK_LOCALE_DIR);
  return dirs;
}

// Puts the player's language in force; `--lang` is remembered.
void SetUpLanguage(const char* commandLine) {
  settings::Settings& saved = settings::AppSettings();
  const std::string kept = saved.GetString("ui.language", "");
  const i18n::Language language = i18n::ChooseLanguage(
      commandLine, kept.c_str(), i18n::LanguageFromEnvironment());
  if (commandLine && kept != i18n::LanguageCode(language)) {
    saved.Set("ui.language", i18n::LanguageCode(language));
    settings::SaveAndTell(saved);
  }
  std::string message;
  if (!i18n::UseLanguage(language, CatalogueDirs(), &message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

// Whether `file` can be written, found without harming it: an existing file
// is opened for appending, a new one made and removed again.
bool CanWrite(const std::string& file, std::string* why) {
  std::error_code ec;
  const bool existed = std::filesystem::exists(file, ec);
  if (existed && std::filesystem::is_directory(file, ec)) {
    *why = "it is a folder";
    return false;
  }
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  ::close(fd);
  if (!existed) ::unlink(file.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Sorted first: the version, the help, the simulator or the game, whatever
  // the order of the options.
  const shell::CommandLine sorted = shell::SortCommandLine(shell::SplitOptionValues(argc, argv));
  switch (sorted.run) {
    case shell::CommandLine::Run::Error:
      std::fprintf(stderr, "vantrok: %s\n", sorted.error.c_str());
      return 2;
    case shell::CommandLine::Run::Version:
      std::printf("vantrok %s\n", VANTROK_VERSION);
      return 0;
    case shell::CommandLine::Run::Help:
      PrintUsage();
      return 0;
    case shell::CommandLine::Run::Simulate: {
      // The fight simulator needs no display: it runs before the toolkit
      // starts. The file for the figures is tried first, not after minutes
      // of fights.
      const std::vector<std::string>& args = sorted.simulator;
      sim::Options options;
      std::string error;
      if (sim::ParseOptions(args, &options, &error) && !options.csvFile.empty() &&
          !CanWrite(options.csvFile, &error)) {
        std::fprintf(stderr, "vantrok: cannot write %s (%s)\n", options.csvFile.c_str(), error.c_str());
        return 1;
      }
      return sim::Main(args);
    }
    case shell::CommandLine::Run::Game: break;
  }
  const std::vector<std::string>& split = sorted.game;
  std::vector<char*> splitArgv;
  for (const std::string& a : split) splitArgv.push_back(const_cast<char*>(a.c_str()));
  argc = static_cast<int>(splitArgv.size());
  splitArgv.push_back(nullptr);
  argv = splitArgv.data();
  std::string langValue;  // --lang's value, in lower case
  bool hosting = false;
  bool joining = false;
  const char* lang = nullptr;
  // Our own options are taken out; the rest go to the toolkit.
  std::vector<char*> rest{argv[0]};
  int inputDelay = net::kAutoInputDelay;  // from --input-delay
  bool inputDelayGiven = false;
  LobbyArgs lobbyArgs;
  // With a lobby to ask, --spectate's value is a room code (LobbyArgs).
  bool lobbyGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lobby") == 0 || std::strncmp(argv[i], "--lobby=", 8) == 0) lobbyGiven = true;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lang") == 0 || std::strncmp(argv[i], "--lang=", 7) == 0) {
      const char* value = argv[i][6] == '=' ? argv[i] + 7 : (i + 1 < argc ? argv[++i] : "");
      // "EN" and "Zh" too.
      langValue = value;
      for (char& c : langValue) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      i18n::Language parsed;
      if (!i18n::ParseLanguage(langValue, &parsed) || langValue.size() != 2) {
        std::fprintf(stderr, "vantrok: --lang takes zh or en, not '%s'\n", value);
        return 2;
      }
      lang = langValue.c_str();
      continue;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vantrok %s\n", VANTROK_VERSION);
      return 0;
    }
    // The file is read and checked before any window opens.
    if (std::strcmp(argv[i], "--replay") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vantrok: --replay needs a file\n");
        return 2;
      }
      const char* file = argv[++i];
      replay::Replay recorded;
      std::string error;
      if (!replay::Load(file, &recorded, &error)) {
        std::fprintf(stderr, "vantrok: cannot play %s: %s\n", file, error.c_str());
        return 1;
      }
      g_replay = std::move(recorded);
      continue;
    }
    if (std::strcmp(argv[i], "--host") == 0) {
      hosting = true;
      NetPlayRequest request;
      request.host = true;
      request.port = net::kDefaultPort;
      // The port is optional: the next argument when it is not an option
      // ("--host=" leaves an empty one, which is no port).
      if (i + 1 < argc && (argv[i + 1][0] != '-' || argv[i + 1][0] == '\0')) {
        if (!net::ParsePort(argv[i + 1], &request.port)) {
          std::fprintf(stderr, "vantrok: --host: '%s' is no port (1-65535)\n", argv[i + 1]);
          return 2;
        }
        ++i;
      }
      g_netRequest = request;
      continue;
    }
    if (std::strcmp(argv[i], "--join") == 0) {
      joining = true;
      NetPlayRequest request;
      request.host = false;
      if (i + 1 >= argc || !net::ParseHostPort(argv[i + 1], &request.address, &request.port)) {
        std::fprintf(stderr, "vantrok: --join needs HOST[:PORT], e.g. --join 127.0.0.1:7770\n");
        return 2;
      }
      ++i;
      g_netRequest = request;
      continue;
    }
    // --spectate HOST[:PORT]: watch the match hosted there. (With a lobby
    // to ask, its value is a room code instead.)
    if (std::strcmp(argv[i], "--spectate") == 0 && !lobbyGiven) {
      if (joining || hosting) {
        std::fprintf(stderr, "vantrok: --spectate watches a match: it goes without --host or --join\n");
        return 2;
      }
      joining = true;
      NetPlayRequest request;
      request.host = false;
      request.spectate = true;
      if (i + 1 >= argc || !net::ParseHostPort(argv[i + 1], &request.address, &request.port)) {
        std::fprintf(stderr, "vantrok: --spectate needs HOST[:PORT], e.g. --spectate 127.0.0.1:7770\n");
        return 2;
      }
      ++i;
      g_netRequest = request;
      continue;
    }
    if (std::strcmp(argv[i], "--input-delay") == 0) {
      const char* value = i + 1 < argc ? argv[i + 1] : "";
      if (std::strcmp(value, "auto") == 0) {
        ++i;
        inputDelay = net::kAutoInputDelay;
        inputDelayGiven = true;
        continue;
      }
      if (std::strlen(value) != 1 || value[0] < '0' || value[0] > '4') {
        std::fprintf(stderr, "vantrok: --input-delay needs a number of ticks from 0 to 4, or auto\n");
        return 2;
      }
      ++i;
      inputDelay = value[0] - '0';
      inputDelayGiven = true;
      continue;
    }
    // A match through a lobby, and --fighter.
    std::string lobbyError;
    if (TakeLobbyArg(argc, argv, &i, &lobbyArgs, &lobbyError)) {
      if (!lobbyError.empty()) {
        std::fprintf(stderr, "vantrok: %s\n", lobbyError.c_str());
        return 2;
      }
      continue;
    }
    std::fprintf(stderr, "vantrok: unknown option '%s' (try --help)\n", argv[i]);
    return 2;
  }
  if (hosting && joining) {
    std::fprintf(stderr, "vantrok: --host and --join contradict each other: host a match or join one\n");
    return 2;
  }
  SetUpLanguage(lang);
  {
    // Through a lobby (after the settings are read: net.lobby).
    std::string error;
    std::optional<NetPlayRequest> viaLobby = LobbyRequest(lobbyArgs, &error);
    if (!error.empty()) {
      std::fprintf(stderr, "vantrok: %s\n", error.c_str());
      return 2;
    }
    if (viaLobby && g_netRequest) {
      std::fprintf(stderr, "vantrok: %s and %s contradict each other: a match through a lobby or a direct one\n",
                   lobbyArgs.wantOption.c_str(), hosting ? "--host" : "--join");
      return 2;
    }
    if (viaLobby) g_netRequest = viaLobby;
    if (lobbyArgs.fighter && !g_netRequest) {
      std::fprintf(stderr, "vantrok: --fighter goes with a network match (--host, --join, --create, --room)\n");
      return 2;
    }
    if (g_netRequest) g_netRequest->fighter = lobbyArgs.fighter;
  }
  if (inputDelayGiven && !g_netRequest) {
    std::fprintf(stderr, "vantrok: --input-delay goes with a network match (--host, --join, --create, --room)\n");
    return 2;
  }
  if (g_netRequest) {
    // The settings' number, or "auto" (anything not a number is automatic).
    g_netRequest->inputDelay =
        inputDelayGiven ? inputDelay
        : settings::AppSettings().GetString("net.inputDelay", "auto") == "auto"
            ? net::kAutoInputDelay
            : settings::AppSettings().GetInt("net.inputDelay", net::kAutoInputDelay, 0,
                                             net::RollbackSession::kMaxInputDelay);
  }
  // An images folder in the current directory wins whole: a picture missing
  // from it is missing, not taken from the installed copy.
  const std::string installed = InstalledArtRoot();
  std::error_code ec;
  if (!std::filesystem::is_directory("images", ec)) SetArtFallbackRoot(installed);
  g_iconPath = IconPath(installed);
  // Likewise the sounds: ./sounds whole, else the installed copy.
  g_soundFolder = std::filesystem::is_directory("sounds", ec) || installed.empty()
                      ? std::string("sounds")
                      : installed + "/sounds";
  CatchQuitSignals();
  int restCount = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  const int status = wxEntry(restCount, rest.data());
  // The window is gone: a port mapping still being asked for or removed is
  // given its time (the router's answer, then the removal), so that the
  // program leaves nothing open on the router.
  portmap::FinishRemovals(std::chrono::milliseconds(5000));
  return status;
}
