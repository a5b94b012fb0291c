// The component engine: handle space, tree building, counters, callback thread, value conversion.
#include "Engine.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tzdm {

namespace {
// Also the size of lists_, so any list id indexes it directly; 32767 << 16 is 0x7FFF0000, the
// largest list part a handle can carry.
constexpr size_t kMaxLists = 32768; // list ids stay below 32768 so that handles are positive
} // namespace

// Walks up to, but not including, the root (the loop stops at the component without a parent),
// then joins names from the top down. A child of the root yields its own name, a grandchild "A/B",
// and the root itself an empty string.
std::string Component::path() const {
    std::vector<const Component*> chain;
    for (const Component* c = this; c != nullptr && c->parent != nullptr; c = c->parent) {
        chain.push_back(c);
    }
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) {
            out += '/';
        }
        out += (*it)->name;
    }
    return out;
}

// Reads the size of the vector that matches the kind; integer and 64-bit integer kinds share iv,
// and lists, methods and other kinds report 0.
size_t Property::count() const {
    switch (kind) {
    case ckIntProperty:
    case ckInt64Property:
        return v.iv.size();
    case ckFloatProperty:
        return v.fv.size();
    case ckStringProperty:
        return v.sv.size();
    case ckPointerProperty:
        return pv.size();
    default:
        return 0;
    }
}

// The single engine is a function-local static, built on first use; C++11 makes that
// initialisation thread-safe.
Engine& Engine::get() {
    static Engine engine;
    return engine;
}

void Engine::createRoot() {
    // Every slot starts empty, so lists_[id] can be indexed directly by any id below kMaxLists.
    lists_.assign(kMaxLists, nullptr);
    freeIds_.clear();
    // Ids are pushed from 32767 down to 1, so pop_back hands them out in ascending order starting
    // at 1. Id 0 is never issued, which lets releaseIds treat listId 0 as having no id.
    for (int id = static_cast<int>(kMaxLists) - 1; id >= 1; --id) {
        freeIds_.push_back(id);
    }
    rootOwner = std::make_unique<List>();
    root = rootOwner.get();
    root->kind = ckList;
    root->name = "Root";
    root->description = "The root of every component of the device manager library";
    // The root's handle is fixed at 0 rather than built by attach. It still receives list id 1, so
    // its children's handles start at 0x10000.
    root->handle = 0;
    allocListId(root);
}

// Releasing ids first detaches callbacks, selector links and inheritance across the whole tree
// while every component is still alive; only then is the tree destroyed by resetting the owner.
void Engine::destroyRoot() {
    if (root == nullptr) {
        return;
    }
    releaseIds(root);
    root = nullptr;
    rootOwner.reset();
    lists_.clear();
    freeIds_.clear();
}

// Returns -1 once all 32767 ids are taken; otherwise registers l in lists_ under the new id and
// stores the id in the list itself.
int Engine::allocListId(List* l) {
    if (freeIds_.empty()) {
        return -1;
    }
    int id = freeIds_.back();
    freeIds_.pop_back();
    lists_[static_cast<size_t>(id)] = l;
    l->listId = id;
    return id;
}

// Recursively unregisters c and, for a list, its whole subtree. It does not remove c from its
// parent's slots; removeComponent, clearList and destroyRoot do that themselves.
void Engine::releaseIds(Component* c) {
    if (c->isList()) {
        auto* l = static_cast<List*>(c);
        for (auto& s : l->slots) {
            if (s) {
                releaseIds(s.get());
            }
        }
        // The bounds check skips a list without an id (listId 0) and a table that is already
        // empty.
        if (l->listId > 0 && static_cast<size_t>(l->listId) < lists_.size()) {
            lists_[static_cast<size_t>(l->listId)] = nullptr;
            freeIds_.push_back(l->listId);
        }
        l->listId = 0;
    }
    // Detach callbacks and selector relations pointing at c.
    for (CallbackRec* r : c->callbacks) {
        // Removes c's handle from each callback record's attached list, so detachAll will not look
        // it up later.
        r->attached.erase(std::remove(r->attached.begin(), r->attached.end(), c->handle), r->attached.end());
    }
    c->callbacks.clear();
    // Selector links are kept in both directions, so c is erased from the opposite list of every
    // partner.
    for (Component* s : c->selected) {
        s->selecting.erase(std::remove(s->selecting.begin(), s->selecting.end(), c), s->selecting.end());
    }
    for (Component* s : c->selecting) {
        s->selected.erase(std::remove(s->selected.begin(), s->selected.end(), c), s->selected.end());
    }
    c->selected.clear();
    c->selecting.clear();
    if (c->isProperty()) {
        auto* p = static_cast<Property*>(c);
        if (p->inheritFrom != nullptr) {
            auto& f = p->inheritFrom->followers;
            f.erase(std::remove(f.begin(), f.end(), p), f.end());
        }
        // Followers of a removed property lose their source and are marked overridden, so they
        // keep their current values and propagateToFollowers skips them.
        for (Property* f : p->followers) {
            f->inheritFrom = nullptr;
            f->overridden = true;
        }
        p->followers.clear();
    }
    // -1 marks a detached component; removeComponent reads the slot index from the handle before
    // calling this for that reason.
    c->handle = -1;
}

// Handle layout: list id from bit 16 up, slot index in the low 16 bits. Example: parent list id 3,
// slot 5 gives 0x30005. Trimming empty trailing slots first means a component removed from the end
// and then re-added gets the same index, and so the same handle.
static void attach(List* parent, Component* c, std::unique_ptr<Component> owner) {
    // Reuse trailing removed slots so that repeatedly rebuilt lists keep their handles.
    while (!parent->slots.empty() && !parent->slots.back()) {
        parent->slots.pop_back();
    }
    const size_t idx = parent->slots.size();
    c->parent = parent;
    c->handle = static_cast<HOBJ>((static_cast<uint32_t>(parent->listId) << 16) | static_cast<uint32_t>(idx));
    parent->slots.push_back(std::move(owner));
    // childCount counts live children, unlike slots.size(), which also includes emptied slots in
    // the middle.
    ++parent->childCount;
}

List* Engine::addList(List* parent, const std::string& name, const std::string& description, int visibility) {
    auto l = std::make_unique<List>();
    List* raw = l.get();
    raw->kind = ckList;
    raw->name = name;
    raw->description = description;
    raw->visibility = visibility;
    raw->flags = cflReadable;
    // Slot indexes must fit the low 16 bits of a handle, so a parent holding 0xFFFF slots takes no
    // more children; running out of list ids also yields nullptr.
    if (allocListId(raw) < 0 || parent->slots.size() >= 0xFFFF) {
        return nullptr;
    }
    attach(parent, raw, std::move(l));
    // A new child is an attribute change of the parent, which also bumps the value counters of all
    // its ancestors.
    touchAttr(parent);
    return raw;
}

