#pragma once
// The dialogs of the capture setting commands: the parent/child hierarchy of the capture settings and the assignment
// of capture settings to image displays.

#include "ValuesFromUserDlg.h"

#include <wx/string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class wxComboBox;
class wxTreeCtrl;
class wxTreeItemId;

// Shows every capture setting below the one it derives from, starting at "Base".
class SettingHierarchyDlg : public OkAndCancelDlg {
public:
    // settings: setting name -> name of its parent setting.
    SettingHierarchyDlg(wxWindow* parent, const wxString& title, const std::map<wxString, wxString>& settings);

    wxTreeCtrl* GetTree() const { return tree_; }

private:
    // Appends, in the map's order, one child of `item` for every setting whose parent is `name` and descends into it.
    void PopulateTreeCtrl(wxTreeCtrl* tree, const wxTreeItemId& item, const wxString& name,
                          const std::map<wxString, wxString>& settings);
    void ExpandAll();

    wxTreeCtrl* tree_ = nullptr; // child window of the dialog
};

// One row per capture setting with a drop-down of the displays the setting's images go to.
class AssignSettingsToDisplaysDlg : public OkAndCancelDlg {
public:
    // settings: the capture settings (name, value) in dictionary order; settingToDisplay: the current assignment;
    // displayCount: number of image displays (at least 1).
    AssignSettingsToDisplaysDlg(wxWindow* parent, const wxString& title,
                                const std::vector<std::pair<std::string, int>>& settings,
                                const std::map<int, size_t>& settingToDisplay, size_t displayCount);

    // The drop-down of a row (dictionary order); null past the last row.
    wxComboBox* GetComboBox(size_t row) const { return row < combos_.size() ? combos_[row] : nullptr; }
    size_t GetRowCount() const { return combos_.size(); }
    // The text of every row's drop-down, in row order.
    std::vector<wxString> GetSelections() const;

    // The display a row proposes when the dialog opens.
    static size_t InitialDisplay(size_t row, int settingValue, const std::map<int, size_t>& settingToDisplay,
                                 size_t displayCount);

private:
    std::vector<wxComboBox*> combos_; // child windows of the dialog
};
