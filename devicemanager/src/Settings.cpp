// Capture settings (creation, inheritance) and setting storage in XML files.
#include "Driver.h"
#include "CameraFeatures.h"

#include <pugixml.hpp>

#include <algorithm>
#include <set>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tzdm {

namespace {

// Shorthand for the engine singleton; every call through it refers to the same shared component
// tree.
Engine& E() {
    return Engine::get();
}
// Version written into every saved file; `loadFrom` treats a file with a lower version as invalid
// and one with a higher version as incompatible.
constexpr int kFormatVersion = 1;
// 32 << 20 = 33,554,432 bytes; `loadFrom` rejects a larger file from its size alone, before
// pugixml reads it.
constexpr size_t kMaxFileSize = 32u << 20;

// A native setting name becomes a file name inside the settings folder. Rejecting slashes,
// backslashes, control characters, "." and ".." keeps it there: "a/b" or "..\x" fails, "cam 1"
// passes here.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

std::string settingDir(int scope) {
    // Any scope other than sGlobal selects the user folder, so callers must reject unknown scopes
    // before calling this.
    return (scope == sGlobal ? Library::get().globalDir() : Library::get().userDir()) + "/settings";
}

// With sfFile the name is used verbatim as the path, and only an empty name is refused. With
// sfNative, scope sUser and name "cam1", the path becomes the user dir plus "/settings/cam1.xml".
// Any other flag or scope returns DMR_INVALID_PARAMETER and leaves path untouched.
int settingPath(const char* name, int storageFlag, int scope, std::string& path) {
    if (name == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    if (storageFlag == sfFile) {
        if (name[0] == '\0') {
            return DMR_INVALID_PARAMETER;
        }
        path = name;
        return 0;
    }
    if (storageFlag != sfNative || (scope != sGlobal && scope != sUser) || !validName(name)) {
        return DMR_INVALID_PARAMETER;
    }
    path = settingDir(scope) + "/" + name + ".xml";
    return 0;
}

// Walks the list depth-first, skipping empty slots, and names each property by its slash path
// relative to the starting list, such as "Camera/Gain". Save, validation against "Base" and apply
// all use this walk, so paths from one setting match the others.
void collect(List* l, const std::string& prefix, std::vector<std::pair<std::string, Property*>>& out) {
    for (auto& c : l->slots) {
        if (!c) {
            continue;
        }
        const std::string path = prefix.empty() ? c->name : prefix + "/" + c->name;
        if (c->isList()) {
            collect(static_cast<List*>(c.get()), path, out);
        } else if (c->isProperty()) {
            auto* p = static_cast<Property*>(c.get());
            // `&` binds tighter than `||`, so a property qualifies if it is persistent, not a
            // pointer, and either writeable or switched by a selector.
            if (p->persistent && p->kind != ckPointerProperty && (p->flags & cflWriteable || p->bankSelector)) {
                out.emplace_back(path, p);
            }
        }
    }
}

// Writes one <v> child per value. Integers are decimal. Floats use %.17g, which is enough digits
// for a double to read back unchanged. Binary strings become lowercase hex, two characters per
// byte (byte 0xA5 becomes "a5"). Other kinds write nothing.
void writeValueSet(pugi::xml_node n, const Property& p, const ValueSet& vs) {
    char buf[64];
    switch (p.kind) {
    case ckIntProperty:
    case ckInt64Property:
        for (int64_t v : vs.iv) {
            std::snprintf(buf, sizeof buf, "%" PRId64, v);
            n.append_child("v").text().set(buf);
        }
        break;
    case ckFloatProperty:
        for (double v : vs.fv) {
            std::snprintf(buf, sizeof buf, "%.17g", v);
            n.append_child("v").text().set(buf);
        }
        break;
    case ckStringProperty:
        for (const std::string& v : vs.sv) {
            if (p.flags & cflBinaryData) {
                std::string hex;
                static const char* d = "0123456789abcdef";
                for (unsigned char ch : v) {
                    hex += d[ch >> 4];
                    hex += d[ch & 0xF];
                }
                n.append_child("v").text().set(hex.c_str());
            } else {
                n.append_child("v").text().set(v.c_str());
            }
        }
        break;
    default:
        break;
    }
}

// Reads the values of a node into vs (no range checks here). False on malformed content.
bool readValueSet(pugi::xml_node n, const Property& p, ValueSet& vs) {
    // A property whose maxValCount is 0 still accepts one value because of the max(…, 1). One
    // extra <v> element makes the whole node invalid.
    size_t count = 0;
    for (pugi::xml_node v = n.child("v"); v; v = v.next_sibling("v")) {
        if (++count > std::max<size_t>(p.maxValCount, 1)) {
            return false;
        }
        const char* t = v.text().get();
        if (p.kind == ckStringProperty) {
            if (p.flags & cflBinaryData) {
                ValueSet one;
                // Binary strings are decoded by parseText into a temporary set, and only its first
                // string is kept.
                if (parseText(p, t, one) != 0) {
                    return false;
                }
                vs.sv.push_back(one.sv[0]);
            } else {
                vs.sv.emplace_back(t);
            }
            continue;
        }
        char* end = nullptr;
        // errno is cleared first so that a value left over from an earlier call cannot fail this
        // parse. Only ERANGE from this strtod or strtoll counts.
        errno = 0;
        if (p.kind == ckFloatProperty) {
            double d = std::strtod(t, &end);
            // The whole text must be consumed: "12x" stops at 'x', so *end is not '\0' and the
            // node is rejected.
            if (end == t || *end != '\0' || errno != 0) {
                return false;
            }
            vs.fv.push_back(d);
        } else {
            long long i = std::strtoll(t, &end, 10);
            if (end == t || *end != '\0' || errno != 0) {
                return false;
            }
            vs.iv.push_back(i);
        }
    }
    // A node with no values is accepted only for properties flagged cflDisplayAsList.
    return count > 0 || (p.flags & cflDisplayAsList);
}

// The limits that apply to the values of bank `key` of a selected feature (the current ones for the active bank);
// null when the selector has no such value.
const ValueSet* bankLimits(const Property& p, int64_t key) {
    // The active bank's values and limits live in p.v, not in p.banks, so that key must be
    // answered first.
    if (key == p.activeBank) {
        return &p.v;
    }
    auto it = p.banks.find(key);
    return it != p.banks.end() ? &it->second : nullptr;
}

// One parsed <P> element, held until the whole file has been checked. Its banks are keyed by
// selector value.
struct LoadedProp {
    Property* target = nullptr; // in the template setting ("Base") during validation
    std::string path;
    ValueSet current;
    std::map<int64_t, ValueSet> banks;
};
struct LoadedSetting {
    std::string name, basedOn;
    std::vector<LoadedProp> props;
};

// Writes one <Setting> per entry of d.settings, in their current order, after the identity
// attributes `loadFrom` checks. The document goes to "<path>.tmp" and is then renamed over path,
// so a failed write leaves any previous file intact.
int saveTo(Driver& d, const std::string& path) {
    pugi::xml_document doc;
    auto root = doc.append_child("tzSettings");
    root.append_attribute("version") = kFormatVersion;
    root.append_attribute("product") = d.dev.model.product.c_str();
    root.append_attribute("family") = d.dev.model.family.c_str();
    root.append_attribute("layout") = d.layout;
    for (auto& s : d.settings) {
        auto sn = root.append_child("Setting");
        sn.append_attribute("name") = s->list->name.c_str();
        sn.append_attribute("basedOn") = getS(*s->basedOn).c_str();
        std::vector<std::pair<std::string, Property*>> props;
        collect(s->list, "", props);
        for (auto& [pp, p] : props) {
            // Values an inherited property only follows are left out, so after a load the property
            // keeps following its parent.
            if (p->inheritFrom != nullptr && !p->overridden) {
                continue; // follows its parent
            }
            auto pn = sn.append_child("P");
            pn.append_attribute("path") = pp.c_str();
            writeValueSet(pn, *p, p->v);
            // The current values go under <P> with the active bank key in "bank". Every other bank
            // becomes a <B> child, and the active one is skipped because its values are already in
            // p->v.
            if (p->bankSelector != nullptr) {
                pn.append_attribute("bank") = static_cast<long long>(p->activeBank);
                for (auto& b : p->banks) {
                    if (b.first == p->activeBank) {
                        continue;
                    }
                    auto bn = pn.append_child("B");
                    bn.append_attribute("key") = static_cast<long long>(b.first);
                    writeValueSet(bn, *p, b.second);
                }
            }
        }
    }
    const auto slash = path.find_last_of('/');
    // Directories are created only when the path has a slash after its first character; "x.xml"
    // and "/x.xml" skip this step.
    if (slash != std::string::npos && slash > 0 && !makeStorageDirs(path.substr(0, slash))) {
        return DMR_FILE_ACCESS_ERROR;
    }
    const std::string tmp = path + ".tmp";
    if (!doc.save_file(tmp.c_str(), "  ")) {
        return DMR_FILE_ACCESS_ERROR;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return DMR_FILE_ACCESS_ERROR;
    }
    return 0;
}

// Works in two phases. First the whole file is parsed and checked against the "Base" setting while
// the tree stays untouched. Only then is it applied. A missing file gives DMR_SETTING_NOT_FOUND, a
// malformed one PH_INVALID_FILE_CONTENT, and a newer version or another layout or device
// PH_INCOMPATIBLE_COMPONENTS.
int loadFrom(Driver& d, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return DMR_SETTING_NOT_FOUND;
    }
    if (static_cast<size_t>(st.st_size) > kMaxFileSize) {
        return PH_INVALID_FILE_CONTENT;
    }
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) {
        return PH_INVALID_FILE_CONTENT;
    }
    auto root = doc.child("tzSettings");
    if (!root) {
        return PH_INVALID_FILE_CONTENT;
    }
    // A missing version attribute reads as -1 and is therefore rejected as invalid content.
    const int version = root.attribute("version").as_int(-1);
    if (version < 1) {
        return PH_INVALID_FILE_CONTENT;
    }
    if (version > kFormatVersion) {
        return PH_INCOMPATIBLE_COMPONENTS;
    }
    if (root.attribute("layout").as_int(-1) != d.layout) {
        return PH_INCOMPATIBLE_COMPONENTS;
    }
    // A GenICam layout must match the product; every other layout must match the family.
    if (d.layout == dilGenICam ? d.dev.model.product != root.attribute("product").as_string()
                               : d.dev.model.family != root.attribute("family").as_string()) {
        return PH_INCOMPATIBLE_COMPONENTS;
    }
    // Validate everything against "Base" (every setting has its structure) before changing anything.
    SettingNodes& base = *d.settings.front();
    std::vector<std::pair<std::string, Property*>> props;
    collect(base.list, "", props);
    std::map<std::string, Property*> byPath(props.begin(), props.end());
    std::vector<LoadedSetting> loaded;
    std::set<std::string> names;
    for (auto sn = root.child("Setting"); sn; sn = sn.next_sibling("Setting")) {
        LoadedSetting ls;
        ls.name = sn.attribute("name").as_string();
        ls.basedOn = sn.attribute("basedOn").as_string();
        // Names follow the native-name rules, must be unique within the file and may contain no
        // space.
        if (!validName(ls.name) || names.count(ls.name) != 0 || ls.name.find(' ') != std::string::npos) {
            return PH_INVALID_FILE_CONTENT;
        }
        // The first setting must be "Base", and each later one must be based on a setting that
        // appeared earlier in the file. Base, A (on Base), B (on A) passes; listing B before A
        // fails. This order guarantees each parent exists when the apply phase builds a child.
        if (loaded.empty() ? ls.name != "Base" : names.count(ls.basedOn) == 0) {
            return PH_INVALID_FILE_CONTENT;
        }
        // A GenICam layout allows only the "Base" setting.
        if (d.layout == dilGenICam && !loaded.empty()) {
            return PH_INVALID_FILE_CONTENT;
        }
        names.insert(ls.name);
        for (auto pn = sn.child("P"); pn; pn = pn.next_sibling("P")) {
            LoadedProp lp;
            lp.path = pn.attribute("path").as_string();
            auto it = byPath.find(lp.path);
            if (it == byPath.end()) {
                return PH_INVALID_FILE_CONTENT;
            }
            lp.target = it->second;
            if (!readValueSet(pn, *lp.target, lp.current)) {
                return PH_INVALID_FILE_CONTENT;
            }
            // The values of a selected feature are checked against the limits of the bank they belong to.
            const ValueSet* currentLimits = nullptr;
            // Without a "bank" attribute no bank limits are passed for the current values.
            if (lp.target->bankSelector != nullptr && pn.attribute("bank")) {
                currentLimits = bankLimits(*lp.target, pn.attribute("bank").as_llong());
                if (currentLimits == nullptr) {
                    return PH_INVALID_FILE_CONTENT;
                }
            }
            // Any non-zero result rejects the entire file before anything has been applied.
            if (writeValues(*lp.target, 0, lp.current, false, true, currentLimits) != 0) {
                return PH_INVALID_FILE_CONTENT;
            }
            for (auto bn = pn.child("B"); bn; bn = bn.next_sibling("B")) {
                // A bank holds the values for one selector value: the key must name an existing bank and its values
                // must pass the same checks as the current ones.
                ValueSet vs;
                const long long key = bn.attribute("key").as_llong();
                const ValueSet* lim = lp.target->bankSelector != nullptr ? bankLimits(*lp.target, key) : nullptr;
                // A <B> on a property without a selector yields no limits and fails. So does a key
                // that names no bank, or a key repeated within the same <P>.
                if (lim == nullptr || lp.banks.count(key) != 0 || !readValueSet(bn, *lp.target, vs) ||
                    writeValues(*lp.target, 0, vs, false, true, lim) != 0) {
                    return PH_INVALID_FILE_CONTENT;
                }
                lp.banks[key] = vs;
            }
            ls.props.push_back(std::move(lp));
        }
        loaded.push_back(std::move(ls));
    }
    // A root with no <Setting> at all is rejected.
    if (loaded.empty()) {
        return PH_INVALID_FILE_CONTENT;
    }
    // Apply: settings missing in the file go, new ones are created, then the values are written.
    for (size_t i = d.settings.size(); i-- > 1;) {
        if (names.count(d.settings[i]->list->name) == 0) {
            E().removeComponent(d.settings[i]->list);
            d.settings.erase(d.settings.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const LoadedSetting& ls : loaded) {
        SettingNodes* s = nullptr;
        for (auto& x : d.settings) {
            if (x->list->name == ls.name) {
                s = x.get();
            }
        }
        // A setting not yet present is built and linked to its parent, which file order guarantees
        // already exists.
        if (s == nullptr) {
            s = buildSetting(d, ls.name, ls.basedOn);
            SettingNodes* parent = nullptr;
            for (auto& x : d.settings) {
                if (x->list->name == ls.basedOn) {
                    parent = x.get();
                }
            }
            if (s == nullptr || parent == nullptr) {
                return DMR_INTERNAL_ERROR;
            }
            linkInheritance(s->list, parent->list);
        }
        // Everything not in the file returns to its default (factory value, or following the parent).
        std::vector<std::pair<std::string, Property*>> mine;
        collect(s->list, "", mine);
        std::map<std::string, Property*> minePaths(mine.begin(), mine.end());
        for (auto& [pp, p] : mine) {
            (void)pp;
            // Non-selector properties return to their default; selectors keep their values until
            // pass 0 writes the file's ones.
            if (!(p->flags & cflSelector)) {
                restoreDefault(*p);
            }
        }
        // Selectors first so that the banks line up, then everything else; values whose limits depend on
        // features written later get a second attempt.
        std::vector<const LoadedProp*> retry;
        // Pass 0 writes selectors, pass 1 everything else, and pass 2 only entries that failed in
        // passes 0 or 1. A value whose maximum depends on a feature written later fails in pass 1
        // and succeeds in pass 2. Failures in pass 2 are not reported.
        for (int pass = 0; pass < 3; ++pass) {
            for (const LoadedProp& lp : ls.props) {
                // operator[] inserts a null entry for a path this setting lacks; that entry is
                // skipped.
                Property* p = minePaths[lp.path];
                if (p == nullptr) {
                    continue;
                }
                // In pass 0 a selector gives true != true, which is false, so it is processed; a
                // non-selector gives false != true and is skipped. Pass 1 reverses both cases.
                if (pass < 2 && ((p->flags & cflSelector) != 0) != (pass == 0)) {
                    continue;
                }
                if (pass == 2 && std::find(retry.begin(), retry.end(), &lp) == retry.end()) {
                    continue;
                }
                // Stored banks are copied straight into p->banks, creating any that are missing,
                // before the current values are written.
                if (p->bankSelector != nullptr) {
                    for (auto& b : lp.banks) {
                        ValueSet& dst = p->banks[b.first];
                        dst.iv = b.second.iv;
                        dst.fv = b.second.fv;
                        dst.sv = b.second.sv;
                    }
                }
                if (writeValues(*p, 0, lp.current, false) != 0 && pass < 2) {
                    retry.push_back(&lp);
                }
                // A shorter vector than the current one: drop the surplus values.
                if (lp.current.iv.size() + lp.current.fv.size() + lp.current.sv.size() < p->count() &&
                    !(p->flags & cflFixedSize)) {
                    p->v.iv.resize(lp.current.iv.size());
                    p->v.fv.resize(lp.current.fv.size());
                    p->v.sv.resize(lp.current.sv.size());
                    E().touchValue(p);
                }
            }
        }
        setS(*s->basedOn, ls.basedOn);
    }
    // Runs once after every setting has been added, removed or rewritten.
    refreshSettingDictionary(d);
    return 0;
}

bool streamingGenICam(Driver& d) {
    // Import and export are blocked only for a GenICam layout that is acquiring. The flag is read
    // under reqMutex.
    std::lock_guard<std::mutex> lk(d.reqMutex);
    return d.layout == dilGenICam && d.acquiring;
}

// An unknown handle yields null, which every caller turns into DMR_INVALID_DRIVER_HANDLE.
Driver* driverOf(HDRV h) {
    DeviceRecord* r = Library::get().deviceByDriver(h);
    return r != nullptr ? r->driver.get() : nullptr;
}

} // namespace
} // namespace tzdm

