// The component engine: lists, properties and methods in one handle space, change counters, callbacks.
#pragma once

#include "tzDeviceManager.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tzdm {

class List;
struct CallbackRec;

// Every component. All members are guarded by Engine::treeMutex.
class Component {
public:
    virtual ~Component() = default;
    HOBJ handle = -1;
    int kind = 0;
    std::string name;
    std::string displayName;
    std::string description;
    unsigned flags = cflReadable;
    int visibility = visLevel0;
    int representation = repDefault;
    List* parent = nullptr;
    uint32_t counter = 0;
    uint32_t counterAttr = 0;
    std::vector<CallbackRec*> callbacks; // attached callbacks (records stay alive while attached)
    std::vector<Component*> selected;    // components whose value this one selects
    std::vector<Component*> selecting;   // components that select this one

    bool isList() const { return kind == ckList; }
    bool isProperty() const { return (kind & ckProperty) != 0; }
    bool isMethod() const { return kind == ckMethod; }
    std::string path() const; // names from below the driver list (or root) joined by "/"
};

class List : public Component {
public:
    int listId = 0;
    // Index = low 16 bits of the child's handle; null = removed child. Children keep their slot for life.
    std::vector<std::unique_ptr<Component>> slots;
    std::string contentDescriptor;
    size_t childCount = 0;
    bool readOnly = false; // nothing below may be written (a device opened with read access)
};

// Whether c lies below a list marked read-only (treeMutex held).
bool inReadOnlyBranch(const Component* c);

// Values of one property or one selector bank.
struct ValueSet {
    std::vector<int64_t> iv;
    std::vector<double> fv;
    std::vector<std::string> sv;
    bool hasMin = false, hasMax = false, hasStep = false;
    int64_t imin = 0, imax = 0, istep = 0;
    double fmin = 0, fmax = 0, fstep = 0;
    unsigned flags = 0;
};

class Property;
using ChangeHook = std::function<void(Property&)>;
// Returns 0 or an error code; receives the property and the proposed values (same kind as the property).
using Validator = std::function<int(Property&, const ValueSet&)>;

class Property : public Component {
public:
    ValueSet v;            // current values and limits
    ValueSet def;          // factory values
    std::vector<void*> pv; // pointer values
    std::vector<std::pair<std::string, int64_t>> idict;
    std::vector<std::pair<std::string, double>> fdict;
    unsigned maxValCount = 1;
    std::string format;
    unsigned binaryMaxSize = 0;
    Validator validate;
    std::vector<ChangeHook> onChange;
    // Capture setting inheritance: while !overridden the values follow inheritFrom.
    Property* inheritFrom = nullptr;
    bool overridden = false;
    std::vector<Property*> followers;
    // Selector banks: the values this property presents for each value of its bank selector.
    Property* bankSelector = nullptr;
    std::map<int64_t, ValueSet> banks;
    int64_t activeBank = 0;
    bool persistent = true; // stored in settings when writeable
    // Values that live in a camera (GenICamDriver.cpp): writeValues hands the checked values to this hook instead of
    // storing them. It is called with treeMutex held, may release it while the camera works and returns with it
    // held again; the property may be gone by then, so callers must not touch it afterwards.
    std::function<int(Property&, const ValueSet&)> remoteWrite;
    // Values that follow something outside the tree (a clock): brings them up to date before the interface reads or
    // writes the property (treeMutex held).
    ChangeHook refresh;

    size_t count() const;
    bool isInt() const { return kind == ckIntProperty || kind == ckInt64Property; }
};

// A method's action: receives the parsed parameters as text (already checked against the signature).
using MethodFn = std::function<int(const std::vector<std::string>&)>;

class Method : public Component {
public:
    std::string signature; // return letter + one letter per parameter
    MethodFn fn;
};

struct CallbackRec {
    OBJ_CallbackFunction fn = nullptr;
    void* userData = nullptr;
    bool deleted = false;       // guarded by Engine::cbMutex
    int running = 0;            // guarded by Engine::cbMutex
    std::vector<HOBJ> attached; // guarded by Engine::treeMutex
};

// The engine. Lock order: treeMutex -> cbMutex (callbacks are called with neither held). Device and acquisition
// locks (see Library.h) come after treeMutex too.
class Engine {
public:
    static Engine& get();

    std::mutex treeMutex;
    List* root = nullptr; // handle 0; owned by rootOwner
    std::unique_ptr<List> rootOwner;

    // Lookup (treeMutex held). Returns null for an unknown handle.
    Component* lookup(HOBJ h) const {
        if (h < 0 || root == nullptr) {
            return nullptr;
        }
        if (h == 0) {
            return root;
        }
        const unsigned lid = static_cast<unsigned>(h) >> 16;
        const unsigned idx = static_cast<unsigned>(h) & 0xFFFFu;
        if (lid >= lists_.size()) {
            return nullptr;
        }
        List* l = lists_[lid];
        if (l == nullptr || idx >= l->slots.size()) {
            return nullptr;
        }
        return l->slots[idx].get();
    }

