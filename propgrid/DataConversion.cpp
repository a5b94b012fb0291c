/*
 * Keeps a lazily created process-wide store with colours for property grid items and a two-way map
 * between full names and PropData entries. Alongside it, stateless functions convert MAC and IPv4
 * addresses between integers and text, bytes to and from hex digits, and one-letter type codes to
 * type names and printf formats. The store's two maps are changed together, through AddToNameMaps
 * and RemoveFromNameMaps.
 */
#include "DataConversion.h"

#include <wx/gdicmn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

GlobalDataStorage* GlobalDataStorage::m_pInstance = nullptr;

GlobalDataStorage* GlobalDataStorage::Instance() {
    if (!m_pInstance) {
        m_pInstance = new GlobalDataStorage();
    }
    return m_pInstance;
}

// Clears the shared pointer only when the instance itself is deleted, so a later Instance() call
// builds a new store.
GlobalDataStorage::~GlobalDataStorage() {
    if (m_pInstance == this) {
        m_pInstance = nullptr;
    }
}

wxColour GlobalDataStorage::GetPropGridColour(TPropGridColour colour) const {
    switch (colour) {
    case pgcDefaultValue:
        return wxColour(5, 165, 5);
    case pgcVisibilityLevel1:
        return *wxGREEN;
    case pgcVisibilityLevel2:
        return wxColour(255, 192, 64);
    case pgcInvisible:
        return *wxRED;
    case pgcList:
    default:
        return wxColour(230, 230, 230);
    }
}

bool GlobalDataStorage::AddToNameMaps(const wxString& fullName, PropData* data) {
    // emplace keeps the first entry for a name and returns false for a duplicate, while the
    // reverse map still records the name for data; only the first entry is found by that name.
    const bool inserted = m_nameToFeature.emplace(fullName, data).second;
    m_featureToName[data] = fullName;
    return inserted;
}

void GlobalDataStorage::RemoveFromNameMaps(PropData* data) {
    auto it = m_featureToName.find(data);
    if (it != m_featureToName.end()) {
        auto itName = m_nameToFeature.find(it->second);
        // The name is erased only if it still points at this data, so removing a duplicate that
        // lost leaves the first entry findable.
        if (itName != m_nameToFeature.end() && itName->second == data) {
            m_nameToFeature.erase(itName);
        }
        m_featureToName.erase(it);
    }
}

PropData* GlobalDataStorage::FindFeature(const wxString& fullName) const {
    auto it = m_nameToFeature.find(fullName);
    return (it == m_nameToFeature.end()) ? nullptr : it->second;
}

namespace {
bool IsHexDigit(char c) {
    // strchr matches the string's terminator for a zero character, so zero is ruled out here.
    return std::strchr("0123456789abcdefABCDEF", c) != nullptr && c != '\0';
}
} // namespace

std::int64_t MACAddressFromString(const std::string& text) {
    std::int64_t result = 0;
    std::size_t pos = 0;
    int parts = 0;
    while (true) {
        const std::size_t next = text.find(':', pos);
        const std::string part = text.substr(pos, (next == std::string::npos) ? std::string::npos : next - pos);
        // Each colon-separated part must be exactly two hex digits, so "1:02:03:04:05:06" returns
        // 0.
        if (part.size() != 2 || !IsHexDigit(part[0]) || !IsHexDigit(part[1])) {
            return 0;
        }
        // Each part shifts the earlier ones up a byte: "01:02:03:04:05:06" gives 0x010203040506.
        result = (result << 8) | static_cast<std::int64_t>(std::strtoul(part.c_str(), nullptr, 16));
        ++parts;
        if (next == std::string::npos) {
            break;
        }
        pos = next + 1;
    }
    // Fewer or more than six parts give 0.
    return (parts == 6) ? result : 0;
}

std::string MACAddressToString(std::int64_t value) {
    const std::uint64_t v = static_cast<std::uint64_t>(value);
    char buf[32];
    // Only the low 48 bits are printed, highest byte first, in lowercase.
    std::snprintf(buf, sizeof(buf), "%02x:%02x:%02x:%02x:%02x:%02x", static_cast<unsigned>((v >> 40) & 0xFF),
                  static_cast<unsigned>((v >> 32) & 0xFF), static_cast<unsigned>((v >> 24) & 0xFF),
                  static_cast<unsigned>((v >> 16) & 0xFF), static_cast<unsigned>((v >> 8) & 0xFF),
                  static_cast<unsigned>(v & 0xFF));
    return buf;
}

std::string IPv4AddressToString(std::int64_t value) {
    const std::uint64_t v = static_cast<std::uint64_t>(value);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d.%d.%d.%d", static_cast<int>((v >> 24) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
    return buf;
}

bool IPv4AddressFromString(const std::string& text, std::int64_t& value) {
    std::uint64_t result = 0;
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t end = pos;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        if (end == pos || end - pos > 3) {
            return false;
        }
        const unsigned long part = std::strtoul(text.substr(pos, end - pos).c_str(), nullptr, 10);
        if (part > 255) {
            return false;
        }
        result = (result << 8) | part;
        if (i < 3) {
            if (end >= text.size() || text[end] != '.') {
                return false;
            }
            pos = end + 1;
        } else if (end != text.size()) {
            return false;
        }
    }
    value = static_cast<std::int64_t>(result);
    return true;
}

std::string BinaryDataToString(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // Two lowercase digits per byte, high nibble first: byte 0xA5 gives "a5".
        result.push_back(digits[c >> 4]);
        result.push_back(digits[c & 0xF]);
    }
    return result;
}

std::string BinaryDataFromString(const std::string& hex) {
    std::string result;
    result.reserve((hex.size() + 1) / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // For odd input the last slice is one digit and is still converted; strtoul stops at a
        // character it cannot read, so "zz" gives 0 and "4z" gives 4.
        const std::string byteText = hex.substr(i, 2);
        result.push_back(static_cast<char>(std::strtoul(byteText.c_str(), nullptr, 16) & 0xFF));
    }
    return result;
}

// Maps a one-letter type code to a C type name; unknown codes give an empty string.
wxString charToType(char c) {
    switch (c) {
    case 'i':
        return wxT("int");
    case 'I':
        return wxT("int64");
    case 'f':
        return wxT("float");
    case 'p':
        return wxT("void*");
    case 's':
        return wxT("char*");
    case 'v':
        return wxT("void");
    default:
        return wxEmptyString;
    }
}

// Gives the printf conversion for the same codes; 'v' has no format and, like unknown codes, gives
// an empty string.
wxString charToFormat(char c) {
    switch (c) {
    case 'i':
        return wxT("%d");
    case 'I':
        return wxT("%ld");
    case 'f':
        return wxT("%f");
    case 'p':
        return wxT("%p");
    case 's':
        return wxT("%s");
    default:
        return wxEmptyString;
    }
}
