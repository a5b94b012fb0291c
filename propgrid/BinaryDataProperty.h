#pragma once
// Binary values in the property grid: a text item that accepts hexadecimal digits only, with a button that opens a
// hex editor beside a read-only character view.

#include <functional>

#include <wx/propgrid/props.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "ValuesFromUserDlg.h"

// Accepts the characters 0-9, a-f and A-F only.
class HEXStringValidator : public wxTextValidator {
public:
    // pValue: the string the validator transfers to; may be null. Not owned; must outlive the validator.
    explicit HEXStringValidator(wxString* pValue = nullptr);
};

class BinaryDataDlg : public OkAndCancelDlg {
public:
    enum { widBinaryData = 100, widAsciiData = 101 };

    BinaryDataDlg(wxWindow* parent, const wxString& label, const wxString& value);

    // The hex text without separators.
    wxString GetBinaryData() const;
    // Appends the input to the output, a line feed after every lineLength characters and a blank after every
    // groupLength characters otherwise (not before the first). Returns the output's length.
    static size_t FormatData(const wxString& input, wxString& output, int lineLength, int groupLength);
    static void RemoveSeparatorChars(wxString& text);
    // Lays the hex text out again (16 bytes a line, groups of 4 bytes), keeping the caret where the user typed.
    void ReformatBinaryData();
    // Shows the bytes as characters (control characters as dots), 16 a line like the hex view.
    void UpdateAsciiData();

    wxTextCtrl* GetHexTextCtrl() const { return pTCBinaryData_; }
    wxTextCtrl* GetAsciiTextCtrl() const { return pTCAsciiData_; }

private:
    void OnBinaryDataTextChanged(wxCommandEvent&);

    wxTextCtrl* pTCBinaryData_ = nullptr; // child of the dialog's panel
    wxTextCtrl* pTCAsciiData_ = nullptr;  // child of the dialog's panel
    HEXStringValidator hexValidator_;
    wxTextAttr fixedPitchStyle_;
    size_t lastFormattedLength_ = 0;
};

class wxBinaryDataPropertyClass : public wxLongStringProperty {
    wxDECLARE_DYNAMIC_CLASS(wxBinaryDataPropertyClass);

public:
    explicit wxBinaryDataPropertyClass(const wxString& label = wxPG_LABEL, const wxString& name = wxPG_LABEL,
                                       const wxString& value = wxEmptyString);

    // Opens the editor over the grid; on OK the value becomes the edited hex text and true is returned.
    bool OnButtonClick(wxPropertyGrid* pGrid, wxString& value);
    wxValidator* DoGetValidator() const override;
    // The validator shared by every binary item; made on first use, deleted by the grid at the end.
    static wxValidator* GetClassValidator();
    // Registers the class with the grid's property class registry under "wxBinaryDataProperty" (program start).
    static void RegisterClass();

    // How the editor dialog is shown (modally, unless a test answers instead); returns the dialog's result.
    using DialogRunner = std::function<int(BinaryDataDlg&)>;
    static void SetDialogRunner(DialogRunner runner);

protected:
    bool DisplayEditorDialog(wxPropertyGrid* pGrid, wxVariant& value) override;
};

// The factories of the binary item.
wxPGProperty* wxBinaryDataProperty(const wxString& label, const wxString& name, const wxString& value);
wxPGProperty* wxBinaryDataProperty(const wxString& label, const wxString& name);