    void createRoot();
    void destroyRoot();

    // Tree building (treeMutex held).
    List* addList(List* parent, const std::string& name, const std::string& description = std::string(),
                  int visibility = visLevel0);
    Property* addProperty(List* parent, int kind, const std::string& name, const std::string& description,
                          unsigned flags, int visibility = visLevel0);
    Method* addMethod(List* parent, const std::string& nameWithSignature, const std::string& description, MethodFn fn,
                      int visibility = visLevel0);
    void removeComponent(Component* c); // destroys c and everything below it
    void clearList(List* l);            // removes every child

    // Change notification (treeMutex held).
    void touchValue(Component* c);
    void touchAttr(Component* c);
    void setFlags(Component* c, unsigned flags); // moves the attribute counter when flags change
    void setFlag(Component* c, unsigned flag, bool on) { setFlags(c, on ? (c->flags | flag) : (c->flags & ~flag)); }

    // Callbacks.
    std::mutex cbMutex;
    std::condition_variable cbCv;
    std::unordered_map<void*, std::shared_ptr<CallbackRec>> callbackRecs; // guarded by cbMutex
    struct Event {
        std::shared_ptr<CallbackRec> rec;
        HOBJ handle;
    };
    std::deque<Event> events; // guarded by cbMutex
    bool cbStop = false;      // guarded by cbMutex
    std::thread cbThread;
    std::thread::id cbThreadId;
    void startCallbackThread();
    void stopCallbackThread();
    void detachAll(CallbackRec* rec); // treeMutex held

private:
    void notify(Component* c);
    void callbackLoop();
    int allocListId(List* l);
    void releaseIds(Component* c);
    std::vector<List*> lists_; // index = list id
    std::vector<int> freeIds_;
};

// Value helpers (treeMutex held). All return 0 or an error code.
int readI64(const Property& p, int index, int64_t& out);
int readF(const Property& p, int index, double& out);
int formatValue(const Property& p, int index, const char* format, std::string& out);
int parseText(const Property& p, const std::string& text, ValueSet& one); // one value into one.iv/fv/sv[0]
// Parses a decimal (leading zeros included) or "0x" hexadecimal integer, as a user types it. A well-formed number
// beyond 64 bits sets *overflow to +1 or -1.
bool parseInt64(const std::string& text, int64_t& out, int* overflow = nullptr);
// Writes values [start, start + n) taken from vals (same kind as p). dryRun only checks them, against the limits
// in `limits` (default: the factory limits p.def).
int writeValues(Property& p, int start, const ValueSet& vals, bool checkWriteable = true, bool dryRun = false,
                const ValueSet* limits = nullptr);
// Sets a value without rights checks (library-internal updates); moves counters when it changes.
void setI(Property& p, int64_t value, int index = 0);
void setF(Property& p, double value, int index = 0);
void setS(Property& p, const std::string& value, int index = 0);
void setLimitsI(Property& p, int64_t mn, int64_t mx, int64_t step = 0);
void setLimitsF(Property& p, double mn, double mx);
int64_t getI(const Property& p, int index = 0);
double getF(const Property& p, int index = 0);
std::string getS(const Property& p, int index = 0);
bool dictText(const Property& p, int64_t value, std::string& out);
bool dictValue(const Property& p, const std::string& text, int64_t& out);
void restoreDefault(Property& p);
bool isDefault(const Property& p);
void propagateToFollowers(Property& p);
void bindSelector(Property& selector, const std::vector<Property*>& selectedProps);
void linkSelector(Component& selector, Component& selectedComp);

// Builders with typical attributes.
Property* addInt(List* l, const std::string& name, int64_t value, int64_t mn, int64_t mx, const std::string& desc,
                 bool writeable = true, int vis = visLevel0, bool is64 = false);
Property* addEnum(List* l, const std::string& name, const std::vector<std::pair<std::string, int64_t>>& dict,
                  int64_t value, const std::string& desc, bool writeable = true, int vis = visLevel0,
                  bool is64 = false);
Property* addFloat(List* l, const std::string& name, double value, double mn, double mx, const std::string& desc,
                   bool writeable = true, int vis = visLevel0, const char* fmt = "%.3f");
Property* addString(List* l, const std::string& name, const std::string& value, const std::string& desc,
                    bool writeable = false, int vis = visLevel0);
Property* addBool(List* l, const std::string& name, bool value, const std::string& desc, bool writeable = true,
                  int vis = visLevel0);
Property* addPointer(List* l, const std::string& name, const std::string& desc, int vis = visLevel1);

} // namespace tzdm
