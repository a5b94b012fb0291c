/*
 * Keeps the property grids this frame created, keyed by window id, and tracks the one the user
 * last worked in as the selected grid. Each grid item carries its PropData object as client data,
 * so the event handlers turn the selected or changed item back into a device component and act on
 * it. Context menu actions read the current selection, which is why a right click first selects
 * the clicked item. Device errors arrive as OstaraAcquireException and are caught in each handler,
 * then written to the log or shown in a message box. The timer, change, selection and right-click
 * handlers end by calling their ...Custom counterparts.
 */
#include "PropGridFrameBase.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/numdlg.h>

#include "PropData.h"
#include "ValueDataDlg.h"

using namespace Ostara::acquire;

namespace {
// Reads the bytes as UTF-8 when building the wxString; every string taken from the acquisition
// library in this file goes through here.
wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// Error code text of the exception; log lines put it in parentheses after the error string.
wxString CodeText(const OstaraAcquireException& e) {
    return FromUtf8(e.getErrorCodeAsString());
}

// Filter for the file dialogs used to load or store binary property values.
const wxChar* const ALL_FILES_WILDCARD = wxT("All types (*.*)|*.*");

// start + r(i * (end - start) / (last - first)), r truncating toward zero and rounding up only a fraction above 0.5.
std::vector<int> BuildValueRange(int first, int last, int start, int end) {
    // Callers check lastIndex >= firstIndex before calling, so count is at least 1.
    std::vector<int> values;
    // Inclusive range: first=2, last=5 gives 4 values, written to indices 2..5.
    const int count = last - first + 1;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A one-element range would divide by zero below, so it gets the start value alone.
        if (last == first) {
            values.push_back(start);
            break;
        }
        // Example with first=0, last=3, start=0, end=10: i=1 gives x=3.333 and then 3; i=2 gives
        // x=6.667 and then 7; i=3 gives 10. The result is 0, 3, 7, 10.
        const double x = static_cast<double>(i) * (static_cast<double>(end) - static_cast<double>(start)) /
                         static_cast<double>(last - first);
        const double truncated = std::trunc(x);
        // An exact .5 stays truncated. For negative x the fraction is negative and never above
        // 0.5, so x=-2.7 becomes -2 (toward zero), not -3.
        const double rounded = (x - truncated > 0.5) ? truncated + 1.0 : truncated;
        values.push_back(static_cast<int>(static_cast<double>(start) + rounded));
    }
    return values;
}
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(PropGridFrameBase, wxFrame)
    EVT_TIMER(wxID_ANY, PropGridFrameBase::OnTimer)
    EVT_PG_CHANGED(PropGridFrameBase::widDriverPropGrid, PropGridFrameBase::OnPropertyChanged)
    EVT_PG_CHANGED(PropGridFrameBase::widDevicePropGrid, PropGridFrameBase::OnPropertyChanged)
    EVT_PG_RIGHT_CLICK(PropGridFrameBase::widDriverPropGrid, PropGridFrameBase::OnPropertyRightClicked)
    EVT_PG_RIGHT_CLICK(PropGridFrameBase::widDevicePropGrid, PropGridFrameBase::OnPropertyRightClicked)
    EVT_PG_SELECTED(PropGridFrameBase::widDriverPropGrid, PropGridFrameBase::OnPropertySelected)
    EVT_PG_SELECTED(PropGridFrameBase::widDevicePropGrid, PropGridFrameBase::OnPropertySelected)
    EVT_BUTTON(wxID_ANY, PropGridFrameBase::OnEditorButton)
    EVT_MENU(PropGridFrameBase::widPopUpExecute, PropGridFrameBase::OnExecutePropGridMethod)
    EVT_MENU(PropGridFrameBase::widPopUpForceRefresh, PropGridFrameBase::OnPopUpPropForceRefresh)
    EVT_MENU(PropGridFrameBase::widPopUpRestoreDefault, PropGridFrameBase::OnPopUpPropRestoreDefault)
    EVT_MENU(PropGridFrameBase::widPopUpReadFromFile, PropGridFrameBase::OnPopUpPropReadFromFileEvt)
    EVT_MENU(PropGridFrameBase::widPopUpWriteToFile, PropGridFrameBase::OnPopUpPropWriteToFileEvt)
    EVT_MENU(PropGridFrameBase::widPopUpAttachCallback, PropGridFrameBase::OnPopUpPropAttachCallbackEvt)
    EVT_MENU(PropGridFrameBase::widPopUpDetachCallback, PropGridFrameBase::OnPopUpPropDetachCallbackEvt)
    EVT_MENU(PropGridFrameBase::widPopUpAppendValue, PropGridFrameBase::OnPopUpPropAppendValue)
    EVT_MENU(PropGridFrameBase::widPopUpDeleteValue, PropGridFrameBase::OnPopUpPropDeleteValue)
    EVT_MENU(PropGridFrameBase::widPopUpSetMultipleFixedValue, PropGridFrameBase::OnPopUpPropSetMultiple_FixedValue)
    EVT_MENU(PropGridFrameBase::widPopUpSetMultipleFromToRange, PropGridFrameBase::OnPopUpPropSetMultiple_FromToRange)
    EVT_MENU(PropGridFrameBase::widPopUpDetailedFeatureInfo, PropGridFrameBase::OnPopUpDetailedFeatureInfo)
wxEND_EVENT_TABLE()
    // clang-format on

    PropGridFrameBase::PropGridFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                         const wxSize& size, long style, const wxString& name)
    : wxFrame(parent, id, title, pos, size, style, name), m_propertyGridTimer(this, widPropGridTimer) {}

// Stops the grid refresh timer first, so no timer event is delivered while the frame is being torn
// down.
PropGridFrameBase::~PropGridFrameBase() {
    m_propertyGridTimer.Stop();
}

