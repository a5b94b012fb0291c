#pragma once
// One list of a device's component tree mirrored into a subtree of a property grid. Keeps one grid item object per
// component and, on refresh, touches only what the library's change counters report as changed.

#include <map>

#include <wx/propgrid/propgrid.h>

#include "DataConversion.h"
#include "PropData.h"
#include "SdkIncludes.h"

class PropTree : public Ostara::acquire::Component {
public:
    // pTitle may be null: the list's own (display) name is used then. The grid is not owned.
    PropTree(HOBJ hRoot, const char* pTitle, wxPropertyGrid* pPropGrid, EDisplayFlags flags);
    ~PropTree() override;
    PropTree(const PropTree&) = delete;
    PropTree& operator=(const PropTree&) = delete;

    // Creates or refreshes the tree in the grid; returns the root's changed counter, 0 if the root is not valid.
    unsigned int Draw(bool boForceRedraw);
    unsigned int GetChangedCounter() const;
    PropData* GetPropData(HOBJ hObj) const;
    wxString BuildFullFeatureName(const Ostara::acquire::Component& comp) const;
    // Finds or creates the item object of a component (index -1) or of one value of a vector (index >= 0), makes sure
    // its grid item exists and is current, and returns the grid item.
    wxPGProperty* CreateGridProperty(HOBJ hObj, wxPGProperty* pParent, int index, bool& boModified,
                                     const char* pTitle = nullptr);
    void UpdateGridPropsRecursively(Ostara::acquire::Component comp, wxPGProperty* pParent, bool boForceRedraw);
    void UpdateGridPropsRecursively2(wxPGProperty* pGridItem, bool boRemove);
    static void RemoveFromGlobalNameToFeatureMap(PropData* pData);
    // Removes the top grid item (and with it the whole subtree) from the grid.
    void Delete();

    wxPropertyGrid* GetGrid() const { return m_pPropGrid; }
    wxPGProperty* GetTopLevelProp() const { return m_topLevelProp; }
    EDisplayFlags GetDisplayFlags() const { return m_flags; }
    const wxString& GetTitle() const { return m_title; }
    std::size_t GetItemCount() const { return m_mHandleToData.size(); }

private:
    void RemoveItem(PropData* pData);

    wxPropertyGrid* m_pPropGrid;
    wxPGProperty* m_topLevelProp = nullptr;
    wxString m_title;
    std::map<HOBJ, PropData*> m_mHandleToData; // owns the item objects
    std::map<PropData*, HOBJ> m_mDataToHandle;
    EDisplayFlags m_flags;
};
