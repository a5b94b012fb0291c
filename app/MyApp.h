#pragma once
#include "TellurixFrame.h"

#include <wx/app.h>
#include <wx/weakref.h>

class MyApp : public wxApp {
public:
    bool OnInit() override;
    int FilterEvent(wxEvent& event) override;

    // Registers the image file handlers (GIF, JPEG, PNG, TIFF). Safe to call more than once.
    static void RegisterHandlers();

private:
    void OnFirstIdle(wxIdleEvent& e);
    // The main window; owned by the toolkit (top-level window). Becomes null when the window is destroyed.
    wxWeakRef<TellurixFrame> frame_;
    bool reportStartupTime_ = false;
    // Milliseconds since the process started, taken when the start-up timing is asked for.
    double toolkitReadyMs_ = 0.0;
    double windowBuiltMs_ = 0.0;
};
