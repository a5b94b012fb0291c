/*
 * Implements the main window's prompts with standard wxWidgets dialogs, each parented to the
 * stored window so it shows modally over it. Every prompt is virtual, so a derived object can
 * replace any of them. AskYesNo and ShowError go through MessageBox, so overriding MessageBox
 * alone changes them too.
 */
#include "FrameUserInterface.h"

#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/numdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "ValueDataDlg.h"

int FrameUserInterface::MessageBox(const wxString& message, const wxString& caption, long style) {
    return wxMessageBox(message, caption, style, parent_);
}

bool FrameUserInterface::GetNumber(const wxString& message, const wxString& prompt, const wxString& caption, long value,
                                   long min, long max, long& result) {
    const long answer = wxGetNumberFromUser(message, prompt, caption, value, min, max, parent_);
    // wxGetNumberFromUser returns -1 when the user cancels, so any negative answer counts as a
    // cancel and leaves result untouched.
    if (answer < 0) {
        return false;
    }
    result = answer;
    return true;
}

bool FrameUserInterface::StartProgram(const wxString& commandLine) {
    // In asynchronous mode wxExecute returns the new process id, or 0 when the program could not
    // be launched.
    return wxExecute(commandLine, wxEXEC_ASYNC) != 0;
}

void FrameUserInterface::EndProgram() {
    if (parent_ != nullptr) {
        // Forcing the close means the window's close handler cannot veto it.
        parent_->Close(true);
    }
}

bool FrameUserInterface::AskYesNo(const wxString& message, const wxString& caption) {
    // wxNO_DEFAULT makes 'No' the default button, so pressing Enter declines.
    return MessageBox(message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_INFORMATION) == wxYES;
}

void FrameUserInterface::ShowError(const wxString& message, const wxString& caption) {
    MessageBox(message, caption, wxOK | wxICON_EXCLAMATION);
}

wxString FrameUserInterface::SelectFile(const wxString& title, const wxString& wildcard, bool save) {
    wxFileDialog dlg(parent_, title, wxString(), wxString(), wildcard,
                     save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    // A cancel gives an empty path.
    return (dlg.ShowModal() == wxID_OK) ? dlg.GetPath() : wxString();
}

bool FrameUserInterface::GetValues(const wxString& caption, const std::vector<const ValueData*>& rows,
                                   std::vector<wxString>& results) {
    ValuesFromUserDlg dlg(parent_, caption, rows);
    if (dlg.ShowModal() != wxID_OK) {
        return false;
    }
    // The values are copied only on OK; a cancel leaves results as they were.
    results = dlg.GetValues();
    return true;
}

void FrameUserInterface::ShowPopupMenu(wxMenu& menu) {
    if (parent_ != nullptr) {
        parent_->PopupMenu(&menu);
    }
}

wxString FrameUserInterface::GetText(const wxString& message, const wxString& caption, const wxString& value) {
    // The final true centres the box on the parent.
    return wxGetTextFromUser(message, caption, value, parent_, wxDefaultCoord, wxDefaultCoord, true);
}

int FrameUserInterface::GetSingleChoice(const wxString& message, const wxString& caption,
                                        const wxArrayString& choices) {
    wxSingleChoiceDialog dlg(parent_, message, caption, choices, nullptr, wxCHOICEDLG_STYLE);
    dlg.Centre();
    // The selection is read only when the dialog ends with OK.
    return dlg.ShowModal() == wxID_OK ? dlg.GetSelection() : -1;
}

bool FrameUserInterface::GetMultipleChoices(const wxString& message, const wxString& caption,
                                            const wxArrayString& choices, wxArrayInt& selections) {
    wxMultiChoiceDialog dlg(parent_, message, caption, choices, wxCHOICEDLG_STYLE);
    dlg.Centre();
    if (dlg.ShowModal() != wxID_OK) {
        return false;
    }
    selections = dlg.GetSelections();
    return true;
}

int FrameUserInterface::ShowModalDialog(wxDialog& dialog) {
    return dialog.ShowModal();
}
