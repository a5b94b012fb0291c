#pragma once
// The frame that owns the property grids and turns the user's actions on them into component operations: value
// edits, method execution, the context menu (restore default, force refresh, detailed information, callbacks, binary
// file transfer, append and delete values, set several values at once), grid selection and tool tips. The main window
// derives from it and overrides the hooks to add the device-specific parts.

#include <map>
#include <memory>
#include <vector>

#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "DataConversion.h"
#include "SdkIncludes.h"

class PropData;
class ValueData;
class wxMenu;

class PropGridFrameBase : public wxFrame {
public:
    // Fixed identifiers: the grids of the main window (1, 2), the property grid timer (0) and the context menu
    // commands (3 to 15).
    enum {
        widPropGridTimer = 0,
        widDriverPropGrid = 1,
        widDevicePropGrid = 2,
        widPopUpExecute = 3,
        widPopUpForceRefresh = 4,
        widPopUpRestoreDefault = 5,
        widPopUpReadFromFile = 6,
        widPopUpWriteToFile = 7,
        widPopUpAttachCallback = 8,
        widPopUpDetachCallback = 9,
        widPopUpAppendValue = 10,
        widPopUpDeleteValue = 11,
        widPopUpSetMultiple = 12,
        widPopUpSetMultipleFixedValue = 13,
        widPopUpSetMultipleFromToRange = 14,
        widPopUpDetailedFeatureInfo = 15
    };
    // Binary files moved into and out of property values are at most this large.
    static const long MAX_BINARY_FILE_SIZE = 32768;

    PropGridFrameBase(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE,
                      const wxString& name = wxFrameNameStr);
    ~PropGridFrameBase() override;

    // Returns the grid already made for this id, else creates one (compact mode, grey lines) and records it.
    wxPropertyGrid* CreatePropertyGrid(wxWindow* parent, const wxSize& size, int id);
    // Makes the grid (when it is one of this frame's) the one the actions apply to and calls OnPropertyGridSelected.
    void SelectPropertyGrid(wxPropertyGrid* pGrid);
    void SelectPropertyGrid(int id);
    wxPropertyGrid* GetSelectedPropertyGrid() const { return m_pSelectedPropGrid; }
    wxPropertyGrid* GetPropertyGrid(int id) const;
    const std::map<int, wxPropertyGrid*>& GetPropertyGrids() const { return m_propGrids; }
    void ConfigureToolTipsForPropertyGrids(bool boOn);
    // Expands the item's parents from the top, then the item.
    static void ExpandPropertyRecursively(wxPGProperty* pItem);
    // Selects the item of this object in its grid (making that grid the selected one), expanding what leads to it.
    void SelectPropertyInPropertyGrid(PropData* pData);
    void ExpandPropertyTreeToDeviceSettings();
    // The item object behind the selected item of the selected grid (null when there is none).
    PropData* GetSelectedPropData() const;
    // The context menu of an item object, with every entry enabled or disabled as the item allows.
    std::unique_ptr<wxMenu> BuildPropertyContextMenu(PropData* pData);
    // The property grid timer (id 0); the window starts it (750 ms, repeating).
    wxTimer& GetPropertyGridTimer() { return m_propertyGridTimer; }

    // ---- Hooks of the window ----
    virtual void AppendCustomPropGridExecutionErrorMessage(wxString& /*message*/) const {}
    virtual bool FeatureChangedCallbacksSupported() const { return false; }
    virtual bool FeatureHasChangedCallback(const Ostara::acquire::Component& /*comp*/) const { return false; }
    virtual EDisplayFlags GetDisplayFlags() const { return dfNone; }
    virtual void OnPopUpPropReadFromFile(wxCommandEvent& /*e*/) {}
    virtual void OnPopUpPropWriteToFile(wxCommandEvent& /*e*/) {}
    virtual void OnPopUpPropAttachCallback(wxCommandEvent& /*e*/) {}
    virtual void OnPopUpPropDetachCallback(wxCommandEvent& /*e*/) {}
    virtual void OnPropertyChangedCustom(wxPropertyGridEvent& /*e*/) {}
    virtual void OnPropertyGridSelected() {}
    virtual void OnPropertyGridTimer() = 0;
    virtual void OnPropertyRightClickedCustom(wxPropertyGridEvent& /*e*/) {}
    virtual void OnPropertySelectedCustom(wxPropertyGridEvent& /*e*/) {}
    virtual void OnTimerCustom(wxTimerEvent& /*e*/) {}
    virtual bool ShowFeatureChangeTimeConsumption() const { return false; }
    virtual bool ShowPropGridMethodExecutionErrors() const { return false; }
    virtual void WriteErrorMessage(const wxString& text) = 0;
    virtual void WriteLogMessage(const wxString& text, const wxTextAttr& attr = wxTextAttr(*wxBLACK)) = 0;

