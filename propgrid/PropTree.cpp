/*
 * Mirrors a component tree into a subtree of a property grid, keeping one item object per
 * component handle in two maps (handle to object, object to handle). Each object is also
 * registered in the global name maps under its slash-joined path from this tree's root.
 * CreateGridProperty finds or creates the object and then makes sure its grid item exists and is
 * current. Draw first prunes grid items whose component is gone or has moved
 * (UpdateGridPropsRecursively2), then walks the components (UpdateGridPropsRecursively), entering
 * only lists that changed. Removal goes through RemoveItem or the destructor, which keep the two
 * maps and the global maps in step.
 */
#include "PropTree.h"

using namespace Ostara::acquire;

namespace {
// Yields the item object stored as the grid item's client data, or null for a null item or one
// without client data.
PropData* ItemObject(wxPGProperty* pItem) {
    return pItem ? static_cast<PropData*>(pItem->GetClientData()) : nullptr;
}

// Freezes a grid for the lifetime of the object.
class GridFreezer {
public:
    explicit GridFreezer(wxPropertyGrid* pGrid) : m_pGrid(pGrid) {
        if (m_pGrid) {
            m_pGrid->Freeze();
        }
    }
    ~GridFreezer() {
        if (m_pGrid) {
            m_pGrid->Thaw();
        }
    }
    // Copying is deleted so that each Freeze is matched by exactly one Thaw.
    GridFreezer(const GridFreezer&) = delete;
    GridFreezer& operator=(const GridFreezer&) = delete;

private:
    wxPropertyGrid* m_pGrid;
};
} // namespace

PropTree::PropTree(HOBJ hRoot, const char* pTitle, wxPropertyGrid* pPropGrid, EDisplayFlags flags)
    : Component(hRoot), m_pPropGrid(pPropGrid), m_title(pTitle ? wxString::FromUTF8(pTitle) : wxString()),
      m_flags(flags) {}

// The freezer is destroyed last, after DeleteProperty, so the grid stays frozen while every object
// is unregistered and deleted and the top item goes.
PropTree::~PropTree() {
    GridFreezer freezer(m_pPropGrid);
    for (auto& entry : m_mHandleToData) {
        RemoveFromGlobalNameToFeatureMap(entry.second);
        delete entry.second;
    }
    m_mHandleToData.clear();
    m_mDataToHandle.clear();
    if (m_topLevelProp && m_pPropGrid) {
        m_pPropGrid->DeleteProperty(m_topLevelProp);
    }
    m_topLevelProp = nullptr;
}

unsigned int PropTree::Draw(bool boForceRedraw) {
    if (!isValid()) {
        return 0;
    }
    bool boModified = false;
    // Kept in a local so the pointer passed below stays valid for the whole call; an empty title
    // is passed as null.
    const std::string title(m_title.utf8_str());
    m_topLevelProp = CreateGridProperty(hObj(), nullptr, -1, boModified, m_title.empty() ? nullptr : title.c_str());
    if (!m_topLevelProp) {
        return 0;
    }
    // Pruning runs before the walk, so a component that moved to another path loses its stale
    // object first and the walk below creates a new one.
    if (m_topLevelProp->GetChildCount() > 0) {
        UpdateGridPropsRecursively2(m_topLevelProp->Item(0), false);
    }
    UpdateGridPropsRecursively(firstChild(), m_topLevelProp, boForceRedraw);
    return changedCounter();
}

unsigned int PropTree::GetChangedCounter() const {
    // One library call in the common case; an invalid root reports 0.
    try {
        return changedCounter();
    } catch (const OstaraAcquireException&) {
        return 0;
    }
}

PropData* PropTree::GetPropData(HOBJ hObj) const {
    auto it = m_mHandleToData.find(hObj);
    return (it == m_mHandleToData.end()) ? nullptr : it->second;
}

// Prefixes parent names until this tree's root is reached, the root's name included: C under B
// under root A gives "A/B/C". The root alone gives just its name. If the root is never met, the
// walk stops at the first invalid parent.
wxString PropTree::BuildFullFeatureName(const Component& comp) const {
    wxString fullName = wxString::FromUTF8(comp.name().c_str());
    if (comp.hObj() == hObj()) {
        return fullName;
    }
    Component current(comp);
    while (true) {
        Component parentComp = current.parent();
        if (!parentComp.isValid()) {
            break;
        }
        fullName = wxString::FromUTF8(parentComp.name().c_str()) + wxT("/") + fullName;
        if (parentComp.hObj() == hObj()) {
            break;
        }
        current = parentComp;
    }
    return fullName;
}

