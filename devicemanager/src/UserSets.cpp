// User sets of the virtual GenICam cameras: "Default" holds the camera's factory values, the user sets hold what
// "UserSetSave" stored. User sets are files below the device's storage folder, so they survive closing the device
// and restarting the program; "UserSetDefault" names the set a camera starts with.
#include "CameraFeatures.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace tzdm {

namespace {

Engine& E() {
    return Engine::get();
}

constexpr int kUserSetVersion = 1;
const std::vector<std::pair<std::string, int64_t>> kSets = {{"Default", 0}, {"UserSet1", 1}, {"UserSet2", 2}};

// The values of one camera feature; a feature switched by a selector has one entry per selector value.
struct FeatureValues {
    Property* p = nullptr;
    std::string path; // below the GenICam root
    bool banked = false;
    std::map<int64_t, ValueSet> values; // key 0 when not banked
};
using Snapshot = std::vector<FeatureValues>;

// Lists whose features are not part of a set: the user set and file access controls (operating them, not
// configuring the camera).
bool skipped(const Component* c, const List* control) {
    return c == control || (c->isList() && c->name == "FileAccessControl");
}

void gather(List* l, const std::string& prefix, const List* skip, std::vector<std::pair<std::string, Property*>>& out) {
    for (auto& c : l->slots) {
        if (!c || skipped(c.get(), skip)) {
            continue;
        }
        const std::string path = prefix.empty() ? c->name : prefix + "/" + c->name;
        if (c->isList()) {
            gather(static_cast<List*>(c.get()), path, skip, out);
        } else if (c->isProperty()) {
            auto* p = static_cast<Property*>(c.get());
            // The camera's configuration: what settings store too (read-only and operating features are not).
            if (p->persistent && p->kind != ckPointerProperty) {
                out.emplace_back(path, p);
            }
        }
    }
}

ValueSet valuesOnly(const ValueSet& v) {
    ValueSet o;
    o.iv = v.iv;
    o.fv = v.fv;
    o.sv = v.sv;
    return o;
}

Snapshot take(List* root, const List* skip) {
    std::vector<std::pair<std::string, Property*>> props;
    gather(root, "", skip, props);
    Snapshot snap;
    for (auto& [path, p] : props) {
        FeatureValues fv;
        fv.p = p;
        fv.path = path;
        fv.banked = p->bankSelector != nullptr;
        if (fv.banked) {
            for (auto& b : p->banks) {
                fv.values[b.first] = valuesOnly(b.second);
            }
            fv.values[p->activeBank] = valuesOnly(p->v);
        } else {
            fv.values[0] = valuesOnly(p->v);
        }
        snap.push_back(std::move(fv));
    }
    return snap;
}

// Writes a snapshot into the camera: selectors first so that the switched features line up, then everything else;
// features whose limits depend on features written later get further attempts.
void apply(const Snapshot& snap) {
    std::vector<const FeatureValues*> pending;
    for (const FeatureValues& fv : snap) {
        if (!fv.banked && (fv.p->flags & cflSelector)) {
            pending.push_back(&fv);
        }
    }
    for (const FeatureValues& fv : snap) {
        if (fv.banked || !(fv.p->flags & cflSelector)) {
            pending.push_back(&fv);
        }
    }
    for (int pass = 0; pass < 4 && !pending.empty(); ++pass) {
        std::vector<const FeatureValues*> failed;
        for (const FeatureValues* fv : pending) {
            Property& p = *fv->p;
            const ValueSet* active = nullptr;
            if (fv->banked) {
                for (auto& [key, vs] : fv->values) {
                    if (key == p.activeBank) {
                        active = &vs;
                    } else {
                        ValueSet& dst = p.banks[key];
                        dst.iv = vs.iv;
                        dst.fv = vs.fv;
                        dst.sv = vs.sv;
                    }
                }
            } else {
                active = &fv->values.at(0);
            }
            if (active == nullptr) {
                continue;
            }
            if (writeValues(p, 0, *active, false) != 0) {
                failed.push_back(fv);
                continue;
            }
            // A shorter vector than the current one: the surplus values go.
            const size_t n = active->iv.size() + active->fv.size() + active->sv.size();
            if (n < p.count() && !(p.flags & cflFixedSize)) {
                p.v.iv.resize(active->iv.size());
                p.v.fv.resize(active->fv.size());
                p.v.sv.resize(active->sv.size());
                E().touchValue(&p);
            }
        }
        if (failed.size() == pending.size()) {
            break;
        }
        pending.swap(failed);
    }
}

std::string hexOf(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 0xF];
    }
    return h;
}