// ---------------------------------------------------------------------------------------------------------------------
// Grids
// ---------------------------------------------------------------------------------------------------------------------

wxPropertyGrid* PropGridFrameBase::CreatePropertyGrid(wxWindow* parent, const wxSize& size, int id) {
    // A second call with the same id returns the existing grid, and its parent and size arguments
    // are ignored.
    const auto it = m_propGrids.find(id);
    if (it != m_propGrids.end()) {
        return it->second;
    }
    // Tooltips are on from the start; ConfigureToolTipsForPropertyGrids can switch them later.
    wxPropertyGrid* pGrid =
        new wxPropertyGrid(parent, id, wxDefaultPosition, size,
                           wxSUNKEN_BORDER | wxTAB_TRAVERSAL | wxPG_TOOLTIPS | wxPG_SPLITTER_AUTO_CENTER);
    pGrid->SetLineColour(wxColour(128, 128, 128));
    // The map only looks grids up; as child windows, wx deletes them with their parent.
    m_propGrids[id] = pGrid;
    return pGrid;
}

// Returns nullptr for an id that CreatePropertyGrid never saw.
wxPropertyGrid* PropGridFrameBase::GetPropertyGrid(int id) const {
    const auto it = m_propGrids.find(id);
    return (it == m_propGrids.end()) ? nullptr : it->second;
}

// Only registered grids can become selected. An unknown pointer, nullptr included, is ignored
// without calling OnPropertyGridSelected.
void PropGridFrameBase::SelectPropertyGrid(wxPropertyGrid* pGrid) {
    for (const auto& entry : m_propGrids) {
        if (entry.second == pGrid) {
            m_pSelectedPropGrid = pGrid;
            // Called after the member is updated, so the hook already sees the new grid through
            // m_pSelectedPropGrid.
            OnPropertyGridSelected();
            return;
        }
    }
}

// An unknown id becomes nullptr, which the overload above ignores.
void PropGridFrameBase::SelectPropertyGrid(int id) {
    SelectPropertyGrid(GetPropertyGrid(id));
}

// Tooltip display depends on two flags: the window style bit and the extra style that shows help
// strings as tooltips. Both are set or cleared together on every registered grid.
void PropGridFrameBase::ConfigureToolTipsForPropertyGrids(bool boOn) {
    for (const auto& entry : m_propGrids) {
        wxPropertyGrid* pGrid = entry.second;
        const long style = pGrid->GetWindowStyleFlag();
        // Clearing masks out just this bit and keeps the rest of the style.
        pGrid->SetWindowStyleFlag(boOn ? (style | wxPG_TOOLTIPS) : (style & ~static_cast<long>(wxPG_TOOLTIPS)));
        const long extraStyle = pGrid->GetExtraStyle();
        pGrid->SetExtraStyle(boOn ? (extraStyle | wxPG_EX_HELP_AS_TOOLTIPS)
                                  : (extraStyle & ~static_cast<long>(wxPG_EX_HELP_AS_TOOLTIPS)));
    }
}

// Does nothing for a null item or one that is not in a grid yet.
void PropGridFrameBase::ExpandPropertyRecursively(wxPGProperty* pItem) {
    if (!pItem || !pItem->GetGrid()) {
        return;
    }
    wxPropertyGrid* pGrid = pItem->GetGrid();
    std::vector<wxPGProperty*> parents;
    // Ancestors are collected innermost first. The loop stops at the grid's invisible root, which
    // is never expanded.
    for (wxPGProperty* pParent = pItem->GetParent(); pParent && !pParent->IsRoot(); pParent = pParent->GetParent()) {
        parents.push_back(pParent);
    }
    // Expands in reverse, outermost ancestor first, so each level opens below an already open
    // parent.
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        pGrid->Expand(*it);
    }
    // The item itself is expanded only when it has children to show.
    if (pItem->GetChildCount() > 0) {
        pGrid->Expand(pItem);
    }
}

// Does nothing when the object has no grid item yet (not drawn) or no grid.
void PropGridFrameBase::SelectPropertyInPropertyGrid(PropData* pData) {
    if (!pData || !pData->GetGridItem() || !pData->GetParentGrid()) {
        return;
    }
    wxPropertyGrid* pGrid = pData->GetParentGrid();
    // Switches to the grid that holds the item, so that later menu and editor actions apply to it.
    if (pGrid != m_pSelectedPropGrid) {
        SelectPropertyGrid(pGrid);
    }
    // Expanding before selecting makes sure the selected row is actually shown.
    ExpandPropertyRecursively(pData->GetGridItem());
    pGrid->SelectProperty(pData->GetGridItem());
    pGrid->EnsureVisible(pData->GetGridItem());
}

// Prefers the deeper feature path and falls back to its parent. If neither exists, pData stays
// null and the call below returns at once.
void PropGridFrameBase::ExpandPropertyTreeToDeviceSettings() {
    const GlobalDataStorage* pStorage = GlobalDataStorage::Instance();
    PropData* pData = pStorage->FindFeature(wxT("Setting/Base/Camera/GenICam"));
    if (!pData) {
        pData = pStorage->FindFeature(wxT("Setting/Base/Camera"));
    }
    SelectPropertyInPropertyGrid(pData);
}

