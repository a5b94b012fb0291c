/*
 * Builds a browsable feature tree from an Aravis GenICam description and answers queries on it.
 * FeatureTreeBuilder::build hands the document to Builder, which gathers named feature nodes and
 * their pointer links, places them depth-first under the Root category (or a synthetic Root) and
 * puts unreachable ones in a lazily made uncategorized list. It fills one NodeBinding per feature
 * at the same index. From the link graph it then derives which features each write can change,
 * which need frequent polling, which come from chunk data and which read TLParamsLocked.
 * FeatureTree serves name lookup and a write order for saved configurations built from those
 * invalidation lists.
 */
#include "feature_tree_builder.h"

#include "aravis_support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tzdm::genicam {

// Gives a printable name for each kind; a value outside the listed enumerators falls through to
// "Unknown".
const char* featureKindName(FeatureKind kind) noexcept {
    switch (kind) {
    case FeatureKind::Category:
        return "Category";
    case FeatureKind::Integer:
        return "Integer";
    case FeatureKind::Float:
        return "Float";
    case FeatureKind::Enumeration:
        return "Enumeration";
    case FeatureKind::Boolean:
        return "Boolean";
    case FeatureKind::String:
        return "String";
    case FeatureKind::Register:
        return "Register";
    case FeatureKind::Command:
        return "Command";
    }
    return "Unknown";
}

// WriteOnly and any other access value count as unreadable.
bool isReadable(const FeatureInfo& info) {
    return info.access == AccessMode::ReadOnly || info.access == AccessMode::ReadWrite;
}

// Writability needs both a write-capable access mode and a live state: the feature must be
// implemented, available and not locked. Categories are never writable, whatever their access
// field holds.
bool isWritable(const FeatureInfo& info, const FeatureState& state) {
    const bool accessAllows = info.access == AccessMode::WriteOnly || info.access == AccessMode::ReadWrite;
    return accessAllows && info.kind != FeatureKind::Category && state.implemented && state.available && !state.locked;
}

