#pragma once
#include <wx/dialog.h>
#include <wx/string.h>
#include <wx/textctrl.h>

#include <cstddef>
#include <vector>

class wxButton;
class wxPanel;
class wxSizer;

// Base of the program's own dialogs: the Ok/Cancel(/Apply) button row, the final sizing and the three button
// handlers, which derived dialogs override.
class OkAndCancelDlg : public wxDialog {
public:
    // Button identifiers of the row built by AddButtons.
    enum { widBtnOk = 1, widBtnCancel = 2, widBtnApply = 3 };

    OkAndCancelDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                   const wxString& name = "OkAndCancelDlg");

    virtual void OnBtnApply(wxCommandEvent&) {}
    virtual void OnBtnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }
    virtual void OnBtnOk(wxCommandEvent&) { EndModal(wxID_OK); }

protected:
    // Appends a 10 x 10 spacer and the button row (stretch, "&Ok", "&Cancel" and optionally "&Apply") to `sizer`.
    void AddButtons(wxWindow* panel, wxSizer* sizer, bool withApply = false);
    // Makes `sizer` the panel's sizer and sizes the dialog to the sizer's minimum size.
    void FinalizeDlgCreation(wxWindow* panel, wxSizer* sizer);

    // Owned by the dialog (child windows); null until AddButtons created them.
    wxButton* pBtnApply_ = nullptr;
    wxButton* pBtnCancel_ = nullptr;
    wxButton* pBtnOk_ = nullptr;

private:
    // The event table calls these; they forward to the virtual handlers so that overrides are reached.
    void OnBtnApplyEvt(wxCommandEvent& e) { OnBtnApply(e); }
    void OnBtnCancelEvt(wxCommandEvent& e) { OnBtnCancel(e); }
    void OnBtnOkEvt(wxCommandEvent& e) { OnBtnOk(e); }
    wxDECLARE_EVENT_TABLE();
};

// Appends `text` at the end of `control` with `attr` applied to exactly the appended range and keeps the end in
// view. Does nothing for a null control.
void WriteToTextCtrl(wxTextCtrl* control, const wxString& text, const wxTextAttr& attr = wxTextAttr(*wxBLACK));

// Stores `length` bytes at `path` (created or truncated) and reports the outcome into `control`.
// Returns true when every byte was written.
bool WriteFile(const void* data, size_t length, const wxString& path, wxTextCtrl* control);

// Cuts `text` at every occurrence of `separator`, dropping empty pieces. Returns the number of pieces.
size_t Split(const wxString& text, const wxString& separator, std::vector<wxString>& pieces);
