#include "FrameUserInterface.h"

#include <wx/msgdlg.h>
#include <wx/numdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

int FrameUserInterface::MessageBox(const wxString& message, const wxString& caption, long style) {
    return wxMessageBox(message, caption, style, parent_);
}

bool FrameUserInterface::GetNumber(const wxString& message, const wxString& prompt, const wxString& caption, long value,
                                   long min, long max, long& result) {
    const long answer = wxGetNumberFromUser(message, prompt, caption, value, min, max, parent_);
    if (answer < 0) {
        return false;
    }
    result = answer;
    return true;
}

bool FrameUserInterface::StartProgram(const wxString& commandLine) {
    return wxExecute(commandLine, wxEXEC_ASYNC) != 0;
}

void FrameUserInterface::EndProgram() {
    if (parent_ != nullptr) {
        parent_->Close(true);
    }
}

bool FrameUserInterface::AskYesNo(const wxString& message, const wxString& caption) {
    return MessageBox(message, caption, wxYES_NO | wxNO_DEFAULT | wxICON_INFORMATION) == wxYES;
}

void FrameUserInterface::ShowError(const wxString& message, const wxString& caption) {
    MessageBox(message, caption, wxOK | wxICON_EXCLAMATION);
}