// Builds a temporary std::string for the lookup. When several features share a name, byName_ holds
// the first one, because assemble uses emplace.
std::optional<FeatureIndex> FeatureTree::find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    if (it == byName_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Returns the read-write, streamable value features in an order where each writer comes before the
// features its write may change. Each feature that appears in another feature's invalidates list
// is placed after that feature where possible.
std::vector<FeatureIndex> FeatureTree::persistenceOrder() const {
    // Only value kinds qualify; categories, commands and registers are never persisted.
    auto persisted = [&](const FeatureInfo& info) {
        switch (info.kind) {
        case FeatureKind::Integer:
        case FeatureKind::Float:
        case FeatureKind::Enumeration:
        case FeatureKind::Boolean:
        case FeatureKind::String:
            return info.streamable && info.access == AccessMode::ReadWrite;
        default:
            return false;
        }
    };
    std::vector<FeatureIndex> members;
    // Maps a feature index to its slot in members, or -1 for features that are not persisted.
    // Slots rise with feature index, so the lowest slot is also the lowest camera index.
    std::vector<int> position(features_.size(), -1);
    for (FeatureIndex i = 0; i < features_.size(); ++i) {
        if (persisted(features_[i])) {
            position[i] = static_cast<int>(members.size());
            members.push_back(i);
        }
    }
    // Kahn's algorithm over "a write to W may change F" (W before F), taking the lowest camera index first; a cycle
    // (Width <-> OffsetX through their maxima) is broken at its lowest index.
    std::vector<int> pending(members.size(), 0);
    // Counts, for each member, the other members whose writes invalidate it. Self-edges and edges
    // to non-members are ignored here and again when counts are decremented, so the two passes
    // stay consistent.
    for (FeatureIndex w : members) {
        for (FeatureIndex f : features_[w].invalidates) {
            if (position[f] >= 0 && f != w) {
                ++pending[static_cast<std::size_t>(position[f])];
            }
        }
    }
    std::vector<bool> done(members.size(), false);
    // A std::set, so begin() is always the lowest ready slot.
    std::set<std::size_t> ready;
    for (std::size_t k = 0; k < members.size(); ++k) {
        if (pending[k] == 0) {
            ready.insert(k);
        }
    }
    std::vector<FeatureIndex> order;
    order.reserve(members.size());
    while (order.size() < members.size()) {
        std::size_t next;
        if (!ready.empty()) {
            next = *ready.begin();
            ready.erase(ready.begin());
        } else {
            next = 0;
            while (done[next]) {
                ++next;
            }
        }
        done[next] = true;
        const FeatureIndex w = members[next];
        order.push_back(w);
        for (FeatureIndex f : features_[w].invalidates) {
            const int p = position[f];
            // Already emitted members are skipped so a forced member is never queued a second
            // time.
            if (p >= 0 && f != w && !done[static_cast<std::size_t>(p)]) {
                if (--pending[static_cast<std::size_t>(p)] == 0) {
                    ready.insert(static_cast<std::size_t>(p));
                }
            }
        }
    }
    return order;
}

// The only place a FeatureTree gets its contents. The name index keeps the first feature for a
// duplicated name.
FeatureTree FeatureTreeAccess::assemble(std::vector<FeatureInfo> features, std::optional<FeatureIndex> uncategorized) {
    FeatureTree tree;
    tree.features_ = std::move(features);
    tree.uncategorized_ = uncategorized;
    for (FeatureIndex i = 0; i < tree.features_.size(); ++i) {
        tree.byName_.emplace(tree.features_[i].name, i);
    }
    return tree;
}

// ---------------------------------------------------------------------------------------------------------------------

namespace {

// A pointer-type property of a node: the property kind and the node it refers to.
struct Link {
    ArvGcPropertyNodeType type;
    ArvGcNode* target;
};

// Links that carry a value, limit or state into a node: a change of the target may change the node.
bool isDependencyLink(ArvGcPropertyNodeType type) {
    switch (type) {
    case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE:
    case ARV_GC_PROPERTY_NODE_TYPE_P_ADDRESS:
    case ARV_GC_PROPERTY_NODE_TYPE_P_IS_IMPLEMENTED:
    case ARV_GC_PROPERTY_NODE_TYPE_P_IS_LOCKED:
    case ARV_GC_PROPERTY_NODE_TYPE_P_IS_AVAILABLE:
    case ARV_GC_PROPERTY_NODE_TYPE_P_MINIMUM:
    case ARV_GC_PROPERTY_NODE_TYPE_P_MAXIMUM:
    case ARV_GC_PROPERTY_NODE_TYPE_P_INCREMENT:
    case ARV_GC_PROPERTY_NODE_TYPE_P_INDEX:
    case ARV_GC_PROPERTY_NODE_TYPE_P_LENGTH:
    case ARV_GC_PROPERTY_NODE_TYPE_P_VARIABLE:
    case ARV_GC_PROPERTY_NODE_TYPE_P_INVALIDATOR:
    case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE_INDEXED:
    case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE_DEFAULT:
    case ARV_GC_PROPERTY_NODE_TYPE_P_COMMAND_VALUE:
        return true;
    default:
        return false;
    }
}

// Links whose target is an implementation detail of the node (such targets are not listed on their own when no
// category lists them).
bool isInternalUse(ArvGcPropertyNodeType type) {
    // pInvalidator is excluded, so a node only referenced as an invalidator can still be listed as
    // an orphan feature.
    return isDependencyLink(type) && type != ARV_GC_PROPERTY_NODE_TYPE_P_INVALIDATOR;
}

// Checks run in order and the first match decides. Categories come first, and enumerations and
// booleans are tested before the integer and string groups. Struct registers are not Register
// features; their entries are reported as Integer.
std::optional<FeatureKind> kindOf(ArvGcNode* node) {
    if (ARV_IS_GC_CATEGORY(node)) {
        return FeatureKind::Category;
    }
    if (ARV_IS_GC_ENUMERATION(node)) {
        return FeatureKind::Enumeration;
    }
    if (ARV_IS_GC_BOOLEAN(node)) {
        return FeatureKind::Boolean;
    }
    if (ARV_IS_GC_COMMAND(node)) {
        return FeatureKind::Command;
    }
    if (ARV_IS_GC_INTEGER_NODE(node) || ARV_IS_GC_INT_REG_NODE(node) || ARV_IS_GC_MASKED_INT_REG_NODE(node) ||
        ARV_IS_GC_STRUCT_ENTRY_NODE(node) || ARV_IS_GC_INT_SWISS_KNIFE_NODE(node) ||
        ARV_IS_GC_INT_CONVERTER_NODE(node)) {
        return FeatureKind::Integer;
    }
    if (ARV_IS_GC_FLOAT_NODE(node) || ARV_IS_GC_FLOAT_REG_NODE(node) || ARV_IS_GC_CONVERTER_NODE(node) ||
        ARV_IS_GC_SWISS_KNIFE_NODE(node)) {
        return FeatureKind::Float;
    }
    if (ARV_IS_GC_STRING(node)) { // String and StringReg (enumerations, also strings, were taken above)
        return FeatureKind::String;
    }
    if (ARV_IS_GC_REGISTER_NODE(node) && !ARV_IS_GC_STRUCT_REG_NODE(node)) {
        return FeatureKind::Register;
    }
    return std::nullopt; // ports, groups, enum entries, struct registers, ...
}

// Returns an empty string for non-feature nodes; collectNodes relies on this to drop them.
std::string nodeName(ArvGcNode* node) {
    if (!ARV_IS_GC_FEATURE_NODE(node)) {
        return {};
    }
    return detail::toString(arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node)));
}

