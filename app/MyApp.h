#pragma once
#include <wx/app.h>

class TellurixFrame;

class MyApp : public wxApp {
public:
    bool OnInit() override;
    int FilterEvent(wxEvent& event) override;

    // Registers the image file handlers (GIF, JPEG, PNG, TIFF). Safe to call more than once.
    static void RegisterHandlers();

private:
    void OnFirstIdle(wxIdleEvent& e);
    // The main window; owned by the toolkit (top-level window), valid until it is destroyed.
    TellurixFrame* frame_ = nullptr;
    bool reportStartupTime_ = false;
};
