// The application: reads the command line, finds the art, and opens the main
// window with the game in it.
#include <unistd.h>
#include <wx/app.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/CmdUI.h"
#include "platform/ImageFile.h"
#include "shell/GameCanvas.h"
#include "shell/MainFrm.h"

#ifndef VANTROK_DATA_DIR
#define VANTROK_DATA_DIR ""
#endif

namespace {
// The program's icon file, found once at start-up; empty when there is none.
std::string g_iconPath;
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
    frame->Show();
    return true;
  }

 private:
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
      "Usage: vantrok [--help] [--version]\n"
      "\n"
      "Vantrok, a two-fighter fighting game. Choose a mode and both fighters\n"
      "with the mouse, then fight:\n"
      "  Player 1: W jump, S guard, A/D move, J K L U I O attacks 1-6\n"
      "  Player 2: arrows (up jump, down guard, left/right move), keypad 1-6 attacks\n"
      "  Esc ends a fight; any key leaves the game-over screen.\n"
      "\n"
      "The art is read from ./images when the current directory has one,\n"
      "otherwise from the installed copy.\n");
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

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Vantrok V1.0\n");
      return 0;
    }
    std::fprintf(stderr, "vantrok: unknown option '%s' (try --help)\n", argv[i]);
    return 2;
  }
  // An images folder in the current directory wins whole: a picture missing
  // from it is missing, not taken from the installed copy.
  const std::string installed = InstalledArtRoot();
  std::error_code ec;
  if (!std::filesystem::is_directory("images", ec)) SetArtFallbackRoot(installed);
  g_iconPath = IconPath(installed);
  return wxEntry(argc, argv);
}