Property* Engine::addProperty(List* parent, int kind, const std::string& name, const std::string& description,
                              unsigned flags, int visibility) {
    // Properties get no list id; their handles come only from the parent's list id and the slot
    // index.
    if (parent->slots.size() >= 0xFFFF) {
        return nullptr;
    }
    auto p = std::make_unique<Property>();
    Property* raw = p.get();
    raw->kind = kind;
    raw->name = name;
    raw->description = description;
    // cflReadable is forced on whatever flags the caller passes.
    raw->flags = flags | cflReadable;
    raw->visibility = visibility;
    // Default display format per kind; defaultFloatText formats float values with it.
    switch (kind) {
    case ckIntProperty:
        raw->format = "%d";
        break;
    case ckInt64Property:
        raw->format = "%lld";
        break;
    case ckFloatProperty:
        raw->format = "%.3f";
        break;
    case ckStringProperty:
        raw->format = "%s";
        break;
    default:
        raw->format = "%p";
        break;
    }
    attach(parent, raw, std::move(p));
    touchAttr(parent);
    return raw;
}

Method* Engine::addMethod(List* parent, const std::string& nameWithSignature, const std::string& description,
                          MethodFn fn, int visibility) {
    if (parent->slots.size() >= 0xFFFF) {
        return nullptr;
    }
    auto m = std::make_unique<Method>();
    Method* raw = m.get();
    raw->kind = ckMethod;
    raw->name = nameWithSignature;
    // Text after '@' becomes the signature, and a name without '@' gets "i". Example: "Open@is"
    // stores signature "is" while the name keeps the whole string.
    auto at = nameWithSignature.find('@');
    raw->signature = at == std::string::npos ? std::string("i") : nameWithSignature.substr(at + 1);
    raw->description = description;
    raw->fn = std::move(fn);
    raw->flags = cflReadable | cflWriteable;
    raw->visibility = visibility;
    attach(parent, raw, std::move(m));
    touchAttr(parent);
    return raw;
}

void Engine::removeComponent(Component* c) {
    // The root and detached components, which have no parent, are ignored.
    if (c == nullptr || c == root || c->parent == nullptr) {
        return;
    }
    List* parent = c->parent;
    // The slot index is taken from the handle's low 16 bits before releaseIds overwrites the
    // handle with -1.
    const size_t idx = static_cast<uint32_t>(c->handle) & 0xFFFFu;
    releaseIds(c);
    if (idx < parent->slots.size()) {
        // Only the slot is emptied, so later siblings keep their indexes and handles.
        parent->slots[idx].reset();
        --parent->childCount;
    }
    // Dropping trailing empty slots lets attach reuse the freed tail index.
    while (!parent->slots.empty() && !parent->slots.back()) {
        parent->slots.pop_back();
    }
    touchAttr(parent);
}

// Releases the ids and callbacks of every child, then drops them all; the list itself keeps its
// own id and handle.
void Engine::clearList(List* l) {
    for (auto& s : l->slots) {
        if (s) {
            releaseIds(s.get());
        }
    }
    l->slots.clear();
    l->childCount = 0;
    touchAttr(l);
}