// Property children of a node of one (non-pointer) type, e.g. <Streamable>, <Cachable>.
std::string propertyText(ArvGcNode* node, ArvGcPropertyNodeType type) {
    // Only the first child of the requested type is read. A read error gives an empty string, so
    // callers comparing against "Yes" or "NoCache" treat it as absent.
    for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); child;
         child = arv_dom_node_get_next_sibling(child)) {
        if (ARV_IS_GC_PROPERTY_NODE(child) && arv_gc_property_node_get_node_type(ARV_GC_PROPERTY_NODE(child)) == type) {
            detail::Error error;
            const char* text = arv_gc_property_node_get_string(ARV_GC_PROPERTY_NODE(child), error.out());
            return error ? std::string() : detail::toString(text);
        }
    }
    return {};
}

// Tests only whether the property is present, not its value.
bool hasProperty(ArvGcNode* node, ArvGcPropertyNodeType type) {
    for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); child;
         child = arv_dom_node_get_next_sibling(child)) {
        if (ARV_IS_GC_PROPERTY_NODE(child) && arv_gc_property_node_get_node_type(ARV_GC_PROPERTY_NODE(child)) == type) {
            return true;
        }
    }
    return false;
}

// Only property types at or after ARV_GC_PROPERTY_NODE_TYPE_P_UNKNONW, the linking kinds, are
// kept, and only when they resolve to a node. Links are appended, so one vector can gather links
// from several elements.
void appendLinksOf(ArvDomNode* element, std::vector<Link>& links) {
    for (ArvDomNode* child = arv_dom_node_get_first_child(element); child;
         child = arv_dom_node_get_next_sibling(child)) {
        if (!ARV_IS_GC_PROPERTY_NODE(child)) {
            continue;
        }
        auto* property = ARV_GC_PROPERTY_NODE(child);
        const ArvGcPropertyNodeType type = arv_gc_property_node_get_node_type(property);
        if (type < ARV_GC_PROPERTY_NODE_TYPE_P_UNKNONW) {
            continue;
        }
        ArvGcNode* target = arv_gc_property_node_get_linked_node(property);
        if (target) {
            links.push_back({type, target});
        }
    }
}

// Holds all working state for one build. features_ and the caller's bindings_ grow in lockstep, so
// a feature index also indexes its binding. placed_ maps each node to its feature index.
class Builder {
public:
    Builder(ArvGc* genicam, std::vector<NodeBinding>& bindings, std::vector<FeatureIndex>& lockReaders)
        : genicam_(genicam), bindings_(bindings), lockReaders_(lockReaders) {}

    // The steps must run in this order. streamableMarked_ has to be known before describe runs
    // during placement. Relations need every feature index to exist. Root is added first, so it
    // gets index 0.
    FeatureTree build() {
        collectNodes(ARV_DOM_NODE(arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(genicam_))));
        collectLinks();
        streamableMarked_ = std::any_of(nodes_.begin(), nodes_.end(), [](ArvGcNode* node) {
            return propertyText(node, ARV_GC_PROPERTY_NODE_TYPE_STREAMABLE) == "Yes";
        });

