#include "TellurixFrame.h"

TellurixFrame::TellurixFrame(const wxString& title, const wxPoint& pos, const wxSize& size, int, wxChar**)
    : wxFrame(nullptr, wxID_ANY, title, pos, size) {}
