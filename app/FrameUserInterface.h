#pragma once
// The questions and message boxes of the main window. The window asks through this object only, so a test (or a
// script) can answer instead of a user; the default implementation shows the toolkit's modal dialogs.

#include "CaptureThread.h"

#include <wx/arrstr.h>
#include <wx/dynarray.h>
#include <wx/string.h>

#include <vector>

class ValueData;
class wxDialog;
class wxMenu;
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
    // A file dialog: a file to write (save) or an existing file to read; empty when the user cancelled.
    virtual wxString SelectFile(const wxString& title, const wxString& wildcard, bool save);
    // The input dialog of the grids' multi-value actions: one row per entry; on OK the text of each row's control in
    // row order. False when the user cancelled.
    virtual bool GetValues(const wxString& caption, const std::vector<const ValueData*>& rows,
                           std::vector<wxString>& results);
    // A text entry box; the entered text, empty when the user cancelled or entered nothing.
    virtual wxString GetText(const wxString& message, const wxString& caption, const wxString& value);
    // A single-choice dialog (OK, Cancel, resizable, centred); the chosen index, -1 when the user cancelled.
    virtual int GetSingleChoice(const wxString& message, const wxString& caption, const wxArrayString& choices);
    // A multiple-choice dialog (OK, Cancel, resizable, centred); false when the user cancelled, otherwise the chosen
    // indices in ascending order.
    virtual bool GetMultipleChoices(const wxString& message, const wxString& caption, const wxArrayString& choices,
                                    wxArrayInt& selections);
    // Shows one of the window's own dialogs modally; the code it ended with (wxID_OK, wxID_CANCEL).
    virtual int ShowModalDialog(wxDialog& dialog);
    // The context menu of a property grid item at the mouse position; its commands go to the window.
    virtual void ShowPopupMenu(wxMenu& menu);
    // Ends the program at once (the answer 'No' of the health checks).
    virtual void EndProgram();

    bool AskYesNo(const wxString& message, const wxString& caption) override;
    void ShowError(const wxString& message, const wxString& caption) override;

protected:
    wxWindow* parent_;
};