// The client data is the PropData that AppendGridItem attached. An item without one gives nullptr,
// as does an empty selection.
PropData* PropGridFrameBase::GetSelectedPropData() const {
    if (!m_pSelectedPropGrid) {
        return nullptr;
    }
    wxPGProperty* pItem = m_pSelectedPropGrid->GetSelection();
    return pItem ? static_cast<PropData*>(pItem->GetClientData()) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------------
// User interaction
// ---------------------------------------------------------------------------------------------------------------------

int PropGridFrameBase::ShowMessageBox(const wxString& message, const wxString& caption, long style) {
    // Parents the box to this frame so that it is modal over it.
    return wxMessageBox(message, caption, style, this);
}

// wxGetNumberFromUser returns -1 on cancel. When min >= 0, any negative answer counts as a cancel.
// When min is negative, only -1 does, so an entered -1 also returns false and result is left
// unchanged.
bool PropGridFrameBase::GetNumberFromUser(const wxString& message, const wxString& prompt, const wxString& caption,
                                          long value, long min, long max, long& result) {
    const long answer = wxGetNumberFromUser(message, prompt, caption, value, min, max, this);
    if (answer < 0 && (min >= 0 || answer == -1)) {
        return false;
    }
    result = answer;
    return true;
}

// Save mode asks before overwriting; open mode accepts only existing files. Cancel returns an
// empty string, which callers test with empty().
wxString PropGridFrameBase::SelectFileFromUser(const wxString& title, const wxString& wildcard, bool boSave) {
    wxFileDialog dlg(this, title, wxString(), wxString(), wildcard,
                     boSave ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST));
    return (dlg.ShowModal() == wxID_OK) ? dlg.GetPath() : wxString();
}

// results is replaced only when the dialog ends with OK.
bool PropGridFrameBase::GetValuesFromUser(const wxString& caption, const std::vector<const ValueData*>& rows,
                                          std::vector<wxString>& results) {
    ValuesFromUserDlg dlg(this, caption, rows);
    if (dlg.ShowModal() != wxID_OK) {
        return false;
    }
    results = dlg.GetValues();
    return true;
}

// Walks up the window chain so the message goes through the owning frame's ShowMessageBox. If no
// such frame is found, it falls back to a plain box parented to pContext.
int PropGridMessageBox(wxWindow* pContext, const wxString& message, const wxString& caption, long style) {
    for (wxWindow* pWindow = pContext; pWindow; pWindow = pWindow->GetParent()) {
        if (PropGridFrameBase* pFrame = dynamic_cast<PropGridFrameBase*>(pWindow)) {
            return pFrame->ShowMessageBox(message, caption, style);
        }
    }
    return wxMessageBox(message, caption, style, pContext);
}

// Blocks until the menu closes. A chosen entry is dispatched as a menu event to the handlers in
// the event table.
void PropGridFrameBase::ShowPopupMenu(wxMenu& menu) {
    PopupMenu(&menu);
}

// ---------------------------------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------------------------------

void PropGridFrameBase::OnTimer(wxTimerEvent& e) {
    // The grid refresh timer and any other timers share this handler, routed by id. Only
    // acquisition errors are caught, and they are logged rather than shown.
    try {
        if (e.GetId() == widPropGridTimer) {
            OnPropertyGridTimer();
        } else {
            OnTimerCustom(e);
        }
    } catch (const OstaraAcquireException& ex) {
        WriteLogMessage(wxString::Format(
            wxT("%s: An exception was generated while updating the state of the property grid: %s(%s)\n"),
            wxT("OnTimer"), FromUtf8(ex.getErrorString()), CodeText(ex)));
    }
}

// UpdatePropData writes the user's edit back to the device. The stopwatch is restarted just
// before, so Time() covers only that write.
void PropGridFrameBase::OnPropertyChanged(wxPropertyGridEvent& e) {
    wxPGProperty* pItem = e.GetProperty();
    PropData* pData = pItem ? static_cast<PropData*>(pItem->GetClientData()) : nullptr;
    if (pData) {
        try {
            m_featureChangeStopWatch.Start();
            pData->UpdatePropData();
            if (ShowFeatureChangeTimeConsumption()) {
                WriteLogMessage(wxString::Format(wxT("Changing feature '%s' took %ld ms.\n"),
                                                 pData->GetDisplayName(GetDisplayFlags()),
                                                 m_featureChangeStopWatch.Time()));
            }
        } catch (const OstaraAcquireException& ex) {
            WriteErrorMessage(wxString::Format(wxT("%s: Changing feature '%s' failed: %s(%s)\n"),
                                               wxT("OnPropertyChanged"), pItem->GetLabel(),
                                               FromUtf8(ex.getErrorString()), CodeText(ex)));
        }
    }
    // Runs even when the item has no PropData or the write failed.
    OnPropertyChangedCustom(e);
}

// Events without a property, such as clearing the selection, neither switch the grid nor reach the
// custom hook.
void PropGridFrameBase::OnPropertySelected(wxPropertyGridEvent& e) {
    wxPropertyGrid* pGrid = dynamic_cast<wxPropertyGrid*>(e.GetEventObject());
    if (pGrid && pGrid != m_pSelectedPropGrid && e.GetProperty()) {
        // The grid the user works in is the one the actions apply to.
        SelectPropertyGrid(pGrid);
    }
    if (e.GetProperty()) {
        OnPropertySelectedCustom(e);
    }
}

