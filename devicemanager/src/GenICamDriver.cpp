// Real GenICam cameras as devices of the library.
//
// Discovery merges the cameras the transports report into the device list (appended, never removed). Opening a
// camera builds its capture setting "Base" from the camera's feature tree ("Camera/GenICam/...") and the transport's
// device module ("Camera/GenTL/Device"), next to the host's image destination and processing lists. Component values
// mirror the camera's snapshot: a change listener copies every change the camera driver reports (after writes and by
// its background poll), so reads never wait on the camera. Writes and commands go to the camera with treeMutex
// released, so a slow or dead camera never blocks other callers of the library. The request pump queues the
// requests' own memory into the camera's stream and finishes them like the frame generator of the virtual devices.
#include "GenICamDriver.h"
#include "CameraFeatures.h"

#ifdef TZDM_HAVE_GENICAM
#include "tzdm_genicam/component_view.h"
#include "tzdm_genicam/device.h"
#include "tzdm_genicam/discovery.h"
#include "tzdm_genicam/stream.h"
#endif
#ifdef TZDM_HAVE_IMAGING
#include "tzdm_imaging/processing.h"
#endif

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>

namespace tzdm {

#ifdef TZDM_HAVE_GENICAM

namespace cam = tzdm::genicam;

namespace {

// Shorthand for the engine singleton; its treeMutex guards every component this file reads or
// writes.
Engine& E() {
    return Engine::get();
}
using Clock = std::chrono::steady_clock;
// Alignment for image blocks given to the stream and for host-converted buffers. Each buffer is
// made kAlign bytes larger than needed, so an aligned start always fits. For example, a buffer at
// an address 16 past a 64-byte boundary starts its block at offset (64 - 16) % 64 = 48, while an
// already aligned buffer starts at offset (64 - 0) % 64 = 0.
constexpr size_t kAlign = 64;

// Releases treeMutex for a camera access of a thread that holds it, and takes it again at the end of the scope. A
// device close meanwhile leaves the tree in place until the access has ended.
class TreeUnlock {
public:
    // The caller must hold treeMutex, because unlocking a std::mutex the thread does not own is
    // undefined. The access is counted before the lock is given up, so anyone who checks
    // unlockedCalls under treeMutex already sees it.
    TreeUnlock() {
        ++Library::get().unlockedCalls;
        E().treeMutex.unlock();
    }
    // treeMutex is taken back before the count drops, so the count only reaches zero while the
    // lock is held. The last access to end wakes every waiter on usersCv.
    ~TreeUnlock() {
        E().treeMutex.lock();
        if (--Library::get().unlockedCalls == 0) {
            Library::get().usersCv.notify_all();
        }
    }
    // Not copyable, so each unlock is matched by exactly one relock.
    TreeUnlock(const TreeUnlock&) = delete;
    TreeUnlock& operator=(const TreeUnlock&) = delete;
};

// The cameras found so far and the discovery switch of the driver list. Guarded by treeMutex (the registry itself is
// thread-safe).
struct Cameras {
    // Created lazily by updateCameraDevices and reset by shutdownCameras. updateCameraDevices
    // compares its address before and after unlocked discovery to notice a shutdown in between.
    std::unique_ptr<cam::DeviceRegistry> registry;
    // Set through the driver list's GigEVisionDiscovery property and ORed into the environment's
    // discovery config on each update.
    bool gigeDiscovery = false;
};

// A function-local static, built on first use.
Cameras& cameras() {
    static Cameras c;
    return c;
}

// Linear search of the device list for the record whose cameraIndex equals the registry index.
// Returns nullptr when no record matches.
DeviceRecord* recordOf(size_t index) {
    for (auto& d : Library::get().devices) {
        if (d->model.cameraIndex == static_cast<int>(index)) {
            return d.get();
        }
    }
    return nullptr;
}

// Yields nullptr for a null list, a missing name or a match that is not a property, so callers can
// test the result directly in an if.
Property* childProperty(List* l, const char* name) {
    Component* c = l != nullptr ? findComponent(l, name, smAnyComponent, 0) : nullptr;
    return c != nullptr && c->isProperty() ? static_cast<Property*>(c) : nullptr;
}

// The key is "camera:" plus the transport's identity key. An empty product becomes "GenICam
// camera", an empty family falls back to the vendor, and a missing firmware version becomes 0.
// Lens, sequencer and file access are switched off for cameras.
DeviceModel modelOf(const cam::DeviceInfo& info, size_t index) {
    DeviceModel m;
    m.key = "camera:" + info.identityKey();
    m.serial = info.serial;
    m.product = info.product.empty() ? std::string("GenICam camera") : info.product;
    m.family = info.family.empty() ? info.vendor : info.family;
    m.manufacturer = info.vendor;
    m.firmwareVersion = static_cast<int>(info.firmwareVersion.value_or(0));
    m.deviceId = static_cast<int>(info.deviceId);
    m.layouts = {dilGenICam};
    m.deviceType = cam::deviceTypeName(info.type);
    m.lens = m.sequencer = m.fileAccess = false;
    m.cameraIndex = static_cast<int>(index);
    return m;
}

// Device properties that follow what the transport (or the open camera) reports.
void updateDeviceProperties(DeviceRecord& d, const cam::DeviceInfo& info) {
    // Keeps the record's model and its device list in step with the reported info. FirmwareVersion
    // is created the first time a version is reported and removed again once none is reported.
    List* l = d.deviceList;
    d.model.family = info.family.empty() ? info.vendor : info.family;
    if (Property* p = childProperty(l, "Family")) {
        setS(*p, d.model.family);
    }
    if (Property* p = childProperty(l, "DeviceID")) {
        setI(*p, info.deviceId);
    }
    Property* fw = childProperty(l, "FirmwareVersion");
    if (info.firmwareVersion) {
        d.model.firmwareVersion = static_cast<int>(*info.firmwareVersion);
        if (fw == nullptr) {
            fw = addInt(l, "FirmwareVersion", 0, 1, 0, "The firmware version of the device", false, visLevel1);
        }
        setI(*fw, *info.firmwareVersion);
    } else if (fw != nullptr) {
        E().removeComponent(fw); // only what the camera reports
    }
}

// Reads the new record back from devices.back(), so this relies on addDevice appending.
void addCamera(size_t index, const cam::DeviceInfo& info) {
    Library& lib = Library::get();
    lib.addDevice(modelOf(info, index));
    DeviceRecord& d = *lib.devices.back();
    updateDeviceProperties(d, info);
    // Simulation controls of the virtual devices do not apply to a camera.
    if (d.simState != nullptr) {
        E().removeComponent(d.simState);
        d.simState = nullptr;
    }
    // The simulated-open-failure switch is hidden, not removed.
    E().setFlag(d.simFailNextOpen, cflInvisible, true);
    // Shown as the driver feature list's descriptor: protocol, the word "camera", then the serial.
    // For example, protocol "P" and serial "42" give "P camera 42".
    d.driverFeatureList->contentDescriptor = info.protocol + " camera " + info.serial;
}

// Path of a component relative to `base` ("Camera/GenICam/AcquisitionControl/ExposureTime").
std::string relativePath(const Component* c, const List* base) {
    // Walks the parent chain upward, putting each name in front, and stops at base, which is not
    // included. If base is not an ancestor, the walk goes up to the root and gives the full path.
    std::string path;
    for (const Component* cur = c; cur != nullptr && cur != base; cur = cur->parent) {
        path = path.empty() ? cur->name : cur->name + "/" + path;
    }
    return path;
}

// Host properties of a setting that settings files store: everything writeable outside the camera's features.
void collectHost(List* l, const std::string& prefix, std::vector<std::pair<std::string, Property*>>& out) {
    // Depth-first over the slots in order, skipping empty slots. A property is kept only when it
    // has no remoteWrite (so it is not a camera feature), is persistent, is not a pointer and is
    // writeable. Its path is built from the list names, e.g. "ImageProcessing/WhiteBalance".
    for (auto& c : l->slots) {
        if (!c) {
            continue;
        }
        const std::string path = prefix.empty() ? c->name : prefix + "/" + c->name;
        if (c->isList()) {
            collectHost(static_cast<List*>(c.get()), path, out);
        } else if (c->isProperty()) {
            auto* p = static_cast<Property*>(c.get());
            if (!p->remoteWrite && p->persistent && p->kind != ckPointerProperty && (p->flags & cflWriteable)) {
                out.emplace_back(path, p);
            }
        }
    }
}

// Estimates brightness from the first sample of every 8th pixel in every 8th row. A 640 × 480
// image gives 80 × 60 = 4800 samples. Null data or an empty geometry gives 0.
double sampledAverage(const ImageGeometry& g, const uint8_t* data) {
    if (data == nullptr || g.width <= 0 || g.height <= 0 || g.bytesPerPixel <= 0) {
        return 0.0;
    }
    // The per-channel sample width decides how a sample is read. RGB888 gives 3 / 3 = 1 byte.
    // Mono16 gives 2 / 1 = 2 bytes, read little-endian as px[0] | px[1] << 8, so bytes 0x34, 0x12
    // read as 0x1234.
    const int channels = std::max(1, g.channelCount);
    const int sampleBytes = std::max(1, g.bytesPerPixel / channels);
    double sum = 0;
    int64_t n = 0;
    for (int y = 0; y < g.height; y += 8) {
        const uint8_t* row = data + static_cast<int64_t>(y) * g.linePitch;
        for (int x = 0; x < g.width; x += 8) {
            const uint8_t* px = row + static_cast<int64_t>(x) * g.bytesPerPixel;
            sum += sampleBytes == 1 ? px[0] : static_cast<double>(px[0] | (px[1] << 8));
            ++n;
        }
    }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

} // namespace

// ------------------------------------------------------------------------------------------------------------------
// An open camera
// ------------------------------------------------------------------------------------------------------------------

class CameraSession final : public CameraBackend, public std::enable_shared_from_this<CameraSession> {
public:
    // Takes ownership of the opened camera. The unique_ptr becomes the shared device_, so unlocked
    // writers and the engine thread can keep the camera alive on their own.
    CameraSession(DeviceRecord& dev, size_t index, std::unique_ptr<cam::GenICamDevice> device)
        : dev_(dev), index_(index), device_(std::move(device)) {}

