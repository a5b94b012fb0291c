/*
 * Edits binary values in a wxWidgets property grid as hex text. The grid item opens BinaryDataDlg
 * through OnButtonClick, either modally or through a runner installed with SetDialogRunner. On OK,
 * the dialog's hex digits, stripped of blanks and line breaks, become the item's value. Inside the
 * dialog each edit of the hex control runs ReformatBinaryData, which regroups the digits and puts
 * the caret back, then UpdateAsciiData, which decodes the digits again into the character view.
 * Text typed into the grid item itself is filtered by one shared HEXStringValidator.
 */
#include "BinaryDataProperty.h"

#include <string>

#include <wx/panel.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>

#include "DataConversion.h"

// ---------------------------------------------------------------------------------------------------------------------
// HEXStringValidator
// ---------------------------------------------------------------------------------------------------------------------

HEXStringValidator::HEXStringValidator(wxString* pValue) : wxTextValidator(wxFILTER_INCLUDE_CHAR_LIST, pValue) {
    // With wxFILTER_INCLUDE_CHAR_LIST each typed character is checked against this list of
    // one-character strings, so any other character, blanks included, is refused.
    wxArrayString includes;
    for (const wxChar* p = wxT("abcdefABCDEF0123456789"); *p; ++p) {
        includes.Add(wxString(*p));
    }
    SetIncludes(includes);
}

// ---------------------------------------------------------------------------------------------------------------------
// BinaryDataDlg
// ---------------------------------------------------------------------------------------------------------------------

BinaryDataDlg::BinaryDataDlg(wxWindow* parent, const wxString& label, const wxString& value)
    : OkAndCancelDlg(parent, wxID_ANY, wxString::Format(wxT("Binary Data Editor(%s)"), label), wxDefaultPosition,
                     wxDefaultSize,
                     wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER,
                     wxT("OkAndCancelDlg")),
      hexValidator_(nullptr) {
    wxPanel* pPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    // A modern-family font gives fixed pitch, so the digits and characters line up in columns; the
    // flags limit SetStyle to the font's face, size, weight, italic and underline.
    fixedPitchStyle_.SetFont(wxFont(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false));
    fixedPitchStyle_.SetFlags(wxTEXT_ATTR_FONT_FACE | wxTEXT_ATTR_FONT_SIZE | wxTEXT_ATTR_FONT_WEIGHT |
                              wxTEXT_ATTR_FONT_ITALIC | wxTEXT_ATTR_FONT_UNDERLINE);
    const long style = wxTE_MULTILINE | wxTE_RICH2 | wxBORDER_SUNKEN;
    pTCBinaryData_ =
        new wxTextCtrl(pPanel, widBinaryData, wxEmptyString, wxDefaultPosition, wxDefaultSize, style, hexValidator_);
    pTCBinaryData_->SetDefaultStyle(fixedPitchStyle_);
    pTCAsciiData_ =
        new wxTextCtrl(pPanel, widAsciiData, wxEmptyString, wxDefaultPosition, wxDefaultSize, style | wxTE_READONLY);
    pTCAsciiData_->SetDefaultStyle(fixedPitchStyle_);
    // The text may not be laid out again while the toolkit is still appending it (it keeps positions in the text
    // across the notification), so the first layout follows the append and only later changes reformat at once.
    WriteToTextCtrl(pTCBinaryData_, value, fixedPitchStyle_);
    ReformatBinaryData();
    UpdateAsciiData();
    // Bound only after the setup calls above; they use ChangeValue, which sends no wxEVT_TEXT, so
    // the handler fires for user edits only.
    Bind(wxEVT_TEXT, &BinaryDataDlg::OnBinaryDataTextChanged, this, widBinaryData);

    wxBoxSizer* pDataSizer = new wxBoxSizer(wxHORIZONTAL);
    // Proportions 2 to 1 give the hex view about twice the width of the character view, matching
    // its 35 visible characters per line against 19.
    pDataSizer->Add(pTCBinaryData_, wxSizerFlags(2).Expand());
    pDataSizer->Add(pTCAsciiData_, wxSizerFlags(1).Expand());
    wxBoxSizer* pTopDownSizer = new wxBoxSizer(wxVERTICAL);
    pTopDownSizer->AddSpacer(10);
    pTopDownSizer->Add(pDataSizer, wxSizerFlags(6).Expand());
    AddButtons(pPanel, pTopDownSizer);
    FinalizeDlgCreation(pPanel, pTopDownSizer);
    SetSize(560, 200);
}

