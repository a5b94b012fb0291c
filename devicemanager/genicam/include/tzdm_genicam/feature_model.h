// The feature model of a GenICam camera: a neutral, engine-independent description of the camera's node tree
// (FeatureTree, fixed once the camera is open) and the changing state of each feature (FeatureState, held in the
// device's snapshot).
//
// Mapping of GenICam nodes:
// - Category -> FeatureKind::Category (a list); children in the camera's order. The tree is rooted at the category
//   "Root" (index 0). A feature listed by several categories appears under the first one met depth first.
// - Nodes no category of Root reaches (categories and features that no other node uses for its value, limits or
//   availability) are collected in one extra list, FeatureTree::kUncategorizedName, a child of Root.
// - Integer, IntReg, MaskedIntReg, StructEntry, IntSwissKnife, IntConverter -> Integer (64-bit).
// - Enumeration -> Enumeration: 64-bit value plus entries in XML order; FeatureState::availableEntries leaves out
//   entries that are not implemented or not available now.
// - Float, FloatReg, Converter, SwissKnife -> Float; increment only when the camera defines one.
// - Boolean -> Boolean, values 0 ("Off") and 1 ("On").
// - String, StringReg -> String. Register -> Register (binary data of the register's length).
// - Command -> Command (a method).
// Visibility is 3 - Aravis' level (Beginner 0, Expert 1, Guru 2, Invisible 3); representations use the device
// manager's values (Linear 1, Logarithmic 2, Boolean 3, PureNumber 4, HexNumber 5, IPv4Address 6, MACAddress 7;
// 0 when the camera gives none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tzdm::genicam {

enum class FeatureKind : std::uint8_t { Category, Integer, Float, Enumeration, Boolean, String, Register, Command };

/// "Category", "Integer", ...
const char* featureKindName(FeatureKind kind) noexcept;

/// Access as the camera's description states it. The current write permission also depends on availability and
/// lock state (FeatureState).
enum class AccessMode : std::uint8_t { None, ReadOnly, WriteOnly, ReadWrite };

struct EnumEntryInfo {
    std::string name;
    std::string displayName; ///< the name when the camera gives none
    std::string tooltip;
    std::string description;
    std::int64_t value = 0;
};

using FeatureIndex = std::uint32_t;

struct FeatureInfo {
    std::string name;
    std::string displayName; ///< the name when the camera gives none
    std::string tooltip;
    std::string description;
    std::string unit;
    FeatureKind kind = FeatureKind::Category;
    int visibility = 0;     ///< 0 (beginner) to 3 (invisible)
    int representation = 0; ///< device manager representation value (see the file comment)
    AccessMode access = AccessMode::None;
    bool streamable = false;               ///< belongs into stored settings
    bool selector = false;                 ///< selects the values of `selected`
    bool pollOften = false;                ///< the camera may change the value by itself; polled every cycle
    bool chunk = false;                    ///< the value comes with each frame's chunk data, not from a register read
    bool synthetic = false;                ///< the extra list of uncategorized nodes (not a camera node)
    bool hasIncrement = false;             ///< Float: the camera defines a step
    std::int32_t parent = -1;              ///< index of the list that holds it; -1 for Root
    std::vector<FeatureIndex> children;    ///< lists: members in the camera's order
    std::vector<EnumEntryInfo> entries;    ///< Enumeration: all entries in XML order; Boolean: "Off" 0, "On" 1
    std::vector<FeatureIndex> selected;    ///< selectors: the features whose values depend on this one
    std::vector<FeatureIndex> selecting;   ///< the selectors that select this feature
    std::vector<FeatureIndex> invalidates; ///< features whose value, limits or state a write to this one may change
};

class FeatureTree {
public:
    static constexpr FeatureIndex kRoot = 0;
    static constexpr const char* kUncategorizedName = "Uncategorized";

    std::size_t size() const { return features_.size(); }
    bool contains(FeatureIndex index) const { return index < features_.size(); }
    const FeatureInfo& operator[](FeatureIndex index) const { return features_[index]; }
    const std::vector<FeatureInfo>& features() const { return features_; }

    /// By GenICam name (case-sensitive).
    std::optional<FeatureIndex> find(std::string_view name) const;

    /// The extra list of uncategorized nodes, when there are any.
    std::optional<FeatureIndex> uncategorized() const { return uncategorized_; }

    /// Streamable features (values only: integers, floats, enumerations, booleans, strings) in an order that
    /// restores a configuration: a feature comes after every feature whose write may change its value or limits
    /// (selectors before what they select, OffsetX before Width, ...), camera order otherwise.
    std::vector<FeatureIndex> persistenceOrder() const;

private:
    friend struct FeatureTreeAccess;

    std::vector<FeatureInfo> features_;
    std::unordered_map<std::string, FeatureIndex> byName_;
    std::optional<FeatureIndex> uncategorized_;
};

/// The changing part of a feature, as last read from the camera.
struct FeatureState {
    bool implemented = true;
    bool available = true;     ///< false: shown as invisible, not writable
    bool locked = false;       ///< e.g. transport parameters while streaming
    bool valueValid = false;   ///< the value was read successfully at least once
    std::int64_t intValue = 0; ///< Integer, Enumeration (entry value), Boolean (0/1)
    double floatValue = 0.0;   ///< Float
    std::string stringValue;   ///< String; Register: the raw bytes; Enumeration: the current entry's name
    std::optional<std::int64_t> intMin, intMax, intInc;
    std::optional<double> floatMin, floatMax, floatInc;
    std::int64_t maxLength = 0;                  ///< String: maximum length; Register: length in bytes
    std::vector<std::uint16_t> availableEntries; ///< Enumeration: indices into FeatureInfo::entries, XML order
    std::uint32_t valueChanges = 0;              ///< moves when the value changes
    std::uint32_t attributeChanges = 0;          ///< moves when availability, lock state, limits or entries change
};

/// Readable now (by access mode; an unavailable feature keeps serving its last value).
bool isReadable(const FeatureInfo& info);

/// Writable now: the access mode allows it and the feature is implemented, available and not locked.
bool isWritable(const FeatureInfo& info, const FeatureState& state);

/// One entry of a change report.
struct FeatureChange {
    FeatureIndex feature = 0;
    bool value = false;      ///< the value changed
    bool attributes = false; ///< availability, lock, limits or entries changed
};

} // namespace tzdm::genicam
