#include "TellurixFrame.h"
#include <wx/app.h>

class MyApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new TellurixFrame("Tellurix", wxDefaultPosition, wxSize(1024, 768), argc, argv);
        frame->Show(true);
        SetTopWindow(frame);
        return true;
    }
};

wxIMPLEMENT_APP(MyApp);
