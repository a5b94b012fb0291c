/*
 * Builds a floating tool frame holding one ImageCanvas, fitted to the window with mouse and
 * keyboard handling off, and with this frame as the canvas's event target. The rectangle comes
 * from `load` at construction and goes to `save` at destruction; a close that can be vetoed only
 * hides the frame.
 */
#include "MonitorDisplay.h"

#include "CaptureEvents.h"
#include "ImageCanvas.h"

#include <wx/panel.h>
#include <wx/sizer.h>

MonitorDisplay::MonitorDisplay(wxWindow* parent, LoadRect load, SaveRect save)
    : wxFrame(parent, wxID_ANY, "Monitor Display", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxRESIZE_BORDER | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW),
      save_(std::move(save)) {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    canvas_ = new ImageCanvas(this, panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER, "ImageCanvas", true);
    canvas_->SetScaling(true);
    canvas_->HandleMouseAndKeyboardEvents(false);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(canvas_, 1, wxEXPAND);
    panel->SetSizer(sizer);
    SetMinSize(wxSize(100, 66));
    const wxRect defaultRect(0, 0, 150, 100);
    // Without a load function the frame opens at 150 by 100.
    SetSize(load ? load(defaultRect, CONFIG_SECTION_) : defaultRect);
    Bind(wxEVT_CLOSE_WINDOW, &MonitorDisplay::OnClose, this);
}

MonitorDisplay::~MonitorDisplay() {
    if (save_) {
        save_(this, CONFIG_SECTION_);
    }
}

void MonitorDisplay::OnClose(wxCloseEvent& e) {
    if (!e.CanVeto()) {
        e.Skip(); // the program is going away: let the frame be destroyed
        return;
    }
    e.Veto();
    // An inactive canvas stores no new images while hidden; the frame and its canvas stay alive.
    canvas_->SetActive(false);
    Hide();
    wxWindow* parent = GetParent();
    if (parent != nullptr) {
        // Queued rather than processed at once, carrying the parent's own id.
        wxQueueEvent(parent->GetEventHandler(), new wxCommandEvent(monitorImageClosed, parent->GetId()));
    }
}