// After the n-th character a line feed is added if lineLength divides n, else a blank if
// groupLength divides n. With 32 and 8, forty digits become four blank-separated groups of 8, a
// line feed, then 8 digits and a trailing blank. Output is appended to, not cleared.
size_t BinaryDataDlg::FormatData(const wxString& input, wxString& output, int lineLength, int groupLength) {
    const size_t length = input.length();
    for (size_t i = 0; i < length; ++i) {
        output += input[i];
        const size_t n = i + 1;
        if (n < 2) {
            continue;
        }
        if (lineLength > 0 && n % static_cast<size_t>(lineLength) == 0) {
            output += wxT('\n');
        } else if (groupLength > 0 && n % static_cast<size_t>(groupLength) == 0) {
            output += wxT(' ');
        }
    }
    return output.length();
}

// Leaves only the bare digits; carriage returns are removed as well in case the control's text
// contains them.
void BinaryDataDlg::RemoveSeparatorChars(wxString& text) {
    text.Replace(wxT(" "), wxEmptyString);
    text.Replace(wxT("\n"), wxEmptyString);
    text.Replace(wxT("\r"), wxEmptyString);
}

wxString BinaryDataDlg::GetBinaryData() const {
    wxString text = pTCBinaryData_->GetValue();
    RemoveSeparatorChars(text);
    return text;
}

void BinaryDataDlg::ReformatBinaryData() {
    wxString text = pTCBinaryData_->GetValue();
    long x = 0;
    long y = 0;
    pTCBinaryData_->PositionToXY(pTCBinaryData_->GetInsertionPoint(), &x, &y);
    // A caret right before a group separator moves behind it, where the next digit will be.
    const long index = x + 36 * y;
    if ((x == 9 || x == 18 || x == 27) && index < static_cast<long>(text.length()) &&
        text[static_cast<size_t>(index)] == wxT(' ')) {
        ++x;
    }
    RemoveSeparatorChars(text);
    wxString formatted;
    FormatData(text, formatted, 32, 8);
    pTCBinaryData_->ChangeValue(formatted);
    // The style is applied again over the whole new text.
    pTCBinaryData_->SetStyle(0, pTCBinaryData_->GetLastPosition(), fixedPitchStyle_);
    // Typing a 33rd digit at the end of a line leaves the caret at column 36; when the text grew,
    // the caret goes to column 1 of the next line, just after the digit that wrapped there.
    if (x == 36 && formatted.length() > lastFormattedLength_) {
        x = 1;
        ++y;
    }
    // Remembered so the next call can tell typing, which lengthens the text, from deletions.
    lastFormattedLength_ = formatted.length();
    const long position = pTCBinaryData_->XYToPosition(x, y);
    // XYToPosition returns -1 for a place the new text lacks, such as after the last digits were
    // deleted; the caret then goes to the end.
    pTCBinaryData_->SetInsertionPoint(position >= 0 ? position : pTCBinaryData_->GetLastPosition());
}

