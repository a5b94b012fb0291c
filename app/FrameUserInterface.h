#pragma once
// The questions and message boxes of the main window. The window asks through this object only, so a test (or a
// script) can answer instead of a user; the default implementation shows the toolkit's modal dialogs.

#include "CaptureThread.h"

#include <wx/string.h>

class wxWindow;

class FrameUserInterface : public CaptureThreadUserInterface {
public:
    // parent: the main window the dialogs are centred on; not owned, outlives this object.
    explicit FrameUserInterface(wxWindow* parent) : parent_(parent) {}
    ~FrameUserInterface() override = default;

    // A modal message box with the toolkit's style flags (wxYES_NO, wxCANCEL, wxICON_...); returns wxYES, wxNO,
    // wxCANCEL or wxOK.
    virtual int MessageBox(const wxString& message, const wxString& caption, long style);
    // A number entry dialog; false when the user cancelled, otherwise the value (within min and max) in result.
    virtual bool GetNumber(const wxString& message, const wxString& prompt, const wxString& caption, long value,
                           long min, long max, long& result);
    // Starts an external program without waiting for it; false when it could not be started.
    virtual bool StartProgram(const wxString& commandLine);
    // Ends the program at once (the answer 'No' of the health checks).
    virtual void EndProgram();

    bool AskYesNo(const wxString& message, const wxString& caption) override;
    void ShowError(const wxString& message, const wxString& caption) override;

protected:
    wxWindow* parent_;
};
