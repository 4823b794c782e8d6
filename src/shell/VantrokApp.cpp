// The application: creates the main window with the game in it.
#include <wx/app.h>

#include "shell/MainFrm.h"

class CVantrokApp : public wxApp {
 public:
  bool OnInit() override {
    SetAppName("Vantrok");
    auto* frame = new CMainFrame();
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(CVantrokApp);
