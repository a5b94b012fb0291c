/*
 * Mirrors each library component as one property-grid row and keeps the two in step, in both
 * directions. PropData holds a component handle, the grid item made for it and the change counters
 * and visibility settings last shown. UpdateGridItem compares those with the component and calls
 * the subclass's Update only when something moved. PropertyObject shows one value (a scalar or one
 * element of a vector) and writes edits back through UpdatePropData. VectorPropertyObject owns one
 * PropertyObject per element, ListObject shows a list header row, and MethodObject keeps parameter
 * text and runs the method through Call.
 */
#include "PropData.h"

#include <climits>

#include <wx/msgdlg.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/props.h>
#include <wx/settings.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include "BinaryDataProperty.h"
#include "PropGridFrameBase.h"
#include "PropTree.h"
#include "spinctld.h"

using namespace Ostara::acquire;

namespace {
// Library text is handled as UTF-8 here; ToUtf8 below is the reverse, used for values written back
// to the library.
wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

std::string ToUtf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// The two integer kinds that can carry boolean and IPv4 address representations.
bool IsIntegerKind(int type) {
    return type == ckIntProperty || type == ckInt64Property;
}

// Builds the grid's internal property name from the handle and, for vector elements, the element
// index: handle 42 gives "h42", and element 3 of it gives "h42[3]". This keeps element rows apart
// from their parent row, which has the same handle.
wxString GridItemName(HOBJ hObj, int index) {
    return (index < 0) ? wxString::Format(wxT("h%d"), static_cast<int>(hObj))
                       : wxString::Format(wxT("h%d[%d]"), static_cast<int>(hObj), index);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// PropData
// ---------------------------------------------------------------------------------------------------------------------

unsigned long PropData::s_updateCount = 0;

PropData::PropData(HOBJ hObj) : m_component(hObj) {}

PropData::~PropData() = default;

// Called once the grid row is gone. Each counter is set to -1, so the next UpdateGridItem sees a
// change and refreshes. Each visibility cache is set to -1, which never equals a real setting (the
// flags are stored as 0 or 1), so visibility is worked out again for the new row.
void PropData::ForgetGridItem() {
    m_pGridItem = nullptr;
    m_changedCounter = static_cast<unsigned int>(-1);
    m_changedCounterAttr = static_cast<unsigned int>(-1);
    m_visibilityUserLevel = -1;
    m_visibilityFiltering = -1;
    m_visibilityShowInvisible = -1;
}

wxString PropData::ComponentName() const {
    return FromUtf8(m_component.name());
}

// The display name is used only when the flag asks for it and the component has a non-empty one;
// otherwise the component name is used.
wxString PropData::GetDisplayName(EDisplayFlags flags) const {
    if (flags & dfUseDisplayNames) {
        const std::string displayName = m_component.displayName();
        if (!displayName.empty()) {
            return FromUtf8(displayName);
        }
    }
    return ComponentName();
}

// Client data links the grid row back to this object, so grid events can find it. A null parent
// appends the row at the top level of the tree's grid.
void PropData::AppendGridItem(PropTree* pTree, wxPGProperty* pParent, wxPGProperty* pItem) {
    m_pParentGrid = pTree->GetGrid();
    pItem->SetClientData(this);
    m_pGridItem = pParent ? m_pParentGrid->AppendIn(pParent, pItem) : m_pParentGrid->Append(pItem);
}

void PropData::SetItemEnabled(bool enable) const {
    // Returns early when there is no row or the state already matches, which avoids a grid refresh
    // on every timer tick.
    if (!m_pGridItem || m_pGridItem->IsEnabled() == enable) {
        return;
    }
    if (m_pGridItem->GetChildCount() == 0) {
        m_pParentGrid->EnableProperty(m_pGridItem, enable);
    } else {
        // The grid's own call would disable every child as well; lists and vectors only lock their own row.
        m_pGridItem->ChangeFlag(wxPG_PROP_DISABLED, !enable);
        m_pParentGrid->RefreshProperty(m_pGridItem);
    }
}

// The periodic refresh for one row. The subclass's Update runs only when the value or attribute
// counter differs from the stored one; visibility is checked afterwards. boModified tells the
// caller whether Update ran.
void PropData::UpdateGridItem(PropTree* pTree, EDisplayFlags flags, bool& boModified) {
    const unsigned int changedCounter = m_component.changedCounter();
    const unsigned int changedCounterAttr = m_component.changedCounterAttr();
    boModified = false;
    if (changedCounter != m_changedCounter || changedCounterAttr != m_changedCounterAttr) {
        // The counters passed in are the new ones, while the members still hold the old ones. This
        // lets Update tell an attribute change (for example a new dictionary) from a value change.
        Update(pTree, flags, changedCounter, changedCounterAttr);
        ++s_updateCount;
        // The counters are read again after Update. Any change made while updating is then stored
        // as seen and does not trigger another refresh on the next tick.
        m_changedCounter = m_component.changedCounter();
        m_changedCounterAttr = m_component.changedCounterAttr();
        boModified = true;
    }
    if (!m_pGridItem) {
        return;
    }
    // Visibility depends on the component's flags and level (both move the attribute counter), the user level and
    // the display flags; re-read the component only when one of them moved.
    const GlobalDataStorage* pStorage = GlobalDataStorage::Instance();
    // The cached settings are kept as 0/1 ints, so that the -1 set by ForgetGridItem always counts
    // as a change.
    const int showInvisible = (flags & dfShowInvisible) ? 1 : 0;
    const int filtering = pStorage->IsVisibilityFilteringActive() ? 1 : 0;
    // Example: when the user level goes from 1 to 2 with nothing else changed, the stored level
    // differs, so visibility is worked out again for the new level.
    if (!boModified && m_visibilityUserLevel == pStorage->GetCurrentUserLevel() && m_visibilityFiltering == filtering &&
        m_visibilityShowInvisible == showInvisible) {
        return;
    }
    m_visibilityUserLevel = pStorage->GetCurrentUserLevel();
    m_visibilityFiltering = filtering;
    m_visibilityShowInvisible = showInvisible;
    bool boHide = false;
    // With "show invisible" on, no row is hidden. Rows the user could not normally see are shown
    // with a coloured background instead.
    if (showInvisible) {
        const wxColour colour = GetBackgroundColour();
        if (m_pGridItem->GetCell(0).GetBgCol() != colour) {
            m_pParentGrid->SetPropertyBackgroundColour(m_pGridItem, colour, wxPG_DONT_RECURSE);
        }
    } else {
        boHide = !IsVisible();
    }
    // HideProperty is called only when the hidden state actually flips; wxPG_DONT_RECURSE leaves
    // the children's own settings alone.
    if (m_pGridItem->HasFlag(wxPG_PROP_HIDDEN) != boHide) {
        m_pParentGrid->HideProperty(m_pGridItem, boHide, wxPG_DONT_RECURSE);
    }
}

// A component is visible when its own flag is set and, if level filtering is active, the current
// user level reaches the component's visibility level.
bool PropData::IsVisible() const {
    if (!m_component.isVisible()) {
        return false;
    }
    const GlobalDataStorage* pStorage = GlobalDataStorage::Instance();
    if (!pStorage->IsVisibilityFilteringActive()) {
        return true;
    }
    return pStorage->GetCurrentUserLevel() >= static_cast<int>(m_component.visibility());
}

// The checks run in order: an invisible component first, then a level above the current user's
// (level 1 and 2 have their own colours, any other level uses the invisible colour), then the list
// colour. Everything else gets white.
wxColour PropData::GetBackgroundColour() const {
    const GlobalDataStorage* pStorage = GlobalDataStorage::Instance();
    if (!m_component.isVisible()) {
        return pStorage->GetPropGridColour(pgcInvisible);
    }
    if (pStorage->IsVisibilityFilteringActive()) {
        const int level = static_cast<int>(m_component.visibility());
        if (level > pStorage->GetCurrentUserLevel()) {
            switch (level) {
            case visLevel1:
                return pStorage->GetPropGridColour(pgcVisibilityLevel1);
            case visLevel2:
                return pStorage->GetPropGridColour(pgcVisibilityLevel2);
            default:
                return pStorage->GetPropGridColour(pgcInvisible);
            }
        }
    }
    if (m_component.type() & ckList) {
        return pStorage->GetPropGridColour(pgcList);
    }
    return *wxWHITE;
}

// The label is taken by value because it may be prefixed here.
void PropData::UpdateLabelAndHelpString(EDisplayFlags flags, wxString label) const {
    if (!m_pGridItem) {
        return;
    }
    const std::string description = m_component.description();
    // In the debug view, a "?" in front of the label marks components that have no description.
    if ((flags & dfShowDebugInfo) && description.empty()) {
        label = wxT("?") + label;
    }
    if (m_pGridItem->GetLabel() != label) {
        m_pParentGrid->SetPropertyLabel(m_pGridItem, label);
    }
    // When there is no description, the help text falls back to the component's type string.
    m_pParentGrid->SetPropertyHelpString(
        m_pGridItem, description.empty() ? FromUtf8(m_component.queryAsString(OBJ_GetTypeS)) : FromUtf8(description));
}

// Appends the component names in brackets, separated by commas; an empty vector gives "[]".
void PropData::AppendSelectorInfo(wxString& info, const std::vector<Component>& components) {
    info += wxT("[");
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            info += wxT(", ");
        }
        info += FromUtf8(components[i].name());
    }
    info += wxT("]");
}