using namespace tzdm;

extern "C" {

TZDM_API int DMR_CreateSetting(HDRV hDrv, const char* name, const char* parentName, HOBJ* pList) {
    // The output is set to -1 first, so any later failure leaves the caller holding an invalid
    // handle.
    if (pList != nullptr) {
        *pList = -1;
    }
    if (name == nullptr || pList == nullptr) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    std::lock_guard<std::mutex> tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    if (d->layout == dilGenICam) {
        return PH_UNSUPPORTED_OPERATION;
    }
    const std::string n = name;
    // Names follow validName and may also contain no space or tab. A null or empty parent means
    // "Base".
    if (!validName(n) || n.find_first_of(" \t") != std::string::npos) {
        return PH_INVALID_INPUT_PARAMETER;
    }
    const std::string parent = parentName == nullptr || parentName[0] == '\0' ? "Base" : parentName;
    SettingNodes* ps = nullptr;
    // One pass both detects an existing setting with the same name and finds the parent.
    for (auto& s : d->settings) {
        if (s->list->name == n) {
            return PH_LIST_ENTRY_OCCUPIED;
        }
        if (s->list->name == parent) {
            ps = s.get();
        }
    }
    if (ps == nullptr) {
        return PH_COMPONENT_NOT_FOUND;
    }
    SettingNodes* s = buildSetting(*d, n, parent);
    if (s == nullptr) {
        return PH_CANT_ALLOCATE_NEW_LIST;
    }
    // The new list is linked to its parent before access rights and the dictionary are refreshed
    // and the handle is handed out.
    linkInheritance(s->list, ps->list);
    applyReadAccess(*d);
    refreshSettingDictionary(*d);
    *pList = s->list->handle;
    return 0;
}

TZDM_API int DMR_SaveSetting(HDRV hDrv, const char* name, int storageFlag, int scope) {
    std::string path;
    // The path is resolved before the tree lock is taken, so invalid names fail without touching
    // the driver.
    int rc = settingPath(name, storageFlag, scope, path);
    if (rc != 0) {
        return rc;
    }
    std::lock_guard<std::mutex> tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    if (streamingGenICam(*d)) {
        return DMR_IMPORT_EXPORT_NOT_POSSIBLE_NOW;
    }
    // A device with a camera object stores the setting through that object instead of the XML
    // writer here.
    if (d->dev.camera) {
        return d->dev.camera->saveSetting(*d, path); // a real camera
    }
    return saveTo(*d, path);
}

TZDM_API int DMR_LoadSetting(HDRV hDrv, const char* name, int storageFlag, int scope) {
    std::string path;
    int rc = settingPath(name, storageFlag, scope, path);
    if (rc != 0) {
        return rc;
    }
    std::lock_guard<std::mutex> tl(E().treeMutex);
    Driver* d = driverOf(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    if (streamingGenICam(*d)) {
        return DMR_IMPORT_EXPORT_NOT_POSSIBLE_NOW;
    }
    // A read-only device is refused because loading writes camera features.
    if (getI(*d->dev.grantedAccess) == damRead) {
        return PH_NO_WRITE_RIGHTS; // a load writes camera features
    }
    if (d->dev.camera) {
        return d->dev.camera->loadSetting(*d, path); // a real camera
    }
    return loadFrom(*d, path);
}

TZDM_API int DMR_SaveSettingToDefault(HDRV hDrv, int scope) {
    std::string family;
    {
        // The lock is released before DMR_SaveSetting is called, because that function takes the
        // same non-recursive treeMutex again.
        std::lock_guard<std::mutex> tl(E().treeMutex);
        Driver* d = driverOf(hDrv);
        if (d == nullptr) {
            return DMR_INVALID_DRIVER_HANDLE;
        }
        family = d->dev.model.family;
    }
    // The device family serves as the native setting name in the chosen scope.
    return DMR_SaveSetting(hDrv, family.c_str(), sfNative, scope);
}

TZDM_API int DMR_LoadSettingFromDefault(HDRV hDrv, int scope) {
    std::string family;
    {
        std::lock_guard<std::mutex> tl(E().treeMutex);
        Driver* d = driverOf(hDrv);
        if (d == nullptr) {
            return DMR_INVALID_DRIVER_HANDLE;
        }
        family = d->dev.model.family;
    }
    // As for saving, the lock is already released here because DMR_LoadSetting takes treeMutex
    // itself.
    return DMR_LoadSetting(hDrv, family.c_str(), sfNative, scope);
}

// Needs no driver. The result only reports whether the resolved path is readable by this process;
// the content is not checked.
TZDM_API int OBJ_IsSettingAvailable(const char* name, int storageFlag, int scope) {
    std::string path;
    int rc = settingPath(name, storageFlag, scope, path);
    if (rc != 0) {
        return rc;
    }
    return ::access(path.c_str(), R_OK) == 0 ? 0 : DMR_SETTING_NOT_FOUND;
}

TZDM_API int OBJ_DeleteSetting(const char* name, int storageFlag, int scope) {
    std::string path;
    int rc = settingPath(name, storageFlag, scope, path);
    if (rc != 0) {
        return rc;
    }
    if (::unlink(path.c_str()) != 0) {
        // Only a missing file maps to DMR_SETTING_NOT_FOUND; every other unlink failure becomes
        // DMR_FILE_ACCESS_ERROR.
        return errno == ENOENT ? DMR_SETTING_NOT_FOUND : DMR_FILE_ACCESS_ERROR;
    }
    return 0;
}

} // extern "C"