// Returns nullptr for null data and for components that are neither property, list nor method.
std::unique_ptr<wxMenu> PropGridFrameBase::BuildPropertyContextMenu(PropData* pData) {
    if (!pData) {
        return nullptr;
    }
    const Component& comp = pData->GetComponent();
    const TComponentKind type = comp.type();
    std::unique_ptr<wxMenu> pMenu(new wxMenu());
    // The kind is tested as a bit mask, so any kind with a property or list bit lands here. The
    // entries are always appended and only enabled or disabled, which keeps the menu layout fixed.
    if (type & (ckProperty | ckList)) {
        const bool boProperty = (type & ckProperty) != 0;
        const unsigned int flags = comp.flags();
        const bool boWriteable = (flags & cflWriteable) != 0;
        pMenu->Append(widPopUpForceRefresh, wxT("&Force Refresh"))->Enable(boProperty);
        pMenu->Append(widPopUpRestoreDefault, wxT("&Restore Default"))->Enable(boWriteable);
        pMenu->Append(widPopUpDetailedFeatureInfo, wxT("Detailed Feature Information"));
        pMenu->AppendSeparator();
        if (FeatureChangedCallbacksSupported()) {
            const bool boAttached = FeatureHasChangedCallback(comp);
            pMenu->Append(widPopUpAttachCallback, wxT("Attach Callback"))->Enable(!boAttached);
            pMenu->Append(widPopUpDetachCallback, wxT("Detach Callback"))->Enable(boAttached);
            pMenu->AppendSeparator();
        }
        // Equality rather than a mask: only string properties flagged as binary can be loaded from
        // or stored to a file.
        const bool boBinary = type == ckStringProperty && (flags & cflBinaryData);
        pMenu->Append(widPopUpReadFromFile, wxT("Read File Into Property Value"))->Enable(boBinary);
        pMenu->Append(widPopUpWriteToFile, wxT("Write Property Value To File"))->Enable(boBinary);
        bool boAppend = false;
        bool boDelete = false;
        bool boSetConstant = false;
        bool boSetRange = false;
        // Vector operations need the object to be a VectorPropertyObject and the component to be a
        // property, not a list.
        if (dynamic_cast<VectorPropertyObject*>(pData) && boProperty) {
            const Property prop(comp.hObj());
            const unsigned int valCount = prop.valCount();
            // Fixed-size vectors can neither grow nor shrink. Otherwise, append needs room below
            // maxValCount.
            if (!(flags & cflFixedSize)) {
                boAppend = valCount < prop.maxValCount() && boWriteable;
                // Deleting needs at least two values, so one always remains: with valCount 1,
                // delete is disabled.
                boDelete = valCount > 1 && boWriteable;
            }
            boSetConstant = type == ckIntProperty && boWriteable;
            // A computed value range is offered only without a dictionary, since the range dialog
            // asks for plain numbers.
            boSetRange = boSetConstant && !prop.hasDict();
        }
        pMenu->Append(widPopUpAppendValue, wxT("&Append Value"))->Enable(boAppend);
        pMenu->Append(widPopUpDeleteValue, wxT("&Delete Last Value"))->Enable(boDelete);
        // AppendSubMenu below hands ownership of the submenu to pMenu, so it is deleted with it.
        wxMenu* pSubMenu = new wxMenu();
        pSubMenu->Append(widPopUpSetMultipleFixedValue, wxT("&To A Constant Value"))->Enable(boSetConstant);
        pSubMenu->Append(widPopUpSetMultipleFromToRange, wxT("Via A User Defined &Value Range"))->Enable(boSetRange);
        pMenu->AppendSubMenu(pSubMenu, wxT("Set Multiple Elements"));
    } else if (type & ckMethod) {
        pMenu->Append(widPopUpExecute, wxT("&Execute"));
        pMenu->Append(widPopUpDetailedFeatureInfo, wxT("Detailed Feature Information"));
    } else {
        return nullptr;
    }
    return pMenu;
}

// Selection is updated before the menu opens because every menu action reads GetSelectedPropData.
void PropGridFrameBase::OnPropertyRightClicked(wxPropertyGridEvent& e) {
    wxPGProperty* pItem = e.GetProperty();
    wxPropertyGrid* pGrid = dynamic_cast<wxPropertyGrid*>(e.GetEventObject());
    if (pItem && pGrid) {
        // The menu's actions apply to the item that was clicked.
        if (pGrid != m_pSelectedPropGrid) {
            SelectPropertyGrid(pGrid);
        }
        if (pGrid->GetSelection() != pItem) {
            pGrid->SelectProperty(pItem);
        }
        try {
            // An item without client data gives nullptr here, and no menu is shown.
            std::unique_ptr<wxMenu> pMenu = BuildPropertyContextMenu(static_cast<PropData*>(pItem->GetClientData()));
            if (pMenu) {
                ShowPopupMenu(*pMenu);
            }
        } catch (const OstaraAcquireException& ex) {
            WriteErrorMessage(wxString::Format(wxT("%s: %s(%s)\n"), wxT("OnPropertyRightClicked"),
                                               FromUtf8(ex.getErrorString()), CodeText(ex)));
        }
    }
    // Called whether or not a menu was shown.
    OnPropertyRightClickedCustom(e);
}

// The button is a child window of the grid's editor, so the loop climbs the parent chain to find
// the grid.
void PropGridFrameBase::OnEditorButton(wxCommandEvent& e) {
    // Only the button of a method item's editor executes; every other button is somebody else's.
    wxWindow* pSource = dynamic_cast<wxWindow*>(e.GetEventObject());
    wxPropertyGrid* pGrid = nullptr;
    for (wxWindow* pWindow = pSource; pWindow && !pGrid; pWindow = pWindow->GetParent()) {
        pGrid = dynamic_cast<wxPropertyGrid*>(pWindow);
    }
    // The found grid must be one of ours (the id lookup returns the same pointer), must have a
    // selection, and that selection must be a method item. Otherwise Skip passes the event on.
    if (!pGrid || GetPropertyGrid(pGrid->GetId()) != pGrid || !pGrid->GetSelection() ||
        !dynamic_cast<MethodObject*>(static_cast<PropData*>(pGrid->GetSelection()->GetClientData()))) {
        e.Skip();
        return;
    }
    if (pGrid != m_pSelectedPropGrid) {
        SelectPropertyGrid(pGrid);
    }
    // The parameters are those confirmed with Enter.
    OnExecutePropGridMethod(e);
}

