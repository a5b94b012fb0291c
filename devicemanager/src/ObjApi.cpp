// The OBJ_* functions: single components.
#include "Engine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>

using namespace tzdm;

namespace {

using Lock = std::lock_guard<std::mutex>;

Engine& E() {
    return Engine::get();
}

template <typename T> T* as(Component* c);
template <> Property* as<Property>(Component* c) {
    return c != nullptr && c->isProperty() ? static_cast<Property*>(c) : nullptr;
}
template <> List* as<List>(Component* c) {
    return c != nullptr && c->isList() ? static_cast<List*>(c) : nullptr;
}
template <> Method* as<Method>(Component* c) {
    return c != nullptr && c->isMethod() ? static_cast<Method*>(c) : nullptr;
}

// Fixed-size buffer form.
int copyFixed(const std::string& text, char* buf, size_t size) {
    if (buf == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    // Writes the text and its terminating NUL into a caller buffer of fixed size, all or nothing.
    // "Guru" needs a size of at least 5; a size of 4 returns PH_INPUT_BUFFER_TOO_SMALL and leaves
    // the buffer untouched.
    if (text.size() + 1 > size) {
        return PH_INPUT_BUFFER_TOO_SMALL;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return 0;
}

// Size-by-reference form.
int copySized(const std::string& text, char* buf, size_t* pSize) {
    if (pSize == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    const size_t need = text.size() + 1;
    // A null buffer and a too small size both report the needed size, terminator included. A
    // caller can pass null first to learn the size and then call again; for "abc", *pSize becomes
    // 4.
    if (buf == nullptr || *pSize < need) {
        *pSize = need;
        return PH_INPUT_BUFFER_TOO_SMALL;
    }
    std::memcpy(buf, text.c_str(), need);
    *pSize = need;
    return 0;
}

// Maps a visibility level to its text. Unknown levels give null, which OBJ_VisibilityToString
// turns into PH_UNSUPPORTED_PARAMETER.
const char* visName(int level) {
    switch (level) {
    case visLevel0:
        return "Beginner";
    case visLevel1:
        return "Expert";
    case visLevel2:
        return "Guru";
    case visLevel3:
        return "Invisible";
    default:
        return nullptr;
    }
}

const char* kindName(int kind) {
    switch (kind) {
    case ckIntProperty:
        return "int";
    case ckFloatProperty:
        return "double";
    case ckPointerProperty:
        return "void*";
    case ckStringProperty:
        return "string";
    case ckInt64Property:
        return "int64";
    case ckList:
        return "list";
    case ckMethod:
        return "method";
    // Kinds not listed above all read as the generic "property", so this lookup never fails.
    default:
        return "property";
    }
}

const char* repName(int rep) {
    switch (rep) {
    case repDefault:
        return "Default";
    case repLinear:
        return "Linear";
    case repLogarithmic:
        return "Logarithmic";
    case repBoolean:
        return "Boolean";
    case repPureNumber:
        return "PureNumber";
    case repHexNumber:
        return "HexNumber";
    case repIPv4Address:
        return "IPv4Address";
    case repMACAddress:
        return "MACAddress";
    case repFileName:
        return "FileName";
    case repDirectoryName:
        return "DirectoryName";
    // Any other representation value reads "Unknown" rather than failing.
    default:
        return "Unknown";
    }
}

// Looks up a handle under the caller's treeMutex and returns PH_COMPONENT_ID_INVALID from the
// enclosing function when the handle names no component. The macro therefore only fits functions
// that return an int status.
#define GET_COMPONENT(var, h)                                                                                          \
    Component* var = E().lookup(h);                                                                                    \
    if ((var) == nullptr) {                                                                                            \
        return PH_COMPONENT_ID_INVALID;                                                                                \
    }

// Besides the kind check, this runs the property's refresh hook, when it has one, before any read
// or write, so callers see current values. The hook runs with treeMutex held.
#define GET_PROPERTY(var, h)                                                                                           \
    GET_COMPONENT(var##_c, h)                                                                                          \
    Property* var = as<Property>(var##_c);                                                                             \
    if ((var) == nullptr) {                                                                                            \
        return PH_NOT_A_PROPERTY;                                                                                      \
    }                                                                                                                  \
    if ((var)->refresh) {                                                                                              \
        (var)->refresh(*(var));                                                                                        \
    }

// Same pattern for lists, without a refresh step.
#define GET_LIST(var, h)                                                                                               \
    GET_COMPONENT(var##_c, h)                                                                                          \
    List* var = as<List>(var##_c);                                                                                     \
    if ((var) == nullptr) {                                                                                            \
        return PH_NOT_A_LIST;                                                                                          \
    }

// Breadth-first search below base for name (no "/"), up to maxDepth levels.
Component* findBreadthFirst(List* base, const std::string& name, int mode, int maxDepth) {
    // Each queue entry is a list and its depth, and the children of base are at depth 0. With
    // maxDepth 1 only base's own children are searched; with 2 their child lists are searched too.
    // The search goes level by level, so a shallower match always wins over a deeper one.
    std::deque<std::pair<List*, int>> queue;
    queue.emplace_back(base, 0);
    while (!queue.empty()) {
        auto [l, depth] = queue.front();
        queue.pop_front();
        for (auto& s : l->slots) {
            Component* c = s.get();
            if (c == nullptr) {
                continue;
            }
            // Lists are always candidates; the mode flags only exclude properties or methods.
            const bool kindOk = (c->isList()) || (c->isProperty() && !(mode & smIgnoreProperties)) ||
                                (c->isMethod() && !(mode & smIgnoreMethods));
            if (kindOk && c->name == name) {
                return c;
            }
            // Methods match by their name without signature as well.
            if (kindOk && c->isMethod()) {
                // A method named "Start@i" matches the name "Start". The part before '@' must
                // equal the whole name, which the at == name.size() test ensures, so "Sta" does
                // not match.
                auto at = c->name.find('@');
                if (at != std::string::npos && c->name.compare(0, at, name) == 0 && at == name.size()) {
                    return c;
                }
            }
        }
        // Child lists are queued only after all of this list's own children were checked, which
        // keeps the search in level order.
        if (depth + 1 < maxDepth) {
            for (auto& s : l->slots) {
                if (s && s->isList()) {
                    queue.emplace_back(static_cast<List*>(s.get()), depth + 1);
                }
            }
        }
    }
    return nullptr;
}

// Exact-name lookup among direct children only, skipping empty slots; the first match in slot
// order wins.
Component* childByName(List* l, const std::string& name) {
    for (auto& s : l->slots) {
        if (s && s->name == name) {
            return s.get();
        }
    }
    return nullptr;
}

} // namespace

namespace tzdm {
// Shared with the library part (treeMutex held).
Component* findComponent(List* base, const std::string& name, int mode, int maxDepth) {
    // A name containing '/' is a path walked child by child from base using exact names, and
    // maxDepth is ignored in this form. "Camera/Gain" finds the list Camera below base, then Gain
    // inside it.
    if (name.find('/') != std::string::npos) {
        Component* cur = base;
        size_t pos = 0;
        while (pos <= name.size()) {
            size_t slash = name.find('/', pos);
            std::string seg = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
            // An empty segment (as in "a//b", a leading "/" or a trailing "/") ends the walk with
            // null. So does a segment that would have to descend into a non-list.
            if (!cur->isList() || seg.empty()) {
                return nullptr;
            }
            cur = childByName(static_cast<List*>(cur), seg);
            if (cur == nullptr) {
                return nullptr;
            }
            if (slash == std::string::npos) {
                break;
            }
            pos = slash + 1;
        }
        // The kind filters apply only to the final component reached by the path.
        if ((mode & smIgnoreProperties) && cur->isProperty()) {
            return nullptr;
        }
        if ((mode & smIgnoreMethods) && cur->isMethod()) {
            return nullptr;
        }
        return cur;
    }
    // A depth of zero or less means direct children only. The kind filters are then applied after
    // the lookup, so a filtered-out first match is not skipped in favour of a later one.
    if (maxDepth <= 0) {
        Component* c = childByName(base, name);
        if (c == nullptr) {
            return nullptr;
        }
        if (((mode & smIgnoreProperties) && c->isProperty()) || ((mode & smIgnoreMethods) && c->isMethod())) {
            return nullptr;
        }
        return c;
    }
    return findBreadthFirst(base, name, mode, maxDepth);
}
} // namespace tzdm

// Copies the first count entries of a translation table. count may be smaller than the table but
// not larger, and a null texts or values array skips that half of the copy.
template <typename V, typename Dict>
static int fillDict(const Dict& dict, char** texts, size_t textBufSize, V* values, size_t count) {
    if (dict.empty()) {
        return PH_TRANSLATION_TABLE_NOT_DEFINED;
    }
    if (count > dict.size()) {
        return PH_SIZE_MISMATCH;
    }
    if (texts != nullptr) {
        // All text buffers are checked before any is written, so a failure leaves every caller
        // buffer unchanged.
        for (size_t i = 0; i < count; ++i) {
            if (texts[i] == nullptr) {
                return PH_INVALID_INPUT_PARAMETER;
            }
            // textBufSize is the size of each single buffer, terminator included.
            if (dict[i].first.size() + 1 > textBufSize) {
                return PH_INPUT_BUFFER_TOO_SMALL;
            }
        }
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(texts[i], dict[i].first.c_str(), dict[i].first.size() + 1);
        }
    }
    if (values != nullptr) {
        for (size_t i = 0; i < count; ++i) {
            // Each value is cast to the caller's element type; for int this narrows int64 entries.
            values[i] = static_cast<V>(dict[i].second);
        }
    }
    return 0;
}

extern "C" {

// mode is unused; the check only says whether the handle resolves at this moment.
TZDM_API int OBJ_CheckHandle(HOBJ h, int mode) {
    (void)mode;
    Lock lk(E().treeMutex);
    return E().lookup(h) != nullptr ? 0 : PH_COMPONENT_ID_INVALID;
}

TZDM_API int OBJ_GetType(HOBJ h, int* pKind) {
    // Out pointers are checked before treeMutex is taken, so a null pointer fails without touching
    // the tree.
    if (pKind == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    *pKind = c->kind;
    return 0;
}

TZDM_API int OBJ_GetFlags(HOBJ h, unsigned int* pFlags) {
    if (pFlags == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    *pFlags = c->flags;
    return 0;
}

TZDM_API int OBJ_GetVisibility(HOBJ h, int* pLevel) {
    if (pLevel == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    *pLevel = c->visibility;
    return 0;
}

TZDM_API int OBJ_GetRepresentation(HOBJ h, int* pRep) {
    if (pRep == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    *pRep = c->representation;
    return 0;
}

TZDM_API int OBJ_GetChangedCounter(HOBJ h, unsigned int* p) {
    if (p == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    *p = c->counter;
    return 0;
}

TZDM_API int OBJ_GetChangedCounterAttr(HOBJ h, unsigned int* p) {
    if (p == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    *p = c->counterAttr;
    return 0;
}

TZDM_API int OBJ_GetFirstChild(HOBJ h, HOBJ* p) {
    if (p == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_LIST(l, h);
    *p = -1;
    for (auto& s : l->slots) {
        if (s) {
            *p = s->handle;
            break;
        }
    }
    return 0;
}

TZDM_API int OBJ_GetNextSibling(HOBJ h, HOBJ* p) {
    if (p == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    *p = -1;
    // A root component has no siblings; this is reported as -1 with status 0, not as an error.
    if (c->parent == nullptr) {
        return 0;
    }
    const auto& slots = c->parent->slots;
    // The low 16 bits of a handle are taken as the component's slot index in its parent. The scan
    // starts at the next slot and skips empty ones, giving -1 when none follows.
    for (size_t i = (static_cast<uint32_t>(h) & 0xFFFFu) + 1; i < slots.size(); ++i) {
        if (slots[i]) {
            *p = slots[i]->handle;
            break;
        }
    }
    return 0;
}

TZDM_API int OBJ_GetParent(HOBJ h, HOBJ* p) {
    if (p == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    // A component without a parent reports -1 as its parent.
    GET_COMPONENT(c, h);
    *p = c->parent != nullptr ? c->parent->handle : -1;
    return 0;
}

TZDM_API int OBJ_GetElementCount(HOBJ h, unsigned int* p) {
    if (p == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_LIST(l, h);
    *p = static_cast<unsigned>(l->childCount);
    return 0;
}

TZDM_API int OBJ_GetHandleEx(HOBJ base, const char* name, HOBJ* p, int searchMode, int maxDepth) {
    if (p == nullptr || name == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    *p = -1;
    // *p was set to -1 before the lookup, so an invalid base leaves -1 behind. A name that is
    // simply not found returns status 0 with -1.
    Lock lk(E().treeMutex);
    GET_LIST(l, base);
    Component* c = findComponent(l, name, searchMode, maxDepth);
    *p = c != nullptr ? c->handle : -1;
    return 0;
}

TZDM_API int OBJ_IsDefault(HOBJ h, int* pIsDefault) {
    if (pIsDefault == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    // A property answers from its own value.
    if (Property* p = as<Property>(c)) {
        *pIsDefault = isDefault(*p) ? 1 : 0;
        return 0;
    }
    if (List* l = as<List>(c)) {
        // A list is default while every property below it is.
        std::vector<List*> stack{l};
        while (!stack.empty()) {
            List* cur = stack.back();
            stack.pop_back();
            // Depth-first walk over all nested lists. Only writeable properties are considered, so
            // read-only values never make a list non-default.
            for (auto& s : cur->slots) {
                if (!s) {
                    continue;
                }
                if (s->isList()) {
                    stack.push_back(static_cast<List*>(s.get()));
                } else if (s->isProperty()) {
                    auto* pp = static_cast<Property*>(s.get());
                    if ((pp->flags & cflWriteable) && !isDefault(*pp)) {
                        *pIsDefault = 0;
                        return 0;
                    }
                }
            }
        }
        *pIsDefault = 1;
        return 0;
    }
    *pIsDefault = 1;
    // Methods and any other component that is neither property nor list count as default.
    return 0;
}

TZDM_API int OBJ_RestoreDefault(HOBJ h) {
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    // A list flagged read-only, or any component inside a read-only branch, refuses the restore as
    // a whole before any value changes.
    if ((c->isList() && static_cast<List*>(c)->readOnly) || inReadOnlyBranch(c)) {
        return PH_NO_WRITE_RIGHTS;
    }
    if (Property* p = as<Property>(c)) {
        if (!(p->flags & cflWriteable)) {
            return PH_NO_WRITE_RIGHTS;
        }
        restoreDefault(*p);
        return 0;
    }
    if (List* l = as<List>(c)) {
        // Selectors first restored last so that the banks they select end on their default selection.
        std::vector<Property*> props;
        std::vector<List*> stack{l};
        while (!stack.empty()) {
            List* cur = stack.back();
            stack.pop_back();
            for (auto& s : cur->slots) {
                if (!s) {
                    continue;
                }
                if (s->isList()) {
                    stack.push_back(static_cast<List*>(s.get()));
                } else if (s->isProperty()) {
                    auto* pp = static_cast<Property*>(s.get());
                    // Only properties that are both writeable and persistent take part in a list
                    // restore; other writeable ones keep their values.
                    if ((pp->flags & cflWriteable) && pp->persistent) {
                        props.push_back(pp);
                    }
                }
            }
        }
        // Properties held in banks behind a selector first get every bank reset to the default.
        // This makes banks other than the one currently selected default as well.
        for (Property* pp : props) {
            if (pp->bankSelector == nullptr) {
                continue;
            }
            // Restore every bank of a selected feature.
            for (auto& b : pp->banks) {
                b.second.iv = pp->def.iv;
                b.second.fv = pp->def.fv;
                b.second.sv = pp->def.sv;
            }
        }
        for (Property* pp : props) {
            if (!(pp->flags & cflSelector)) {
                restoreDefault(*pp);
            }
        }
        for (Property* pp : props) {
            if (pp->flags & cflSelector) {
                restoreDefault(*pp);
            }
        }
        return 0;
    }
    // Methods have nothing to restore.
    return PH_UNSUPPORTED_OPERATION;
}

TZDM_API int OBJ_GetValCount(HOBJ h, unsigned int* pCount) {
    if (pCount == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    *pCount = static_cast<unsigned>(p->count());
    return 0;
}

TZDM_API int OBJ_GetMaxValCount(HOBJ h, unsigned int* pCount) {
    if (pCount == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    *pCount = p->maxValCount;
    return 0;
}

TZDM_API int OBJ_SetValCount(HOBJ h, unsigned int n) {
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (!(p->flags & cflWriteable) || inReadOnlyBranch(p)) {
        return PH_NO_WRITE_RIGHTS;
    }
    // A fixed-size property, or an n above maxValCount, refuses resizing; with maxValCount 8, n =
    // 9 gives PH_NO_MODIFY_SIZE_RIGHTS.
    if ((p->flags & cflFixedSize) || n > p->maxValCount) {
        return PH_NO_MODIFY_SIZE_RIGHTS;
    }
    if (n == 0 && !(p->flags & cflDisplayAsList)) {
        return PH_NO_MODIFY_SIZE_RIGHTS; // such a property always keeps one value
    }
    // Resizing to the same size is a no-op: no counter, hook or follower is touched.
    if (n == p->count()) {
        return 0;
    }
    switch (p->kind) {
    case ckIntProperty:
    case ckInt64Property:
        // Growing repeats the last value; an empty property uses the first default, or 0 if there
        // is none. Values {3, 7} resized to 4 become {3, 7, 7, 7}, and shrinking drops values from
        // the end.
        p->v.iv.resize(n, p->v.iv.empty() ? (p->def.iv.empty() ? 0 : p->def.iv[0]) : p->v.iv.back());
        break;
    case ckFloatProperty:
        p->v.fv.resize(n, p->v.fv.empty() ? (p->def.fv.empty() ? 0.0 : p->def.fv[0]) : p->v.fv.back());
        break;
    case ckStringProperty:
        p->v.sv.resize(n, p->v.sv.empty() ? std::string() : p->v.sv.back());
        break;
    // Pointer properties and other kinds have no resizable value vector here.
    default:
        return PH_NO_MODIFY_SIZE_RIGHTS;
    }
    // After the size change the steps run in a fixed order: override mark, change counter, change
    // hooks, then followers. OBJ_RemoveVal uses the same sequence.
    if (p->inheritFrom != nullptr) {
        p->overridden = true;
    }
    E().touchValue(p);
    for (auto& hook : p->onChange) {
        hook(*p);
    }
    propagateToFollowers(*p);
    return 0;
}

TZDM_API int OBJ_RemoveVal(HOBJ h, int index) {
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (!(p->flags & cflWriteable) || inReadOnlyBranch(p)) {
        return PH_NO_WRITE_RIGHTS;
    }
    if (p->flags & cflFixedSize) {
        return PH_NO_MODIFY_SIZE_RIGHTS;
    }
    if (index < 0 || static_cast<size_t>(index) >= p->count()) {
        return PH_VAL_ID_OUT_OF_BOUNDS;
    }
    // A property not displayed as a list always keeps at least one value, so removing its only
    // value is refused. A list-style property may become empty.
    if (p->count() == 1 && !(p->flags & cflDisplayAsList)) {
        return PH_NO_MODIFY_SIZE_RIGHTS;
    }
    const auto at = static_cast<size_t>(index);
    switch (p->kind) {
    case ckIntProperty:
    case ckInt64Property:
        p->v.iv.erase(p->v.iv.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    case ckFloatProperty:
        p->v.fv.erase(p->v.fv.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    case ckStringProperty:
        p->v.sv.erase(p->v.sv.begin() + static_cast<std::ptrdiff_t>(at));
        break;
    default:
        return PH_NO_MODIFY_SIZE_RIGHTS;
    }
    if (p->inheritFrom != nullptr) {
        p->overridden = true;
    }
    E().touchValue(p);
    for (auto& hook : p->onChange) {
        hook(*p);
    }
    propagateToFollowers(*p);
    return 0;
}

TZDM_API int OBJ_GetI(HOBJ h, int* pValue, int index) {
    if (pValue == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    int64_t v = 0;
    // readI64 does the index and type checks; the value is only narrowed here. 3000000000 exceeds
    // INT_MAX and yields PH_VAL_TOO_LARGE, leaving *pValue unchanged.
    int rc = readI64(*p, index, v);
    if (rc != 0) {
        return rc;
    }
    if (v > std::numeric_limits<int>::max()) {
        return PH_VAL_TOO_LARGE;
    }
    if (v < std::numeric_limits<int>::min()) {
        return PH_VAL_TOO_SMALL;
    }
    *pValue = static_cast<int>(v);
    return 0;
}

TZDM_API int OBJ_GetI64(HOBJ h, int64_t* pValue, int index) {
    if (pValue == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    return readI64(*p, index, *pValue);
}

TZDM_API int OBJ_GetF(HOBJ h, double* pValue, int index) {
    if (pValue == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    return readF(*p, index, *pValue);
}

// Shared integer writer: every integer input arrives as int64_t. The count values starting at
// index start are handed to writeValues as one batch.
static int setIntValues(HOBJ h, const int64_t* values, int count, int start) {
    if (values == nullptr || count < 0) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (!p->isInt()) {
        return PH_INVALID_VALUE_TYPE;
    }
    ValueSet vals;
    vals.iv.assign(values, values + count);
    return writeValues(*p, start, vals);
}

TZDM_API int OBJ_SetI(HOBJ h, int value, int index) {
    const int64_t v = value;
    return setIntValues(h, &v, 1, index);
}

TZDM_API int OBJ_SetI64(HOBJ h, int64_t value, int index) {
    return setIntValues(h, &value, 1, index);
}

TZDM_API int OBJ_SetF(HOBJ h, double value, int index) {
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    // Only float properties accept doubles; no conversion to or from integer properties happens
    // here.
    if (p->kind != ckFloatProperty) {
        return PH_INVALID_VALUE_TYPE;
    }
    ValueSet vals;
    vals.fv.push_back(value);
    return writeValues(*p, index, vals);
}

TZDM_API int OBJ_SetIArray(HOBJ h, const int* values, int count, int start) {
    if (values == nullptr || count < 0) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    // The ints are widened into a temporary int64 vector because setIntValues only takes int64_t.
    // The vector lives until that call returns.
    std::vector<int64_t> v(values, values + count);
    return setIntValues(h, v.data(), count, start);
}

TZDM_API int OBJ_SetI64Array(HOBJ h, const int64_t* values, int count, int start) {
    return setIntValues(h, values, count, start);
}

TZDM_API int OBJ_SetFArray(HOBJ h, const double* values, int count, int start) {
    if (values == nullptr || count < 0) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (p->kind != ckFloatProperty) {
        return PH_INVALID_VALUE_TYPE;
    }
    ValueSet vals;
    vals.fv.assign(values, values + count);
    return writeValues(*p, start, vals);
}

TZDM_API int OBJ_GetP(HOBJ h, void** pValue, int index) {
    if (pValue == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (p->kind != ckPointerProperty) {
        return PH_INVALID_VALUE_TYPE;
    }
    if (index < 0 || static_cast<size_t>(index) >= p->pv.size()) {
        return PH_VAL_ID_OUT_OF_BOUNDS;
    }
    *pValue = p->pv[static_cast<size_t>(index)];
    return 0;
}

TZDM_API int OBJ_SetS(HOBJ h, const char* text, int index) {
    if (text == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    // Write rights are checked before parsing, so text sent to a read-only property fails with
    // PH_NO_WRITE_RIGHTS even if it would not parse.
    if (!(p->flags & cflWriteable) || inReadOnlyBranch(p)) {
        return PH_NO_WRITE_RIGHTS;
    }
    ValueSet one;
    int rc = parseText(*p, text, one);
    if (rc != 0) {
        return rc;
    }
    return writeValues(*p, index, one);
}

TZDM_API int OBJ_GetSFormattedEx(HOBJ h, char* buf, size_t* pSize, const char* format, int index) {
    if (pSize == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    std::string text;
    {
        // Formatting happens under the lock into a local string. The lock is released before the
        // caller's buffer is written.
        Lock lk(E().treeMutex);
        GET_PROPERTY(p, h);
        int rc = formatValue(*p, index, format, text);
        if (rc != 0) {
            return rc;
        }
    }
    return copySized(text, buf, pSize);
}

TZDM_API int OBJ_GetSArrayFormattedEx(HOBJ h, char* buf, size_t* pSize, const char* format, const char* delimiter,
                                      int start, int end, int mode) {
    (void)mode;
    if (pSize == nullptr || start < 0) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    std::string text;
    {
        Lock lk(E().treeMutex);
        GET_PROPERTY(p, h);
        const int cnt = static_cast<int>(p->count());
        // A negative or too large end means the last value. With 5 values, start 1 and end -1, the
        // values 1 to 4 are joined with the delimiter.
        if (end < 0 || end >= cnt) {
            end = cnt - 1;
        }
        // Only a start at or past the value count is an error. A property with no values gets end
        // -1 and an empty result. A start past end but inside the values, such as start 3 and end
        // 1, also gives empty text with status 0.
        if (start > end && cnt > 0 && start >= cnt) {
            return PH_VAL_ID_OUT_OF_BOUNDS;
        }
        // A null delimiter joins the values with nothing between them.
        const std::string delim = delimiter != nullptr ? delimiter : "";
        for (int i = start; i <= end; ++i) {
            std::string one;
            int rc = formatValue(*p, i, format, one);
            if (rc != 0) {
                return rc;
            }
            if (i != start) {
                text += delim;
            }
            text += one;
        }
    }
    return copySized(text, buf, pSize);
}

TZDM_API int OBJ_GetSWithInplaceConstruction(HOBJ h, int query, char** ppText, OBJ_StringAllocator allocator, int mode,
                                             int index) {
    (void)mode;
    if (ppText == nullptr || allocator == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    std::string text;
    {
        Lock lk(E().treeMutex);
        GET_COMPONENT(c, h);
        // The query selects which text of the component is returned. The kind-specific queries
        // report PH_NOT_A_LIST, PH_NOT_A_PROPERTY or PH_NOT_A_METHOD for a component of the wrong
        // kind.
        switch (query) {
        case strName:
            text = c->name;
            break;
        case strDescription:
            text = c->description;
            break;
        case strContentDescriptor:
            if (!c->isList()) {
                return PH_NOT_A_LIST;
            }
            text = static_cast<List*>(c)->contentDescriptor;
            break;
        case strValue: {
            Property* p = as<Property>(c);
            if (p == nullptr) {
                return PH_NOT_A_PROPERTY;
            }
            // Non-string values are formatted with the default format. String values are returned
            // raw, so binary content is not altered by formatting.
            if (p->kind != ckStringProperty) {
                int rc = formatValue(*p, index, nullptr, text);
                if (rc != 0) {
                    return rc;
                }
                break;
            }
            if (index < 0 || static_cast<size_t>(index) >= p->v.sv.size()) {
                return PH_VAL_ID_OUT_OF_BOUNDS;
            }
            text = p->v.sv[static_cast<size_t>(index)];
            break;
        }
        case strFormatString: {
            Property* p = as<Property>(c);
            if (p == nullptr) {
                return PH_NOT_A_PROPERTY;
            }
            text = p->format;
            break;
        }
        case strParameterList: {
            Method* m = as<Method>(c);
            if (m == nullptr) {
                return PH_NOT_A_METHOD;
            }
            text = m->signature;
            break;
        }
        case strDisplayName:
            // Falls back to the plain name when no display name is set.
            text = c->displayName.empty() ? c->name : c->displayName;
            break;
        default:
            return PH_UNSUPPORTED_PARAMETER;
        }
    }
    // Binary strings may hold NUL bytes: the size passed covers them all.
    *ppText = allocator(text.c_str(), text.size() + 1);
    return 0;
}

TZDM_API int OBJ_GetDictSize(HOBJ h, unsigned int* pSize) {
    if (pSize == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    *pSize = static_cast<unsigned>(p->kind == ckFloatProperty ? p->fdict.size() : p->idict.size());
    return 0;
}

TZDM_API int OBJ_GetIDictEntries(HOBJ h, char** texts, size_t textBufSize, int* values, size_t count) {
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (!p->isInt()) {
        return PH_INVALID_VALUE_TYPE;
    }
    // Int and int64 properties share one integer table; here its entries are narrowed to int.
    return fillDict(p->idict, texts, textBufSize, values, count);
}

TZDM_API int OBJ_GetI64DictEntries(HOBJ h, char** texts, size_t textBufSize, int64_t* values, size_t count) {
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (!p->isInt()) {
        return PH_INVALID_VALUE_TYPE;
    }
    return fillDict(p->idict, texts, textBufSize, values, count);
}

TZDM_API int OBJ_GetFDictEntries(HOBJ h, char** texts, size_t textBufSize, double* values, size_t count) {
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (p->kind != ckFloatProperty) {
        return PH_INVALID_VALUE_TYPE;
    }
    return fillDict(p->fdict, texts, textBufSize, values, count);
}

TZDM_API int OBJ_IsConstantDefined(HOBJ h, int limit, int* pDefined) {
    if (pDefined == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    // Reports whether a maximum, minimum or step is defined for the value, not the limit itself.
    switch (limit) {
    case limitMax:
        *pDefined = p->v.hasMax ? 1 : 0;
        return 0;
    case limitMin:
        *pDefined = p->v.hasMin ? 1 : 0;
        return 0;
    case limitStep:
        *pDefined = p->v.hasStep ? 1 : 0;
        return 0;
    default:
        return PH_UNSUPPORTED_PARAMETER;
    }
}

TZDM_API int OBJ_GetFlagsS(HOBJ h, const char* separator, char* buf, size_t size) {
    // Names are emitted in this table's order, and bits without an entry are left out. Readable
    // plus writeable gives "cflReadable | cflWriteable" with the default separator; no flags give
    // an empty string.
    static const std::pair<unsigned, const char*> names[] = {
        {cflReadable, "cflReadable"},           {cflWriteable, "cflWriteable"},
        {cflFixedSize, "cflFixedSize"},         {cflHidden, "cflHidden"},
        {cflInvisible, "cflInvisible"},         {cflValueCombinations, "cflValueCombinations"},
        {cflDisplayAsList, "cflDisplayAsList"}, {cflAllowValueOutOfDict, "cflAllowValueOutOfDict"},
        {cflAutoUpdated, "cflAutoUpdated"},     {cflSelector, "cflSelector"},
        {cflBinaryData, "cflBinaryData"},       {cflDisplayAsEnumeration, "cflDisplayAsEnumeration"},
    };
    unsigned flags = 0;
    {
        Lock lk(E().treeMutex);
        GET_COMPONENT(c, h);
        // Only the flags are read under the lock; building and copying the text happen after it is
        // released.
        flags = c->flags;
    }
    std::string text;
    const std::string sep = separator != nullptr ? separator : " | ";
    for (const auto& n : names) {
        if (flags & n.first) {
            if (!text.empty()) {
                text += sep;
            }
            text += n.second;
        }
    }
    return copyFixed(text, buf, size);
}

TZDM_API int OBJ_VisibilityToString(int level, char* buf, size_t size) {
    const char* n = visName(level);
    if (n == nullptr) {
        return PH_UNSUPPORTED_PARAMETER;
    }
    return copyFixed(n, buf, size);
}

TZDM_API int OBJ_GetTypeS(HOBJ h, char* buf, size_t size) {
    int kind = 0;
    {
        Lock lk(E().treeMutex);
        GET_COMPONENT(c, h);
        kind = c->kind;
    }
    // An unknown kind still has a name, so only the buffer size can make this call fail.
    return copyFixed(kindName(kind), buf, size);
}

TZDM_API int OBJ_GetVisibilityS(HOBJ h, char* buf, size_t size) {
    int level = 0;
    {
        Lock lk(E().treeMutex);
        GET_COMPONENT(c, h);
        level = c->visibility;
    }
    return copyFixed(visName(level), buf, size);
}

TZDM_API int OBJ_GetRepresentationS(HOBJ h, char* buf, size_t size) {
    int rep = 0;
    {
        Lock lk(E().treeMutex);
        GET_COMPONENT(c, h);
        rep = c->representation;
    }
    return copyFixed(repName(rep), buf, size);
}

TZDM_API int OBJ_GetBinaryBufferSize(HOBJ h, unsigned int* pSize, int index) {
    if (pSize == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (p->kind != ckStringProperty) {
        return PH_INVALID_VALUE_TYPE;
    }
    // The size reported is the byte length of the stored value, without any terminator.
    if (index < 0 || static_cast<size_t>(index) >= p->v.sv.size()) {
        return PH_VAL_ID_OUT_OF_BOUNDS;
    }
    *pSize = static_cast<unsigned>(p->v.sv[static_cast<size_t>(index)].size());
    return 0;
}

TZDM_API int OBJ_GetBinaryBufferMaxSize(HOBJ h, unsigned int* pSize) {
    if (pSize == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (p->kind != ckStringProperty) {
        return PH_INVALID_VALUE_TYPE;
    }
    *pSize = p->binaryMaxSize > 0 ? p->binaryMaxSize : (1u << 20);
    return 0;
}

TZDM_API int OBJ_GetBinary(HOBJ h, char* buf, unsigned int size, int index) {
    if (buf == nullptr && size > 0) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (p->kind != ckStringProperty) {
        return PH_INVALID_VALUE_TYPE;
    }
    if (index < 0 || static_cast<size_t>(index) >= p->v.sv.size()) {
        return PH_VAL_ID_OUT_OF_BOUNDS;
    }
    const std::string& s = p->v.sv[static_cast<size_t>(index)];
    // The buffer must hold the whole value, and no terminator is written. An empty value copies
    // nothing, so a null buffer with size 0 is accepted.
    if (size < s.size()) {
        return PH_INPUT_BUFFER_TOO_SMALL;
    }
    if (!s.empty()) {
        std::memcpy(buf, s.data(), s.size());
    }
    return 0;
}

TZDM_API int OBJ_SetBinary(HOBJ h, const char* data, unsigned int length, int index) {
    if (data == nullptr && length > 0) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_PROPERTY(p, h);
    if (p->kind != ckStringProperty) {
        return PH_INVALID_VALUE_TYPE;
    }
    ValueSet vals;
    // Null data with length 0 writes an empty value. The length, not a terminator, sets the size,
    // so embedded NUL bytes are kept.
    vals.sv.emplace_back(data != nullptr ? std::string(data, length) : std::string());
    return writeValues(*p, index, vals);
}

// An address parameter: an unsigned decimal or "0x" hexadecimal number of at most 64 bits.
static bool parseAddress(const std::string& text, uint64_t& out) {
    // A hex prefix needs at least one digit after it: "0x" alone is read as decimal and fails on
    // 'x'. "0x1F" gives 31.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // The digit check also excludes the signs and blanks that strtoull would accept, so "-1" is
    // refused instead of wrapping around.
    if (digits.empty() ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
    // ERANGE catches values wider than 64 bits, such as seventeen significant hex digits.
    if (errno == ERANGE || *end != '\0') {
        return false;
    }
    out = v;
    return true;
}

TZDM_API int OBJ_Execute(HOBJ h, const char* params, const char* delimiters, int* pResult) {
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    Method* m = as<Method>(c);
    if (m == nullptr) {
        return PH_NOT_A_METHOD;
    }
    std::vector<std::string> fields;
    if (params != nullptr && params[0] != '\0') {
        const std::string delims = delimiters != nullptr && delimiters[0] != '\0' ? delimiters : " ";
        std::string cur;
        const std::string text = params;
        // Each character of delimiters is a separator. Runs of separators, and separators at
        // either end, produce no empty fields, so "1,,2," with "," yields two fields.
        for (char ch : text) {
            if (delims.find(ch) != std::string::npos) {
                if (!cur.empty()) {
                    fields.push_back(cur);
                }
                cur.clear();
            } else {
                cur += ch;
            }
        }
        if (!cur.empty()) {
            fields.push_back(cur);
        }
    }
    // The parameter types are all characters of the signature after the first, and "v" there means
    // none. A signature "vip" expects two fields: an integer, then an address.
    std::string paramTypes = m->signature.size() > 1 ? m->signature.substr(1) : std::string();
    if (paramTypes == "v") {
        paramTypes.clear();
    }
    if (fields.size() != paramTypes.size()) {
        return PH_WRONG_PARAM_COUNT;
    }
    // Numbers are read as typed (decimal, or hexadecimal with "0x") and handed to the method in one form: integers
    // in decimal, addresses in hexadecimal.
    for (size_t i = 0; i < fields.size(); ++i) {
        const char t = paramTypes[i];
        std::string& field = fields[i];
        if (t == 'i' || t == 'I') {
            int64_t v = 0;
            // 'i' must also fit 32 bits, while 'I' allows the full int64 range.
            if (!parseInt64(field, v) || (t == 'i' && (v > INT32_MAX || v < INT32_MIN))) {
                return PH_INVALID_PARAMETER_LIST;
            }
            // The field is replaced by its decimal form, so "0x10" reaches the method as "16".
            field = std::to_string(v);
        } else if (t == 'f') {
            // Floats are only validated, not rewritten, so the method sees the text as given.
            // Non-finite values and trailing characters are refused.
            char* end = nullptr;
            const double v = std::strtod(field.c_str(), &end);
            if (end == field.c_str() || *end != '\0' || !std::isfinite(v)) {
                return PH_INVALID_PARAMETER_LIST;
            }
        } else if (t == 'p') {
            uint64_t v = 0;
            if (!parseAddress(field, v)) {
                return PH_INVALID_PARAMETER_LIST;
            }
            // "0x%llx" of a 64-bit value needs at most 18 characters plus the terminator, so 24
            // bytes suffice; 4096 becomes "0x1000".
            char hex[24];
            std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(v));
            field = hex;
        }
    }
    // The parameter list is checked before the method pointer and write rights. A malformed list
    // therefore reports PH_INVALID_PARAMETER_LIST even for a read-only method.
    if (!m->fn) {
        return PH_METHOD_PTR_INVALID;
    }
    if (!(m->flags & cflWriteable) || inReadOnlyBranch(m)) {
        return PH_NO_WRITE_RIGHTS;
    }
    // The method's own result goes to pResult; the function itself returns 0 whenever the method
    // was called.
    int result = m->fn(fields);
    if (pResult != nullptr) {
        *pResult = result;
    }
    return 0;
}

static int queryRelations(HOBJ h, HOBJ* array, unsigned int* pCount, bool selected) {
    if (pCount == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    // selected and selecting are the two directions of the selector relation stored on each
    // component.
    const auto& rel = selected ? c->selected : c->selecting;
    // A null array asks only for the count. A short array returns the needed count with
    // PH_INPUT_BUFFER_TOO_SMALL and writes nothing.
    if (array == nullptr) {
        *pCount = static_cast<unsigned>(rel.size());
        return 0;
    }
    if (*pCount < rel.size()) {
        *pCount = static_cast<unsigned>(rel.size());
        return PH_INPUT_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < rel.size(); ++i) {
        array[i] = rel[i]->handle;
    }
    *pCount = static_cast<unsigned>(rel.size());
    return 0;
}

TZDM_API int OBJ_GetSelectedFeatures(HOBJ h, HOBJ* array, unsigned int* pCount) {
    return queryRelations(h, array, pCount, true);
}

TZDM_API int OBJ_GetSelectingFeatures(HOBJ h, HOBJ* array, unsigned int* pCount) {
    return queryRelations(h, array, pCount, false);
}

TZDM_API int OBJ_CreateCallback(int type, OBJ_CallbackFunction fn, void* userData, CallbackHandle* pCallback) {
    if (pCallback == nullptr || fn == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    if (type != ctOnChanged) {
        return PH_UNSUPPORTED_PARAMETER;
    }
    // The record is owned by callbackRecs. Its raw address doubles as the map key and as the
    // handle returned to the caller.
    auto rec = std::make_shared<CallbackRec>();
    rec->fn = fn;
    rec->userData = userData;
    // Only cbMutex is taken, since creating a callback touches no component.
    Lock lk(E().cbMutex);
    E().callbackRecs[rec.get()] = rec;
    *pCallback = rec.get();
    return 0;
}

TZDM_API int OBJ_AttachCallback(HOBJ h, CallbackHandle cb) {
    // Locks treeMutex, then cbMutex inside it. OBJ_DeleteCallback never holds cbMutex while taking
    // treeMutex, which keeps this order consistent.
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    std::shared_ptr<CallbackRec> rec;
    {
        Lock lk2(E().cbMutex);
        auto it = E().callbackRecs.find(cb);
        if (it == E().callbackRecs.end()) {
            return PH_INVALID_INPUT_PARAMETER;
        }
        rec = it->second;
    }
    // Attaching the same callback twice to one component is a no-op. The handle list in the record
    // mirrors the component's list, so the record knows every component it is attached to.
    if (std::find(c->callbacks.begin(), c->callbacks.end(), rec.get()) == c->callbacks.end()) {
        c->callbacks.push_back(rec.get());
        rec->attached.push_back(h);
    }
    return 0;
}

TZDM_API int OBJ_DetachCallback(HOBJ h, CallbackHandle cb) {
    Lock lk(E().treeMutex);
    GET_COMPONENT(c, h);
    // The handle is not looked up in callbackRecs. A callback not attached to this component gives
    // PH_INVALID_INPUT_PARAMETER.
    auto* rec = static_cast<CallbackRec*>(cb);
    auto it = std::find(c->callbacks.begin(), c->callbacks.end(), rec);
    if (it == c->callbacks.end()) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    c->callbacks.erase(it);
    // Removes every occurrence of h from the record's handle list.
    rec->attached.erase(std::remove(rec->attached.begin(), rec->attached.end(), h), rec->attached.end());
    return 0;
}

TZDM_API int OBJ_DeleteCallback(CallbackHandle cb) {
    // The local shared_ptr keeps the record alive until this function returns, even after it
    // leaves callbackRecs.
    std::shared_ptr<CallbackRec> rec;
    {
        Lock lk(E().cbMutex);
        auto it = E().callbackRecs.find(cb);
        if (it == E().callbackRecs.end()) {
            return PH_INVALID_INPUT_PARAMETER;
        }
        rec = it->second;
    }
    {
        // cbMutex was released before treeMutex is taken here. detachAll then removes the record
        // from the components it is attached to.
        Lock lk(E().treeMutex);
        E().detachAll(rec.get());
    }
    std::unique_lock<std::mutex> lk(E().cbMutex);
    // Marking the record deleted, dropping it from the map and purging its queued events all
    // happen within one hold of cbMutex.
    rec->deleted = true;
    E().callbackRecs.erase(cb);
    auto& ev = E().events;
    ev.erase(std::remove_if(ev.begin(), ev.end(), [&](const Engine::Event& e) { return e.rec == rec; }), ev.end());
    // Waits until no invocation of this callback is running. On the callback thread itself the
    // wait is skipped, since that thread would otherwise wait for its own running callback.
    if (std::this_thread::get_id() != E().cbThreadId) {
        E().cbCv.wait(lk, [&] { return rec->running == 0; });
    }
    return 0;
}

} // extern "C"
