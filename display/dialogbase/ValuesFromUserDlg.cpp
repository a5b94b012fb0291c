/*
 * Provides the common pieces of the program's dialogs and a few helpers that go with them. A
 * derived dialog places its controls on a panel, calls AddButtons to append the button row to the
 * panel's sizer, then calls FinalizeDlgCreation to size itself. The event table sends the three
 * button ids to private forwarders, which call the virtual handlers. WriteToTextCtrl appends
 * coloured log lines, WriteFile stores a byte block and reports the outcome through it, and Split
 * cuts a string at a separator.
 */
#include "ValuesFromUserDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <cstdio>

wxBEGIN_EVENT_TABLE(OkAndCancelDlg, wxDialog) EVT_BUTTON(OkAndCancelDlg::widBtnOk, OkAndCancelDlg::OnBtnOkEvt)
    EVT_BUTTON(OkAndCancelDlg::widBtnCancel, OkAndCancelDlg::OnBtnCancelEvt)
        EVT_BUTTON(OkAndCancelDlg::widBtnApply, OkAndCancelDlg::OnBtnApplyEvt) wxEND_EVENT_TABLE()

            OkAndCancelDlg::OkAndCancelDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                           const wxSize& size, long style, const wxString& name)
    : wxDialog(parent, id, title, pos, size, style, name) {}

// The buttons are created as children of `panel`, so `sizer` must belong to that panel. The
// stretch spacer pushes them to the right. Only Apply gets a 7-pixel border on every side.
void OkAndCancelDlg::AddButtons(wxWindow* panel, wxSizer* sizer, bool withApply) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer(100);
    pBtnOk_ = new wxButton(panel, widBtnOk, "&Ok");
    buttons->Add(pBtnOk_);
    pBtnCancel_ = new wxButton(panel, widBtnCancel, "&Cancel");
    buttons->Add(pBtnCancel_);
    if (withApply) {
        pBtnApply_ = new wxButton(panel, widBtnApply, "&Apply");
        buttons->Add(pBtnApply_, wxSizerFlags().Border(wxALL, 7));
    }
    sizer->AddSpacer(10);
    sizer->Add(buttons, wxSizerFlags().Expand());
}

// The order matters. The sizer is attached first, then its minimum becomes the dialog's size hints
// and client size, and finally the resulting size becomes the minimum, so the user can't shrink
// the dialog below its laid-out size.
void OkAndCancelDlg::FinalizeDlgCreation(wxWindow* panel, wxSizer* sizer) {
    panel->SetSizer(sizer);
    sizer->SetSizeHints(this);
    SetClientSize(sizer->GetMinSize());
    SetSizeHints(GetSize());
}

void WriteToTextCtrl(wxTextCtrl* control, const wxString& text, const wxTextAttr& attr) {
    if (control == nullptr) {
        return;
    }
    // The end position is read before appending, so the style covers only the new text.
    const long start = control->GetLastPosition();
    control->AppendText(text);
    const long end = control->GetLastPosition();
    control->SetStyle(start, end, attr);
    control->ScrollLines(1);
    control->ShowPosition(end);
}

bool WriteFile(const void* data, size_t length, const wxString& path, wxTextCtrl* control) {
    std::FILE* file = std::fopen(path.fn_str(), "wb");
    if (file == nullptr) {
        WriteToTextCtrl(control, wxString::Format("Storing of %s failed. Could not open file.\n", path),
                        wxTextAttr(*wxRED));
        return false;
    }
    // A zero length or null data writes nothing. With length 0 the call still succeeds if the file
    // closes, while null data with length 5 leaves written at 0 and fails.
    size_t written = (length > 0 && data != nullptr) ? std::fwrite(data, 1, length, file) : 0;
    // The data may still sit in the stream's buffer: a failing flush means it did not all reach the file.
    if (std::fflush(file) != 0) {
        written = 0;
    }
    const bool closed = std::fclose(file) == 0;
    if (written != length || !closed) {
        WriteToTextCtrl(control, wxString::Format("Storing of %s failed. Could not write all data.\n", path),
                        wxTextAttr(*wxRED));
        return false;
    }
    WriteToTextCtrl(control, wxString::Format("Storing of %s was successful.\n", path), wxTextAttr(*wxBLACK));
    return true;
}

size_t Split(const wxString& text, const wxString& separator, std::vector<wxString>& pieces) {
    pieces.clear();
    if (text.empty()) {
        return 0;
    }
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces.size();
    }
    size_t start = 0;
    while (true) {
        // Empty pieces are skipped: "a,,b," with "," yields "a" and "b" and returns 2. A text made
        // only of separators yields 0 pieces.
        const size_t pos = text.find(separator, start);
        if (pos == wxString::npos) {
            if (start < text.length()) {
                pieces.push_back(text.substr(start));
            }
            break;
        }
        if (pos > start) {
            pieces.push_back(text.substr(start, pos - start));
        }
        start = pos + separator.length();
    }
    return pieces.size();
}