    // ---- How the frame asks the user. Every modal dialog of the grids goes through these, so a test or a script
    // can answer instead of a user. ----
    // A message box with the toolkit's style flags; returns wxOK, wxYES, wxNO or wxCANCEL.
    virtual int ShowMessageBox(const wxString& message, const wxString& caption, long style);
    // A number entry dialog; false when cancelled, else the chosen value (min to max) in result.
    virtual bool GetNumberFromUser(const wxString& message, const wxString& prompt, const wxString& caption, long value,
                                   long min, long max, long& result);
    // A file dialog (save: a file to write, else an existing file to read); an empty result when cancelled.
    virtual wxString SelectFileFromUser(const wxString& title, const wxString& wildcard, bool boSave);
    // The input dialog of the multi-value actions: one row per entry of rows; on OK the text of each row's control
    // (the number of a range row, the chosen text of a choice row) in row order. False when cancelled.
    virtual bool GetValuesFromUser(const wxString& caption, const std::vector<const ValueData*>& rows,
                                   std::vector<wxString>& results);
    // Shows the detailed information of a component (a modal dialog of the window); nothing here.
    virtual void ShowDetailedFeatureInfo(const Ostara::acquire::Component& /*comp*/) {}

    // The binary file transfer of the window's context menu handlers: they act on the selected item.
    void ReadFileIntoSelectedPropertyValue();
    void WriteSelectedPropertyValueToFile();

protected:
    // Event handlers of the table below; protected so the window can call them for its own controls too.
    void OnTimer(wxTimerEvent& e);
    void OnPropertyChanged(wxPropertyGridEvent& e);
    void OnPropertyRightClicked(wxPropertyGridEvent& e);
    void OnPropertySelected(wxPropertyGridEvent& e);
    void OnExecutePropGridMethod(wxCommandEvent& e);
    void OnPopUpPropForceRefresh(wxCommandEvent& e);
    void OnPopUpPropRestoreDefault(wxCommandEvent& e);
    void OnPopUpPropAppendValue(wxCommandEvent& e);
    void OnPopUpPropDeleteValue(wxCommandEvent& e);
    void OnPopUpPropSetMultiple_FixedValue(wxCommandEvent& e);
    void OnPopUpPropSetMultiple_FromToRange(wxCommandEvent& e);
    void OnPopUpDetailedFeatureInfo(wxCommandEvent& e);
    // Shows the context menu at the mouse position (the toolkit's menu loop; tests override it).
    virtual void ShowPopupMenu(wxMenu& menu);

    wxTimer m_propertyGridTimer;
    wxStopWatch m_featureChangeStopWatch;

private:
    // The event table calls these; they forward to the virtual handlers so that overrides are reached.
    void OnPopUpPropReadFromFileEvt(wxCommandEvent& e) { OnPopUpPropReadFromFile(e); }
    void OnPopUpPropWriteToFileEvt(wxCommandEvent& e) { OnPopUpPropWriteToFile(e); }
    void OnPopUpPropAttachCallbackEvt(wxCommandEvent& e) { OnPopUpPropAttachCallback(e); }
    void OnPopUpPropDetachCallbackEvt(wxCommandEvent& e) { OnPopUpPropDetachCallback(e); }
    void OnEditorButton(wxCommandEvent& e);
    // The vector of 32-bit integers the multi-value actions work on, or null after logging why not.
    PropData* GetSelectedIntVector(const char* pOperation, int line);
    // Asks for the index of a value of a property with several values; false when cancelled.
    bool SelectValueIndex(const Ostara::acquire::Property& prop, const wxString& message, int& index);

    std::map<int, wxPropertyGrid*> m_propGrids;    // the grids are windows of their parents
    wxPropertyGrid* m_pSelectedPropGrid = nullptr; // one of m_propGrids, or null

    wxDECLARE_EVENT_TABLE();
};

// Shows a message box through the frame the window belongs to (its answer hook), or the toolkit's box when the
// window is not inside such a frame. For the grid items, which know only their grid.
int PropGridMessageBox(wxWindow* pContext, const wxString& message, const wxString& caption, long style);
