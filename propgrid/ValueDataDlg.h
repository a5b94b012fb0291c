#pragma once
// The small input dialog of the multi-value actions: one row per value to ask for, either a number within a range
// or one text out of a list.

#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "ValuesFromUserDlg.h"

class wxControl;

// One row of the dialog: its caption.
class ValueData {
public:
    explicit ValueData(const wxString& caption) : caption_(caption) {}
    virtual ~ValueData() = default;
    const wxString& GetCaption() const { return caption_; }

private:
    wxString caption_;
};

// A number between minimum and maximum, stepping by step, starting at the default.
class ValueRangeData : public ValueData {
public:
    ValueRangeData(const wxString& caption, int minimum, int maximum, int step, int defaultValue)
        : ValueData(caption), min_(minimum), max_(maximum), step_(step), def_(defaultValue) {}
    int GetMin() const { return min_; }
    int GetMax() const { return max_; }
    int GetStep() const { return step_; }
    int GetDefault() const { return def_; }

private:
    int min_, max_, step_, def_;
};

// One of the choices.
class ValueChoiceData : public ValueData {
public:
    ValueChoiceData(const wxString& caption, const wxArrayString& choices) : ValueData(caption), choices_(choices) {}
    const wxArrayString& GetChoices() const { return choices_; }

private:
    wxArrayString choices_;
};

class ValuesFromUserDlg : public OkAndCancelDlg {
public:
    // The rows are read while building; the dialog keeps no pointer to them.
    ValuesFromUserDlg(wxWindow* parent, const wxString& title, const std::vector<const ValueData*>& rows);
    // The controls in row order: a wxSpinCtrl for a range, a read-only wxComboBox for choices. Owned by the dialog.
    const std::vector<wxControl*>& GetUserInputControls() const { return controls_; }
    // The text of each row's control in row order: the number of a spin control, the chosen text of a combo box.
    std::vector<wxString> GetValues() const;

private:
    std::vector<wxControl*> controls_;
};
