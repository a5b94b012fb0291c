#pragma once
// Process-wide data shared by every property tree and grid item: the user's visibility level, the map from full
// feature names to grid item objects, the grid colours, and small value conversions used by the grid items.

#include <cstdint>
#include <map>
#include <string>

#include <wx/colour.h>
#include <wx/string.h>

class PropData;

// Display options handed to every tree and grid item (bit set).
enum EDisplayFlags {
    dfNone = 0x0,
    dfShowDebugInfo = 0x1,
    dfHexIndices = 0x2,
    dfShowInvisible = 0x4,
    dfUseDisplayNames = 0x8,
    dfSelectorGrouping = 0x10,
    dfDeveloperView = 0x20
};

inline EDisplayFlags operator|(EDisplayFlags a, EDisplayFlags b) {
    return static_cast<EDisplayFlags>(static_cast<int>(a) | static_cast<int>(b));
}
inline EDisplayFlags& operator|=(EDisplayFlags& a, EDisplayFlags b) {
    a = a | b;
    return a;
}

enum TPropGridColour {
    pgcList = 0,
    pgcDefaultValue = 1,
    pgcVisibilityLevel1 = 2,
    pgcVisibilityLevel2 = 3,
    pgcInvisible = 4
};

// Singleton; only the window thread touches it.
class GlobalDataStorage {
public:
    static GlobalDataStorage* Instance();
    ~GlobalDataStorage();
    GlobalDataStorage(const GlobalDataStorage&) = delete;
    GlobalDataStorage& operator=(const GlobalDataStorage&) = delete;

    wxColour GetPropGridColour(TPropGridColour colour) const;

    int GetCurrentUserLevel() const { return m_userLevel; }
    void SetCurrentUserLevel(int level) { m_userLevel = level; }
    bool IsVisibilityFilteringActive() const { return m_visibilityFilteringActive; }
    void ConfigureVisibilityFiltering(bool active) { m_visibilityFilteringActive = active; }

    // Full feature name -> item object; the first entry for a name wins.
    std::map<wxString, PropData*>& GetNameToFeatureMap() { return m_nameToFeature; }
    // Item object -> full feature name.
    std::map<PropData*, wxString>& GetFeatureToNameMap() { return m_featureToName; }
    // Inserts both directions; returns false (and inserts nothing for the name) when the name is taken already.
    bool AddToNameMaps(const wxString& fullName, PropData* data);
    void RemoveFromNameMaps(PropData* data);
    PropData* FindFeature(const wxString& fullName) const;

private:
    GlobalDataStorage() = default;
    static GlobalDataStorage* m_pInstance;

    int m_userLevel = 0;
    bool m_visibilityFilteringActive = false;
    std::map<wxString, PropData*> m_nameToFeature;
    std::map<PropData*, wxString> m_featureToName;
};

// Value conversions of the grid items.
std::int64_t MACAddressFromString(const std::string& text);
std::string MACAddressToString(std::int64_t value);
std::string IPv4AddressToString(std::int64_t value);
// Parses "a.b.c.d" into a host-order number; returns false for anything else.
bool IPv4AddressFromString(const std::string& text, std::int64_t& value);
std::string BinaryDataToString(const std::string& bytes);
std::string BinaryDataFromString(const std::string& hex);

// Method signature letters.
wxString charToType(char c);
wxString charToFormat(char c);