wxPGProperty* PropTree::CreateGridProperty(HOBJ hObj, wxPGProperty* pParent, int index, bool& boModified,
                                           const char* pTitle) {
    PropData* pData = nullptr;
    auto it = m_mHandleToData.find(hObj);
    if (it == m_mHandleToData.end()) {
        if (index >= 0) {
            // Values of a vector are only reached through their vector's object.
            return nullptr;
        }
        Component comp(hObj);
        const int type = static_cast<int>(comp.type());
        // Properties shown as a list become vector objects; other properties, lists and methods
        // get their own kinds. Any other kind gets no object and null is returned, with nothing
        // stored.
        if (type & ckProperty) {
            if (comp.flags() & cflDisplayAsList) {
                pData = new VectorPropertyObject(hObj);
            } else {
                pData = new PropertyObject(hObj, index);
            }
        } else if (type & ckList) {
            pData = new ListObject(hObj, pTitle ? wxString::FromUTF8(pTitle) : wxString());
        } else if (type & ckMethod) {
            pData = new MethodObject(hObj);
        } else {
            return nullptr;
        }
        const wxString fullName = BuildFullFeatureName(comp);
        pData->SetFullFeatureName(fullName);
        // These three registrations are undone together by RemoveItem and by the destructor.
        m_mHandleToData[hObj] = pData;
        m_mDataToHandle[pData] = hObj;
        GlobalDataStorage::Instance()->AddToNameMaps(fullName, pData);
    } else {
        pData = it->second;
        if (index >= 0) {
            // A value index on a non-vector object yields null. Otherwise the vector is resized
            // first, then the object of that value is used.
            VectorPropertyObject* pVector = dynamic_cast<VectorPropertyObject*>(pData);
            if (!pVector) {
                return nullptr;
            }
            pVector->Resize();
            pData = pVector->GetVectorItem(index);
        }
    }
    bool boCreated = false;
    bool boChanged = false;
    pData->EnsureValidGridItem(this, pParent, m_flags, boCreated);
    pData->UpdateGridItem(this, m_flags, boChanged);
    // Callers use this to decide whether to descend into the item.
    boModified = boCreated || boChanged;
    return pData->GetGridItem();
}

// Visits comp and the components reached by ++comp until one is invalid. It descends only into
// list items that were created or changed, or into every list on a forced redraw.
void PropTree::UpdateGridPropsRecursively(Component comp, wxPGProperty* pParent, bool boForceRedraw) {
    while (comp.isValid()) {
        bool boModified = false;
        wxPGProperty* pItem = CreateGridProperty(comp.hObj(), pParent, -1, boModified);
        if (pItem && (boModified || boForceRedraw) && dynamic_cast<ListObject*>(ItemObject(pItem))) {
            UpdateGridPropsRecursively(comp.firstChild(), pItem, boForceRedraw);
        }
        ++comp;
    }
}

// Map entries are erased only if present, but pData is always unregistered and deleted, so callers
// must not touch it afterwards.
void PropTree::RemoveItem(PropData* pData) {
    auto it = m_mDataToHandle.find(pData);
    if (it != m_mDataToHandle.end()) {
        m_mHandleToData.erase(it->second);
        m_mDataToHandle.erase(it);
    }
    RemoveFromGlobalNameToFeatureMap(pData);
    delete pData;
}

// Walks pGridItem and the siblings after it. Items without an object are skipped. With boRemove
// every item goes; otherwise an item goes if its component is invalid or its path differs from the
// stored one.
void PropTree::UpdateGridPropsRecursively2(wxPGProperty* pGridItem, bool boRemove) {
    if (!pGridItem) {
        return;
    }
    wxPGProperty* pParentItem = pGridItem->GetParent();
    if (!pParentItem) {
        return;
    }
    unsigned int index = pGridItem->GetIndexInParent();
    while (index < pParentItem->GetChildCount()) {
        wxPGProperty* pItem = pParentItem->Item(index);
        PropData* pData = ItemObject(pItem);
        if (!pData) {
            ++index;
            continue;
        }
        bool boRemoveThis = boRemove;
        bool boValid = false;
        if (!boRemoveThis) {
            boValid = pData->GetComponent().isValid();
            if (!boValid || BuildFullFeatureName(pData->GetComponent()) != pData->GetFullFeatureName()) {
                boRemoveThis = true;
            }
        }
        if (boRemoveThis) {
            // A vector's children are not walked here. Any other item's children are removed
            // first, so their objects leave the maps before their grid items are deleted.
            if (pItem->GetChildCount() > 0 && !dynamic_cast<VectorPropertyObject*>(pData)) {
                UpdateGridPropsRecursively2(pItem->Item(0), true);
            }
            RemoveItem(pData);
            // The next sibling moves to this index once the item is gone.
            m_pPropGrid->DeleteProperty(pItem);
            continue;
        }
        if (dynamic_cast<ListObject*>(pData)) {
            // A list is checked further only when its component's change counter differs from the
            // one its object holds.
            if (pData->GetComponent().changedCounter() != pData->GetChangedCounter() && pItem->GetChildCount() > 0) {
                UpdateGridPropsRecursively2(pItem->Item(0), false);
            }
        } else if ((m_flags & dfSelectorGrouping) && pItem->GetChildCount() > 0 &&
                   !dynamic_cast<VectorPropertyObject*>(pData) &&
                   pData->GetComponent().queryFeatureCount(OBJ_GetSelectedFeatures) != 0) {
            UpdateGridPropsRecursively2(pItem->Item(0), false);
        }
        ++index;
    }
}

void PropTree::RemoveFromGlobalNameToFeatureMap(PropData* pData) {
    GlobalDataStorage::Instance()->RemoveFromNameMaps(pData);
}

void PropTree::Delete() {
    // Unlike the destructor, the item objects stay in the maps and the global name maps.
    if (m_topLevelProp && m_pPropGrid) {
        m_pPropGrid->DeleteProperty(m_topLevelProp);
    }
    m_topLevelProp = nullptr;
    // Every grid item of this tree is gone: the objects must create theirs again on the next draw.
    for (auto& entry : m_mHandleToData) {
        entry.second->ForgetGridItem();
    }
}