    SettingNodes* buildSetting(Driver& drv) override;
    void runEngine(Driver& drv) override;
    void resetRequests(Driver& drv) override;
    void close() override;
    int saveSetting(Driver& drv, const std::string& path) override;
    int loadSetting(Driver& drv, const std::string& path) override;

private:
    // Recursive: builds one component per feature and records its handle in handles_.
    void addFeature(List* parent, cam::FeatureIndex index);
    void applyFeature(cam::FeatureIndex index); // treeMutex held
    int writeFeature(cam::FeatureIndex index, int kind, bool binary, const ValueSet& values);
    int executeFeature(cam::FeatureIndex index);
    void onLost();

    // Request pump (engine thread).
    bool queueRequest(Driver& d, cam::Stream& stream, int nr);
    void deliver(Driver& d, cam::Frame& frame);
    void finishLocked(Driver& d, int nr, int result); // treeMutex held
    void abortAll(Driver& d, cam::Stream& stream, int result);
    void checkTimeouts(Driver& d, cam::Stream& stream);
    void updateStatistics(Driver& d, const cam::Stream& stream); // treeMutex held

    DeviceRecord& dev_; // device records live until DMR_Close, which closes every device first
    // The camera's index in the registry; onLost uses it to mark the entry unreachable.
    const size_t index_;

    // Guarded by treeMutex. close() detaches the session: afterwards no component is touched.
    std::shared_ptr<cam::GenICamDevice> device_;
    // Opened in buildSetting. It may be null if openStream failed; runEngine then only finishes
    // requests with errors.
    std::shared_ptr<cam::Stream> stream_;
    // True from the end of buildSetting until close(). Every callback from another thread checks
    // it under treeMutex before touching a component.
    bool attached_ = false;
    Driver* driver_ = nullptr;
    SettingNodes* setting_ = nullptr;
    std::vector<HOBJ> handles_; // feature index -> component handle (-1: none)
    // Read at each delivery and copied into the finished request; nullptr when the camera lacks
    // the feature.
    Property* exposure_ = nullptr;
    Property* gain_ = nullptr;
    // The driver info's State and the statistics' RetransmitCount, looked up once; either may be
    // nullptr.
    Property* infoState_ = nullptr;
    Property* retransmits_ = nullptr;

    // Atomic because the lost listener's thread sets it and the engine loop reads it without
    // treeMutex. Once true, it is never cleared in this session.
    std::atomic<bool> lost_{false};

