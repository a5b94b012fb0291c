/*
 * Builds a dialog with one caption and one input control per non-null row, laid out in a
 * two-column grid whose second column grows. The controls are kept in controls_ in row order; a
 * spin control is used for a range, a read-only combo box for choices, and an empty text for any
 * other kind. GetValues reads back each control's text in the same order, so its result lines up
 * with the non-null rows that were passed in.
 */
#include "ValueDataDlg.h"

#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

ValuesFromUserDlg::ValuesFromUserDlg(wxWindow* parent, const wxString& title, const std::vector<const ValueData*>& rows)
    : OkAndCancelDlg(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                     wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    wxPanel* pPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* pTopDownSizer = new wxBoxSizer(wxVERTICAL);
    pTopDownSizer->AddSpacer(10);
    wxFlexGridSizer* pGridSizer = new wxFlexGridSizer(2, 5, 5);
    pGridSizer->AddGrowableCol(1, 1);
    // Each control gets the next id, so the third non-null row's control gets 102.
    int id = 100;
    for (const ValueData* pRow : rows) {
        // A null row gets neither caption nor control, so indexes of controls_ count only non-null
        // rows.
        if (!pRow) {
            continue;
        }
        pGridSizer->Add(new wxStaticText(pPanel, wxID_ANY, pRow->GetCaption()), wxSizerFlags().CenterVertical());
        wxControl* pControl = nullptr;
        if (const ValueRangeData* pRange = dynamic_cast<const ValueRangeData*>(pRow)) {
            // The spin control starts at the row's default, limited to the row's minimum and
            // maximum.
            wxSpinCtrl* pSpin = new wxSpinCtrl(pPanel, id, wxString::Format(wxT("%d"), pRange->GetDefault()),
                                               wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, pRange->GetMin(),
                                               pRange->GetMax(), pRange->GetDefault());
            // A step of 1 or less leaves the control's own increment.
            if (pRange->GetStep() > 1) {
                pSpin->SetIncrement(pRange->GetStep());
            }
            pControl = pSpin;
        } else if (const ValueChoiceData* pChoice = dynamic_cast<const ValueChoiceData*>(pRow)) {
            // The first choice is preselected; an empty list gives an empty combo box with no
            // selection.
            wxComboBox* pCombo =
                new wxComboBox(pPanel, id, pChoice->GetChoices().IsEmpty() ? wxString() : pChoice->GetChoices()[0],
                               wxDefaultPosition, wxDefaultSize, pChoice->GetChoices(), wxCB_DROPDOWN | wxCB_READONLY);
            if (!pChoice->GetChoices().IsEmpty()) {
                pCombo->SetSelection(0);
            }
            pControl = pCombo;
        } else {
            // A row of unknown kind still gets a control, so the rows and the controls stay parallel.
            pControl = new wxStaticText(pPanel, id, wxString());
        }
        pGridSizer->Add(pControl, wxSizerFlags().Expand());
        controls_.push_back(pControl);
        ++id;
    }
    // The grid takes all spare height, and its second column takes the spare width.
    pTopDownSizer->Add(pGridSizer, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT, 5));
    // The buttons must be added before the dialog is finalized.
    AddButtons(pPanel, pTopDownSizer);
    FinalizeDlgCreation(pPanel, pTopDownSizer);
}

// A spin value comes back as decimal text (42 gives "42"). A combo box gives its text, and the
// placeholder of an unknown row gives an empty string.
std::vector<wxString> ValuesFromUserDlg::GetValues() const {
    std::vector<wxString> values;
    for (wxControl* pControl : controls_) {
        if (wxSpinCtrl* pSpin = dynamic_cast<wxSpinCtrl*>(pControl)) {
            values.push_back(wxString::Format(wxT("%d"), pSpin->GetValue()));
        } else if (wxComboBox* pCombo = dynamic_cast<wxComboBox*>(pControl)) {
            values.push_back(pCombo->GetValue());
        } else {
            values.push_back(wxString());
        }
    }
    return values;
}
