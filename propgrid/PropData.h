#pragma once
// Grid item objects: one per component shown in a property grid. Each creates its grid item, refreshes it when the
// component's change counters move and writes the user's edits back to the device.

#include <string>
#include <vector>

#include <wx/propgrid/propgrid.h>

#include "DataConversion.h"
#include "SdkIncludes.h"

class PropTree;

// Kinds of grid items a property is shown as.
enum TGridItemKind {
    gikNone = 0,
    gikSpin = 1,
    gikText = 2,
    gikChoice = 3,
    gikMultiChoice = 4,
    gikFile = 5,
    gikDirectory = 6,
    gikBinary = 7,
    gikBoolean = 8
};

class PropData {
public:
    explicit PropData(HOBJ hObj);
    virtual ~PropData();
    PropData(const PropData&) = delete;
    PropData& operator=(const PropData&) = delete;

    virtual void EnsureValidGridItem(PropTree* pTree, wxPGProperty* pParent, EDisplayFlags flags, bool& boModified) = 0;
    virtual void OnExpand() {}
    virtual void Update(PropTree* pTree, EDisplayFlags flags, unsigned int changedCounter,
                        unsigned int changedCounterAttr) = 0;
    // Called when the user has changed the grid item.
    virtual void UpdatePropData() {}

    wxString GetDisplayName(EDisplayFlags flags) const;
    void UpdateGridItem(PropTree* pTree, EDisplayFlags flags, bool& boModified);
    bool IsVisible() const;
    wxColour GetBackgroundColour() const;
    void UpdateLabelAndHelpString(EDisplayFlags flags, wxString label) const;
    static void AppendComponentInfo(const Ostara::acquire::Component& comp, wxString& info, unsigned int changedCounter,
                                    unsigned int changedCounterAttr);
    static void AppendSelectorInfo(wxString& info, const std::vector<Ostara::acquire::Component>& components);

    wxPGProperty* GetGridItem() const { return m_pGridItem; }
    const Ostara::acquire::Component& GetComponent() const { return m_component; }
    wxPropertyGrid* GetParentGrid() const { return m_pParentGrid; }
    const wxString& GetFullFeatureName() const { return m_fullFeatureName; }
    void SetFullFeatureName(const wxString& name) { m_fullFeatureName = name; }
    unsigned int GetChangedCounter() const { return m_changedCounter; }
    // How many times an item was rewritten because its counters moved (window thread only; for diagnostics).
    static unsigned long GetUpdateCount() { return s_updateCount; }
    unsigned int GetChangedCounterAttr() const { return m_changedCounterAttr; }
    // Forgets the grid item without deleting it (it was deleted together with a parent item); the next draw creates
    // it again.
    virtual void ForgetGridItem();

protected:
    // Enables or disables this item only (the toolkit would otherwise apply it to every child too).
    void SetItemEnabled(bool enable) const;
    wxString ComponentName() const;
    // Creates the grid item below the parent (or at the grid's top level) and makes it point back to this object.
    void AppendGridItem(PropTree* pTree, wxPGProperty* pParent, wxPGProperty* pItem);

    wxPGProperty* m_pGridItem = nullptr;
    unsigned int m_changedCounter = static_cast<unsigned int>(-1);
    unsigned int m_changedCounterAttr = static_cast<unsigned int>(-1);
    wxPropertyGrid* m_pParentGrid = nullptr; // not owned; outlives the tree that owns this object
    // What the visibility of the item was last derived from, so that an unchanged item costs no further reads.
    int m_visibilityUserLevel = -1;
    int m_visibilityFiltering = -1;
    int m_visibilityShowInvisible = -1;
    wxString m_fullFeatureName;
    Ostara::acquire::Component m_component;
    static unsigned long s_updateCount;
};

class PropertyObject : public PropData {
public:
    PropertyObject(HOBJ hObj, int index = -1);

    void EnsureValidGridItem(PropTree* pTree, wxPGProperty* pParent, EDisplayFlags flags, bool& boModified) override;
    void Update(PropTree* pTree, EDisplayFlags flags, unsigned int changedCounter,
                unsigned int changedCounterAttr) override;
    void UpdatePropData() override;

    void UpdateLabel(EDisplayFlags flags, unsigned int changedCounter, unsigned int changedCounterAttr) const;
    bool IsWriteable() const;
    wxString GetCurrentValueAsString() const;
    void GetTransformedDict(wxPGChoices& choices, wxString* pEmptySelectionText = nullptr) const;
    void WritePropVal(const std::string& value, int index);
    void SetToLimit(int limit);

    TGridItemKind GetType() const { return m_type; }
    int GetIndex() const { return m_index; }
    bool IsVectorElement() const { return m_boVectorElement; }
    // Chooses the grid item kind from the component's kind, representation, flags, dictionary and label.
    static TGridItemKind DetermineKind(const Ostara::acquire::Component& comp);

private:
    void RefreshMultiChoiceValue() const;
    void SetValueString(const wxString& value) const;

    TGridItemKind m_type = gikNone;
    int m_index = 0;
    bool m_boVectorElement = false;
};

class VectorPropertyObject : public PropData {
public:
    explicit VectorPropertyObject(HOBJ hObj);
    ~VectorPropertyObject() override;

    void EnsureValidGridItem(PropTree* pTree, wxPGProperty* pParent, EDisplayFlags flags, bool& boModified) override;
    void Update(PropTree* pTree, EDisplayFlags flags, unsigned int changedCounter,
                unsigned int changedCounterAttr) override;
    void OnExpand() override;
    void ForgetGridItem() override;

    void Resize();
    PropertyObject* GetVectorItem(int index);
    void RemoveValue(unsigned int index);
    std::size_t GetElementCount() const { return m_vVectorItems.size(); }
    bool IsExpanded() const { return m_boExpanded; }

private:
    void DeleteElement(std::size_t index);

    bool m_boExpanded = false;
    std::vector<PropertyObject*> m_vVectorItems; // owned, in value order
};

class ListObject : public PropData {
public:
    ListObject(HOBJ hObj, const wxString& title);

    void EnsureValidGridItem(PropTree* pTree, wxPGProperty* pParent, EDisplayFlags flags, bool& boModified) override;
    void Update(PropTree* pTree, EDisplayFlags flags, unsigned int changedCounter,
                unsigned int changedCounterAttr) override;
    void OnExpand() override;
    bool IsExpanded() const { return m_boExpanded; }
    const wxString& GetTitle() const { return m_title; }

private:
    bool m_boExpanded = false;
    wxString m_title;
};

class MethodObject : public PropData {
public:
    explicit MethodObject(HOBJ hObj);

    void EnsureValidGridItem(PropTree* pTree, wxPGProperty* pParent, EDisplayFlags flags, bool& boModified) override;
    void Update(PropTree* pTree, EDisplayFlags flags, unsigned int changedCounter,
                unsigned int changedCounterAttr) override;
    void UpdatePropData() override;

    wxString GetNameToUse(EDisplayFlags flags) const;
    const wxString& GetFriendlyName() const { return m_friendlyName; }
    const wxString& GetParams() const { return m_params; }
    static wxString BuildFriendlyName(HOBJ hObj);
    // Executes the method with the parameters last entered; returns the line for the log.
    wxString Call(int& callResult) const;

private:
    wxString m_friendlyName;
    wxString m_params;
};
