/*
 * Provides two modal setting dialogs built on OkAndCancelDlg. SettingHierarchyDlg turns a map from
 * setting name to parent name into a tree under a root named "Base", filled by recursive lookup
 * and shown fully expanded. AssignSettingsToDisplaysDlg shows one read-only drop-down of displays
 * per capture setting. Each drop-down is preselected from a map of setting values to display
 * indices, or spread in turn when that map is empty. The chosen display texts are handed back in
 * row order.
 */
#include "SettingDialogs.h"

#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

// ---------------------------------------------------------------------------------------------------------------
// SettingHierarchyDlg
// ---------------------------------------------------------------------------------------------------------------

SettingHierarchyDlg::SettingHierarchyDlg(wxWindow* parent, const wxString& title,
                                         const std::map<wxString, wxString>& settings)
    : OkAndCancelDlg(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                     wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(10);
    tree_ = new wxTreeCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(300, 250));
    const wxTreeItemId root = tree_->AddRoot("Base");
    // Only entries whose parent chain reaches "Base" appear; an entry hanging off any other name
    // stays out of the tree.
    PopulateTreeCtrl(tree_, root, "Base", settings);
    ExpandAll();
    sizer->Add(tree_, wxSizerFlags(3).Expand());
    AddButtons(panel, sizer);
    FinalizeDlgCreation(panel, sizer);
}

void SettingHierarchyDlg::PopulateTreeCtrl(wxTreeCtrl* tree, const wxTreeItemId& item, const wxString& name,
                                           const std::map<wxString, wxString>& settings) {
    // Each level scans the whole map for entries that name this item as their parent, and map
    // order puts siblings in ascending name order. For example, {"A":"Base", "B":"A", "C":"Base"}
    // gives Base with children A (holding B) and C.
    for (const auto& entry : settings) {
        // A setting naming itself as its parent would never end.
        if (entry.second == name && entry.first != name) {
            const wxTreeItemId child = tree->AppendItem(item, entry.first);
            PopulateTreeCtrl(tree, child, entry.first, settings);
        }
    }
}

void SettingHierarchyDlg::ExpandAll() {
    tree_->ExpandAllChildren(tree_->GetRootItem());
}

// ---------------------------------------------------------------------------------------------------------------
// AssignSettingsToDisplaysDlg
// ---------------------------------------------------------------------------------------------------------------

AssignSettingsToDisplaysDlg::AssignSettingsToDisplaysDlg(wxWindow* parent, const wxString& title,
                                                         const std::vector<std::pair<std::string, int>>& settings,
                                                         const std::map<int, size_t>& settingToDisplay,
                                                         size_t displayCount)
    : OkAndCancelDlg(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                     wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // Makes sure every drop-down has at least one entry for SetSelection below to pick.
    if (displayCount == 0) {
        displayCount = 1;
    }
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(10);
    sizer->Add(new wxStaticText(panel, wxID_ANY,
                                " Whenever a request is returned by\n the driver it will be blitted onto the\n display "
                                "the used capture setting\n has been assigned to."));
    sizer->AddSpacer(10);
    wxArrayString displays;
    for (size_t i = 0; i < displayCount; ++i) {
        // Display entries are numbered from 0, matching the indices stored in settingToDisplay.
        displays.Add(wxString::Format("Display %d", static_cast<int>(i)));
    }
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    for (size_t row = 0; row < settings.size(); ++row) {
        grid->Add(new wxStaticText(panel, wxID_ANY, " " + wxString::FromUTF8(settings[row].first.c_str())),
                  wxSizerFlags().CenterVertical());
        // Each drop-down gets the id 100 plus its row.
        auto* combo = new wxComboBox(panel, 100 + static_cast<int>(row), wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, displays, wxCB_DROPDOWN | wxCB_READONLY);
        combo->SetSelection(
            static_cast<int>(InitialDisplay(row, settings[row].second, settingToDisplay, displayCount)));
        grid->Add(combo, wxSizerFlags().Expand());
        combos_.push_back(combo);
    }
    sizer->Add(grid, wxSizerFlags().Expand());
    AddButtons(panel, sizer);
    FinalizeDlgCreation(panel, sizer);
}

size_t AssignSettingsToDisplaysDlg::InitialDisplay(size_t row, int settingValue,
                                                   const std::map<int, size_t>& settingToDisplay, size_t displayCount) {
    // Keeps the modulo below from dividing by zero.
    if (displayCount == 0) {
        return 0;
    }
    if (settingToDisplay.empty()) {
        // Without a stored mapping, the rows are spread over the displays in turn: five settings
        // on two displays start on 0, 1, 0, 1, 0.
        return row % displayCount;
    }
    // The lookup uses the setting's value, not its row.
    const auto it = settingToDisplay.find(settingValue);
    // A display index the window no longer has would leave the drop-down without a selection.
    return it != settingToDisplay.end() && it->second < displayCount ? it->second : 0;
}

std::vector<wxString> AssignSettingsToDisplaysDlg::GetSelections() const {
    std::vector<wxString> selections;
    for (const wxComboBox* combo : combos_) {
        // The texts are display labels such as "Display 1", one per setting row in the
        // constructor's order.
        selections.push_back(combo->GetValue());
    }
    return selections;
}
