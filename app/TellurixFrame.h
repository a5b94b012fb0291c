#pragma once
#include <wx/frame.h>

class TellurixFrame : public wxFrame {
public:
    TellurixFrame(const wxString& title, const wxPoint& pos, const wxSize& size, int argc, wxChar** argv);
};