// Acts on the selected item only when it is a method.
void PropGridFrameBase::OnExecutePropGridMethod(wxCommandEvent&) {
    MethodObject* pMethod = dynamic_cast<MethodObject*>(GetSelectedPropData());
    if (!pMethod) {
        return;
    }
    try {
        int result = 0;
        // Call returns the log line and reports the method's own result through the out parameter.
        // Exceptions from the call are handled separately below.
        WriteLogMessage(pMethod->Call(result));
        WriteLogMessage(wxT("\n"));
        // A nonzero result becomes a message box only when ShowPropGridMethodExecutionErrors
        // allows it. AppendCustomPropGridExecutionErrorMessage can extend the text first.
        if (result != 0 && ShowPropGridMethodExecutionErrors()) {
            wxString message = wxString::Format(
                wxT("An error occurred while executing function %s. Error code: %d (%s))."), pMethod->GetFriendlyName(),
                result, FromUtf8(OstaraAcquireException::getErrorCodeAsString(result)));
            AppendCustomPropGridExecutionErrorMessage(message);
            ShowMessageBox(message, wxT("Method Execution Failed"), wxOK | wxICON_INFORMATION);
        }
    } catch (const OstaraAcquireException& ex) {
        WriteErrorMessage(wxString::Format(wxT("%s: %s(%s)\n"), wxT("OnExecutePropGridMethod"),
                                           FromUtf8(ex.getErrorString()), CodeText(ex)));
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Context menu actions
// ---------------------------------------------------------------------------------------------------------------------

void PropGridFrameBase::OnPopUpPropForceRefresh(wxCommandEvent&) {
    // Refreshes by reading the property's values into a vector that is then discarded; each data
    // kind needs its own typed reader.
    PropData* pData = GetSelectedPropData();
    if (!pData) {
        return;
    }
    const Component& comp = pData->GetComponent();
    const HOBJ hObj = comp.hObj();
    try {
        switch (comp.type()) {
        case ckIntProperty: {
            std::vector<int> values;
            EnumPropertyI<int>(hObj).read(values, 0, -1);
            break;
        }
        case ckInt64Property: {
            std::vector<int64_type> values;
            EnumPropertyI64<int64_type>(hObj).read(values, 0, -1);
            break;
        }
        case ckFloatProperty: {
            std::vector<double> values;
            EnumPropertyF<double>(hObj).read(values, 0, -1);
            break;
        }
        case ckStringProperty: {
            std::vector<std::string> values;
            PropertyS(hObj).read(values, 0, -1);
            break;
        }
        case ckPointerProperty: {
            std::vector<void*> values;
            PropertyPtr(hObj).read(values, 0, -1);
            break;
        }
        // Kinds without a reader (for example non-property components) are logged with their type
        // name and leave the grid untouched.
        default:
            WriteErrorMessage(wxString::Format(wxT("Unhandled data type in function %s detected. Component %s is of "
                                                   "type %s.\n"),
                                               wxT("OnPopUpPropForceRefresh"), pData->GetDisplayName(GetDisplayFlags()),
                                               FromUtf8(comp.queryAsString(OBJ_GetTypeS))));
            return;
        }
        // If the value read back equals the default, the modified mark is cleared and the row is
        // redrawn.
        if (comp.isDefault() && pData->GetGridItem()) {
            pData->GetGridItem()->SetModifiedStatus(false);
            if (pData->GetParentGrid()) {
                pData->GetParentGrid()->RefreshProperty(pData->GetGridItem());
            }
        }
    } catch (const OstaraAcquireException& ex) {
        WriteErrorMessage(wxString::Format(wxT("%s: Failed to refresh feature '%s': %s(%s)\n"),
                                           wxT("OnPopUpPropForceRefresh"), pData->GetDisplayName(GetDisplayFlags()),
                                           FromUtf8(ex.getErrorString()), CodeText(ex)));
    }
}

// Restores the selected component to its default after the checks below.
void PropGridFrameBase::OnPopUpPropRestoreDefault(wxCommandEvent&) {
    PropData* pData = GetSelectedPropData();
    if (!pData) {
        return;
    }
    const Component& comp = pData->GetComponent();
    const wxString name = pData->GetDisplayName(GetDisplayFlags());
    try {
        // A list restores every property in it, so the user must confirm. Anything but Yes returns
        // before any change.
        if (comp.isList() &&
            ShowMessageBox(wxString::Format(wxT("All properties in the list '%s' will be set to default.\n"), name),
                           wxT("Warning"), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION) != wxYES) {
            return;
        }
        if (comp.isDefault()) {
            WriteLogMessage(wxString::Format(wxT("Element '%s' is already set to the default value.\n"), name));
        } else {
            // The inner handler covers restoreDefault itself. The outer one covers the isList and
            // isDefault queries. Both show the same message.
            try {
                comp.restoreDefault();
            } catch (const OstaraAcquireException& ex) {
                ShowMessageBox(wxString::Format(wxT("Failed to restore the default for feature '%s'(Error: %s)"), name,
                                                CodeText(ex)),
                               wxT("Error"), wxOK | wxICON_ERROR);
            }
        }
    } catch (const OstaraAcquireException& ex) {
        ShowMessageBox(
            wxString::Format(wxT("Failed to restore the default for feature '%s'(Error: %s)"), name, CodeText(ex)),
            wxT("Error"), wxOK | wxICON_ERROR);
    }
    // Runs after success, after failure and for an already-default value, but not after a declined
    // confirmation.
    if (pData->GetGridItem()) {
        pData->GetGridItem()->SetModifiedStatus(false);
        if (pData->GetParentGrid()) {
            pData->GetParentGrid()->RefreshProperty(pData->GetGridItem());
        }
    }
}

// Grows the value array by one. The menu enables this only while valCount is below maxValCount.
void PropGridFrameBase::OnPopUpPropAppendValue(wxCommandEvent&) {
    VectorPropertyObject* pVector = dynamic_cast<VectorPropertyObject*>(GetSelectedPropData());
    if (!pVector) {
        return;
    }
    try {
        const Property prop(pVector->GetComponent().hObj());
        prop.resizeValArray(prop.valCount() + 1);
    } catch (const OstaraAcquireException& ex) {
        WriteErrorMessage(wxString::Format(wxT("%s: Failed to append a value to '%s': %s(%s)\n"),
                                           wxT("OnPopUpPropAppendValue"), pVector->GetDisplayName(GetDisplayFlags()),
                                           FromUtf8(ex.getErrorString()), CodeText(ex)));
    }
}

// Removes the last value through the vector object. With valCount 0, nothing happens.
void PropGridFrameBase::OnPopUpPropDeleteValue(wxCommandEvent&) {
    VectorPropertyObject* pVector = dynamic_cast<VectorPropertyObject*>(GetSelectedPropData());
    if (!pVector) {
        return;
    }
    try {
        const unsigned int valCount = Property(pVector->GetComponent().hObj()).valCount();
        if (valCount > 0) {
            pVector->RemoveValue(valCount - 1);
        }
    } catch (const OstaraAcquireException& ex) {
        WriteErrorMessage(wxString::Format(wxT("%s: Failed to delete the last value of '%s': %s(%s)\n"),
                                           wxT("OnPopUpPropDeleteValue"), pVector->GetDisplayName(GetDisplayFlags()),
                                           FromUtf8(ex.getErrorString()), CodeText(ex)));
    }
}

void PropGridFrameBase::OnPopUpDetailedFeatureInfo(wxCommandEvent&) {
    PropData* pData = GetSelectedPropData();
    if (pData) {
        ShowDetailedFeatureInfo(pData->GetComponent());
    }
}

// Checks in three steps, each with its own log line: a selection exists, it has client data, and
// it is an int VectorPropertyObject. Callers pass their name and __LINE__ so the log points at
// them.
PropData* PropGridFrameBase::GetSelectedIntVector(const char* pOperation, int line) {
    const wxString operation = wxString::FromUTF8(pOperation);
    if (!m_pSelectedPropGrid || !m_pSelectedPropGrid->GetSelection()) {
        WriteErrorMessage(wxString::Format(wxT("%s(%d): No item selected!\n"), operation, line));
        return nullptr;
    }
    PropData* pData = static_cast<PropData*>(m_pSelectedPropGrid->GetSelection()->GetClientData());
    if (!pData) {
        WriteErrorMessage(wxString::Format(wxT("%s(%d): Invalid client data detected!\n"), operation, line));
        return nullptr;
    }
    if (!dynamic_cast<VectorPropertyObject*>(pData) || pData->GetComponent().type() != ckIntProperty) {
        WriteErrorMessage(wxString::Format(wxT("%s(%d): Element '%s' doesn't seem to be a vector property!\n"),
                                           operation, line, pData->GetDisplayName(GetDisplayFlags())));
        return nullptr;
    }
    return pData;
}

namespace {
// Defaults span the full int range. The minimum is written as -2147483647 - 1 because the literal
// 2147483648 does not fit in int.
struct IntLimits {
    int min = -2147483647 - 1;
    int max = 2147483647;
    int step = 1;
};

// A reported limit replaces a default only when the property has one. A step width of 0 or less is
// ignored and 1 is kept.
IntLimits ReadIntLimits(const EnumPropertyI<int>& prop) {
    IntLimits limits;
    if (prop.hasMinValue()) {
        limits.min = prop.getMinValue();
    }
    if (prop.hasMaxValue()) {
        limits.max = prop.getMaxValue();
    }
    if (prop.hasStepWidth() && prop.getStepWidth() > 0) {
        limits.step = prop.getStepWidth();
    }
    return limits;
}

// Converts dialog text through long to int. The parse result is not checked, and value starts at
// 0.
int ToInt(const wxString& text) {
    long value = 0;
    text.ToLong(&value);
    return static_cast<int>(value);
}
} // namespace

// Sets a range of vector elements to one value. With a dictionary, the value row is a choice of
// its texts; otherwise it is a number within the property's limits.
void PropGridFrameBase::OnPopUpPropSetMultiple_FixedValue(wxCommandEvent&) {
    static const char* const OPERATION = "OnPopUpPropSetMultiple_FixedValue";
    PropData* pData = GetSelectedIntVector(OPERATION, __LINE__);
    if (!pData) {
        return;
    }
    std::vector<wxString> results;
    std::vector<wxString> dictTexts;
    try {
        const EnumPropertyI<int> prop(pData->GetComponent().hObj());
        // The index rows span 0..n-1 and default to the whole vector.
        const int n = static_cast<int>(prop.valCount());
        ValueRangeData first(wxT("First value to set"), 0, n - 1, 1, 0);
        ValueRangeData last(wxT("Last value to set"), 0, n - 1, 1, n - 1);
        std::unique_ptr<ValueData> pValue;
        if (prop.hasDict()) {
            std::vector<std::string> texts;
            prop.getTranslationDictStrings(texts);
            wxArrayString choices;
            for (const std::string& text : texts) {
                choices.Add(FromUtf8(text));
                // dictTexts doubles as the flag that selects the string write below.
                dictTexts.push_back(FromUtf8(text));
            }
            pValue.reset(new ValueChoiceData(wxT("Value"), choices));
        } else {
            const IntLimits limits = ReadIntLimits(prop);
            pValue.reset(new ValueRangeData(wxT("Value"), limits.min, limits.max, limits.step, limits.min));
        }
        // Cancel returns quietly. The size check guards the results[2] access.
        if (!GetValuesFromUser(wxT("Select the value and range to apply"), {&first, &last, pValue.get()}, results) ||
            results.size() < 3) {
            return;
        }
    } catch (const OstaraAcquireException& ex) {
        ShowMessageBox(wxString::Format(wxT("Internal problem(Error: %s)"), CodeText(ex)), wxT("Error"),
                       wxOK | wxICON_ERROR);
        return;
    }
    const int firstIndex = ToInt(results[0]);
    const int lastIndex = ToInt(results[1]);
    // Rejects a reversed or negative index range before anything is written.
    if (lastIndex < firstIndex || firstIndex < 0) {
        WriteErrorMessage(wxString::Format(wxT("%s(%d): Invalid input data!\n"), wxString(OPERATION), __LINE__));
        return;
    }
    // Example: first 2, last 5 gives 4 copies, written from index 2.
    const std::size_t count = static_cast<std::size_t>(lastIndex - firstIndex + 1);
    try {
        const HOBJ hObj = pData->GetComponent().hObj();
        if (!dictTexts.empty()) {
            // All elements get the chosen dictionary text as a string.
            const std::vector<std::string> values(count, std::string(results[2].utf8_str()));
            Property(hObj).writeS(values, firstIndex);
        } else {
            const std::vector<int> values(count, ToInt(results[2]));
            EnumPropertyI<int>(hObj).write(values, true, firstIndex);
        }
    } catch (const OstaraAcquireException& ex) {
        ShowMessageBox(wxString::Format(wxT("Couldn't set value range(Error: %s)"), CodeText(ex)), wxT("Error"),
                       wxOK | wxICON_ERROR);
    }
}

// Fills a range of vector elements with evenly spread numbers from start to end. Start and end
// default to the property's min and max.
void PropGridFrameBase::OnPopUpPropSetMultiple_FromToRange(wxCommandEvent&) {
    static const char* const OPERATION = "OnPopUpPropSetMultiple_FromToRange";
    PropData* pData = GetSelectedIntVector(OPERATION, __LINE__);
    if (!pData) {
        return;
    }
    std::vector<wxString> results;
    try {
        const EnumPropertyI<int> prop(pData->GetComponent().hObj());
        const int n = static_cast<int>(prop.valCount());
        const IntLimits limits = ReadIntLimits(prop);
        ValueRangeData first(wxT("First value to set"), 0, n - 1, 1, 0);
        ValueRangeData last(wxT("Last value to set"), 0, n - 1, 1, n - 1);
        ValueRangeData start(wxT("Start value"), limits.min, limits.max, limits.step, limits.min);
        ValueRangeData end(wxT("End value"), limits.min, limits.max, limits.step, limits.max);
        if (!GetValuesFromUser(wxT("Select the value and range to apply"), {&first, &last, &start, &end}, results) ||
            results.size() < 4) {
            return;
        }
    } catch (const OstaraAcquireException& ex) {
        ShowMessageBox(wxString::Format(wxT("Internal problem(Error: %s)"), CodeText(ex)), wxT("Error"),
                       wxOK | wxICON_ERROR);
        return;
    }
    const int firstIndex = ToInt(results[0]);
    const int lastIndex = ToInt(results[1]);
    if (lastIndex < firstIndex || firstIndex < 0) {
        WriteErrorMessage(wxString::Format(wxT("%s(%d): Invalid input data!\n"), wxString(OPERATION), __LINE__));
        return;
    }
    try {
        // Example: first 0, last 4, start 0, end 100 writes 0, 25, 50, 75, 100 to indices 0..4.
        const std::vector<int> values = BuildValueRange(firstIndex, lastIndex, ToInt(results[2]), ToInt(results[3]));
        EnumPropertyI<int>(pData->GetComponent().hObj()).write(values, true, firstIndex);
    } catch (const OstaraAcquireException& ex) {
        ShowMessageBox(wxString::Format(wxT("Couldn't set value range(Error: %s)"), CodeText(ex)), wxT("Error"),
                       wxOK | wxICON_ERROR);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Binary values and files
// ---------------------------------------------------------------------------------------------------------------------

bool PropGridFrameBase::SelectValueIndex(const Property& prop, const wxString& message, int& index) {
    // index is 0 whenever the user is not asked.
    index = 0;
    const unsigned int valCount = prop.valCount();
    // With fewer than two values, index 0 is the only choice and no dialog is shown.
    if (valCount < 2) {
        return true;
    }
    long result = 0;
    if (!GetNumberFromUser(message, wxT("Value Index"), wxT("Property Value Index Selection"), 0, 0,
                           static_cast<long>(valCount) - 1, result)) {
        return false;
    }
    // Checks the answer again against 0..valCount-1 after the dialog.
    if (result < 0 || result >= static_cast<long>(valCount)) {
        return false;
    }
    index = static_cast<int>(result);
    return true;
}

// Order: check the kind, pick a value index, pick a path, read the binary value, write the file.
// Each cancel is logged and stops the sequence.
void PropGridFrameBase::WriteSelectedPropertyValueToFile() {
    PropData* pData = GetSelectedPropData();
    if (!pData) {
        WriteErrorMessage(
            wxString::Format(wxT("%s(%d): No item selected!\n"), wxT("WritePropertyValueToFile"), __LINE__));
        return;
    }
    const Component& comp = pData->GetComponent();
    const wxString name = pData->GetDisplayName(GetDisplayFlags());
    try {
        if (comp.type() != ckStringProperty || !(comp.flags() & cflBinaryData)) {
            WriteErrorMessage(wxString::Format(wxT("Feature '%s' does not support binary data storage.\n"), name));
            return;
        }
        const PropertyS prop(comp.hObj());
        int index = 0;
        if (!SelectValueIndex(prop, wxT("Select the property's value index to store into a file"), index)) {
            WriteLogMessage(wxString::Format(
                wxT("Operation canceled by user while processing value %d of property '%s'.\n"), index, name));
            return;
        }
        const wxString path =
            SelectFileFromUser(wxString::Format(wxT("Select a filename to store the property's value %d to"), index),
                               ALL_FILES_WILDCARD, true);
        if (path.empty()) {
            WriteLogMessage(wxString::Format(
                wxT("Operation canceled by user while processing value %d of property '%s'.\n"), index, name));
            return;
        }
        // Read from the device before the file is opened, so a read error leaves no file behind.
        const std::string bytes = prop.readBinary(index);
        std::FILE* pFile = std::fopen(path.fn_str(), "wb");
        if (!pFile) {
            WriteLogMessage(wxString::Format(wxT("Storing of %s failed. Could not open file.\n"), path),
                            wxTextAttr(*wxRED));
            return;
        }
        // Empty data writes nothing and leaves an empty file.
        std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), pFile);
        // A failing flush or close means the data did not all reach the file.
        if (std::fflush(pFile) != 0) {
            written = 0;
        }
        // Close is checked too, since buffered data can fail to reach the file there.
        const bool boClosed = std::fclose(pFile) == 0;
        if (written != bytes.size() || !boClosed) {
            WriteLogMessage(wxString::Format(wxT("Storing of %s failed. Could not write all data.\n"), path),
                            wxTextAttr(*wxRED));
            return;
        }
        WriteLogMessage(wxString::Format(wxT("Storing of %s was successful.\n"), path), wxTextAttr(*wxBLACK));
    } catch (const OstaraAcquireException& ex) {
        WriteErrorMessage(wxString::Format(wxT("Failed to read the data of property '%s': %s(%s)\n"), name,
                                           FromUtf8(ex.getErrorString()), CodeText(ex)));
    }
}

// Loads a whole file into one value of a binary string property. Order: check the kind, pick the
// index, pick the file, measure it, read it, write it to the device.
void PropGridFrameBase::ReadFileIntoSelectedPropertyValue() {
    PropData* pData = GetSelectedPropData();
    if (!pData) {
        WriteErrorMessage(
            wxString::Format(wxT("%s(%d): No item selected!\n"), wxT("ReadFileIntoPropertyValue"), __LINE__));
        return;
    }
    const Component& comp = pData->GetComponent();
    const wxString name = pData->GetDisplayName(GetDisplayFlags());
    // Declared outside the try block so the error message can name the index.
    int index = 0;
    try {
        if (comp.type() != ckStringProperty || !(comp.flags() & cflBinaryData)) {
            WriteErrorMessage(wxString::Format(wxT("Feature '%s' does not support binary data storage.\n"), name));
            return;
        }
        const PropertyS prop(comp.hObj());
        if (!SelectValueIndex(prop, wxT("Select the property's value index to load a file into"), index)) {
            WriteLogMessage(wxString::Format(
                wxT("Operation canceled by user while processing value %d of property '%s'.\n"), index, name));
            return;
        }
        const wxString path =
            SelectFileFromUser(wxString::Format(wxT("Select a file to load into the property's value %d"), index),
                               ALL_FILES_WILDCARD, false);
        if (path.empty()) {
            WriteLogMessage(wxString::Format(
                wxT("Operation canceled by user while processing value %d of property '%s'.\n"), index, name));
            return;
        }
        std::FILE* pFile = std::fopen(path.fn_str(), "rb");
        if (!pFile) {
            WriteErrorMessage(wxString::Format(wxT("Failed to open file %s.\n"), path));
            return;
        }
        // Length comes from seeking to the end. A failed seek or tell leaves it negative, which is
        // reported as an open failure.
        long length = -1;
        if (std::fseek(pFile, 0, SEEK_END) == 0) {
            length = std::ftell(pFile);
            std::rewind(pFile);
        }
        if (length < 0) {
            std::fclose(pFile);
            WriteErrorMessage(wxString::Format(wxT("Failed to open file %s.\n"), path));
            return;
        }
        // Files above MAX_BINARY_FILE_SIZE are refused before any buffer is allocated. The reason
        // is both logged and shown.
        if (length > MAX_BINARY_FILE_SIZE) {
            std::fclose(pFile);
            const wxString message =
                wxT("File '") + path + wxString::Format(wxT("' is too large(%ld bytes)."), length) +
                wxString::Format(wxT(" The editor only supports files up to %ld bytes.\n"), MAX_BINARY_FILE_SIZE);
            WriteErrorMessage(message);
            ShowMessageBox(message, wxT("Reading File Into Property Failed"), wxOK | wxICON_ERROR);
            return;
        }
        // Buffer is sized exactly to the file. A zero-length file skips fread and writes an empty
        // value.
        std::string bytes(static_cast<std::size_t>(length), '\0');
        const std::size_t read = length > 0 ? std::fread(&bytes[0], 1, bytes.size(), pFile) : 0;
        std::fclose(pFile);
        // A short read aborts before anything is written to the device.
        if (read != bytes.size()) {
            WriteErrorMessage(wxString::Format(wxT("Failed to read file %s completely.\n"), path));
            return;
        }
        prop.writeBinary(bytes, index);
    } catch (const OstaraAcquireException& ex) {
        WriteErrorMessage(wxString::Format(wxT("Failed to write data to value %d of property '%s': %s(%s)\n"), index,
                                           name, FromUtf8(ex.getErrorString()), CodeText(ex)));
    }
}