void Engine::notify(Component* c) {
    // Returns without taking the lock when no callback is registered on c.
    if (c->callbacks.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lk(cbMutex);
    for (CallbackRec* r : c->callbacks) {
        // A record must still be registered in callbackRecs; the owning pointer stored there is
        // copied into the queued event.
        auto it = callbackRecs.find(r);
        if (it == callbackRecs.end() || r->deleted) {
            continue;
        }
        // Merge with a pending event of the same callback and component.
        bool merged = false;
        // Linear scan of the pending queue: at most one event is queued per callback record and
        // handle, so a burst of changes before the thread runs produces a single call.
        for (const Event& e : events) {
            if (e.rec.get() == r && e.handle == c->handle) {
                merged = true;
                break;
            }
        }
        if (!merged) {
            events.push_back(Event{it->second, c->handle});
        }
    }
    cbCv.notify_all();
}

// Bumps the value counter of c and of every ancestor, notifying callbacks at each level. Example:
// a value write to a property two lists below the root bumps four counters.
void Engine::touchValue(Component* c) {
    ++c->counter;
    notify(c);
    for (List* p = c->parent; p != nullptr; p = p->parent) {
        ++p->counter;
        notify(p);
    }
}

// counterAttr always moves; a list's own value counter moves too, while ancestors only get their
// value counters bumped.
void Engine::touchAttr(Component* c) {
    ++c->counterAttr;
    if (c->isList()) {
        ++c->counter;
    }
    notify(c);
    for (List* p = c->parent; p != nullptr; p = p->parent) {
        ++p->counter;
        notify(p);
    }
}

// Only the ancestors are examined; a readOnly setting on c itself is not checked here.
bool inReadOnlyBranch(const Component* c) {
    for (const List* l = c->parent; l != nullptr; l = l->parent) {
        if (l->readOnly) {
            return true;
        }
    }
    return false;
}

void Engine::setFlags(Component* c, unsigned flags) {
    // Inside a read-only branch writeable is stripped without error; the attribute counter moves
    // only when the resulting flags differ from the current ones.
    if ((flags & cflWriteable) && inReadOnlyBranch(c)) {
        flags &= ~static_cast<unsigned>(cflWriteable);
    }
    if (c->flags != flags) {
        c->flags = flags;
        touchAttr(c);
    }
}

void Engine::startCallbackThread() {
    {
        std::lock_guard<std::mutex> lk(cbMutex);
        cbStop = false;
    }
    cbThread = std::thread([this] { callbackLoop(); });
}

void Engine::stopCallbackThread() {
    {
        std::lock_guard<std::mutex> lk(cbMutex);
        cbStop = true;
        // Pending events are discarded, not delivered, when stopping.
        events.clear();
    }
    cbCv.notify_all();
    // Joining from the callback thread itself is not possible (std::thread::join throws in that
    // case), so a stop requested from inside a callback detaches instead.
    if (cbThread.joinable() && cbThread.get_id() != std::this_thread::get_id()) {
        cbThread.join();
    } else if (cbThread.joinable()) {
        cbThread.detach();
    }
}

void Engine::callbackLoop() {
    // The mutex stays held except while a callback runs, so notify can queue new events during a
    // call.
    std::unique_lock<std::mutex> lk(cbMutex);
    cbThreadId = std::this_thread::get_id();
    while (true) {
        cbCv.wait(lk, [this] { return cbStop || !events.empty(); });
        // A stop request wins over any events still queued.
        if (cbStop) {
            break;
        }
        Event e = std::move(events.front());
        events.pop_front();
        if (e.rec->deleted) {
            continue;
        }
        // running counts calls in progress for this record; it changes only under the lock, and
        // every decrement is followed by notify_all so a waiter can see when the record is idle.
        ++e.rec->running;
        lk.unlock();
        try {
            // The callback gets the handle captured when the event was queued; removing the
            // component does not withdraw a queued event.
            e.rec->fn(e.handle, e.rec->userData);
        } catch (...) {
            // A callback must not take the library's thread down.
        }
        lk.lock();
        --e.rec->running;
        cbCv.notify_all();
    }
    // Reset to an empty id once the loop has ended.
    cbThreadId = std::thread::id();
}

// Each attached handle is resolved through lookup, and handles that no longer resolve are skipped;
// afterwards the record is attached to nothing.
void Engine::detachAll(CallbackRec* rec) {
    for (HOBJ h : rec->attached) {
        Component* c = lookup(h);
        if (c != nullptr) {
            c->callbacks.erase(std::remove(c->callbacks.begin(), c->callbacks.end(), rec), c->callbacks.end());
        }
    }
    rec->attached.clear();
}

// ------------------------------------------------------------------------------------------------------------------
// Values
// ------------------------------------------------------------------------------------------------------------------

int readI64(const Property& p, int index, int64_t& out) {
    // Negative indexes select limits instead of values: limitMax, limitMin or limitStep, each only
    // when that limit is set. Any other negative index, or a limit that is not set, is out of
    // bounds.
    if (!p.isInt()) {
        return PH_INVALID_VALUE_TYPE;
    }
    if (index < 0) {
        if (index == limitMax && p.v.hasMax) {
            out = p.v.imax;
        } else if (index == limitMin && p.v.hasMin) {
            out = p.v.imin;
        } else if (index == limitStep && p.v.hasStep) {
            out = p.v.istep;
        } else {
            return PH_VAL_ID_OUT_OF_BOUNDS;
        }
        return 0;
    }
    // index is non-negative here, so the cast cannot wrap.
    if (static_cast<size_t>(index) >= p.v.iv.size()) {
        return PH_VAL_ID_OUT_OF_BOUNDS;
    }
    out = p.v.iv[static_cast<size_t>(index)];
    return 0;
}

// Same scheme as readI64 for float properties, reading fmax, fmin and fstep.
int readF(const Property& p, int index, double& out) {
    if (p.kind != ckFloatProperty) {
        return PH_INVALID_VALUE_TYPE;
    }
    if (index < 0) {
        if (index == limitMax && p.v.hasMax) {
            out = p.v.fmax;
        } else if (index == limitMin && p.v.hasMin) {
            out = p.v.fmin;
        } else if (index == limitStep && p.v.hasStep) {
            out = p.v.fstep;
        } else {
            return PH_VAL_ID_OUT_OF_BOUNDS;
        }
        return 0;
    }
    if (static_cast<size_t>(index) >= p.v.fv.size()) {
        return PH_VAL_ID_OUT_OF_BOUNDS;
    }
    out = p.v.fv[static_cast<size_t>(index)];
    return 0;
}

// Linear search returning the first name whose value matches; with duplicate values the earliest
// entry wins.
bool dictText(const Property& p, int64_t value, std::string& out) {
    for (const auto& e : p.idict) {
        if (e.second == value) {
            out = e.first;
            return true;
        }
    }
    return false;
}

// Reverse lookup by exact, case-sensitive name; the first matching entry wins.
bool dictValue(const Property& p, const std::string& text, int64_t& out) {
    for (const auto& e : p.idict) {
        if (e.first == text) {
            out = e.second;
            return true;
        }
    }
    return false;
}

namespace {

// Two lowercase hex digits per byte, high nibble first; bytes are read as unsigned, so values
// above 0x7F encode correctly. Example: bytes 0x0A 0xFF give "0aff".
std::string hexBytes(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char ch : bytes) {
        out += digits[ch >> 4];
        out += digits[ch & 0xF];
    }
    return out;
}

// Parses one printf conversion from a caller's format. Returns false for anything unsafe.
struct FormatSpec {
    // prefix gathers the literal text before the conversion and suffix everything after it; "%%"
    // is copied into either unchanged, so it stays a literal percent when the pieces are
    // reassembled into a format.
    std::string prefix, directive, suffix; // directive without length modifiers and without the conversion letter
    char conv = 0;
};

// Accepts exactly one conversion: optional flags, a width and a precision of at most three digits
// each, and one letter from the list; '*' widths, %n and %p are refused. Example: "%08.2lf V"
// gives prefix "", directive "%08.2", conv 'f' and suffix " V".
bool parseFormat(const std::string& fmt, FormatSpec& out) {
    size_t i = 0;
    int conversions = 0;
    std::string cur;
    std::string* target = &out.prefix;
    while (i < fmt.size()) {
        char ch = fmt[i];
        if (ch != '%') {
            *target += ch;
            ++i;
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            *target += "%%";
            i += 2;
            continue;
        }
        // A second conversion would need an argument that applyFormat never passes, so it makes
        // the whole format invalid.
        if (++conversions > 1) {
            return false;
        }
        ++i;
        std::string directive = "%";
        while (i < fmt.size() && std::strchr("-+ #0", fmt[i]) != nullptr) {
            directive += fmt[i++];
        }
        size_t digits = 0;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            directive += fmt[i++];
            if (++digits > 3) {
                return false;
            }
        }
        if (i < fmt.size() && fmt[i] == '.') {
            directive += fmt[i++];
            digits = 0;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
                directive += fmt[i++];
                if (++digits > 3) {
                    return false;
                }
            }
        }
        while (i < fmt.size() && std::strchr("hlLqjzt", fmt[i]) != nullptr) {
            ++i; // length modifiers are replaced by the ones the value needs
        }
        // A format that ends inside a directive, such as "%5", is refused.
        if (i >= fmt.size()) {
            return false;
        }
        char conv = fmt[i++];
        if (std::strchr("diouxXcfFeEgGaAs", conv) == nullptr) {
            return false;
        }
        out.directive = directive;
        out.conv = conv;
        target = &out.suffix;
    }
    return conversions == 1;
}