    // Guarded by Driver::reqMutex: the requests handed to the stream and when they started waiting.
    std::map<int, Clock::time_point> inStream_;
    // Engine thread only.
    std::map<int, std::vector<uint8_t>> converted_; // host-converted images per request
    // Running number given to each delivered frame, starting at 0. Requests finished without a
    // frame do not advance it.
    int64_t frameNr_ = 0;
    // Time of the last delivered frame, stream start or timeout flush. Timeouts count from the
    // later of this and the request's queueing.
    Clock::time_point lastFrame_{};
    std::shared_ptr<cam::GenICamDevice> pumpDevice_; // the camera, held by the engine thread while it runs
    uint64_t pollCycles_ = 0;                        // the camera's completed poll cycles when last looked at
    Clock::time_point pollProgress_{};               // when they last moved (the camera answered)
    // Counters of the current frame-rate window; updateStatistics publishes and resets them once
    // at least 0.5 s has passed.
    double fpsFrames_ = 0;
    int64_t fpsBytes_ = 0;
    Clock::time_point fpsStart_{};
};

// Builds the setting in a fixed order. handles_ is sized before any feature is added, and selector
// links are made only after all components exist. The camera's stream is opened and the change and
// lost listeners are installed last, after attached_ is set, so the first change the camera
// reports is applied. The setting joins drv.settings only at the end.
SettingNodes* CameraSession::buildSetting(Driver& drv) {
    const cam::FeatureTree& tree = device_->tree();
    auto nodes = std::make_unique<SettingNodes>();
    SettingNodes* s = nodes.get();
    s->list = E().addList(drv.settingRoot, "Base", "A capture setting");
    s->basedOn = addString(s->list, "BasedOn", "", "The setting this one derives from", false, visLevel1);
    // Not persistent, so collectHost leaves it out of settings files and factory values.
    s->basedOn->persistent = false;
    List* camera = E().addList(s->list, "Camera", "The camera's features");
    // Default 2000 ms, range 0 to 600000. A value of 0 means checkTimeouts never expires the
    // request, because it acts only on timeoutMs > 0.
    s->timeout = addInt(camera, "ImageRequestTimeout_ms", 2000, 0, 600000,
                        "Requests not filled within this time finish with a timeout (0: never)", true, visLevel1);

    // The camera's own features below "GenICam", in the camera's category order.
    List* genicam = E().addList(camera, "GenICam", "The camera's GenICam features");
    // Every entry starts at -1, so features without a component fail the lookup. The root maps to
    // the GenICam list.
    handles_.assign(tree.size(), -1);
    handles_[cam::FeatureTree::kRoot] = genicam->handle;
    for (cam::FeatureIndex child : tree[cam::FeatureTree::kRoot].children) {
        addFeature(genicam, child);
    }
    // Selectors and what they select, both ways.
    for (cam::FeatureIndex i = 0; i < tree.size(); ++i) {
        Component* sel = E().lookup(handles_[i]);
        if (sel == nullptr) {
            continue;
        }
        for (cam::FeatureIndex t : tree[i].selected) {
            if (Component* target = t < handles_.size() ? E().lookup(handles_[t]) : nullptr) {
                linkSelector(*sel, *target);
            }
        }
    }
    // Looks up a feature by name and gives nullptr when it is missing or is not a property.
    auto feature = [&](const char* name) -> Property* {
        auto idx = tree.find(name);
        Component* c = idx ? E().lookup(handles_[*idx]) : nullptr;
        return c != nullptr && c->isProperty() ? static_cast<Property*>(c) : nullptr;
    };
    // Falls back to ExposureTimeAbs when ExposureTime is absent.
    exposure_ = feature("ExposureTime");
    if (exposure_ == nullptr) {
        exposure_ = feature("ExposureTimeAbs");
    }
    gain_ = feature("Gain");

    // The transport's device module.
    List* gentl = E().addList(camera, "GenTL", "Transport layer modules");
    List* module = E().addList(gentl, "Device", "The transport layer's device module");
    // Each module feature becomes a String property, an Enumeration property, or an Int property
    // for any other kind. Each is non-persistent, so settings files leave it out.
    for (const cam::ModuleFeature& f : cam::deviceModuleFeatures(device_->info(), device_.get())) {
        Property* p = nullptr;
        if (f.kind == cam::FeatureKind::String) {
            p = addString(module, f.name, f.stringValue, f.description, false, visLevel1);
        } else if (f.kind == cam::FeatureKind::Enumeration) {
            std::vector<std::pair<std::string, int64_t>> dict;
            for (const cam::EnumEntryInfo& e : f.entries) {
                dict.emplace_back(e.name, e.value);
            }
            p = addEnum(module, f.name, dict, f.intValue, f.description, false, visLevel0, true);
        } else {
            p = addInt(module, f.name, f.intValue, 1, 0, f.description, false, visLevel1, true);
        }
        p->representation = f.representation;
        p->persistent = false;
    }

    // Whether the camera delivers colour (the host processing offers its colour stages then).
    if (auto pf = tree.find("PixelFormat")) {
        for (const cam::EnumEntryInfo& e : tree[*pf].entries) {
            if (e.name.rfind("Bayer", 0) == 0 || e.name.rfind("RGB", 0) == 0 || e.name.rfind("BGR", 0) == 0) {
                dev_.model.colour = true;
            }
        }
    }
    // The ImageProcessing lookups just below need the lists this call builds.
    buildImageDestinationAndProcessing(drv, *s, s->list);
    auto prop = [&](const std::string& path) -> Property* {
        Component* c = findComponent(s->list, path, smAnyComponent, 0);
        return c != nullptr && c->isProperty() ? static_cast<Property*>(c) : nullptr;
    };
    s->whiteBalance = prop("ImageProcessing/WhiteBalance");
    s->bayerMode = prop("ImageProcessing/BayerConversionMode");
    s->colourProcessing = prop("ImageProcessing/ColorProcessing");
    // The host's factory values are the values as built.
    std::vector<std::pair<std::string, Property*>> host;
    collectHost(s->list, "", host);
    for (auto& hp : host) {
        hp.second->def = hp.second->v;
    }

    // Both may be nullptr; every later use checks for that.
    infoState_ = childProperty(drv.infoList, "State");
    retransmits_ = childProperty(drv.statsList, "RetransmitCount");
    if (Property* v = childProperty(drv.infoList, "DeviceDriverVersion")) {
        setS(*v, cam::transportVersion());
    }

    cam::Status status = cam::Status::Ok;
    // The open status is not checked; a failed open leaves stream_ null. The stream is shared so
    // runEngine and resetRequests can hold it without treeMutex.
    stream_ = std::shared_ptr<cam::Stream>(device_->openStream(&status).release());
    attached_ = true;
    driver_ = &drv;
    setting_ = s;
    // The listeners and component callbacks hold only a weak pointer, so they neither keep the
    // session alive nor act after it is gone.
    const std::weak_ptr<CameraSession> weak = weak_from_this();
    device_->setChangeListener([weak](const std::vector<cam::FeatureChange>& changes) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // The listener runs on a camera driver thread and takes treeMutex itself. This is why
        // camera calls made from a thread that holds treeMutex go through TreeUnlock.
        std::lock_guard<std::mutex> tl(E().treeMutex);
        if (!self->attached_) {
            return;
        }
        for (const cam::FeatureChange& c : changes) {
            self->applyFeature(c.feature);
        }
    });
    device_->setLostListener([weak] {
        if (auto self = weak.lock()) {
            self->onLost();
        }
    });
    // Only the unique_ptr moves, so s stays valid after being stored.
    drv.settings.push_back(std::move(nodes));
    return s;
}

// Lists recurse into their children in the camera's order. Methods call executeFeature. Every
// other kind becomes a property whose remoteWrite forwards to writeFeature. A property that
// addProperty refuses gets no handle, so its handles_ entry stays -1.
void CameraSession::addFeature(List* parent, cam::FeatureIndex index) {
    const cam::FeatureInfo& info = device_->tree()[index];
    const cam::ComponentView view = cam::componentView(info, device_->state(index), device_->lost());
    const std::weak_ptr<CameraSession> weak = weak_from_this();
    Component* c = nullptr;
    if (view.kind == ckList) {
        List* l = E().addList(parent, view.name, view.description, view.visibility);
        for (cam::FeatureIndex child : info.children) {
            addFeature(l, child);
        }
        c = l;
    } else if (view.kind == ckMethod) {
        c = E().addMethod(
            parent, view.name, view.description,
            [weak, index](const std::vector<std::string>&) -> int {
                auto self = weak.lock();
                // After the session is gone, the command reports DMR_DEV_NOT_OPEN.
                return self ? self->executeFeature(index) : DMR_DEV_NOT_OPEN;
            },
            view.visibility);
    } else {
        Property* p = E().addProperty(parent, view.kind, view.name, view.description, 0, view.visibility);
        if (p == nullptr) {
            return;
        }
        // These properties are the ones collectHost skips through remoteWrite; being
        // non-persistent also keeps them out of factory-value handling.
        p->persistent = false; // the camera's features are stored by the camera's own settings code
        if (view.kind == ckFloatProperty) {
            // Display format only; the stored value keeps full precision.
            p->format = "%.4g";
        }
        const int kind = view.kind;
        const bool binary = (view.flags & cflBinaryData) != 0;
        const bool enumeration = info.kind == cam::FeatureKind::Enumeration;
        // Captures the kind and binary flag as they were when the component was built; they choose
        // the camera call in writeFeature.
        p->remoteWrite = [weak, index, kind, binary, enumeration](Property& prop, const ValueSet& values) -> int {
            auto self = weak.lock();
            if (!self) {
                return DMR_DEV_NOT_OPEN;
            }
            // Enumerations are written by entry name, as the camera's description knows them.
            std::string entry;
            // If the integer is in the property's dictionary, its entry name is sent as a string.
            // For example, value 3 listed as "Y" is written as "Y". If dictText fails, the integer
            // is written unchanged.
            if (enumeration && !values.iv.empty() && dictText(prop, values.iv[0], entry)) {
                ValueSet byName;
                byName.sv = {entry};
                return self->writeFeature(index, ckStringProperty, false, byName);
            }
            return self->writeFeature(index, kind, binary, values);
        };
        c = p;
    }
    if (c == nullptr) {
        return;
    }
    c->displayName = view.displayName;
    c->representation = view.representation;
    handles_[index] = c->handle;
    // Fills the new component at once with the camera's current value, range and flags.
    applyFeature(index);
}

// Caller holds treeMutex. For a list, only visibility is copied. For a property, the flags,
// dictionary and range are copied, with touchAttr called only when something changed, and the
// value goes through the kind's setter. An index outside handles_, a missing component or a
// released device is ignored.
void CameraSession::applyFeature(cam::FeatureIndex index) {
    if (index >= handles_.size() || !device_) {
        return;
    }
    Component* c = E().lookup(handles_[index]);
    if (c == nullptr) {
        return;
    }
    const cam::FeatureInfo& info = device_->tree()[index];
    // A loss is reflected both when this session has seen it (lost_) and when the device reports
    // it.
    const cam::ComponentView view = cam::componentView(info, device_->state(index), lost_ || device_->lost());
    if (c->isList()) {
        E().setFlag(c, cflInvisible, (view.flags & cflInvisible) != 0);
        return;
    }
    // cflSelector comes from linkSelector, not from the camera's view, so it is kept across
    // refreshes.
    E().setFlags(c, view.flags | (c->flags & cflSelector));
    if (!c->isProperty()) {
        return;
    }
    Property& p = *static_cast<Property*>(c);
    bool attributes = false;
    if (p.idict != view.dictionary) {
        p.idict = view.dictionary;
        attributes = true;
    }
    if (p.kind == ckFloatProperty) {
        if (p.v.hasMin != view.hasMin || p.v.hasMax != view.hasMax || p.v.hasStep != view.hasStep ||
            p.v.fmin != view.floatMin || p.v.fmax != view.floatMax || p.v.fstep != view.floatStep) {
            p.v.hasMin = view.hasMin;
            p.v.hasMax = view.hasMax;
            p.v.hasStep = view.hasStep;
            p.v.fmin = view.floatMin;
            p.v.fmax = view.floatMax;
            p.v.fstep = view.floatStep;
            attributes = true;
        }
        setF(p, view.floatValue);
    } else if (p.kind == ckIntProperty || p.kind == ckInt64Property) {
        if (p.v.hasMin != view.hasMin || p.v.hasMax != view.hasMax || p.v.hasStep != view.hasStep ||
            p.v.imin != view.intMin || p.v.imax != view.intMax || p.v.istep != view.intStep) {
            p.v.hasMin = view.hasMin;
            p.v.hasMax = view.hasMax;
            p.v.hasStep = view.hasStep;
            p.v.imin = view.intMin;
            p.v.imax = view.intMax;
            p.v.istep = view.intStep;
            attributes = true;
        }
        setI(p, view.intValue);
    } else if (p.kind == ckStringProperty) {
        if (p.binaryMaxSize != view.maxBinarySize) {
            p.binaryMaxSize = view.maxBinarySize;
            attributes = true;
        }
        setS(p, view.stringValue);
    }
    if (attributes) {
        E().touchAttr(&p);
    }
    p.def = p.v; // a camera value has no factory value of its own
}

// Called from remoteWrite, with treeMutex held, as TreeUnlock requires. The local copy of device_
// keeps the camera alive if close() swaps it out during the unlocked write. An empty value set
// gives InvalidArgument, a binary string goes as raw register bytes, and an unknown kind gives
// WrongType.
int CameraSession::writeFeature(cam::FeatureIndex index, int kind, bool binary, const ValueSet& values) {
    std::shared_ptr<cam::GenICamDevice> device = device_;
    if (!device || lost_) {
        return DMR_DEV_NOT_OPEN;
    }
    cam::Status status = cam::Status::Ok;
    {
        const TreeUnlock unlocked; // the camera may take long; listeners take treeMutex themselves
        switch (kind) {
        case ckIntProperty:
        case ckInt64Property:
            status = values.iv.empty() ? cam::Status::InvalidArgument : device->writeInt(index, values.iv[0]);
            break;
        case ckFloatProperty:
            status = values.fv.empty() ? cam::Status::InvalidArgument : device->writeFloat(index, values.fv[0]);
            break;
        case ckStringProperty:
            if (values.sv.empty()) {
                status = cam::Status::InvalidArgument;
            } else if (binary) {
                status = device->writeRegister(index, values.sv[0].data(), values.sv[0].size());
            } else {
                status = device->writeString(index, values.sv[0]);
            }
            break;
        default:
            status = cam::Status::WrongType;
            break;
        }
        device.reset(); // a closed camera is released here, never under treeMutex
    }
    // Checked after treeMutex is taken back, because close() may have detached the session during
    // the write.
    if (attached_) {
        applyFeature(index); // the value as the camera has it now
    }
    return cam::componentErrorCode(status);
}

// Same unlocked pattern as writeFeature. No refresh follows here; any resulting changes arrive
// through the change listener.
int CameraSession::executeFeature(cam::FeatureIndex index) {
    std::shared_ptr<cam::GenICamDevice> device = device_;
    if (!device || lost_) {
        return DMR_DEV_NOT_OPEN;
    }
    cam::Status status = cam::Status::Ok;
    {
        const TreeUnlock unlocked;
        status = device->execute(index);
        device.reset();
    }
    return cam::componentErrorCode(status);
}

// Runs on the thread that reports the loss. lost_ is set even for a detached session, so a running
// engine loop still sees it.
void CameraSession::onLost() {
    std::lock_guard<std::mutex> tl(E().treeMutex);
    lost_ = true;
    if (!attached_) {
        return;
    }
    if (cameras().registry) {
        // The registry entry stays unreachable; updateCameraDevices keeps an open, lost camera
        // that way until it is closed.
        cameras().registry->markUnreachable(index_);
    }
    setI(*dev_.state, dsUnreachable);
    if (infoState_ != nullptr) {
        setI(*infoState_, dsUnreachable);
    }
    for (cam::FeatureIndex i = 0; i < handles_.size(); ++i) {
        // Refreshes every component with the lost state applied.
        applyFeature(i); // nothing is writeable any more
    }
    // Wakes an idle runEngine so it rechecks acquiring && !lost_ at once rather than after its 200
    // ms wait.
    driver_->engineCv.notify_all();
}

// Detaches under treeMutex first, so every callback that takes the lock afterwards sees attached_
// false and leaves the components alone. A lost camera's stream is not stopped. The stream is
// released before the device, and the listeners are cleared just before the device is released.
void CameraSession::close() {
    std::shared_ptr<cam::GenICamDevice> device;
    std::shared_ptr<cam::Stream> stream;
    {
        std::lock_guard<std::mutex> tl(E().treeMutex);
        attached_ = false;
        driver_ = nullptr;
        setting_ = nullptr;
        device.swap(device_);
        stream.swap(stream_);
    }
    // No lock held: the listeners may be waiting for treeMutex, and the camera's threads end here.
    if (stream) {
        if (stream->running() && !lost_) {
            stream->stop();
        }
        stream.reset(); // nothing is written into the requests' memory afterwards
    }
    if (device) {
        device->setChangeListener(nullptr);
        device->setLostListener(nullptr);
        device.reset();
    }
}

// ------------------------------------------------------------------------------------------------------------------
// Request pump
// ------------------------------------------------------------------------------------------------------------------

bool CameraSession::queueRequest(Driver& d, cam::Stream& stream, int nr) {
    // Fails when the stream reports a payload of 0. Request memory grows only when it is smaller
    // than payload + kAlign and is never shrunk; a payload of 1,000,000 bytes needs 1,000,064. The
    // queue time is recorded before the block is handed over, so a frame that arrives at once is
    // found in inStream_. A refused block is removed again.
    const size_t payload = stream.payloadSize();
    if (payload == 0) {
        return false;
    }
    RequestSlot& r = *d.requests[static_cast<size_t>(nr)];
    uint8_t* block = nullptr;
    {
        std::lock_guard<std::mutex> lk(d.reqMutex);
        // Cleared before the camera may write into the same memory, so the previous image is not
        // reported as present.
        r.hasImage = false;
        if (r.memory.size() < payload + kAlign) {
            r.memory.assign(payload + kAlign, 0);
        }
        const auto addr = reinterpret_cast<uintptr_t>(r.memory.data());
        block = r.memory.data() + ((kAlign - (addr % kAlign)) % kAlign);
        inStream_[nr] = Clock::now();
    }
    if (stream.queue(block, payload, static_cast<uint64_t>(nr)) != cam::Status::Ok) {
        std::lock_guard<std::mutex> lk(d.reqMutex);
        inStream_.erase(nr);
        return false;
    }
    return true;
}

// Caller holds treeMutex. Finishes a request that has no image: result and Ready state, a null
// image pointer and size 0. Timeouts, aborts and other negative results each raise their own
// counter. The request then leaves inStream_ and joins the results queue, and waiters are woken.
void CameraSession::finishLocked(Driver& d, int nr, int result) {
    RequestSlot& r = *d.requests[static_cast<size_t>(nr)];
    setI(*r.result, result);
    setI(*r.state, rsReady);
    r.imgData->pv = {nullptr};
    E().touchValue(r.imgData);
    setI(*r.imgSize, 0);
    if (result == rrTimeout) {
        setI(*d.stTimeouts, getI(*d.stTimeouts) + 1);
    } else if (result == rrAborted) {
        setI(*d.stAborted, getI(*d.stAborted) + 1);
    } else if (result < 0) {
        setI(*d.stErrors, getI(*d.stErrors) + 1);
    }
    {
        std::lock_guard<std::mutex> lk(d.reqMutex);
        inStream_.erase(nr);
        r.hasImage = false;
        r.rstate = rsReady;
        d.results.push_back(nr);
    }
    d.resultCv.notify_all();
}

// The flush happens before treeMutex is taken, so the camera's blocks are back before the requests
// are finished. Request numbers are copied out first because finishLocked erases from inStream_
// and takes reqMutex itself.
void CameraSession::abortAll(Driver& d, cam::Stream& stream, int result) {
    stream.flush();
    std::lock_guard<std::mutex> tl(E().treeMutex);
    if (!attached_) {
        return;
    }
    std::vector<int> waiting;
    {
        std::lock_guard<std::mutex> lk(d.reqMutex);
        for (const auto& entry : inStream_) {
            waiting.push_back(entry.first);
        }
    }
    for (int nr : waiting) {
        finishLocked(d, nr, result);
    }
}

// Finds, among the expired requests, the one queued earliest, and ends at most that one per call.
// Example: timeout 2000 ms, queued at t = 0, last frame at t = 1500 ms. At t = 3000 ms it has
// waited from 1500 for only 1500 ms; at t = 3600 ms it has waited 2100 ms and expires.
void CameraSession::checkTimeouts(Driver& d, cam::Stream& stream) {
    const auto now = Clock::now();
    int expired = -1;
    {
        std::lock_guard<std::mutex> lk(d.reqMutex);
        // The oldest request waits from its queueing or from the last frame, whichever came later.
        for (const auto& [nr, since] : inStream_) {
            const int timeoutMs = d.requests[static_cast<size_t>(nr)]->timeoutMs;
            const auto start = std::max(since, lastFrame_);
            if (timeoutMs > 0 && now - start > std::chrono::milliseconds(timeoutMs)) {
                if (expired < 0 || since < inStream_[expired]) {
                    expired = nr;
                }
            }
        }
    }
    if (expired < 0) {
        return;
    }
    // Only a camera that answers gets its blocks taken back (a dead one would block the stream's replacement for
    // seconds per access); a silent camera is left to the lost detection, which ends the acquisition.
    if (pumpDevice_) {
        // Example: cycles unchanged since t = 0 and now t = 1600 ms. The 1500 ms limit is
        // exceeded, so nothing is flushed or finished in this call.
        const uint64_t cycles = pumpDevice_->pollCycles();
        if (cycles != pollCycles_) {
            pollCycles_ = cycles;
            pollProgress_ = now;
        }
        if (now - pollProgress_ > std::chrono::milliseconds(1500) || pumpDevice_->lost()) {
            return;
        }
    }
    // A stream hands its blocks back only all at once: the expired request finishes, the others go back in.
    const std::vector<uint64_t> returned = stream.flush();
    {
        std::lock_guard<std::mutex> tl(E().treeMutex);
        if (!attached_) {
            return;
        }
        finishLocked(d, expired, rrTimeout);
    }
    // Every other returned block is queued again. One the stream refuses finishes with rrError.
    for (uint64_t cookie : returned) {
        const int nr = static_cast<int>(cookie);
        if (nr == expired) {
            continue;
        }
        if (!queueRequest(d, stream, nr)) {
            std::lock_guard<std::mutex> tl(E().treeMutex);
            if (attached_) {
                finishLocked(d, nr, rrError);
            }
        }
    }
    // Gives the requests just queued again a fresh full timeout, rather than letting them expire
    // on the next call.
    lastFrame_ = now;
}

// Caller holds treeMutex. Lost frames mirror the stream's underruns. Rates are published once the
// window reaches 0.5 s. For example, 15 frames and 15,000,000 bytes over 0.5 s give 30 fps and
// 30,000 thousand bytes per second, after which the window restarts.
void CameraSession::updateStatistics(Driver& d, const cam::Stream& stream) {
    const cam::StreamStatistics st = stream.statistics();
    setI(*d.stLost, static_cast<int64_t>(st.underruns));
    if (retransmits_ != nullptr) {
        setI(*retransmits_, static_cast<int64_t>(st.resentPackets));
    }
    const auto now = Clock::now();
    const double window = std::chrono::duration<double>(now - fpsStart_).count();
    if (window >= 0.5) {
        setF(*d.stFps, fpsFrames_ / window);
        setF(*d.stBandwidth, static_cast<double>(fpsBytes_) / 1000.0 / window);
        fpsFrames_ = 0;
        fpsBytes_ = 0;
        fpsStart_ = now;
    }
}

// Runs on the engine thread. Geometry, optional demosaicing and the average are computed without
// treeMutex; the lock is held only briefly to read the destination format and Bayer mode, then for
// filling the request. Complete frames give rrOK; incomplete, aborted and failed frames map to
// their own results. Only complete and incomplete frames may carry pixels.
void CameraSession::deliver(Driver& d, cam::Frame& frame) {
    const int nr = static_cast<int>(frame.cookie);
    const auto t0 = Clock::now();
    lastFrame_ = t0;
    int result = rrOK;
    switch (frame.status) {
    case cam::FrameStatus::Complete:
        break;
    case cam::FrameStatus::Incomplete:
        result = rrFrameIncomplete;
        break;
    case cam::FrameStatus::Aborted:
        result = rrAborted;
        break;
    case cam::FrameStatus::Failed:
        result = rrError;
        break;
    }
    const bool hasPixels = result == rrOK || result == rrFrameIncomplete;
    int destFormat = idpfAuto;
    int demosaicMode = 0;
    {
        std::lock_guard<std::mutex> tl(E().treeMutex);
        if (setting_ != nullptr && setting_->destFormat != nullptr) {
            destFormat = static_cast<int>(getI(*setting_->destFormat));
        }
        if (setting_ != nullptr && setting_->bayerMode != nullptr) {
            demosaicMode = static_cast<int>(getI(*setting_->bayerMode));
        }
    }

    // The camera's image as it lies in the request's memory, or converted by the host.
    ImageGeometry g;
    const uint8_t* data = static_cast<const uint8_t*>(frame.imageData);
    bool image = hasPixels && frame.format.pixelFormat != 0 &&
                 computeGeometry(frame.format.pixelFormat, frame.width, frame.height, g);
    int parity = frame.format.bayerParity;
    bool debayered = false;
    // Line padding widens every line. For example, if computeGeometry gives 640 bytes per line,
    // paddingX = 16 makes 656, and the size becomes 656 × height.
    if (image && frame.paddingX > 0) {
        g.linePitch += frame.paddingX;
        for (int c = 0; c < g.channelCount; ++c) {
            g.channels[c].linePitch = g.linePitch;
        }
        g.size = g.linePitch * g.height;
    }
    // The request still finishes with the frame's result, only without an image.
    if (image && static_cast<size_t>(g.size) > frame.imageSize) {
        image = false; // less data than the format needs: not displayable
    }
#ifdef TZDM_HAVE_IMAGING
    // RGBx888Packed maps straight to its pixel format, and destination formats above
    // idpfFormatBase map by subtracting that base. Auto and anything else leave target 0, so no
    // conversion happens.
    int target = 0;
    if (destFormat == idpfRGBx888Packed) {
        target = ibpfRGBx888Packed;
    } else if (destFormat > idpfFormatBase) {
        target = destFormat - idpfFormatBase;
    }
    ImageGeometry out;
    // Converts only a Bayer source (parity >= 0) into a three-channel target. If demosaic fails,
    // the camera's own image is delivered.
    if (image && parity >= 0 && target != 0 && computeGeometry(target, frame.width, frame.height, out) &&
        out.channelCount == 3) {
        namespace im = tzdm::imaging;
        // One buffer per request number, so converting for one request never overwrites the image
        // delivered for another.
        std::vector<uint8_t>& buf = converted_[nr];
        if (buf.size() < static_cast<size_t>(out.size) + kAlign) {
            buf.assign(static_cast<size_t>(out.size) + kAlign, 0);
        }
        const auto addr = reinterpret_cast<uintptr_t>(buf.data());
        uint8_t* dst = buf.data() + ((kAlign - (addr % kAlign)) % kAlign);
        if (im::demosaic(data, g.linePitch, frame.width, frame.height, static_cast<im::PixelFormat>(g.format),
                         static_cast<im::BayerParity>(parity), dst, out.linePitch, static_cast<im::PixelFormat>(target),
                         demosaicMode == bcmAdaptiveEdgeSensing ? im::DemosaicMode::EdgeAware
                                                                : im::DemosaicMode::Bilinear)) {
            g = out;
            data = dst;
            // Parity -1 marks the converted image as no longer Bayer in imgBayer.
            parity = -1;
            debayered = true;
        }
    }
#else
    (void)destFormat;
    (void)demosaicMode;
#endif
    // Computed on the data that is delivered: the converted image when demosaicing ran.
    const double average = image ? sampledAverage(g, data) : 0.0;
    const auto t1 = Clock::now();

    std::lock_guard<std::mutex> tl(E().treeMutex);
    if (!attached_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lk(d.reqMutex);
        // erase returns 0 when a reset, abort or timeout has already finished this request; the
        // frame is dropped then.
        if (inStream_.erase(nr) == 0) {
            return; // handed back by a reset meanwhile
        }
    }
    RequestSlot& r = *d.requests[static_cast<size_t>(nr)];
    const int64_t number = frameNr_++;
    setI(*r.result, result);
    setI(*r.state, rsReady);
    setI(*r.frameId, static_cast<int64_t>(frame.frameId));
    setI(*r.frameNr, number);
    // Nanoseconds become whole microseconds, e.g. 1,234,567 ns → 1234 µs.
    setI(*r.timeStamp, static_cast<int64_t>(frame.systemTimestampNs / 1000u));
    setI(*r.exposeStart, static_cast<int64_t>(frame.timestampNs / 1000u));
    if (exposure_ != nullptr) {
        // These are the feature values current at delivery, and the exposure is truncated to an
        // integer.
        setI(*r.exposeTime, static_cast<int64_t>(getF(*exposure_)));
    }
    if (gain_ != nullptr) {
        setF(*r.gain, getF(*gain_));
    }
    setI(*r.settingUsed, setting_ != nullptr ? setting_->list->handle : -1);
    setF(*r.imageAverage, average);
    setF(*r.missingData, 0.0);
    setI(*r.imgPixelFormat, image ? g.format : ibpfMono8);
    // Points into the request's own memory or into its converted_ buffer, both of which outlive
    // this call.
    r.imgData->pv = {image ? const_cast<uint8_t*>(data) : nullptr};
    E().touchValue(r.imgData);
    setI(*r.imgSize, image ? g.size : 0);
    setI(*r.imgChannelCount, image ? g.channelCount : 0);
    setI(*r.imgBytesPerPixel, image ? g.bytesPerPixel : 0);
    setI(*r.imgWidth, image ? g.width : 0);
    setI(*r.imgHeight, image ? g.height : 0);
    setI(*r.imgWidthTotal, image ? g.width : 0);
    setI(*r.imgHeightTotal, image ? g.height : 0);
    setI(*r.imgOffsetX, frame.offsetX);
    setI(*r.imgOffsetY, frame.offsetY);
    setI(*r.imgBayer, image ? parity : static_cast<int>(bmpUndefined));
    // Without an image, the per-channel vectors still hold one zeroed entry.
    const int channels = image ? g.channelCount : 1;
    std::vector<int64_t> off, lp, pp, bd;
    std::vector<std::string> desc;
    for (int c = 0; c < channels; ++c) {
        off.push_back(image ? g.channels[c].offset : 0);
        lp.push_back(image ? g.channels[c].linePitch : 0);
        pp.push_back(image ? g.channels[c].pixelPitch : 0);
        bd.push_back(image ? g.bitsPerChannel : 0);
        desc.emplace_back(image ? g.channels[c].desc : "");
    }
    // A vector property is touched only when its content changes.
    auto setVec = [](Property* p, const std::vector<int64_t>& v) {
        if (p->v.iv != v) {
            p->v.iv = v;
            E().touchValue(p);
        }
    };
    setVec(r.imgChannelOffset, off);
    setVec(r.imgLinePitch, lp);
    setVec(r.imgPixelPitch, pp);
    setVec(r.imgChannelBitDepth, bd);
    if (r.imgChannelDesc->v.sv != desc) {
        r.imgChannelDesc->v.sv = desc;
        E().touchValue(r.imgChannelDesc);
    }
    if (r.ipResultDebayer != nullptr) {
        setI(*r.ipResultDebayer, debayered ? iprApplied : iprNotActive);
    }
    if (r.ipResultFormat != nullptr) {
        setI(*r.ipResultFormat, debayered ? iprApplied : iprNotActive);
    }
    // Chunk data that came with the frame, under the request's names where it has them.
    if (r.chunkData != nullptr) {
        // Every chunk property is hidden for a frame without chunks and shown again for one with
        // chunks.
        for (auto& c : r.chunkData->slots) {
            if (c) {
                E().setFlag(c.get(), cflInvisible, frame.chunks.empty());
            }
        }
        // Chunks are matched to the request's properties by feature name; unmatched ones are
        // ignored. A float written into an integer property is truncated.
        for (const cam::ChunkValue& chunk : frame.chunks) {
            const std::string& name = device_->tree()[chunk.feature].name;
            Property* p = childProperty(r.chunkData, name.c_str());
            if (p == nullptr) {
                continue;
            }
            if (p->kind == ckFloatProperty) {
                setF(*p,
                     chunk.kind == cam::FeatureKind::Float ? chunk.floatValue : static_cast<double>(chunk.intValue));
            } else if (p->isInt()) {
                setI(*p,
                     chunk.kind == cam::FeatureKind::Float ? static_cast<int64_t>(chunk.floatValue) : chunk.intValue);
            }
        }
    }
    // Statistics.
    if (hasPixels) {
        setI(*d.stFrameCount, getI(*d.stFrameCount) + 1);
        fpsFrames_ += 1;
        fpsBytes_ += static_cast<int64_t>(frame.imageSize);
    }
    if (result == rrFrameIncomplete) {
        setI(*d.stIncomplete, getI(*d.stIncomplete) + 1);
    } else if (result == rrAborted) {
        setI(*d.stAborted, getI(*d.stAborted) + 1);
    } else if (result < 0) {
        setI(*d.stErrors, getI(*d.stErrors) + 1);
    }
    // The processing time, in seconds, covers the conversion work between t0 and t1.
    setF(*d.stProcTime, std::chrono::duration<double>(t1 - t0).count());
    if (stream_) {
        updateStatistics(d, *stream_);
    }
    {
        std::lock_guard<std::mutex> lk(d.reqMutex);
        // The image's geometry and pointer are published under reqMutex, together with the Ready
        // state and the results entry.
        r.geom = g;
        r.data = image ? const_cast<uint8_t*>(data) : nullptr;
        r.hasImage = image;
        r.rstate = rsReady;
        d.results.push_back(nr);
    }
    d.resultCv.notify_all();
}

// The engine thread's loop. Each pass takes the new requests from d.queue and queues them to the
// stream, or finishes them as errors. It starts or stops the stream to follow d.acquiring, then
// waits up to 50 ms for a frame. A wait that runs out checks timeouts and statistics. pumpDevice_
// keeps the camera alive while the loop runs.
void CameraSession::runEngine(Driver& d) {
    std::shared_ptr<cam::Stream> stream;
    {
        std::lock_guard<std::mutex> tl(E().treeMutex);
        stream = stream_;
        pumpDevice_ = device_;
    }
    fpsStart_ = Clock::now();
    pollProgress_ = fpsStart_;
    bool streaming = false;
    while (true) {
        std::vector<int> incoming;
        bool wanted = false;
        {
            std::unique_lock<std::mutex> lk(d.reqMutex);
            // Sleeps only when idle. While streaming, pop's 50 ms wait paces the loop.
            if (!streaming && d.queue.empty()) {
                d.engineCv.wait_for(lk, std::chrono::milliseconds(200),
                                    [&] { return d.stopEngine || !d.queue.empty() || (d.acquiring && !lost_); });
            }
            if (d.stopEngine) {
                break;
            }
            wanted = d.acquiring && !lost_;
            incoming.assign(d.queue.begin(), d.queue.end());
            d.queue.clear();
            for (int nr : incoming) {
                // Marked Capturing under reqMutex before leaving the queue's protection.
                d.requests[static_cast<size_t>(nr)]->rstate = rsCapturing;
            }
        }
        for (int nr : incoming) {
            if (!stream || lost_ || !queueRequest(d, *stream, nr)) {
                std::lock_guard<std::mutex> tl(E().treeMutex);
                if (attached_) {
                    // If the camera is lost the request reports the loss; otherwise, a missing
                    // stream or a refused queue reports an error.
                    finishLocked(d, nr, lost_ ? rrDeviceLost : rrError);
                }
            }
        }
        // Without a stream, the requests above are already finished and nothing else can happen.
        if (!stream) {
            continue;
        }
        if (wanted && !streaming) {
            // Reset at start so requests that waited before acquisition began do not time out at
            // once.
            lastFrame_ = Clock::now();
            if (stream->start() == cam::Status::Ok) {
                streaming = true;
            } else {
                // The camera refused to start: the acquisition ends, the queued requests report it.
                {
                    std::lock_guard<std::mutex> lk(d.reqMutex);
                    // Clearing acquiring makes the next pass stop wanting the stream, rather than
                    // retrying the start on every pass.
                    d.acquiring = false;
                }
                abortAll(d, *stream, lost_ ? rrDeviceLost : rrError);
                continue;
            }
        } else if (!wanted && streaming) {
            // A lost camera's stream is not stopped; its waiting requests are aborted as lost.
            if (!lost_) {
                stream->stop();
            }
            streaming = false;
            if (lost_) {
                abortAll(d, *stream, rrDeviceLost);
            }
            continue;
        }
        if (!streaming) {
            continue;
        }
        cam::Frame frame;
        const cam::Status st = stream->pop(std::chrono::milliseconds(50), frame);
        if (st == cam::Status::Ok) {
            deliver(d, frame);
        } else if (st == cam::Status::DeviceLost || lost_) {
            // The camera is gone: live mode ends, every waiting request reports it.
            {
                std::lock_guard<std::mutex> lk(d.reqMutex);
                d.acquiring = false;
            }
            // Also set here, so writes, commands and new requests are refused from now on.
            lost_ = true;
            streaming = false;
            abortAll(d, *stream, rrDeviceLost);
        } else if (st == cam::Status::Timeout) {
            checkTimeouts(d, *stream);
            std::lock_guard<std::mutex> tl(E().treeMutex);
            if (attached_) {
                updateStatistics(d, *stream);
            }
        }
    }
    // A running stream is stopped on exit unless the camera is lost. The camera reference is
    // dropped when the loop ends.
    if (streaming && stream && !lost_) {
        stream->stop();
    }
    pumpDevice_.reset();
}

// Caller holds treeMutex, as TreeUnlock requires. The flush runs unlocked. attached_ and driver_
// are checked after the lock is taken back, because close() may have run in between. Whatever is
// still in the stream then finishes as aborted.
void CameraSession::resetRequests(Driver& d) {
    std::shared_ptr<cam::Stream> stream = stream_;
    if (stream) {
        const TreeUnlock unlocked;
        stream->flush();
        stream.reset();
    }
    if (!attached_ || driver_ != &d) {
        return;
    }
    std::vector<int> waiting;
    {
        std::lock_guard<std::mutex> lk(d.reqMutex);
        for (const auto& entry : inStream_) {
            waiting.push_back(entry.first);
        }
    }
    for (int nr : waiting) {
        finishLocked(d, nr, rrAborted);
    }
}

// ------------------------------------------------------------------------------------------------------------------
// Settings: the host's properties and the camera's streamable features in the order that restores them
// ------------------------------------------------------------------------------------------------------------------

namespace {
// Files are written with this version; loading accepts versions 1 up to it.
constexpr int kCameraSettingsVersion = 1;
// 16 << 20 = 16,777,216 bytes; larger files are rejected before parsing.
constexpr size_t kMaxSettingsFile = 16u << 20;

// A camera value as text: enumeration entries and booleans by name, numbers in full precision.
std::string featureText(const Property& p) {
    char buf[64];
    if (p.kind == ckFloatProperty) {
        std::snprintf(buf, sizeof buf, "%.17g", getF(p));
        return buf;
    }
    if (p.isInt()) {
        std::string name;
        if (!p.idict.empty() && dictText(p, getI(p), name)) {
            return name;
        }
        std::snprintf(buf, sizeof buf, "%" PRId64, getI(p));
        return buf;
    }
    return getS(p);
}
} // namespace

// Writes the XML: host properties first, then the camera's features in persistenceOrder. A camera
// feature is written only when it is read-write, has a component, and is implemented, available
// and holds a valid value. The file goes to path + ".tmp" first and is then renamed, so a failed
// save leaves any existing file untouched.
int CameraSession::saveSetting(Driver& d, const std::string& path) {
    if (!attached_ || setting_ == nullptr || !device_) {
        return DMR_DEV_NOT_OPEN;
    }
    pugi::xml_document doc;
    auto root = doc.append_child("tzSettings");
    root.append_attribute("version") = kCameraSettingsVersion;
    root.append_attribute("product") = d.dev.model.product.c_str();
    root.append_attribute("family") = d.dev.model.family.c_str();
    root.append_attribute("layout") = d.layout;
    // Marks the file as a camera setting; loadSetting rejects files without this mark.
    root.append_attribute("camera") = 1;
    auto sn = root.append_child("Setting");
    sn.append_attribute("name") = setting_->list->name.c_str();
    sn.append_attribute("basedOn") = "";
    // The host's properties first (they never depend on the camera's), then the camera's in restoring order.
    std::vector<std::pair<std::string, Property*>> host;
    collectHost(setting_->list, "", host);
    for (auto& [pp, p] : host) {
        auto pn = sn.append_child("P");
        pn.append_attribute("path") = pp.c_str();
        pn.append_child("v").text().set(featureText(*p).c_str());
    }
    const cam::FeatureTree& tree = device_->tree();
    for (cam::FeatureIndex i : tree.persistenceOrder()) {
        const cam::FeatureInfo& info = tree[i];
        if (info.access != cam::AccessMode::ReadWrite || i >= handles_.size()) {
            continue;
        }
        const cam::FeatureState st = device_->state(i);
        Component* c = E().lookup(handles_[i]);
        if (c == nullptr || !c->isProperty() || !st.implemented || !st.available || !st.valueValid) {
            continue;
        }
        auto pn = sn.append_child("P");
        // The path is relative to the setting list, so loadSetting can find it again with
        // findComponent.
        pn.append_attribute("path") = relativePath(c, setting_->list).c_str();
        pn.append_child("v").text().set(featureText(*static_cast<Property*>(c)).c_str());
    }
    const auto slash = path.find_last_of('/');
    // A directory is created only for a slash past position 0; "/x.xml" has its slash at 0 and
    // creates none.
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

// Checks run in order: the file exists, is at most 16 MiB and parses; the root and version are
// valid; layout and product match; the camera mark is present and the version is not newer; the
// setting name matches. Every P entry is then resolved before anything changes, so one unknown
// path or bad host value rejects the whole file.
int CameraSession::loadSetting(Driver& d, const std::string& path) {
    if (!attached_ || setting_ == nullptr || !device_) {
        return DMR_DEV_NOT_OPEN;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return DMR_SETTING_NOT_FOUND;
    }
    if (static_cast<size_t>(st.st_size) > kMaxSettingsFile) {
        return PH_INVALID_FILE_CONTENT;
    }
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) {
        return PH_INVALID_FILE_CONTENT;
    }
    auto root = doc.child("tzSettings");
    if (!root || root.attribute("version").as_int(-1) < 1) {
        return PH_INVALID_FILE_CONTENT;
    }
    if (root.attribute("layout").as_int(-1) != d.layout ||
        d.dev.model.product != root.attribute("product").as_string()) {
        return PH_INCOMPATIBLE_COMPONENTS;
    }
    if (root.attribute("camera").as_int(0) != 1 || root.attribute("version").as_int(-1) > kCameraSettingsVersion) {
        return PH_INCOMPATIBLE_COMPONENTS;
    }
    auto sn = root.child("Setting");
    if (!sn || std::string(sn.attribute("name").as_string()) != setting_->list->name) {
        return PH_INVALID_FILE_CONTENT;
    }
    // Check everything before anything changes.
    std::vector<std::pair<Property*, ValueSet>> hostValues;
    std::vector<std::pair<cam::FeatureIndex, std::string>> cameraValues;
    for (auto pn = sn.child("P"); pn; pn = pn.next_sibling("P")) {
        Component* c = findComponent(setting_->list, pn.attribute("path").as_string(), smAnyComponent, 0);
        if (c == nullptr || !c->isProperty()) {
            return PH_INVALID_FILE_CONTENT;
        }
        auto* p = static_cast<Property*>(c);
        const std::string text = pn.child("v").text().as_string();
        if (p->remoteWrite) {
            // Found by the component's name in the feature tree. The file's path only has to reach
            // a component whose name the tree knows.
            auto idx = device_->tree().find(p->name);
            if (!idx) {
                return PH_INVALID_FILE_CONTENT;
            }
            cameraValues.emplace_back(*idx, text);
        } else {
            ValueSet vs;
            if (parseText(*p, text, vs) != 0 || writeValues(*p, 0, vs, false, true) != 0) {
                return PH_INVALID_FILE_CONTENT;
            }
            hostValues.emplace_back(p, std::move(vs));
        }
    }
    // Host values are applied only after every entry has passed its checks.
    for (auto& [p, vs] : hostValues) {
        writeValues(*p, 0, vs, false);
    }
    // The camera's features in the file's order (the order that restores them); one the camera does not take now
    // (e.g. unavailable in the restored mode) is skipped, any other refusal is reported.
    std::shared_ptr<cam::GenICamDevice> device = device_;
    int rc = 0;
    {
        // Every camera value is sent unlocked as text, the form featureText wrote.
        const TreeUnlock unlocked;
        for (const auto& [idx, text] : cameraValues) {
            const cam::Status s = device->writeString(idx, text);
            // The first error is kept; NotWritable is tolerated. For statuses Ok, NotWritable, A,
            // B, the result comes from A, and a lost camera ends the loop.
            if (s != cam::Status::Ok && s != cam::Status::NotWritable && rc == 0) {
                rc = cam::componentErrorCode(s);
            }
            if (s == cam::Status::DeviceLost) {
                break;
            }
        }
        device.reset();
    }
    return rc;
}

// ------------------------------------------------------------------------------------------------------------------
// Library hooks
// ------------------------------------------------------------------------------------------------------------------

void updateCameraDevices(std::unique_lock<std::mutex>& tl) {
    // The caller holds tl, and discovery runs with it released. On return the registry holds what
    // was found, and the device list has changed only through the registry's update result.
    Library& lib = Library::get();
    Cameras& cs = cameras();
    if (!lib.initialized) {
        return;
    }
    if (!cs.registry) {
        // The serials of the devices already listed are passed to the new registry.
        std::vector<std::string> reserved;
        for (auto& d : lib.devices) {
            reserved.push_back(d->model.serial);
        }
        cs.registry = std::make_unique<cam::DeviceRegistry>(reserved);
    }
    cam::DiscoveryConfig config = cam::DiscoveryConfig::fromEnvironment();
    config.gige = config.gige || cs.gigeDiscovery;
    cam::DeviceRegistry* registry = cs.registry.get();
    std::vector<cam::DeviceInfo> found;
    tl.unlock();
    try {
        found = cam::discoverDevices(config);
    } catch (...) {
        found.clear(); // a failing transport finds nothing
    }
    tl.lock();
    // The registry pointer changes when shutdownCameras ran during discovery; the results are then
    // dropped.
    if (!lib.initialized || cs.registry.get() != registry) {
        return;
    }
    const cam::DeviceRegistry::UpdateResult result = registry->update(found);
    // Cameras are only ever appended. One that disappears stays listed and only changes state.
    for (size_t index : result.appended) {
        addCamera(index, registry->entry(index).info);
    }
    for (size_t index : result.stateChanged) {
        DeviceRecord* d = recordOf(index);
        if (d == nullptr) {
            continue;
        }
        const bool present = registry->entry(index).present;
        // An open camera that was lost stays unreachable until it is closed and found again.
        const bool lostWhileOpen = d->driver && d->camera && present && getI(*d->state) == dsUnreachable;
        if (!lostWhileOpen) {
            setI(*d->state, present ? dsPresent : dsUnreachable);
        }
    }
    for (size_t index : result.infoChanged) {
        if (DeviceRecord* d = recordOf(index)) {
            updateDeviceProperties(*d, registry->entry(index).info);
        }
    }
    // The driver list is rebuilt only when a camera was added.
    if (!result.appended.empty()) {
        lib.updateDriversList();
    }
}

// Fills the driver list's path and version and adds the GigE switch. Its onChange only stores the
// value; the next updateCameraDevices reads it.
void describeCameraDriver(List* driver) {
    if (Property* p = childProperty(driver, "FullPath")) {
        setS(*p, cam::transportLibraryPath());
    }
    if (Property* p = childProperty(driver, "Version")) {
        setS(*p, cam::transportVersion());
    }
    driver->contentDescriptor = "GenICam cameras (GigE Vision, USB3 Vision)";
    Property* gige =
        addBool(driver, "GigEVisionDiscovery", cameras().gigeDiscovery,
                "Searches every network interface for GigE Vision cameras (broadcast) when the device list "
                "is updated");
    gige->onChange.push_back([](Property& p) { cameras().gigeDiscovery = getI(p) != 0; });
}

// Opens the camera with tl released. After relocking, the record is looked up again by handle,
// because d may no longer be valid. A lost camera is marked unreachable and reported absent; a
// busy camera gives DMR_DEV_IN_USE. On success, the registry is refined with the opened camera's
// info, the device properties follow it, and the session is stored in d->camera.
int openCamera(std::unique_lock<std::mutex>& tl, HDEV hDev, DeviceRecord*& d) {
    Cameras& cs = cameras();
    const size_t index = static_cast<size_t>(d->model.cameraIndex);
    // Fails when there is no registry or the index is outside it.
    if (!cs.registry || index >= cs.registry->size()) {
        return DMR_DEV_OPEN_FAILED;
    }
    const cam::DeviceRegistry::Entry entry = cs.registry->entry(index);
    if (!entry.present) {
        return DMR_DEV_ABSENT;
    }
    cam::Status status = cam::Status::CameraError;
    std::unique_ptr<cam::GenICamDevice> device;
    tl.unlock();
    try {
        device = cam::GenICamDevice::open(entry.info, cam::OpenOptions{}, &status);
    } catch (...) {
        device.reset();
        status = cam::Status::CameraError;
    }
    tl.lock();
    d = Library::get().deviceByHandle(hDev);
    if (d == nullptr || d->model.cameraIndex != static_cast<int>(index) || !cs.registry) {
        return DMR_DEV_OPEN_FAILED; // the library was closed meanwhile (no listener yet: released under the lock)
    }
    if (!device) {
        if (status == cam::Status::DeviceLost) {
            cs.registry->markUnreachable(index);
            setI(*d->state, dsUnreachable);
            return DMR_DEV_ABSENT;
        }
        return status == cam::Status::Busy ? DMR_DEV_IN_USE : DMR_DEV_OPEN_FAILED;
    }
    cs.registry->refine(index, device->info());
    updateDeviceProperties(*d, cs.registry->entry(index).info);
    d->camera = std::make_shared<CameraSession>(*d, index, std::move(device));
    return 0;
}

// The registry is reset under treeMutex, so a discovery running unlocked sees the changed pointer.
// The transports are shut down after the lock is released.
void shutdownCameras() {
    {
        std::lock_guard<std::mutex> tl(E().treeMutex);
        cameras().registry.reset();
        cameras().gigeDiscovery = false; // the next DMR_Init starts without broadcasts again
    }
    cam::shutdownTransports();
}

#else // no camera transport in this build: no cameras

// Without a camera transport, discovery adds nothing, the driver list is left as it is, and
// opening a camera fails.
void updateCameraDevices(std::unique_lock<std::mutex>&) {}

void describeCameraDriver(List*) {}

int openCamera(std::unique_lock<std::mutex>&, HDEV, DeviceRecord*&) {
    return DMR_DEV_OPEN_FAILED;
}

void shutdownCameras() {}

#endif

} // namespace tzdm