void BinaryDataDlg::UpdateAsciiData() {
    // Digits are decoded two at a time and a trailing lone digit still makes a byte, so "414"
    // gives bytes 0x41 and 0x04, shown as "A.".
    const std::string bytes = BinaryDataFromString(std::string(GetBinaryData().utf8_str()));
    // One character per byte, so each line shows the same 16 bytes as the hex line beside it: control characters and
    // bytes that are not plain ASCII (which would not decode one by one) show as dots.
    wxString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        text += (byte < 32 || byte >= 0x80) ? wxT('.') : static_cast<wxChar>(byte);
    }
    wxString formatted;
    // Sixteen characters a line in groups of 4 match the hex layout of 32 digits in groups of 8.
    FormatData(text, formatted, 16, 4);
    pTCAsciiData_->ChangeValue(formatted);
    pTCAsciiData_->SetStyle(0, pTCAsciiData_->GetLastPosition(), fixedPitchStyle_);
}

void BinaryDataDlg::OnBinaryDataTextChanged(wxCommandEvent&) {
    ReformatBinaryData();
    UpdateAsciiData();
}

// ---------------------------------------------------------------------------------------------------------------------
// wxBinaryDataPropertyClass
// ---------------------------------------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(wxBinaryDataPropertyClass, wxLongStringProperty);

namespace {
// A function-local static is built on first use, so it exists before the first SetDialogRunner or
// OnButtonClick call whatever the order of static initialization.
wxBinaryDataPropertyClass::DialogRunner& Runner() {
    static wxBinaryDataPropertyClass::DialogRunner runner;
    return runner;
}
} // namespace

wxBinaryDataPropertyClass::wxBinaryDataPropertyClass(const wxString& label, const wxString& name, const wxString& value)
    : wxLongStringProperty(label, name, value) {}

void wxBinaryDataPropertyClass::SetDialogRunner(DialogRunner runner) {
    // An empty runner brings back the modal dialog, since OnButtonClick tests the function before
    // calling it.
    Runner() = std::move(runner);
}

bool wxBinaryDataPropertyClass::OnButtonClick(wxPropertyGrid* pGrid, wxString& value) {
    BinaryDataDlg dlg(pGrid, GetLabel(), value);
    // Any result other than wxID_OK, including one a runner returns, leaves value untouched.
    const int result = Runner() ? Runner()(dlg) : dlg.ShowModal();
    if (result != wxID_OK) {
        return false;
    }
    value = dlg.GetBinaryData();
    return true;
}

bool wxBinaryDataPropertyClass::DisplayEditorDialog(wxPropertyGrid* pGrid, wxVariant& value) {
    // A null variant is edited as an empty string.
    wxString text = value.IsNull() ? wxString() : value.GetString();
    if (!OnButtonClick(pGrid, text)) {
        return false;
    }
    value = text;
    return true;
}

wxValidator* wxBinaryDataPropertyClass::DoGetValidator() const {
    return GetClassValidator();
}

wxValidator* wxBinaryDataPropertyClass::GetClassValidator() {
    // WX_PG_DOGETVALIDATOR_ENTRY returns the validator stored by an earlier call, so only the
    // first call builds one; the exit macro stores it for the grid, which deletes it.
    WX_PG_DOGETVALIDATOR_ENTRY()
    static wxString s_value;
    // s_value is static because the validator keeps its address for as long as it lives.
    HEXStringValidator* pValidator = new HEXStringValidator(&s_value);
    WX_PG_DOGETVALIDATOR_EXIT(pValidator)
}

void wxBinaryDataPropertyClass::RegisterClass() {
    // Creates the grid's global state if none exists yet, so registration can run before any grid
    // is made; an earlier entry under the same name is overwritten.
    if (!wxPGGlobalVars) {
        wxPGGlobalVars = new wxPGGlobalVarsClass();
    }
    wxPGGlobalVars->m_dictPropertyClassInfo[wxT("wxBinaryDataProperty")] = wxCLASSINFO(wxBinaryDataPropertyClass);
}

wxPGProperty* wxBinaryDataProperty(const wxString& label, const wxString& name, const wxString& value) {
    return new wxBinaryDataPropertyClass(label, name, value);
}

wxPGProperty* wxBinaryDataProperty(const wxString& label, const wxString& name) {
    return new wxBinaryDataPropertyClass(label, name, wxEmptyString);
}