        ArvGcNode* root = arv_gc_get_node(genicam_, "Root");
        if (root && ARV_IS_GC_CATEGORY(root)) {
            placeCategory(root, -1);
        } else {
            // The synthetic Root gets an empty NodeBinding like every other synthetic entry.
            addSynthetic("Root", -1); // a description without Root: everything lands in the extra list
        }
        placeOrphans();
        fillRelations();
        return FeatureTreeAccess::assemble(std::move(features_), uncategorized_);
    }

private:
    // Recurses through groups and struct registers, which only contain nodes and are not listed
    // themselves. Enum entries and unnamed nodes are left out, so nodes_ holds named feature nodes
    // in document order.
    void collectNodes(ArvDomNode* parent) {
        for (ArvDomNode* child = arv_dom_node_get_first_child(parent); child;
             child = arv_dom_node_get_next_sibling(child)) {
            if (!ARV_IS_GC_NODE(child)) {
                continue;
            }
            auto* node = ARV_GC_NODE(child);
            if (ARV_IS_GC_GROUP_NODE(node) || ARV_IS_GC_STRUCT_REG_NODE(node)) {
                if (ARV_IS_GC_STRUCT_REG_NODE(node)) {
                    structOwner(child);
                }
                collectNodes(child);
                continue;
            }
            if (ARV_IS_GC_FEATURE_NODE(node) && !ARV_IS_GC_ENUM_ENTRY(node) && !nodeName(node).empty()) {
                nodes_.push_back(node);
            }
        }
    }

    // Struct entries read the register of their struct: remember it as a value link.
    void structOwner(ArvDomNode* structReg) {
        // The struct register's own links are stored under it, so a dependency walk that reaches
        // it continues to its address and port. Each entry gets a P_VALUE link to it. That makes
        // the register part of the entry's closure and a write target when the entry is written.
        appendLinksOf(structReg, links_[ARV_GC_NODE(structReg)]);
        for (ArvDomNode* child = arv_dom_node_get_first_child(structReg); child;
             child = arv_dom_node_get_next_sibling(child)) {
            if (ARV_IS_GC_STRUCT_ENTRY_NODE(child)) {
                links_[ARV_GC_NODE(child)].push_back({ARV_GC_PROPERTY_NODE_TYPE_P_VALUE, ARV_GC_NODE(structReg)});
            }
        }
    }

    void collectLinks() {
        // Uses operator[], so every node in nodes_ gets a links_ entry, even an empty one.
        for (ArvGcNode* node : nodes_) {
            std::vector<Link>& links = links_[node];
            appendLinksOf(ARV_DOM_NODE(node), links);
            if (ARV_IS_GC_ENUMERATION(node)) {
                // Entry availability is part of the enumeration's state.
                for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); child;
                     child = arv_dom_node_get_next_sibling(child)) {
                    if (ARV_IS_GC_ENUM_ENTRY(child)) {
                        // Entry links are merged into the enumeration's own list, so entry
                        // pIsAvailable and similar links count as dependencies of the enumeration.
                        appendLinksOf(child, links);
                    }
                }
            }
        }
        // This runs over links_, which also holds struct registers and entries, so their pointer
        // links are classified too.
        for (auto& [node, links] : links_) {
            for (const Link& link : links) {
                if (link.type == ARV_GC_PROPERTY_NODE_TYPE_P_FEATURE) {
                    listedByCategory_.insert(link.target);
                } else if (isInternalUse(link.type)) {
                    usedInternally_.insert(link.target);
                }
            }
        }
    }

    // The index is taken before the push, so it equals the new element's position. Registering in
    // placed_ here lets placeCategory skip a node listed by several categories: the first
    // placement wins.
    FeatureIndex addFeature(ArvGcNode* node, FeatureKind kind, std::int32_t parent) {
        const auto index = static_cast<FeatureIndex>(features_.size());
        FeatureInfo info;
        NodeBinding binding;
        binding.node = ARV_GC_FEATURE_NODE(node);
        describe(node, kind, info, binding);
        info.parent = parent;
        features_.push_back(std::move(info));
        bindings_.push_back(std::move(binding));
        placed_.emplace(node, index);
        if (parent >= 0) {
            features_[static_cast<std::size_t>(parent)].children.push_back(index);
        }
        return index;
    }

    // Adds a category with no GenICam node behind it. Such entries are never put into placed_ and
    // are skipped by fillRelations.
    FeatureIndex addSynthetic(const char* name, std::int32_t parent) {
        const auto index = static_cast<FeatureIndex>(features_.size());
        FeatureInfo info;
        info.name = name;
        info.displayName = name;
        info.kind = FeatureKind::Category;
        info.synthetic = true;
        info.parent = parent;
        features_.push_back(std::move(info));
        bindings_.push_back(NodeBinding{});
        if (parent >= 0) {
            features_[static_cast<std::size_t>(parent)].children.push_back(index);
        }
        return index;
    }

    // Depth-first, so children follow their category directly in index order. The category is in
    // placed_ before its links are walked, so a category listing itself or an ancestor is not
    // entered again. Listed nodes that kindOf rejects are dropped.
    void placeCategory(ArvGcNode* category, std::int32_t parent) {
        const FeatureIndex index = addFeature(category, FeatureKind::Category, parent);
        for (const Link& link : links_[category]) {
            if (link.type != ARV_GC_PROPERTY_NODE_TYPE_P_FEATURE || placed_.count(link.target)) {
                continue;
            }
            const auto kind = kindOf(link.target);
            if (!kind) {
                continue;
            }
            if (*kind == FeatureKind::Category) {
                placeCategory(link.target, static_cast<std::int32_t>(index));
            } else {
                addFeature(link.target, *kind, static_cast<std::int32_t>(index));
            }
        }
    }

    // Created only on first need, so a tree without orphans has no extra list; later calls return
    // the same index.
    std::int32_t uncategorizedList() {
        if (!uncategorized_) {
            uncategorized_ = addSynthetic(FeatureTree::kUncategorizedName, FeatureTree::kRoot);
        }
        return static_cast<std::int32_t>(*uncategorized_);
    }

    void placeOrphans() {
        // Categories that no category lists, with everything they list; then lone features that no other node
        // uses for its value, address, limits or state.
        for (ArvGcNode* node : nodes_) {
            // Root is already placed, so only categories outside the Root hierarchy that no
            // category lists qualify here.
            if (!placed_.count(node) && ARV_IS_GC_CATEGORY(node) && !listedByCategory_.count(node)) {
                placeCategory(node, uncategorizedList());
            }
        }
        for (ArvGcNode* node : nodes_) {
            // Features that another node reads for its value, address, limits or state stay hidden
            // when no category lists them; those placed by the first loop are skipped.
            if (placed_.count(node) || usedInternally_.count(node)) {
                continue;
            }
            const auto kind = kindOf(node);
            if (kind && *kind != FeatureKind::Category) {
                addFeature(node, *kind, uncategorizedList());
            }
        }
    }

    // Fills the static description of one feature and, for enumerations, the entry nodes in the
    // binding. Entry info and binding entries are pushed together, so they share indices.
    void describe(ArvGcNode* node, FeatureKind kind, FeatureInfo& info, NodeBinding& binding) {
        auto* feature = ARV_GC_FEATURE_NODE(node);
        info.name = nodeName(node);
        info.kind = kind;
        info.displayName = detail::toString(arv_gc_feature_node_get_display_name(feature));
        if (info.displayName.empty()) {
            info.displayName = info.name;
        }
        info.tooltip = detail::toString(arv_gc_feature_node_get_tooltip(feature));
        info.description = detail::toString(arv_gc_feature_node_get_description(feature));
        const ArvGcVisibility visibility = arv_gc_feature_node_get_visibility(feature);
        // Undefined becomes 0. Otherwise the result is 3 minus the enum value, clamped into 0..3,
        // so a larger enum value gives a smaller number.
        info.visibility = visibility == ARV_GC_VISIBILITY_UNDEFINED ? 0 : std::clamp(3 - int(visibility), 0, 3);
        // Categories keep the access value FeatureInfo starts with. Modes outside RO, WO and RW
        // are treated as ReadOnly.
        if (kind != FeatureKind::Category) {
            switch (arv_gc_feature_node_get_actual_access_mode(feature)) {
            case ARV_GC_ACCESS_MODE_RO:
                info.access = AccessMode::ReadOnly;
                break;
            case ARV_GC_ACCESS_MODE_WO:
                info.access = AccessMode::WriteOnly;
                break;
            case ARV_GC_ACCESS_MODE_RW:
                info.access = AccessMode::ReadWrite;
                break;
            default:
                info.access = AccessMode::ReadOnly;
                break;
            }
        }
        if (kind == FeatureKind::Command) {
            // Commands are write-only whatever the description reports.
            info.access = AccessMode::WriteOnly;
        }
        ArvGcRepresentation representation = ARV_GC_REPRESENTATION_UNDEFINED;
        // Unit and representation are read only through the integer or float interfaces; kinds
        // such as struct entries may not provide them and keep the defaults.
        if (kind == FeatureKind::Integer && ARV_IS_GC_INTEGER(node)) {
            representation = arv_gc_integer_get_representation(ARV_GC_INTEGER(node));
            info.unit = detail::toString(arv_gc_integer_get_unit(ARV_GC_INTEGER(node)));
        } else if (kind == FeatureKind::Float && ARV_IS_GC_FLOAT(node)) {
            representation = arv_gc_float_get_representation(ARV_GC_FLOAT(node));
            info.unit = detail::toString(arv_gc_float_get_unit(ARV_GC_FLOAT(node)));
            // Either a constant Increment or a pIncrement link counts.
            info.hasIncrement = hasProperty(node, ARV_GC_PROPERTY_NODE_TYPE_INCREMENT) ||
                                hasProperty(node, ARV_GC_PROPERTY_NODE_TYPE_P_INCREMENT);
        }
        // 0 is reserved for undefined, so each defined representation is stored one above its enum
        // value.
        info.representation = representation == ARV_GC_REPRESENTATION_UNDEFINED ? 0 : int(representation) + 1;
        const bool valueKind = kind == FeatureKind::Integer || kind == FeatureKind::Float ||
                               kind == FeatureKind::Enumeration || kind == FeatureKind::Boolean ||
                               kind == FeatureKind::String;
        if (streamableMarked_) {
            // When any node in the description is marked Streamable Yes, only marked nodes are
            // streamable, whatever their kind or access.
            info.streamable = propertyText(node, ARV_GC_PROPERTY_NODE_TYPE_STREAMABLE) == "Yes";
        } else {
            // A description that marks nothing: every read-write value is part of the configuration.
            info.streamable = valueKind && info.access == AccessMode::ReadWrite;
        }
        if (kind == FeatureKind::Enumeration) {
            for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); child;
                 child = arv_dom_node_get_next_sibling(child)) {
                if (!ARV_IS_GC_ENUM_ENTRY(child)) {
                    continue;
                }
                auto* entryNode = ARV_GC_FEATURE_NODE(child);
                EnumEntryInfo entry;
                entry.name = detail::toString(arv_gc_feature_node_get_name(entryNode));
                entry.displayName = detail::toString(arv_gc_feature_node_get_display_name(entryNode));
                if (entry.displayName.empty()) {
                    entry.displayName = entry.name;
                }
                entry.tooltip = detail::toString(arv_gc_feature_node_get_tooltip(entryNode));
                entry.description = detail::toString(arv_gc_feature_node_get_description(entryNode));
                detail::Error error;
                entry.value = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(child), error.out());
                info.entries.push_back(std::move(entry));
                binding.entries.push_back(entryNode);
            }
        } else if (kind == FeatureKind::Boolean) {
            // Booleans are given two fixed entries, Off with value 0 and On with value 1, so they
            // can be shown like enumerations.
            info.entries = {{"Off", "Off", {}, {}, 0}, {"On", "On", {}, {}, 1}};
        }
        info.selector = ARV_IS_GC_SELECTOR(node) && arv_gc_selector_is_selector(ARV_GC_SELECTOR(node));
    }

    // Every node whose value, limits or state the node's own depend on (the node itself included).
    const std::vector<ArvGcNode*>& closure(ArvGcNode* node) {
        auto cached = closures_.find(node);
        if (cached != closures_.end()) {
            return cached->second;
        }
        std::vector<ArvGcNode*> result;
        std::unordered_set<ArvGcNode*> seen{node};
        std::vector<ArvGcNode*> stack{node};
        while (!stack.empty()) {
            ArvGcNode* current = stack.back();
            stack.pop_back();
            result.push_back(current);
            auto links = links_.find(current);
            if (links == links_.end()) {
                std::vector<Link> found;
                appendLinksOf(ARV_DOM_NODE(current), found);
                links = links_.emplace(current, std::move(found)).first;
            }
            for (const Link& link : links->second) {
                if (isDependencyLink(link.type) && seen.insert(link.target).second) {
                    stack.push_back(link.target);
                }
            }
        }
        return closures_.emplace(node, std::move(result)).first->second;
    }

    // The nodes a write to the node stores into: itself and the chain of its value links.
    std::vector<ArvGcNode*> writeTargets(ArvGcNode* node) {
        std::vector<ArvGcNode*> result{node};
        std::unordered_set<ArvGcNode*> seen{node};
        for (std::size_t k = 0; k < result.size(); ++k) {
            auto links = links_.find(result[k]);
            if (links == links_.end()) {
                continue;
            }
            for (const Link& link : links->second) {
                if (link.type == ARV_GC_PROPERTY_NODE_TYPE_P_VALUE && seen.insert(link.target).second) {
                    result.push_back(link.target);
                }
            }
        }
        return result;
    }

    bool isChunkPort(ArvGcNode* port) {
        return ARV_IS_GC_PORT(port) && hasProperty(port, ARV_GC_PROPERTY_NODE_TYPE_CHUNK_ID);
    }

    void fillRelations() {
        std::unordered_map<ArvGcNode*, std::vector<FeatureIndex>> readers;
        for (FeatureIndex i = 0; i < bindings_.size(); ++i) {
            // Synthetic entries have no node and categories carry no values, so both are skipped
            // in both passes.
            ArvGcNode* node = bindings_[i].node ? ARV_GC_NODE(bindings_[i].node) : nullptr;
            if (!node || features_[i].kind == FeatureKind::Category) {
                continue;
            }
            FeatureInfo& info = features_[i];
            // readers records, for every node in the closure, each feature that depends on it. The
            // second pass uses it to find who is affected by a write.
            for (ArvGcNode* dependency : closure(node)) {
                readers[dependency].push_back(i);
                const std::string cachable = propertyText(dependency, ARV_GC_PROPERTY_NODE_TYPE_CACHABLE);
                // Any uncached or polled node anywhere in the dependency chain makes the feature
                // poll often.
                if (cachable == "NoCache" || hasProperty(dependency, ARV_GC_PROPERTY_NODE_TYPE_POLLING_TIME)) {
                    info.pollOften = true;
                }
                for (const Link& link : links_[dependency]) {
                    // A feature counts as chunk data when some dependency reads through a port
                    // that has a ChunkId.
                    if (link.type == ARV_GC_PROPERTY_NODE_TYPE_P_PORT && isChunkPort(link.target)) {
                        info.chunk = true;
                    }
                }
            }
        }
        ArvGcNode* lockNode = arv_gc_get_node(genicam_, "TLParamsLocked");
        // Leaves lockReaders empty when the node is missing or no feature depends on it.
        if (lockNode && readers.count(lockNode)) {
            lockReaders_ = readers[lockNode];
        }
        for (FeatureIndex i = 0; i < bindings_.size(); ++i) {
            ArvGcNode* node = bindings_[i].node ? ARV_GC_NODE(bindings_[i].node) : nullptr;
            if (!node || features_[i].kind == FeatureKind::Category) {
                continue;
            }
            FeatureInfo& info = features_[i];
            if (info.selector) {
                for (const GSList* item = arv_gc_selector_get_selected_features(ARV_GC_SELECTOR(node)); item;
                     item = item->next) {
                    // Only selected features that were placed in the tree are linked, and a
                    // selector never selects itself. Each link is recorded on both sides.
                    auto found = placed_.find(ARV_GC_NODE(item->data));
                    if (found != placed_.end() && found->second != i) {
                        info.selected.push_back(found->second);
                        features_[found->second].selecting.push_back(i);
                    }
                }
            }
            // A std::set keeps the result sorted and free of duplicates. Example: Width writes
            // through to its register node; OffsetX's maximum reads that register, so OffsetX is a
            // reader of a write target and lands in Width's list.
            std::set<FeatureIndex> invalidated(info.selected.begin(), info.selected.end());
            for (ArvGcNode* target : writeTargets(node)) {
                auto it = readers.find(target);
                if (it != readers.end()) {
                    invalidated.insert(it->second.begin(), it->second.end());
                }
            }
            // Self is removed: rewriting a feature does not count as changing it.
            invalidated.erase(i);
            info.invalidates.assign(invalidated.begin(), invalidated.end());
        }
        // Runs last, because chunk must already be set to exclude chunk features.
        markSelfChanging();
    }

    // Values the camera changes by itself without the description saying so: status values (read-only numbers),
    // and the values an automatic function drives ("ExposureTime" while "ExposureAuto" runs, ...).
    void markSelfChanging() {
        std::unordered_map<std::string, FeatureIndex> byName;
        for (FeatureIndex i = 0; i < features_.size(); ++i) {
            byName.emplace(features_[i].name, i);
        }
        // Strips at most one of the suffixes Abs, Raw or Time, and only when the name is longer
        // than the suffix. Example: ExposureTime becomes Exposure and is matched against
        // ExposureAuto; GainRaw against GainAuto; BalanceRatioAbs becomes BalanceRatio, which maps
        // to BalanceWhiteAuto.
        auto hasAuto = [&](std::string name) {
            for (const char* suffix : {"Abs", "Raw", "Time"}) {
                const std::size_t length = std::strlen(suffix);
                if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0) {
                    name.resize(name.size() - length);
                    break;
                }
            }
            if (name == "BalanceRatio") {
                return byName.count("BalanceWhiteAuto") > 0;
            }
            return byName.count(name + "Auto") > 0;
        };
        for (FeatureInfo& info : features_) {
            if (info.kind == FeatureKind::Category || info.kind == FeatureKind::Command || info.chunk) {
                continue;
            }
            // Read-only strings and registers are not treated as status values, so they fall under
            // the name rules only.
            const bool number = info.kind == FeatureKind::Integer || info.kind == FeatureKind::Float ||
                                info.kind == FeatureKind::Enumeration || info.kind == FeatureKind::Boolean;
            if ((number && info.access == AccessMode::ReadOnly) || hasAuto(info.name) ||
                info.name.find("Temperature") != std::string::npos || info.name == "PayloadSize") {
                info.pollOften = true;
            }
        }
    }

    ArvGc* genicam_;
    std::vector<NodeBinding>& bindings_;
    std::vector<FeatureIndex>& lockReaders_;
    std::vector<FeatureInfo> features_;
    // Index of the uncategorized list once created; handed to the tree so it can find the list.
    std::optional<FeatureIndex> uncategorized_;
    std::vector<ArvGcNode*> nodes_; // named feature nodes in document order
    // Pointer links per node: filled up front for nodes_, struct registers and their entries, and
    // later by closure for any other node it reaches.
    std::unordered_map<ArvGcNode*, std::vector<Link>> links_;
    // Cached results of closure.
    std::unordered_map<ArvGcNode*, std::vector<ArvGcNode*>> closures_;
    std::unordered_set<ArvGcNode*> listedByCategory_;
    std::unordered_set<ArvGcNode*> usedInternally_;
    // Feature index for each placed node. It also guards against placing a node twice.
    std::unordered_map<ArvGcNode*, FeatureIndex> placed_;
    bool streamableMarked_ = false;
};

} // namespace

FeatureTree FeatureTreeBuilder::build(ArvGc* genicam, std::vector<NodeBinding>& bindings,
                                      std::vector<FeatureIndex>& lockReaders) {
    // Clears both outputs, so binding and lock-reader indices refer only to the tree built now.
    bindings.clear();
    lockReaders.clear();
    return Builder(genicam, bindings, lockReaders).build();
}

} // namespace tzdm::genicam