// snprintf into a string of the size the result needs (prefix and suffix of a caller's format may be long).
template <typename... Args> std::string formatted(const std::string& fmt, Args... args) {
    // A stack buffer comes first; snprintf returns the full length it needed, so a longer result
    // is formatted again into a string of exactly that size plus the terminator.
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, fmt.c_str(), args...);
    // A negative return is an encoding error and gives an empty string.
    if (n < 0) {
        return std::string();
    }
    if (static_cast<size_t>(n) < sizeof buf) {
        return std::string(buf, static_cast<size_t>(n));
    }
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&out[0], out.size(), fmt.c_str(), args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Rebuilds the format with the length modifier the argument type needs, so the vararg type always
// matches the conversion.
std::string applyFormat(const FormatSpec& f, bool isInt, int64_t iv, double fv, const std::string& text) {
    std::string directive = f.directive;
    if (f.conv == 's') {
        directive += 's';
        return formatted(f.prefix + directive + f.suffix, text.c_str());
    }
    if (std::strchr("diouxXc", f.conv) != nullptr) {
        // A float value given to an integer conversion is rounded to nearest, halves away from
        // zero: 2.5 prints as 3 with %d.
        long long value = isInt ? static_cast<long long>(iv) : static_cast<long long>(std::llround(fv));
        if (f.conv == 'c') {
            directive += 'c';
            // %c receives only the low byte of the value, as an int.
            return formatted(f.prefix + directive + f.suffix, static_cast<int>(value & 0xFF));
        }
        // Integer conversions always get "ll" and a long long argument. Example: directive "%5",
        // conv 'x', value 255 becomes "%5llx" and prints "   ff".
        directive += "ll";
        directive += f.conv;
        return formatted(f.prefix + directive + f.suffix, value);
    }
    // The remaining conversions (f, e, g, a and their capitals) take a double; integer values are
    // converted to it.
    double value = isInt ? static_cast<double>(iv) : fv;
    directive += f.conv;
    return formatted(f.prefix + directive + f.suffix, value);
}

std::string defaultIntText(const Property& p, int64_t value, bool isLimit) {
    std::string text;
    // For limits the dictionary is skipped and the number itself is shown.
    if (!isLimit && !p.idict.empty()) {
        // Flag sets: an exact nonzero match is shown as one quoted name; otherwise every nonzero
        // entry whose bits are all set is listed. Example: A=1, B=2, C=4 and value 5 give "\"A\"
        // \"C\"". Value 0 gives an empty string, and bits covered by no entry are not shown.
        if (p.flags & cflValueCombinations) {
            if (dictText(p, value, text) && value != 0) {
                return "\"" + text + "\"";
            }
            std::string out;
            for (const auto& e : p.idict) {
                if (e.second != 0 && (value & e.second) == e.second) {
                    if (!out.empty()) {
                        out += ' ';
                    }
                    out += "\"" + e.first + "\"";
                }
            }
            return out;
        }
        if (dictText(p, value, text)) {
            return text;
        }
    }
    char buf[64];
    if (p.representation == repIPv4Address) {
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", static_cast<unsigned>((value >> 24) & 0xFF),
                      static_cast<unsigned>((value >> 16) & 0xFF), static_cast<unsigned>((value >> 8) & 0xFF),
                      static_cast<unsigned>(value & 0xFF));
        return buf;
    }
    if (p.representation == repMACAddress) {
        // The low 48 bits as six colon-separated hex bytes, most significant first.
        std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", static_cast<unsigned>((value >> 40) & 0xFF),
                      static_cast<unsigned>((value >> 32) & 0xFF), static_cast<unsigned>((value >> 24) & 0xFF),
                      static_cast<unsigned>((value >> 16) & 0xFF), static_cast<unsigned>((value >> 8) & 0xFF),
                      static_cast<unsigned>(value & 0xFF));
        return buf;
    }
    if (p.representation == repHexNumber) {
        // A negative value prints as its 64-bit two's complement.
        std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(value));
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    return buf;
}

// Dictionary names need an exact double match. After that the property's own format is used when
// it parses as one non-string conversion, and "%.3f" otherwise.
std::string defaultFloatText(const Property& p, double value, bool isLimit) {
    if (!isLimit) {
        for (const auto& e : p.fdict) {
            if (e.second == value) {
                return e.first;
            }
        }
    }
    FormatSpec f;
    if (!p.format.empty() && parseFormat(p.format, f) && f.conv != 's') {
        return applyFormat(f, false, 0, value, std::string());
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

} // namespace

// A null or empty format means the kind's default text. A custom format is validated before kind
// or index, so an invalid format fails even where the index is out of range.
int formatValue(const Property& p, int index, const char* format, std::string& out) {
    const bool isLimit = index < 0;
    FormatSpec f;
    const bool custom = format != nullptr && format[0] != '\0';
    if (custom && !parseFormat(format, f)) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    switch (p.kind) {
    case ckIntProperty:
    case ckInt64Property: {
        int64_t value = 0;
        int rc = readI64(p, index, value);
        if (rc != 0) {
            return rc;
        }
        if (!custom) {
            out = defaultIntText(p, value, isLimit);
        } else if ((p.flags & cflValueCombinations) && !p.idict.empty() && f.conv == 's' && !isLimit) {
            out.clear();
            for (const auto& e : p.idict) {
                if ((e.second == 0 && value == 0) || (e.second != 0 && (value & e.second) == e.second)) {
                    out += applyFormat(f, true, 0, 0, e.first);
                }
            }
        } else {
            // Non-%s formats get the number; %s gets the same text the default formatting would
            // produce.
            out = applyFormat(f, true, value, 0, f.conv == 's' ? defaultIntText(p, value, isLimit) : std::string());
        }
        return 0;
    }
    case ckFloatProperty: {
        double value = 0;
        int rc = readF(p, index, value);
        if (rc != 0) {
            return rc;
        }
        out = custom ? applyFormat(f, false, 0, value, f.conv == 's' ? defaultFloatText(p, value, isLimit) : "")
                     : defaultFloatText(p, value, isLimit);
        return 0;
    }
    case ckStringProperty: {
        // Strings and pointers have no limits, so negative indexes are out of bounds.
        if (index < 0 || static_cast<size_t>(index) >= p.v.sv.size()) {
            return PH_VAL_ID_OUT_OF_BOUNDS;
        }
        const std::string& s = p.v.sv[static_cast<size_t>(index)];
        std::string text = (p.flags & cflBinaryData) ? hexBytes(s) : s;
        // Non-%s custom formats are ignored for strings, and binary data is always shown as hex.
        out = custom && f.conv == 's' ? applyFormat(f, false, 0, 0, text) : text;
        return 0;
    }
    case ckPointerProperty: {
        if (index < 0 || static_cast<size_t>(index) >= p.pv.size()) {
            return PH_VAL_ID_OUT_OF_BOUNDS;
        }
        char buf[32];
        // Pointers always use "%p"; a custom format has no effect.
        std::snprintf(buf, sizeof buf, "%p", p.pv[static_cast<size_t>(index)]);
        out = buf;
        return 0;
    }
    default:
        return PH_NOT_A_PROPERTY;
    }
}

// Decimal, or hex after "0x" or "0X", optionally preceded by a minus; "+0x10" is read as decimal
// and fails at the 'x'. strtoll skips leading whitespace and only trailing spaces are skipped
// here. Examples: "-0x10" gives -16, "12 " gives 12, "12a" fails.
bool parseInt64(const std::string& text, int64_t& out, int* overflow) {
    if (text.empty()) {
        return false;
    }
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = 0;
    if ((text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0)) ||
        (text.size() > 3 && text[0] == '-' && (text.compare(1, 2, "0x") == 0 || text.compare(1, 2, "0X") == 0))) {
        v = std::strtoll(s, &end, 16);
    } else {
        v = std::strtoll(s, &end, 10);
    }
    if (end == s) {
        return false;
    }
    // errno is sampled right after strtoll, before any other call can change it.
    const bool outOfRange = errno == ERANGE;
    while (*end == ' ') {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    // Overflow is only reported for text that is otherwise a valid number; strtoll has clamped v
    // to the extreme, whose sign gives the direction.
    if (outOfRange) {
        if (overflow != nullptr) {
            *overflow = v < 0 ? -1 : 1;
        }
        return false;
    }
    out = v;
    return true;
}

namespace {

bool parseIPv4(const std::string& text, int64_t& out) {
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255) {
        return false;
    }
    out = (static_cast<int64_t>(a) << 24) | (b << 16) | (c << 8) | d;
    return true;
}

// Six hex parts and nothing after them; each must fit a byte, and they are packed most significant
// first into the low 48 bits.
bool parseMAC(const std::string& text, int64_t& out) {
    unsigned b[6];
    char tail;
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6) {
        return false;
    }
    int64_t v = 0;
    for (unsigned x : b) {
        if (x > 255) {
            return false;
        }
        v = (v << 8) | x;
    }
    out = v;
    return true;
}