// Builds the debug suffix: the selecting and selected features, the first letter of the visibility
// level, the handle, both counters, the type and the flags. For properties it also adds whichever
// of min, max and step exist.
void PropData::AppendComponentInfo(const Component& comp, wxString& info, unsigned int changedCounter,
                                   unsigned int changedCounterAttr) {
    const unsigned int selectingCount = comp.queryFeatureCount(OBJ_GetSelectingFeatures);
    const unsigned int selectedCount = comp.queryFeatureCount(OBJ_GetSelectedFeatures);
    // Both bracket groups are written as soon as either count is non-zero, so the positions stay
    // fixed: selecting first, selected second.
    if (selectingCount != 0 || selectedCount != 0) {
        std::vector<Component> features;
        comp.queryFeatures(features, OBJ_GetSelectingFeatures);
        AppendSelectorInfo(info, features);
        comp.queryFeatures(features, OBJ_GetSelectedFeatures);
        AppendSelectorInfo(info, features);
    }
    const std::string visibility = Component::visibilityAsString(comp.visibility());
    // Only the first character of the visibility text is shown; an empty text gives "[]".
    info += wxT("[") + (visibility.empty() ? wxString() : FromUtf8(visibility.substr(0, 1))) + wxT("]");
    info += wxString::Format(wxT(", hObj: 0x%08x, cc(%d/%d), type: %s, flags: %s"), static_cast<unsigned>(comp.hObj()),
                             static_cast<int>(changedCounter), static_cast<int>(changedCounterAttr),
                             FromUtf8(comp.queryAsString(OBJ_GetTypeS)), FromUtf8(comp.flagsAsString(" | ")));
    if (comp.type() & ckProperty) {
        const Property prop(comp.hObj());
        if (prop.hasMinValue()) {
            info += wxT(", min: ") + FromUtf8(prop.readS(limitMin, ""));
        }
        if (prop.hasMaxValue()) {
            info += wxT(", max: ") + FromUtf8(prop.readS(limitMax, ""));
        }
        if (prop.hasStepWidth()) {
            info += wxT(", inc: ") + FromUtf8(prop.readS(limitStep, ""));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// PropertyObject
// ---------------------------------------------------------------------------------------------------------------------

PropertyObject::PropertyObject(HOBJ hObj, int index)
    : PropData(hObj), m_index(index < 0 ? 0 : index), m_boVectorElement(index >= 0) {}

// Chooses the editor kind. The order matters: pointers and strings are decided by type first. A
// string is a directory or file when its representation says so or its lower-cased name contains
// "directory" or "filename". Numbers with a dictionary or the enumeration flag become choices. Any
// remaining numbers depend on their representation.
TGridItemKind PropertyObject::DetermineKind(const Component& comp) {
    const int type = static_cast<int>(comp.type());
    const int representation = static_cast<int>(comp.representation());
    if (type == ckPointerProperty) {
        return gikText;
    }
    if (type == ckStringProperty) {
        const wxString label = FromUtf8(comp.name()).Lower();
        if (representation == repDirectoryName || label.Contains(wxT("directory"))) {
            return gikDirectory;
        }
        if (representation == repFileName || label.Contains(wxT("filename"))) {
            return gikFile;
        }
        if (comp.flags() & cflBinaryData) {
            return gikBinary;
        }
        return gikText;
    }
    const unsigned int flags = comp.flags();
    const Property prop(comp.hObj());
    // A dictionary with the combinations flag becomes a multi-choice. A boolean representation
    // wins over a plain choice, so an enumerated boolean still gets a checkbox.
    if ((flags & cflDisplayAsEnumeration) || prop.hasDict()) {
        if (flags & cflValueCombinations) {
            return gikMultiChoice;
        }
        if (representation == repBoolean) {
            return gikBoolean;
        }
        return gikChoice;
    }
    // IPv4 and MAC addresses are edited as text, because GetCurrentValueAsString and WritePropVal
    // convert them to and from their text form.
    switch (representation) {
    case repBoolean:
        return gikBoolean;
    case repIPv4Address:
    case repMACAddress:
        return gikText;
    default:
        return gikSpin;
    }
}

// Fills the grid choices from the component's dictionary. With the combinations flag, the entry
// with value 0 is left out of the choices; its text is passed to the caller as the hint to show
// when nothing is selected.
void PropertyObject::GetTransformedDict(wxPGChoices& choices, wxString* pEmptySelectionText) const {
    choices.Clear();
    const int type = static_cast<int>(m_component.type());
    const bool boCombinations = (m_component.flags() & cflValueCombinations) != 0;
    if (type == ckIntProperty) {
        std::vector<std::pair<std::string, int>> dict;
        EnumPropertyI<int>(m_component.hObj()).getTranslationDict(dict);
        for (const auto& entry : dict) {
            if (boCombinations && entry.second == 0) {
                if (pEmptySelectionText) {
                    *pEmptySelectionText = FromUtf8(entry.first);
                }
                continue;
            }
            choices.Add(FromUtf8(entry.first), entry.second);
        }
    } else if (type == ckInt64Property) {
        std::vector<std::pair<std::string, int64_type>> dict;
        EnumPropertyI64<int64_type>(m_component.hObj()).getTranslationDict(dict);
        for (const auto& entry : dict) {
            if (boCombinations && entry.second == 0) {
                if (pEmptySelectionText) {
                    *pEmptySelectionText = FromUtf8(entry.first);
                }
                continue;
            }
            // Grid choice values are ints, so 64-bit dictionary values are narrowed here.
            choices.Add(FromUtf8(entry.first), static_cast<int>(entry.second));
        }
    } else if (type == ckFloatProperty) {
        // Float entries cannot be choice values, so each one is added with its position as its
        // value: the first text gets 0, the second 1, and so on.
        std::vector<std::string> texts;
        EnumPropertyF<double>(m_component.hObj()).getTranslationDictStrings(texts);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            choices.Add(FromUtf8(texts[i]), static_cast<int>(i));
        }
    }
}

// Creates the row on first use and picks the editor from DetermineKind. With selector grouping,
// features this one selects are added as its child rows. Vector elements never group, because the
// parent vector row already represents the component.
void PropertyObject::EnsureValidGridItem(PropTree* pTree, wxPGProperty* pParent, EDisplayFlags flags,
                                         bool& boModified) {
    const bool boGrouping = (flags & dfSelectorGrouping) && !m_boVectorElement;
    unsigned int selectedCount = 0;
    if (boGrouping) {
        selectedCount = m_component.queryFeatureCount(OBJ_GetSelectedFeatures);
    }
    if (!m_pGridItem) {
        m_type = DetermineKind(m_component);
        const wxString label = GetDisplayName(flags);
        const wxString name = GridItemName(m_component.hObj(), m_boVectorElement ? m_index : -1);
        wxPGProperty* pItem = nullptr;
        switch (m_type) {
        case gikChoice: {
            wxPGChoices choices;
            GetTransformedDict(choices);
            pItem = new wxEnumProperty(label, name, choices);
            break;
        }
        case gikMultiChoice: {
            wxPGChoices choices;
            wxString emptySelectionText;
            GetTransformedDict(choices, &emptySelectionText);
            pItem = new wxMultiChoiceProperty(label, name, choices, wxArrayString());
            pItem->SetAttribute(wxPG_ATTR_HINT, emptySelectionText);
            break;
        }
        case gikFile:
            pItem = new wxFileProperty(label, name, wxEmptyString);
            break;
        case gikDirectory:
            pItem = new wxDirProperty(label, name, wxGetHomeDir());
            break;
        case gikBinary:
            pItem = wxBinaryDataProperty(label, name, wxEmptyString);
            break;
        case gikBoolean:
            pItem = new wxBoolProperty(label, name, false);
            pItem->SetAttribute(wxPG_BOOL_USE_CHECKBOX, true);
            break;
        case gikText:
            pItem = new wxLongStringProperty(label, name, wxEmptyString);
            break;
        case gikSpin:
        case gikNone:
        default:
            // Numbers get the numeric spin editor below.
            pItem = new wxStringProperty(label, name, wxEmptyString);
            break;
        }
        AppendGridItem(pTree, pParent, pItem);
        // The spin editor is attached after AppendGridItem, because SetPropertyEditor needs the
        // row to already be in the grid.
        if (m_type == gikSpin) {
            m_pParentGrid->SetPropertyEditor(m_pGridItem, wxPGCustomSpinCtrlEditor::Instance());
        }
        boModified = true;
    }
    // Child rows are built through the tree so that the tree creates or reuses the objects for
    // those handles. Their modified flags are not passed on.
    if (selectedCount != 0) {
        std::vector<Component> selected;
        m_component.queryFeatures(selected, OBJ_GetSelectedFeatures);
        for (const Component& feature : selected) {
            bool boChildModified = false;
            pTree->CreateGridProperty(feature.hObj(), m_pGridItem, -1, boChildModified);
        }
    }
}

// The value is written only when the text differs, so unchanged values do not trigger grid
// updates.
void PropertyObject::SetValueString(const wxString& value) const {
    if (m_pGridItem->GetValueAsString() != value) {
        m_pParentGrid->SetPropertyValueString(m_pGridItem, value);
    }
}

// Example: with a value of 5 and choices valued 1, 2 and 4, the labels of 1 and 4 are selected.
// Entries with value 0 are skipped, because every value would contain them.
void PropertyObject::RefreshMultiChoiceValue() const {
    // The grid item holds the labels of the selected dictionary entries; entry 0 stands for "nothing selected".
    const int type = static_cast<int>(m_component.type());
    int64_type value = 0;
    if (type == ckIntProperty) {
        value = EnumPropertyI<int>(m_component.hObj()).read(m_index);
    } else if (type == ckInt64Property) {
        value = EnumPropertyI64<int64_type>(m_component.hObj()).read(m_index);
    } else {
        // Only the two integer kinds carry bit combinations; other types leave the row as it is.
        return;
    }
    const wxPGChoices& choices = m_pGridItem->GetChoices();
    wxArrayString selected;
    for (unsigned int i = 0; i < choices.GetCount(); ++i) {
        const int64_type entry = static_cast<unsigned int>(choices.GetValue(i));
        if (entry != 0 && (value & entry) == entry) {
            selected.Add(choices.GetLabel(i));
        }
    }
    if (m_pGridItem->GetValue().GetArrayString() != selected) {
        m_pParentGrid->SetPropertyValue(m_pGridItem, selected);
    }
}

// Refreshes the row's value from the component by its editor kind, then updates its enabled state,
// label and colours.
void PropertyObject::Update(PropTree*, EDisplayFlags flags, unsigned int changedCounter,
                            unsigned int changedCounterAttr) {
    if (!m_pGridItem) {
        return;
    }
    const Property prop(m_component.hObj());
    const unsigned int valCount = prop.valCount();
    switch (m_type) {
    case gikNone:
        break;
    case gikText:
        // A multi-value component shown as one text row joins all its values, each followed by a
        // space: values "a" and "b" give "a b ". Vector elements show just their own value.
        if (valCount >= 2 && !m_boVectorElement) {
            wxString value;
            for (unsigned int i = 0; i < valCount; ++i) {
                value += FromUtf8(prop.readS(static_cast<int>(i), "")) + wxT(" ");
            }
            SetValueString(value);
        } else {
            SetValueString(GetCurrentValueAsString());
        }
        break;
    case gikChoice:
        // Choices are rebuilt only when the attribute counter moved, since that is where a changed
        // dictionary shows up.
        if (changedCounterAttr != m_changedCounterAttr) {
            wxPGChoices choices;
            GetTransformedDict(choices);
            m_pGridItem->SetChoices(choices);
        }
        SetValueString(GetCurrentValueAsString());
        break;
    case gikMultiChoice:
        // The -1 check skips the rebuild on the first update after the row was created, because
        // EnsureValidGridItem has just built the same choices.
        if (changedCounterAttr != m_changedCounterAttr && m_changedCounterAttr != static_cast<unsigned int>(-1)) {
            wxPGChoices choices;
            wxString emptySelectionText;
            GetTransformedDict(choices, &emptySelectionText);
            m_pGridItem->SetChoices(choices);
            m_pGridItem->SetAttribute(wxPG_ATTR_HINT, emptySelectionText);
        }
        // Reading an index that has no value is avoided; the row keeps its previous selection
        // instead.
        if (valCount > static_cast<unsigned int>(m_index)) {
            RefreshMultiChoiceValue();
        }
        break;
    case gikBoolean:
        if (valCount > static_cast<unsigned int>(m_index)) {
            // The comparison uses the exact "True" text that GetCurrentValueAsString produces for
            // boolean representations.
            const bool boValue = GetCurrentValueAsString() == wxT("True");
            if (m_pGridItem->GetValue().IsNull() || m_pGridItem->GetValue().GetBool() != boValue) {
                m_pParentGrid->SetPropertyValue(m_pGridItem, boValue);
            }
        }
        break;
    default:
        SetValueString(GetCurrentValueAsString());
        break;
    }
    // Runs after the value is set, so the row's enabled state and text colour match the same
    // IsWriteable result.
    const bool boWriteable = IsWriteable();
    SetItemEnabled(boWriteable);
    UpdateLabel(flags, changedCounter, changedCounterAttr);
}

// Vector elements append their index, in hex when asked: index 10 gives "[0xa]" or "[10]". Other
// components with more than one value append their count, so four values give "[4]".
void PropertyObject::UpdateLabel(EDisplayFlags flags, unsigned int changedCounter,
                                 unsigned int changedCounterAttr) const {
    wxString label = GetDisplayName(flags);
    if (m_boVectorElement) {
        label += wxString::Format((flags & dfHexIndices) ? wxT("[0x%x]") : wxT("[%d]"), m_index);
    } else {
        const unsigned int valCount = Property(m_component.hObj()).valCount();
        if (valCount > 1) {
            label += wxString::Format(wxT("[%d]"), static_cast<int>(valCount));
        }
    }
    if (flags & dfShowDebugInfo) {
        AppendComponentInfo(m_component, label, changedCounter, changedCounterAttr);
    }
    UpdateLabelAndHelpString(flags, label);
    wxColour colour;
    // Writeable rows use the default-value colour while the component holds its default, and the
    // normal window text colour otherwise; read-only rows are greyed.
    if (IsWriteable()) {
        colour = m_component.isDefault() ? GlobalDataStorage::Instance()->GetPropGridColour(pgcDefaultValue)
                                         : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    } else {
        colour = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    }
    if (m_pGridItem->GetCell(0).GetFgCol() != colour) {
        m_pParentGrid->SetPropertyTextColour(m_pGridItem, colour, wxPG_DONT_RECURSE);
    }
}

// A multi-choice with fewer than two dictionary entries is shown read-only, whatever the
// component's own flag says.
bool PropertyObject::IsWriteable() const {
    if (!m_component.isWriteable()) {
        return false;
    }
    if (m_type == gikMultiChoice && Property(m_component.hObj()).dictSize() < 2) {
        return false;
    }
    return true;
}

// Converts the value at m_index to the text the editors expect. Booleans become "True" or "False",
// addresses use the address formatters, binary strings use their hex form, and everything else
// uses the library's own string.
wxString PropertyObject::GetCurrentValueAsString() const {
    const int type = static_cast<int>(m_component.type());
    const Property prop(m_component.hObj());
    if (prop.valCount() <= static_cast<unsigned int>(m_index)) {
        // A property without values (yet) shows nothing rather than failing the whole tree.
        return wxString();
    }
    const int representation = static_cast<int>(m_component.representation());
    // Both integer widths are read as 64-bit, so one formatting path serves both kinds.
    if (IsIntegerKind(type) && (representation == repBoolean || representation == repIPv4Address)) {
        const int64_type value = (type == ckIntProperty)
                                     ? static_cast<int64_type>(EnumPropertyI<int>(m_component.hObj()).read(m_index))
                                     : EnumPropertyI64<int64_type>(m_component.hObj()).read(m_index);
        if (representation == repBoolean) {
            return (value != 0) ? wxT("True") : wxT("False");
        }
        return FromUtf8(IPv4AddressToString(value));
    }
    if (type == ckInt64Property && representation == repMACAddress) {
        return FromUtf8(MACAddressToString(EnumPropertyI64<int64_type>(m_component.hObj()).read(m_index)));
    }
    if (type == ckStringProperty && (m_component.flags() & cflBinaryData)) {
        return FromUtf8(BinaryDataToString(PropertyS(m_component.hObj()).readBinary(m_index)));
    }
    return FromUtf8(prop.readS(m_index, ""));
}

// Writes edited text back using the same conversions GetCurrentValueAsString reads with. Any text
// other than "True" is written as 0 for booleans. Library range and rights errors pass through to
// UpdatePropData.
void PropertyObject::WritePropVal(const std::string& value, int index) {
    const int type = static_cast<int>(m_component.type());
    const int representation = static_cast<int>(m_component.representation());
    const HOBJ hObj = m_component.hObj();
    if (IsIntegerKind(type) && representation == repBoolean) {
        const int boolValue = (value == "True") ? 1 : 0;
        if (type == ckIntProperty) {
            EnumPropertyI<int>(hObj).write(boolValue, index);
        } else {
            EnumPropertyI64<int64_type>(hObj).write(boolValue, index);
        }
    } else if (IsIntegerKind(type) && representation == repIPv4Address) {
        int64_type address = 0;
        if (!IPv4AddressFromString(value, address)) {
            // An address that does not parse is refused instead of writing a made-up value.
            throw EInvalidValue("Invalid value for property " + m_component.name(), "WritePropVal (line: 1)");
        }
        if (type == ckIntProperty) {
            EnumPropertyI<int>(hObj).write(static_cast<int>(static_cast<unsigned int>(address)), index);
        } else {
            EnumPropertyI64<int64_type>(hObj).write(address, index);
        }
    } else if (type == ckInt64Property && representation == repMACAddress) {
        EnumPropertyI64<int64_type>(hObj).write(MACAddressFromString(value), index);
    } else if (type == ckStringProperty && (m_component.flags() & cflBinaryData)) {
        // Two hex digits make a byte: an odd count or any other character is a typing error, never a value to store.
        if ((value.size() % 2) != 0 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            throw EInvalidValue("Invalid hex data for property " + m_component.name() +
                                    ": two hex digits are needed for every byte",
                                "WritePropVal (line: 2)");
        }
        PropertyS(hObj).writeBinary(BinaryDataFromString(value), index);
    } else {
        // Every other kind is written as text, and the library parses it.
        Property(hObj).writeS(value, index);
    }
}

// The limit is an index such as limitMin or limitMax that the library reads the limit value from.
// That value is then written to this object's element, using the typed interface where one exists.
void PropertyObject::SetToLimit(int limit) {
    const int type = static_cast<int>(m_component.type());
    const HOBJ hObj = m_component.hObj();
    switch (type) {
    case ckIntProperty: {
        EnumPropertyI<int> prop(hObj);
        prop.write(prop.read(limit), m_index);
        break;
    }
    case ckInt64Property: {
        EnumPropertyI64<int64_type> prop(hObj);
        prop.write(prop.read(limit), m_index);
        break;
    }
    case ckFloatProperty: {
        EnumPropertyF<double> prop(hObj);
        prop.write(prop.read(limit), m_index);
        break;
    }
    default: {
        Property prop(hObj);
        prop.writeS(prop.readS(limit, ""), m_index);
        break;
    }
    }
}

// Called after the user edits the row. It turns the row's value into text, writes it, reports any
// failure in a message box, and then shows what the device actually holds.
void PropertyObject::UpdatePropData() {
    if (!m_pGridItem) {
        return;
    }
    std::string text;
    const wxVariant value = m_pGridItem->GetValue();
    // Example: with "A" (value 1) and "C" (value 4) selected, the combined value is 5, and "5" is
    // written as text. Labels that are not among the choices are ignored.
    if (m_type == gikMultiChoice) {
        // The selected labels back to the OR-combination of their dictionary values.
        const wxArrayString selected = value.GetArrayString();
        const wxPGChoices& choices = m_pGridItem->GetChoices();
        long long combined = 0;
        for (const wxString& label : selected) {
            const int i = choices.Index(label);
            if (i != wxNOT_FOUND) {
                combined |= static_cast<unsigned int>(choices.GetValue(static_cast<unsigned int>(i)));
            }
        }
        text = std::to_string(combined);
    } else if (m_type == gikBoolean) {
        text = value.GetBool() ? "True" : "False";
    } else {
        text = ToUtf8(m_pGridItem->GetValueAsString());
    }
    wxString message;
    try {
        WritePropVal(text, m_index);
    } catch (const EValTooSmall&) {
        message = wxT("Value too small! Clipping to minimum!");
        try {
            SetToLimit(limitMin);
        } catch (const OstaraAcquireException& e) {
            message += wxString::Format(wxT(" Can't set value( Error: %s(%s))!"), FromUtf8(e.getErrorString()),
                                        FromUtf8(e.getErrorCodeAsString()));
        }
    } catch (const EValTooLarge&) {
        message = wxT("Value too large! Clipping to maximum!");
        try {
            SetToLimit(limitMax);
        } catch (const OstaraAcquireException& e) {
            message += wxString::Format(wxT(" Can't set value( Error: %s(%s))!"), FromUtf8(e.getErrorString()),
                                        FromUtf8(e.getErrorCodeAsString()));
        }
    } catch (const ENoModifySizeRights&) {
        // The message names the number of values the property currently holds.
        message = wxString::Format(wxT("This property can store %d value(s) only!"),
                                   static_cast<int>(Property(m_component.hObj()).valCount()));
    } catch (const EValidationFailed&) {
        message = wxT("Value didn't pass validation check. The device log-file will contain additional information!");
    } catch (const OstaraAcquireException& e) {
        message = wxString::Format(wxT("Can't set value( Error: %s(%s))!"), FromUtf8(e.getErrorString()),
                                   FromUtf8(e.getErrorCodeAsString()));
    }
    // Show what the device holds now, never the rejected text.
    try {
        // Errors while reading back the value are reported only if the write itself produced no
        // message, so the first failure is the one the user sees.
        if (m_type == gikMultiChoice) {
            RefreshMultiChoiceValue();
        } else if (m_type == gikBoolean) {
            m_pParentGrid->SetPropertyValue(m_pGridItem, GetCurrentValueAsString() == wxT("True"));
        } else {
            m_pParentGrid->SetPropertyValueString(m_pGridItem, GetCurrentValueAsString());
        }
    } catch (const OstaraAcquireException& e) {
        if (message.empty()) {
            message = wxString::Format(wxT("Can't set value( Error: %s(%s))!"), FromUtf8(e.getErrorString()),
                                       FromUtf8(e.getErrorCodeAsString()));
        }
    }
    // One message box at most per edit, shown after the row has already been refreshed.
    if (!message.empty()) {
        PropGridMessageBox(m_pParentGrid, message, wxT("Error"), wxOK | wxICON_INFORMATION);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// VectorPropertyObject
// ---------------------------------------------------------------------------------------------------------------------

VectorPropertyObject::VectorPropertyObject(HOBJ hObj) : PropData(hObj) {}

// Element objects are owned here and deleted with the vector.
VectorPropertyObject::~VectorPropertyObject() {
    for (PropertyObject* pElement : m_vVectorItems) {
        delete pElement;
    }
}

// The element rows were children of the vector row, so their objects are dropped as well and get
// created again by the next EnsureValidGridItem.
void VectorPropertyObject::ForgetGridItem() {
    PropData::ForgetGridItem();
    for (PropertyObject* pElement : m_vVectorItems) {
        delete pElement;
    }
    m_vVectorItems.clear();
}

// The vector row is a collapsed, disabled summary; elements get their own rows as children. The
// element rows are rebuilt through the tree only when either counter moved.
void VectorPropertyObject::EnsureValidGridItem(PropTree* pTree, wxPGProperty* pParent, EDisplayFlags flags,
                                               bool& boModified) {
    if (!m_pGridItem) {
        wxPGProperty* pItem =
            new wxStringProperty(GetDisplayName(flags), GridItemName(m_component.hObj(), -1), wxEmptyString);
        AppendGridItem(pTree, pParent, pItem);
        m_pGridItem->ChangeFlag(wxPG_PROP_DISABLED, true);
        m_pGridItem->SetExpanded(false);
        boModified = true;
    }
    const unsigned int changedCounter = m_component.changedCounter();
    const unsigned int changedCounterAttr = m_component.changedCounterAttr();
    if (changedCounter == m_changedCounter && changedCounterAttr == m_changedCounterAttr) {
        return;
    }
    const unsigned int valCount = Property(m_component.hObj()).valCount();
    // Freezing happens only when the number of elements changes, which is when rows get added or
    // removed and a redraw per row would be costly.
    const bool boFreeze = m_vVectorItems.size() != valCount;
    if (boFreeze) {
        m_pParentGrid->Freeze();
    }
    // Every Freeze needs a matching Thaw: on any exception the grid is thawed before the exception
    // is passed on, so it does not stay frozen.
    try {
        for (unsigned int i = 0; i < valCount; ++i) {
            bool boElementModified = false;
            pTree->CreateGridProperty(m_component.hObj(), m_pGridItem, static_cast<int>(i), boElementModified);
        }
    } catch (...) {
        if (boFreeze) {
            m_pParentGrid->Thaw();
        }
        throw;
    }
    if (boFreeze) {
        m_pParentGrid->Thaw();
    }
}

// Shows every value as one text, for example "[1, 2, 3]", with the value count in the label.
// Element objects are added for any new indices; Resize and RemoveValue are the ones that remove
// them.
void VectorPropertyObject::Update(PropTree* pTree, EDisplayFlags flags, unsigned int changedCounter,
                                  unsigned int changedCounterAttr) {
    if (!m_pGridItem) {
        return;
    }
    const Property prop(m_component.hObj());
    const unsigned int valCount = prop.valCount();
    wxString label = GetDisplayName(flags) + wxString::Format(wxT("[%d]"), static_cast<int>(valCount));
    if (flags & dfShowDebugInfo) {
        AppendComponentInfo(m_component, label, changedCounter, changedCounterAttr);
    }
    // Reads all values from index 0 to INT_MAX, separated by ", ".
    const wxString value = wxT("[") + FromUtf8(prop.readSArray("", ", ", 0, INT_MAX, 0)) + wxT("]");
    if (m_pGridItem->GetValueAsString() != value) {
        m_pParentGrid->SetPropertyValueString(m_pGridItem, value);
    }
    for (unsigned int i = static_cast<unsigned int>(m_vVectorItems.size()); i < valCount; ++i) {
        bool boElementModified = false;
        pTree->CreateGridProperty(m_component.hObj(), m_pGridItem, static_cast<int>(i), boElementModified);
    }
    const wxColour colour = m_component.isDefault() ? GlobalDataStorage::Instance()->GetPropGridColour(pgcDefaultValue)
                                                    : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    if (m_pGridItem->GetCell(0).GetFgCol() != colour) {
        m_pParentGrid->SetPropertyTextColour(m_pGridItem, colour, wxPG_DONT_RECURSE);
    }
    UpdateLabelAndHelpString(flags, label);
}

// The element's grid row is removed before its object is deleted; index must be below the element
// count.
void VectorPropertyObject::DeleteElement(std::size_t index) {
    PropertyObject* pElement = m_vVectorItems[index];
    if (pElement->GetGridItem() && m_pParentGrid) {
        m_pParentGrid->DeleteProperty(pElement->GetGridItem());
    }
    delete pElement;
    m_vVectorItems.erase(m_vVectorItems.begin() + static_cast<std::ptrdiff_t>(index));
}

// Brings the element objects in line with the component's value count. Surplus elements are
// removed from the end, and new ones are created without grid rows, which EnsureValidGridItem adds
// later.
void VectorPropertyObject::Resize() {
    const std::size_t valCount = Property(m_component.hObj()).valCount();
    if (valCount == m_vVectorItems.size()) {
        return;
    }
    if (m_pParentGrid) {
        m_pParentGrid->Freeze();
    }
    while (m_vVectorItems.size() > valCount) {
        DeleteElement(m_vVectorItems.size() - 1);
    }
    while (m_vVectorItems.size() < valCount) {
        m_vVectorItems.push_back(new PropertyObject(m_component.hObj(), static_cast<int>(m_vVectorItems.size())));
    }
    if (m_pParentGrid) {
        m_pParentGrid->Thaw();
    }
}

// Grows the element list on demand: asking for index 3 when one element exists creates elements 1,
// 2 and 3. A negative index returns element 0 once at least one element exists.
PropertyObject* VectorPropertyObject::GetVectorItem(int index) {
    while (static_cast<int>(m_vVectorItems.size()) <= index) {
        m_vVectorItems.push_back(new PropertyObject(m_component.hObj(), static_cast<int>(m_vVectorItems.size())));
    }
    return m_vVectorItems[static_cast<std::size_t>(index)];
}

// Removes one value from the component and its element together. Nothing happens for an index out
// of range in either, or when only one element is left.
void VectorPropertyObject::RemoveValue(unsigned int index) {
    Property prop(m_component.hObj());
    if (index < prop.valCount() && index < m_vVectorItems.size() && m_vVectorItems.size() > 1) {
        prop.removeValue(static_cast<int>(index));
        DeleteElement(index);
    }
}

// Records the expanded state only while a row exists.
void VectorPropertyObject::OnExpand() {
    m_boExpanded = m_pGridItem && m_pGridItem->IsExpanded();
}

// ---------------------------------------------------------------------------------------------------------------------
// ListObject
// ---------------------------------------------------------------------------------------------------------------------

ListObject::ListObject(HOBJ hObj, const wxString& title) : PropData(hObj), m_title(title) {}

// Creates a list's header row once: the title if one was given, otherwise the display name, and
// the list's content descriptor as its value. A descriptor is shown in blue.
void ListObject::EnsureValidGridItem(PropTree* pTree, wxPGProperty* pParent, EDisplayFlags flags, bool& boModified) {
    if (m_pGridItem) {
        return;
    }
    const std::string contentDescriptor = ComponentList(m_component.hObj()).contentDescriptor();
    wxPGProperty* pItem = new wxStringProperty(m_title.empty() ? GetDisplayName(flags) : m_title,
                                               GridItemName(m_component.hObj(), -1), FromUtf8(contentDescriptor));
    AppendGridItem(pTree, pParent, pItem);
    if (!contentDescriptor.empty()) {
        m_pParentGrid->SetPropertyTextColour(m_pGridItem, *wxBLUE, wxPG_DONT_RECURSE);
    }
    m_pParentGrid->SetPropertyBackgroundColour(m_pGridItem, GlobalDataStorage::Instance()->GetPropGridColour(pgcList),
                                               wxPG_DONT_RECURSE);
    // Only the children of a list are edited. Lists below a tree's top item start collapsed.
    m_pGridItem->ChangeFlag(wxPG_PROP_DISABLED, true);
    if (pParent) {
        m_pGridItem->SetExpanded(false);
    }
    boModified = true;
}

// Refreshes only on an attribute change, or in the debug view when the value counter moved too,
// because the debug label shows the counters and the list size.
void ListObject::Update(PropTree*, EDisplayFlags flags, unsigned int changedCounter, unsigned int changedCounterAttr) {
    if (!m_pGridItem) {
        return;
    }
    if (changedCounterAttr == m_changedCounterAttr &&
        !((flags & dfShowDebugInfo) && changedCounter != m_changedCounter)) {
        return;
    }
    wxString label = m_title.empty() ? GetDisplayName(flags) : m_title;
    if (flags & dfShowDebugInfo) {
        // The debug label shows the number of entries, for example "[7]" for seven entries.
        label += wxString::Format(wxT("[%d]"), static_cast<int>(ComponentList(m_component.hObj()).size()));
        AppendComponentInfo(m_component, label, changedCounter, changedCounterAttr);
    }
    UpdateLabelAndHelpString(flags, label);
    const wxString contentDescriptor = FromUtf8(ComponentList(m_component.hObj()).contentDescriptor());
    if (m_pGridItem->GetValueAsString() != contentDescriptor) {
        m_pParentGrid->SetPropertyValueString(m_pGridItem, contentDescriptor);
    }
    // Colour is only ever switched to blue here; a descriptor that later becomes empty keeps the
    // colour it had.
    if (!contentDescriptor.empty()) {
        m_pParentGrid->SetPropertyTextColour(m_pGridItem, *wxBLUE, wxPG_DONT_RECURSE);
    }
}

void ListObject::OnExpand() {
    m_boExpanded = m_pGridItem && m_pGridItem->IsExpanded();
}

// ---------------------------------------------------------------------------------------------------------------------
// MethodObject
// ---------------------------------------------------------------------------------------------------------------------

namespace {
// The item of a method: its parameter text, and a button that executes it. The grid keeps its editors' button clicks
// to itself; this item hands them on to the window (a button event with the execute command's id, queued so that
// the method runs after the grid has finished with the click).
class MethodGridProperty : public wxStringProperty {
public:
    MethodGridProperty(const wxString& label, const wxString& name, const wxString& value)
        : wxStringProperty(label, name, value) {}
    // Returns false because the click itself changes no value; the execution is left to the queued
    // event.
    bool OnEvent(wxPropertyGrid* pGrid, wxWindow*, wxEvent& event) override {
        if (event.GetEventType() == wxEVT_BUTTON && pGrid) {
            // The event is queued, not processed right away, so the method runs only after the
            // grid has finished handling the click.
            wxCommandEvent* pClick = new wxCommandEvent(wxEVT_BUTTON, PropGridFrameBase::widPopUpExecute);
            pClick->SetEventObject(pGrid);
            wxQueueEvent(pGrid->GetEventHandler(), pClick);
        }
        return false;
    }
};
} // namespace

MethodObject::MethodObject(HOBJ hObj) : PropData(hObj), m_friendlyName(BuildFriendlyName(hObj)) {}

// The developer view shows the raw component name; the standard view shows the signature built at
// construction.
wxString MethodObject::GetNameToUse(EDisplayFlags flags) const {
    return (flags & dfDeveloperView) ? ComponentName() : m_friendlyName;
}

// Builds a signature from the method's name and parameter list. Anything from '@' onwards is
// removed from the name, and the first list character gives the return type. For a list "xyz", the
// result reads as type(x), then the name, then "( type(y), type(z) )".
wxString MethodObject::BuildFriendlyName(HOBJ hObj) {
    try {
        const Method method(hObj);
        std::string name = method.name();
        const std::size_t at = name.find('@');
        if (at != std::string::npos) {
            name.erase(at);
        }
        // An empty parameter list leaves the return type blank and gives "( )" after the name.
        const std::string params = method.paramList();
        wxString result = (params.empty() ? wxString() : charToType(params[0])) + wxT(" ") + FromUtf8(name) + wxT("( ");
        for (std::size_t i = 1; i < params.size(); ++i) {
            if (i > 1) {
                result += wxT(", ");
            }
            result += charToType(params[i]);
        }
        result += wxT(" )");
        return result;
    } catch (const OstaraAcquireException&) {
        return wxString();
    }
}

// Creates the method row once, with a text field for the parameters and a button that triggers
// execution.
void MethodObject::EnsureValidGridItem(PropTree* pTree, wxPGProperty* pParent, EDisplayFlags flags, bool& boModified) {
    if (m_pGridItem) {
        return;
    }
    wxPGProperty* pItem = new MethodGridProperty(GetNameToUse(flags), GridItemName(m_component.hObj(), -1), m_params);
    AppendGridItem(pTree, pParent, pItem);
    // Text editor plus button: the button's click reaches MethodGridProperty::OnEvent.
    m_pParentGrid->SetPropertyEditor(m_pGridItem, wxPGEditor_TextCtrlAndButton);
    boModified = true;
}

// Refreshes the label and puts the stored parameter text back into the row if the row shows
// something else.
void MethodObject::Update(PropTree*, EDisplayFlags flags, unsigned int changedCounter,
                          unsigned int changedCounterAttr) {
    if (!m_pGridItem) {
        return;
    }
    wxString label = GetNameToUse(flags);
    if (flags & dfShowDebugInfo) {
        AppendComponentInfo(m_component, label, changedCounter, changedCounterAttr);
    }
    if (m_pGridItem->GetValueAsString() != m_params) {
        m_pParentGrid->SetPropertyValueString(m_pGridItem, m_params);
    }
    UpdateLabelAndHelpString(flags, label);
}

// Keeps the confirmed parameter text, which Update then writes back into the row.
void MethodObject::UpdatePropData() {
    if (m_pGridItem) {
        m_params = m_pGridItem->GetValueAsString();
    }
}

namespace {
// Added to the error message when a call fails with the one error code handled specially in Call.
const char* const PARAMETER_HELP_TEXT =
    "\n\nWhen executing methods please make sure you have specified the correct amount of parameters.\nThe following "
    "parameter types are available:\n  'void': This function either doesn't expect parameters or does not return a "
    "value\n  'void*': An arbitratry pointer\n  'int': A 32-bit integer value\n  'int64': A 64-bit integer value\n  "
    "'float': A double precision floating type value\n  'char*': A C-type string\nTherefore a function 'int "
    "foobar(float, char*) will expect one floating point value and one C-type string(in this order) and will return "
    "an integer value. Before executing a method the desired parameters must be confirmed by pressing [ENTER] in the "
    "edit box.\n\n";
}

// Runs the method with the row's current text as parameters, separated by spaces, and times it
// under a busy cursor. It returns a line for the log: the signature, the parameters, the return
// value where there is one, and the time taken.
wxString MethodObject::Call(int& callResult) const {
    if (!m_pGridItem || !(m_component.type() & ckMethod)) {
        return wxT("Invalid method object");
    }
    // The text is read from the row itself, not from the stored parameters, so what is executed is
    // whatever the field currently holds.
    const wxString params = m_pGridItem->GetValueAsString();
    const Method method(m_component.hObj());
    wxStopWatch stopWatch;
    long elapsed = 0;
    {
        // The busy cursor and the timing cover only the call and its error handling; the scope
        // ends before the log text is built.
        wxBusyCursor busyCursor;
        try {
            callResult = method.call(ToUtf8(params), " ");
        } catch (const OstaraAcquireException& e) {
            callResult = e.errorCode();
            wxString message = wxString::Format(
                wxT("An error occurred while executing function '%s'(actual driver feature name: '%s'). %s(numerical "
                    "error representation: %d (%s))."),
                m_friendlyName, ComponentName(), FromUtf8(e.getErrorString()), e.errorCode(),
                FromUtf8(e.getErrorCodeAsString()));
            // Only this error code gets the parameter help text appended.
            if (e.errorCode() == -2032) {
                message += wxString::FromUTF8(PARAMETER_HELP_TEXT);
            }
            message += wxString::Format(wxT("Error origin: %s"), FromUtf8(e.getErrorOrigin()));
            callResult = 0;
            elapsed = stopWatch.Time();
            PropGridMessageBox(m_pParentGrid, message, wxT("Method Execution Failed"), wxOK | wxICON_INFORMATION);
        }
        if (elapsed == 0) {
            elapsed = stopWatch.Time();
        }
    }
    // Parameters are shown in parentheses only when some were given; an empty text adds nothing.
    wxString logText = wxString::Format(wxT("Last call info: %s%s%s%s"), m_friendlyName,
                                        params.empty() ? wxString() : wxString(wxT("( ")), params,
                                        params.empty() ? wxString() : wxString(wxT(" )")));
    const std::string paramList = method.paramList();
    // The return value is logged unless the parameter list starts with 'v'; an empty list still
    // logs it.
    if (paramList.empty() || paramList[0] != 'v') {
        logText += wxString::Format(wxT(" returned %s(%d)"),
                                    FromUtf8(OstaraAcquireException::getErrorCodeAsString(callResult)), callResult);
    }
    logText += wxString::Format(wxT(", execution time: %ld ms"), elapsed);
    return logText;
}