bool unhex(const char* t, std::string& out) {
    out.clear();
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    for (; t[0] != '\0'; t += 2) {
        const int hi = nib(t[0]);
        const int lo = t[1] != '\0' ? nib(t[1]) : -1;
        if (hi < 0 || lo < 0) {
            return false;
        }
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

void writeXml(pugi::xml_node n, const Property& p, const ValueSet& vs) {
    char buf[64];
    if (p.isInt()) {
        for (int64_t v : vs.iv) {
            std::snprintf(buf, sizeof buf, "%" PRId64, v);
            n.append_child("v").text().set(buf);
        }
    } else if (p.kind == ckFloatProperty) {
        for (double v : vs.fv) {
            std::snprintf(buf, sizeof buf, "%.17g", v);
            n.append_child("v").text().set(buf);
        }
    } else {
        for (const std::string& v : vs.sv) {
            n.append_child("v").text().set(hexOf(v).c_str());
        }
    }
}

bool readXml(pugi::xml_node n, const Property& p, ValueSet& vs) {
    size_t count = 0;
    for (pugi::xml_node v = n.child("v"); v; v = v.next_sibling("v")) {
        if (++count > std::max<size_t>(p.maxValCount, 1)) {
            return false;
        }
        const char* t = v.text().get();
        char* end = nullptr;
        errno = 0;
        if (p.isInt()) {
            const long long i = std::strtoll(t, &end, 10);
            if (end == t || *end != '\0' || errno != 0) {
                return false;
            }
            vs.iv.push_back(i);
        } else if (p.kind == ckFloatProperty) {
            const double d = std::strtod(t, &end);
            if (end == t || *end != '\0' || errno != 0) {
                return false;
            }
            vs.fv.push_back(d);
        } else {
            std::string s;
            if (!unhex(t, s)) {
                return false;
            }
            vs.sv.push_back(std::move(s));
        }
    }
    return count > 0 || (p.flags & cflDisplayAsList);
}

bool inDictionary(const Property& p, const ValueSet& vs) {
    for (int64_t v : vs.iv) {
        std::string t;
        if (!p.idict.empty() && !(p.flags & cflValueCombinations) && !dictText(p, v, t)) {
            return false;
        }
    }
    return true;
}

// The values of a selector-switched feature against the limits and dictionary of their bank.
bool withinBank(const Property& p, const ValueSet& lim, const ValueSet& vs) {
    if (!inDictionary(p, vs)) {
        return false;
    }
    for (int64_t v : vs.iv) {
        if ((lim.hasMin && v < lim.imin) || (lim.hasMax && v > lim.imax)) {
            return false;
        }
    }
    for (double v : vs.fv) {
        if ((lim.hasMin && v < lim.fmin) || (lim.hasMax && v > lim.fmax)) {
            return false;
        }
    }
    return true;
}

struct UserSetStore {
    std::string dir;     // "<device storage>/usersets"
    std::string product; // a set belongs to the product it was saved from
    List* root = nullptr;
    const List* control = nullptr; // "UserSetControl": not part of a set
    Snapshot factory;
    Property* selector = nullptr;
    Property* powerUp = nullptr;
    Driver* drv = nullptr; // the driver owns the features that hold this store

    std::string pathOf(int64_t set) const {
        for (auto& e : kSets) {
            if (e.second == set) {
                return dir + "/" + e.first + ".xml";
            }
        }
        return std::string();
    }

    bool streaming() const {
        std::lock_guard<std::mutex> lk(drv->reqMutex);
        return drv->acquiring;
    }

    int save(int64_t set) const {
        const std::string path = pathOf(set);
        if (path.empty() || set == 0) {
            return PH_NO_WRITE_RIGHTS; // the factory set cannot be overwritten
        }
        pugi::xml_document doc;
        auto top = doc.append_child("tzUserSet");
        top.append_attribute("version") = kUserSetVersion;
        top.append_attribute("product") = product.c_str();
        for (const FeatureValues& fv : take(root, control)) {
            auto pn = top.append_child("P");
            pn.append_attribute("path") = fv.path.c_str();
            for (auto& [key, vs] : fv.values) {
                auto bn = fv.banked ? pn.append_child("B") : pn;
                if (fv.banked) {
                    bn.append_attribute("key") = static_cast<long long>(key);
                }
                writeXml(bn, *fv.p, vs);
            }
        }
        if (!makeStorageDirs(dir)) {
            return DMR_FILE_ACCESS_ERROR;
        }
        const std::string tmp = path + ".tmp";
        if (!doc.save_file(tmp.c_str(), "  ") || std::rename(tmp.c_str(), path.c_str()) != 0) {
            std::remove(tmp.c_str());
            return DMR_FILE_ACCESS_ERROR;
        }
        return 0;
    }

    // Reads a stored set completely before anything is written; a damaged set changes nothing.
    int read(int64_t set, Snapshot& snap) const {
        const std::string path = pathOf(set);
        if (path.empty()) {
            return PH_INVALID_VALUE;
        }
        pugi::xml_document doc;
        const pugi::xml_parse_result pr = doc.load_file(path.c_str());
        if (pr.status == pugi::status_file_not_found) {
            return DMR_SETTING_NOT_FOUND;
        }
        auto top = doc.child("tzUserSet");
        if (!pr || !top || top.attribute("version").as_int(-1) != kUserSetVersion ||
            product != top.attribute("product").as_string()) {
            return PH_INVALID_FILE_CONTENT;
        }
        std::map<std::string, Property*> byPath;
        for (const FeatureValues& fv : factory) {
            byPath[fv.path] = fv.p;
        }
        for (auto pn = top.child("P"); pn; pn = pn.next_sibling("P")) {
            auto it = byPath.find(pn.attribute("path").as_string());
            if (it == byPath.end()) {
                continue; // a feature this camera no longer has
            }
            FeatureValues fv;
            fv.p = it->second;
            fv.path = it->first;
            fv.banked = fv.p->bankSelector != nullptr;
            if (fv.banked) {
                for (auto bn = pn.child("B"); bn; bn = bn.next_sibling("B")) {
                    ValueSet vs;
                    const int64_t key = bn.attribute("key").as_llong();
                    auto bank = fv.p->banks.find(key);
                    if (bank == fv.p->banks.end() || !readXml(bn, *fv.p, vs) || !withinBank(*fv.p, bank->second, vs)) {
                        return PH_INVALID_FILE_CONTENT;
                    }
                    fv.values[key] = std::move(vs);
                }
            } else {
                ValueSet vs;
                // Limits may depend on other features of the set (an offset on the size): checked when written.
                if (!readXml(pn, *fv.p, vs) || !inDictionary(*fv.p, vs)) {
                    return PH_INVALID_FILE_CONTENT;
                }
                fv.values[0] = std::move(vs);
            }
            snap.push_back(std::move(fv));
        }
        return 0;
    }

    int load(int64_t set) const {
        if (set == 0) {
            apply(factory);
            return 0;
        }
        Snapshot snap;
        const int rc = read(set, snap);
        if (rc != 0) {
            return rc;
        }
        apply(factory); // what the set does not name takes its factory value
        apply(snap);
        return 0;
    }
};

std::string powerUpPath(const UserSetStore& st) {
    return st.dir + "/PowerUp";
}

} // namespace

void buildUserSets(Driver& drv, SettingNodes& s, List* genicam) {
    (void)s;
    const DeviceModel& m = drv.dev.model;
    auto st = std::make_shared<UserSetStore>();
    st->dir = deviceStorageDir(drv.dev) + "/usersets";
    st->product = m.product;
    st->root = genicam;
    st->drv = &drv;

    List* us = E().addList(genicam, "UserSetControl", "Stored camera configurations");
    st->control = us;
    st->factory = take(genicam, us);
    st->selector =
        addEnum(us, "UserSetSelector", kSets, 0,
                "Selects the user set to load or save (\"Default\": the factory values)", true, visLevel1, true);
    Method* load = E().addMethod(
        us, "UserSetLoad@i", "Loads the selected user set into the camera",
        [st](const std::vector<std::string>&) {
            if (st->streaming()) {
                return static_cast<int>(DMR_ACQUISITION_ENGINE_BUSY);
            }
            return st->load(getI(*st->selector));
        },
        visLevel1);
    Method* save = E().addMethod(
        us, "UserSetSave@i", "Stores the camera's current values into the selected user set",
        [st](const std::vector<std::string>&) { return st->save(getI(*st->selector)); }, visLevel1);
    linkSelector(*st->selector, *load);
    linkSelector(*st->selector, *save);
    st->powerUp = addEnum(us, m.secondNames ? "UserSetDefaultSelector" : "UserSetDefault", kSets, 0,
                          "The user set the camera starts with", true, visLevel1, true);
    st->powerUp->onChange.push_back([st](Property& p) {
        std::string name;
        dictText(p, getI(p), name);
        if (makeStorageDirs(st->dir)) {
            std::ofstream(powerUpPath(*st)) << name << '\n';
        }
    });
    // The power-up choice is also kept by the camera itself: the chosen set is loaded when the camera starts
    // (loadPowerUpUserSet).
}

void loadPowerUpUserSet(Driver& drv) {
    if (drv.layout != dilGenICam || drv.settings.empty() || drv.dev.camera) {
        return;
    }
    List* base = drv.settings.front()->list;
    Component* c = findComponent(base, "Camera/GenICam/UserSetControl", smListsOnly, 0);
    if (c == nullptr) {
        return;
    }
    auto* us = static_cast<List*>(c);
    Property* powerUp = nullptr;
    Method* load = nullptr;
    Property* selector = nullptr;
    for (auto& k : us->slots) {
        if (!k) {
            continue;
        }
        if (k->name == "UserSetDefault" || k->name == "UserSetDefaultSelector") {
            powerUp = static_cast<Property*>(k.get());
        } else if (k->name == "UserSetSelector") {
            selector = static_cast<Property*>(k.get());
        } else if (k->name == "UserSetLoad@i") {
            load = static_cast<Method*>(k.get());
        }
    }
    if (powerUp == nullptr || load == nullptr || selector == nullptr) {
        return;
    }
    std::ifstream in(deviceStorageDir(drv.dev) + "/usersets/PowerUp");
    std::string name;
    int64_t set = 0;
    if (!(in >> name) || !dictValue(*powerUp, name, set) || set == 0) {
        return;
    }
    // Quietly as the camera would: the choice shows, the set is loaded; a missing set leaves the factory values.
    powerUp->v.iv = {set};
    E().touchValue(powerUp);
    const int64_t before = getI(*selector);
    selector->v.iv = {set};
    load->fn({});
    selector->v.iv = {before};
}

} // namespace tzdm