// Spaces anywhere are ignored; the rest must be an even number of hex digits of either case.
// Example: "de AD 01" gives the bytes 0xDE 0xAD 0x01. After a bad digit out may hold the bytes
// decoded before it.
bool parseHexBytes(const std::string& text, std::string& out) {
    std::string clean;
    for (char ch : text) {
        if (ch != ' ') {
            clean += ch;
        }
    }
    if (clean.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (size_t i = 0; i < clean.size(); i += 2) {
        auto nib = [](char ch) -> int {
            if (ch >= '0' && ch <= '9') {
                return ch - '0';
            }
            if (ch >= 'a' && ch <= 'f') {
                return ch - 'a' + 10;
            }
            if (ch >= 'A' && ch <= 'F') {
                return ch - 'A' + 10;
            }
            return -1;
        };
        int hi = nib(clean[i]), lo = nib(clean[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out += static_cast<char>((hi << 4) | lo);
    }
    return true;
}

} // namespace

int parseText(const Property& p, const std::string& text, ValueSet& one) {
    // Converts text into a single value of the property's kind; one is reset first, so a failed
    // parse leaves it empty.
    one = ValueSet();
    switch (p.kind) {
    case ckIntProperty:
    case ckInt64Property: {
        int64_t v = 0;
        // With a dictionary an exact name wins before any numeric parse, so a name that looks like
        // a number maps to its dictionary value.
        if (!p.idict.empty()) {
            if (dictValue(p, text, v)) {
                one.iv.push_back(v);
                return 0;
            }
            if (p.flags & cflValueCombinations) {
                // "A" "B" form, or a number.
                if (text.empty()) {
                    // Empty text means no flag set.
                    one.iv.push_back(0);
                    return 0;
                }
                // Quoted names are OR-ed: "\"A\" \"C\"" with A=1 and C=4 gives 5. Only spaces may
                // separate them; an unknown name or an unclosed quote makes the whole text
                // invalid.
                if (text.find('"') != std::string::npos) {
                    int64_t acc = 0;
                    size_t i = 0;
                    while (i < text.size()) {
                        if (text[i] == ' ') {
                            ++i;
                            continue;
                        }
                        if (text[i] != '"') {
                            return PH_INVALID_VALUE;
                        }
                        size_t e = text.find('"', i + 1);
                        if (e == std::string::npos) {
                            return PH_INVALID_VALUE;
                        }
                        int64_t bit = 0;
                        if (!dictValue(p, text.substr(i + 1, e - i - 1), bit)) {
                            return PH_INVALID_VALUE;
                        }
                        acc |= bit;
                        i = e + 1;
                    }
                    one.iv.push_back(acc);
                    return 0;
                }
            }
            // Numbers are still accepted for dictionary properties; checkInt later decides whether
            // the value is allowed. Overflow here is only PH_INVALID_VALUE.
            if (!parseInt64(text, v)) {
                return PH_INVALID_VALUE;
            }
            one.iv.push_back(v);
            return 0;
        }
        // Representation-specific forms come first; text that does not match them falls through to
        // the plain number parse.
        if (p.representation == repIPv4Address && parseIPv4(text, v)) {
            one.iv.push_back(v);
            return 0;
        }
        if (p.representation == repMACAddress && parseMAC(text, v)) {
            one.iv.push_back(v);
            return 0;
        }
        // Case-sensitive: only "True" and "False" are accepted as words.
        if (p.representation == repBoolean && (text == "True" || text == "False")) {
            one.iv.push_back(text == "True" ? 1 : 0);
            return 0;
        }
        int overflow = 0;
        if (!parseInt64(text, v, &overflow)) {
            // A number too large for any integer is too large for the property, too.
            return overflow > 0 ? PH_VAL_TOO_LARGE : overflow < 0 ? PH_VAL_TOO_SMALL : PH_INVALID_VALUE;
        }
        one.iv.push_back(v);
        return 0;
    }
    case ckFloatProperty: {
        for (const auto& e : p.fdict) {
            if (e.first == text) {
                one.fv.push_back(e.second);
                return 0;
            }
        }
        if (text.empty()) {
            return PH_INVALID_VALUE;
        }
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(text.c_str(), &end);
        // ERANGE with an infinite result is overflow; underflow also sets ERANGE but returns a
        // finite value, which is accepted.
        const bool overflow = errno == ERANGE && std::isinf(v);
        while (end != nullptr && *end == ' ') {
            ++end;
        }
        if (end == text.c_str() || end == nullptr || *end != '\0') {
            return PH_INVALID_VALUE;
        }
        if (overflow) {
            return v > 0 ? PH_VAL_TOO_LARGE : PH_VAL_TOO_SMALL; // a number beyond the range of doubles
        }
        // Rejects texts such as "inf" and "nan", which strtod accepts.
        if (!std::isfinite(v)) {
            return PH_INVALID_VALUE;
        }
        one.fv.push_back(v);
        return 0;
    }
    case ckStringProperty: {
        if (p.flags & cflBinaryData) {
            std::string bytes;
            if (!parseHexBytes(text, bytes)) {
                return PH_INVALID_VALUE;
            }
            one.sv.push_back(bytes);
        } else {
            one.sv.push_back(text);
        }
        return 0;
    }
    case ckPointerProperty:
        // Pointer values cannot be set from text.
        return PH_NO_WRITE_RIGHTS;
    default:
        return PH_NOT_A_PROPERTY;
    }
}

namespace {

// v is passed by reference because step rounding may change it. Order: 32-bit range for int
// properties, then dictionary, then limits and step; when a dictionary restricts values, limits
// and step are not checked at all.
int checkInt(const Property& p, const ValueSet& lim, int64_t& v) {
    if (p.kind == ckIntProperty && (v > std::numeric_limits<int32_t>::max())) {
        return PH_VAL_TOO_LARGE;
    }
    if (p.kind == ckIntProperty && (v < std::numeric_limits<int32_t>::min())) {
        return PH_VAL_TOO_SMALL;
    }
    if (!p.idict.empty() && !(p.flags & cflAllowValueOutOfDict)) {
        // Flag sets accept any combination of dictionary bits, including 0: with A=1 and C=4,
        // value 5 passes and 2 fails.
        if (p.flags & cflValueCombinations) {
            int64_t all = 0;
            for (const auto& e : p.idict) {
                all |= e.second;
            }
            if ((v & ~all) != 0) {
                return PH_INVALID_VALUE;
            }
            return 0;
        }
        std::string t;
        if (!dictText(p, v, t)) {
            return PH_INVALID_VALUE;
        }
        return 0;
    }
    if (lim.hasMax && v > lim.imax) {
        return PH_VAL_TOO_LARGE;
    }
    if (lim.hasMin && v < lim.imin) {
        return PH_VAL_TOO_SMALL;
    }
    // The grid starts at the minimum, or at 0 without one. Example: min 10, step 4, value 17: rem
    // 3, so 14 is stored.
    if (lim.hasStep && lim.istep > 1) {
        const int64_t base = lim.hasMin ? lim.imin : 0;
        const int64_t rem = (v - base) % lim.istep;
        if (rem != 0) {
            v -= rem; // rounded down onto the step grid (stays within the limits)
        }
    }
    return 0;
}

// Step rounding happens in roundToStep before this check; here only finiteness, dictionary
// membership and range are tested.
int checkFloat(const Property& p, const ValueSet& lim, double v) {
    if (!std::isfinite(v)) {
        return PH_INVALID_VALUE;
    }
    // Membership needs exact double equality and, as for integers, replaces the range check.
    if (!p.fdict.empty() && !(p.flags & cflAllowValueOutOfDict)) {
        for (const auto& e : p.fdict) {
            if (e.second == v) {
                return 0;
            }
        }
        return PH_INVALID_VALUE;
    }
    if (lim.hasMax && v > lim.fmax) {
        return PH_VAL_TOO_LARGE;
    }
    if (lim.hasMin && v < lim.fmin) {
        return PH_VAL_TOO_SMALL;
    }
    return 0;
}

// Rounds v to the nearest value of the step grid that starts at the minimum. A value inside the limits stays inside:
// where its nearest grid value lies beyond the maximum (a maximum off the grid), it takes the grid value below. A value
// outside the limits is only rounded, and the range check refuses it unless rounding brought it inside.
double roundToStep(const ValueSet& lim, double v) {
    // Needs a set positive step and a minimum; otherwise v comes back unchanged.
    if (!lim.hasStep || !(lim.fstep > 0) || !lim.hasMin || !std::isfinite(v)) {
        return v;
    }
    const double step = lim.fstep;
    // Example: min 0, max 1.0, step 0.4, v 1.0: k = round(2.5) = 3 and r = 1.2, beyond the maximum
    // while v was inside and not within the tolerance, so k - 1 = 2 gives 0.8.
    const double k = std::round((v - lim.fmin) / step);
    double r = lim.fmin + k * step;
    const bool inside = v >= lim.fmin && !(lim.hasMax && v > lim.fmax);
    if (inside && lim.hasMax && r > lim.fmax) {
        // The tolerance is one billionth of the step.
        if (r - lim.fmax <= step * 1e-9) {
            r = lim.fmax; // the maximum is on the grid; only the arithmetic overshot
        } else {
            r = std::max(lim.fmin, lim.fmin + (k - 1) * step);
        }
    }
    return r;
}

} // namespace

// Copies values, not limits or flags, into each follower that is not overridden and whose values
// differ, then recurses so chains of inheritance update; an overridden follower ends the chain at
// that point.
void propagateToFollowers(Property& p) {
    Engine& e = Engine::get();
    for (Property* f : p.followers) {
        if (f->overridden) {
            continue;
        }
        if (f->v.iv != p.v.iv || f->v.fv != p.v.fv || f->v.sv != p.v.sv) {
            f->v.iv = p.v.iv;
            f->v.fv = p.v.fv;
            f->v.sv = p.v.sv;
            e.touchValue(f);
            for (auto& hook : f->onChange) {
                hook(*f);
            }
            propagateToFollowers(*f);
        }
    }
}

int writeValues(Property& p, int start, const ValueSet& vals, bool checkWriteable, bool dryRun,
                const ValueSet* limits) {
    // Writes vals from index start, all or nothing: each value is checked into a copy, and p
    // changes only after every check passes; with dryRun nothing is stored. With checkWriteable
    // false neither the writeable flag nor a read-only branch is checked.
    if (checkWriteable && (!(p.flags & cflWriteable) || inReadOnlyBranch(&p))) {
        return PH_NO_WRITE_RIGHTS;
    }
    if (start < 0) {
        return PH_VAL_ID_OUT_OF_BOUNDS;
    }
    size_t n = 0;
    switch (p.kind) {
    case ckIntProperty:
    case ckInt64Property:
        n = vals.iv.size();
        break;
    case ckFloatProperty:
        n = vals.fv.size();
        break;
    case ckStringProperty:
        n = vals.sv.size();
        break;
    default:
        return PH_NO_WRITE_RIGHTS;
    }
    const size_t cnt = p.count();
    const size_t first = static_cast<size_t>(start);
    // start equal to the count appends; anything larger would leave a gap and is refused.
    if (first > cnt) {
        return (p.flags & cflFixedSize) ? PH_NO_MODIFY_SIZE_RIGHTS : PH_VAL_ID_OUT_OF_BOUNDS;
    }
    // Example: 3 values stored, start 2 and 4 new values need room for 6, allowed only without
    // cflFixedSize and with maxValCount at least 6.
    if (first + n > cnt && ((p.flags & cflFixedSize) || first + n > p.maxValCount)) {
        return PH_NO_MODIFY_SIZE_RIGHTS;
    }
    ValueSet next = p.v;
    // Real writes check against the current limits, which live in p.v with the values; dry runs
    // use the given limits, or the default snapshot when none are given.
    const ValueSet& lim = !dryRun ? p.v : (limits != nullptr ? *limits : p.def);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = first + i;
        switch (p.kind) {
        case ckIntProperty:
        case ckInt64Property: {
            int64_t v = vals.iv[i];
            int rc = checkInt(p, lim, v);
            if (rc != 0) {
                return rc;
            }
            if (at < next.iv.size()) {
                next.iv[at] = v;
            } else {
                next.iv.push_back(v);
            }
            break;
        }
        case ckFloatProperty: {
            const double v = roundToStep(lim, vals.fv[i]);
            int rc = checkFloat(p, lim, v);
            if (rc != 0) {
                return rc;
            }
            if (at < next.fv.size()) {
                next.fv[at] = v;
            } else {
                next.fv.push_back(v);
            }
            break;
        }
        case ckStringProperty: {
            const std::string& s = vals.sv[i];
            // Without binaryMaxSize a string is capped at 1 << 20 = 1048576 bytes.
            const size_t maxLen = p.binaryMaxSize > 0 ? p.binaryMaxSize : (1u << 20);
            if (s.size() > maxLen) {
                return PH_VAL_TOO_LARGE;
            }
            if (at < next.sv.size()) {
                next.sv[at] = s;
            } else {
                next.sv.push_back(s);
            }
            break;
        }
        default:
            break;
        }
    }
    // The validator sees the complete candidate set, so it can check values against each other; it
    // is skipped for dry runs.
    if (p.validate && !dryRun) {
        int rc = p.validate(p, next);
        if (rc != 0) {
            return rc;
        }
    }
    if (dryRun) {
        return 0;
    }
    // With a remote write hook, p is not modified here and no counters or hooks fire; the hook's
    // result is returned as is.
    if (p.remoteWrite) {
        return p.remoteWrite(p, next);
    }
    // Compared before the swap, because swap moves the old values into next.
    const bool changed = next.iv != p.v.iv || next.fv != p.v.fv || next.sv != p.v.sv;
    const bool wasOverridden = p.overridden;
    p.v.iv.swap(next.iv);
    p.v.fv.swap(next.fv);
    p.v.sv.swap(next.sv);
    // Any successful write to a follower, even of an equal value, marks it overridden, so later
    // changes of its source no longer reach it.
    if (p.inheritFrom != nullptr) {
        p.overridden = true;
    }
    if (changed) {
        Engine::get().touchValue(&p);
        for (auto& hook : p.onChange) {
            hook(p);
        }
        propagateToFollowers(p);
    } else if (p.inheritFrom != nullptr && !wasOverridden) {
        Engine::get().touchValue(&p); // now explicitly set: "default" state changed
    }
    return 0;
}

// Internal setter without write-right, limit or dictionary checks and without override marking;
// the vector grows with zeros up to index, and an equal value changes nothing and notifies nobody.
void setI(Property& p, int64_t value, int index) {
    const size_t at = static_cast<size_t>(index);
    if (at < p.v.iv.size() && p.v.iv[at] == value) {
        return;
    }
    if (at >= p.v.iv.size()) {
        p.v.iv.resize(at + 1, 0);
    }
    p.v.iv[at] = value;
    Engine::get().touchValue(&p);
    for (auto& hook : p.onChange) {
        hook(p);
    }
    propagateToFollowers(p);
}

// Float counterpart of setI, padding with 0.0.
void setF(Property& p, double value, int index) {
    const size_t at = static_cast<size_t>(index);
    if (at < p.v.fv.size() && p.v.fv[at] == value) {
        return;
    }
    if (at >= p.v.fv.size()) {
        p.v.fv.resize(at + 1, 0.0);
    }
    p.v.fv[at] = value;
    Engine::get().touchValue(&p);
    for (auto& hook : p.onChange) {
        hook(p);
    }
    propagateToFollowers(p);
}

// String counterpart of setI, padding with empty strings.
void setS(Property& p, const std::string& value, int index) {
    const size_t at = static_cast<size_t>(index);
    if (at < p.v.sv.size() && p.v.sv[at] == value) {
        return;
    }
    if (at >= p.v.sv.size()) {
        p.v.sv.resize(at + 1);
    }
    p.v.sv[at] = value;
    Engine::get().touchValue(&p);
    for (auto& hook : p.onChange) {
        hook(p);
    }
    propagateToFollowers(p);
}

void setLimitsI(Property& p, int64_t mn, int64_t mx, int64_t step) {
    // Sets both limits; a step of 0 or less keeps the current step. Only an actual change bumps
    // the attribute counter.
    bool changed = !p.v.hasMin || !p.v.hasMax || p.v.imin != mn || p.v.imax != mx ||
                   (step > 0 && (!p.v.hasStep || p.v.istep != step));
    p.v.hasMin = p.v.hasMax = true;
    p.v.imin = mn;
    p.v.imax = mx;
    if (step > 0) {
        p.v.hasStep = true;
        p.v.istep = step;
    }
    if (changed) {
        Engine::get().touchAttr(&p);
    }
}

void setLimitsF(Property& p, double mn, double mx) {
    // Float limits only; fstep is left as it is.
    bool changed = !p.v.hasMin || !p.v.hasMax || p.v.fmin != mn || p.v.fmax != mx;
    p.v.hasMin = p.v.hasMax = true;
    p.v.fmin = mn;
    p.v.fmax = mx;
    if (changed) {
        Engine::get().touchAttr(&p);
    }
}

int64_t getI(const Property& p, int index) {
    // Out-of-range reads give 0; a negative index converts to a huge unsigned value and also gives
    // 0.
    return static_cast<size_t>(index) < p.v.iv.size() ? p.v.iv[static_cast<size_t>(index)] : 0;
}

double getF(const Property& p, int index) {
    return static_cast<size_t>(index) < p.v.fv.size() ? p.v.fv[static_cast<size_t>(index)] : 0.0;
}

std::string getS(const Property& p, int index) {
    // Missing entries give an empty string.
    return static_cast<size_t>(index) < p.v.sv.size() ? p.v.sv[static_cast<size_t>(index)] : std::string();
}

void restoreDefault(Property& p) {
    // A follower goes back to tracking its source: the override is cleared and the source's
    // current values are copied.
    if (p.inheritFrom != nullptr) {
        const bool wasOverridden = p.overridden;
        p.overridden = false;
        ValueSet vals;
        vals.iv = p.inheritFrom->v.iv;
        vals.fv = p.inheritFrom->v.fv;
        vals.sv = p.inheritFrom->v.sv;
        const bool changed = vals.iv != p.v.iv || vals.fv != p.v.fv || vals.sv != p.v.sv;
        p.v.iv = vals.iv;
        p.v.fv = vals.fv;
        p.v.sv = vals.sv;
        // A property that already follows its parent is left alone: its counter moves only when something changed
        // (the value, or the explicit write that is undone here).
        if (changed || wasOverridden) {
            Engine::get().touchValue(&p);
        }
        if (changed) {
            for (auto& hook : p.onChange) {
                hook(p);
            }
            propagateToFollowers(p);
        }
        return;
    }
    // Otherwise the values in def come back; the limits held in p.v are kept.
    const bool changed = p.def.iv != p.v.iv || p.def.fv != p.v.fv || p.def.sv != p.v.sv;
    if (!changed) {
        return;
    }
    p.v.iv = p.def.iv;
    p.v.fv = p.def.fv;
    p.v.sv = p.def.sv;
    Engine::get().touchValue(&p);
    for (auto& hook : p.onChange) {
        hook(p);
    }
    propagateToFollowers(p);
}

bool isDefault(const Property& p) {
    // For followers the override flag decides, not the values: an explicit write of the same value
    // still counts as not default.
    if (p.inheritFrom != nullptr) {
        return !p.overridden;
    }
    return p.def.iv == p.v.iv && p.def.fv == p.v.fv && p.def.sv == p.v.sv;
}

void linkSelector(Component& selector, Component& selectedComp) {
    // Links are kept in both directions and added only once; the selector flag is set even when
    // the link already existed.
    if (std::find(selector.selected.begin(), selector.selected.end(), &selectedComp) == selector.selected.end()) {
        selector.selected.push_back(&selectedComp);
        selectedComp.selecting.push_back(&selector);
    }
    selector.flags |= cflSelector;
}

// Each selected property gets one bank per selector dictionary value, or per integer of the
// selector's range when it has no dictionary and spans fewer than 65536 values; every bank starts
// as a copy of the current value. The onChange hook below then saves and restores values as the
// selector moves.
void bindSelector(Property& selector, const std::vector<Property*>& selectedProps) {
    for (Property* p : selectedProps) {
        linkSelector(selector, *p);
        p->bankSelector = &selector;
        p->activeBank = getI(selector);
        for (const auto& e : selector.idict) {
            p->banks[e.second] = p->v;
        }
        if (selector.idict.empty() && selector.v.hasMin && selector.v.hasMax &&
            selector.v.imax - selector.v.imin < 65536) {
            for (int64_t k = selector.v.imin; k <= selector.v.imax; ++k) {
                p->banks[k] = p->v;
            }
        }
    }
    // The vector of pointers is captured by value, so the hook does not depend on the caller's
    // vector.
    selector.onChange.push_back([selectedProps](Property& sel) {
        Engine& e = Engine::get();
        const int64_t key = getI(sel);
        for (Property* p : selectedProps) {
            if (p->activeBank == key) {
                continue;
            }
            ValueSet cur = p->v;
            // Flags are saved with the bank; banks made by bindSelector have flags 0, which the
            // restore below treats as keeping the current flags.
            cur.flags = p->flags;
            p->banks[p->activeBank] = cur;
            auto it = p->banks.find(key);
            // With no bank for the new key the current value stays, and it is saved under that key
            // the next time the selector moves.
            if (it != p->banks.end()) {
                const ValueSet& b = it->second;
                const bool attr = b.hasMin != p->v.hasMin || b.hasMax != p->v.hasMax || b.imin != p->v.imin ||
                                  b.imax != p->v.imax || b.fmin != p->v.fmin || b.fmax != p->v.fmax ||
                                  b.flags != p->flags;
                p->v = b;
                if (b.flags != 0) {
                    // A restored bank cannot make a property writeable inside a read-only branch.
                    p->flags = inReadOnlyBranch(p) ? (b.flags & ~static_cast<unsigned>(cflWriteable)) : b.flags;
                }
                if (attr) {
                    e.touchAttr(p);
                }
            }
            p->activeBank = key;
            // The value counter and hooks fire on every switch, even when the loaded bank equals
            // the previous value.
            e.touchValue(p);
            for (auto& hook : p->onChange) {
                hook(*p);
            }
        }
    });
}

// ------------------------------------------------------------------------------------------------------------------
// Builders
// ------------------------------------------------------------------------------------------------------------------

Property* addInt(List* l, const std::string& name, int64_t value, int64_t mn, int64_t mx, const std::string& desc,
                 bool writeable, int vis, bool is64) {
    // The flags passed are only cflWriteable or nothing; addProperty adds cflReadable.
    Property* p = Engine::get().addProperty(l, is64 ? ckInt64Property : ckIntProperty, name, desc,
                                            writeable ? static_cast<unsigned>(cflWriteable) : 0u, vis);
    p->v.iv = {value};
    // Passing mn greater than mx creates an integer without limits.
    if (mn <= mx) {
        p->v.hasMin = p->v.hasMax = true;
        p->v.imin = mn;
        p->v.imax = mx;
    }
    // The default snapshot includes the limits, so dry runs without explicit limits check against
    // these initial ones.
    p->def = p->v;
    return p;
}

Property* addEnum(List* l, const std::string& name, const std::vector<std::pair<std::string, int64_t>>& dict,
                  int64_t value, const std::string& desc, bool writeable, int vis, bool is64) {
    Property* p = Engine::get().addProperty(l, is64 ? ckInt64Property : ckIntProperty, name, desc,
                                            writeable ? static_cast<unsigned>(cflWriteable) : 0u, vis);
    // No limits are set; checkInt checks values against the dictionary unless
    // cflAllowValueOutOfDict is set.
    p->idict = dict;
    p->v.iv = {value};
    p->def = p->v;
    return p;
}

Property* addFloat(List* l, const std::string& name, double value, double mn, double mx, const std::string& desc,
                   bool writeable, int vis, const char* fmt) {
    Property* p = Engine::get().addProperty(l, ckFloatProperty, name, desc,
                                            writeable ? static_cast<unsigned>(cflWriteable) : 0u, vis);
    p->v.fv = {value};
    if (mn <= mx) {
        p->v.hasMin = p->v.hasMax = true;
        p->v.fmin = mn;
        p->v.fmax = mx;
    }
    // Replaces the "%.3f" default set by addProperty; defaultFloatText uses it when it parses.
    p->format = fmt;
    p->def = p->v;
    return p;
}

Property* addString(List* l, const std::string& name, const std::string& value, const std::string& desc, bool writeable,
                    int vis) {
    Property* p = Engine::get().addProperty(l, ckStringProperty, name, desc,
                                            writeable ? static_cast<unsigned>(cflWriteable) : 0u, vis);
    p->v.sv = {value};
    p->def = p->v;
    return p;
}

Property* addBool(List* l, const std::string& name, bool value, const std::string& desc, bool writeable, int vis) {
    // A boolean is an int enum with "Off" = 0 and "On" = 1.
    return addEnum(l, name, {{"Off", 0}, {"On", 1}}, value ? 1 : 0, desc, writeable, vis, false);
}

Property* addPointer(List* l, const std::string& name, const std::string& desc, int vis) {
    // Readable only, holding a single null pointer, not persistent and with no default snapshot.
    Property* p = Engine::get().addProperty(l, ckPointerProperty, name, desc, 0u, vis);
    p->pv = {nullptr};
    p->persistent = false;
    return p;
}

} // namespace tzdm
