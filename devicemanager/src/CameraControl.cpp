// The camera features that act on the images (see CameraControl.h).
#include "CameraControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>

namespace tzdm {

using LensClock = std::chrono::steady_clock;

// One motor of the lens: positions 0..1000, driven by commands that run one after the other, each for its drive time
// at its speed. The position is worked out from the clock whenever it is needed (a read, a frame), so it moves while
// a command runs without a thread of its own.
struct LensMotor {
    struct Drive {
        LensClock::time_point start, end;
        double stepsPerUs = 0; // signed: forward is positive
    };
    double settled = 0;        // where the motor is once the drives before the queue's first are done
    std::deque<Drive> pending; // queued and running drives, in order

    // Adds a drive after the ones already queued (a command given while the motor runs follows the running one).
    void queue(LensClock::time_point now, double durationUs, double stepsPerUs) {
        at(now);
        const LensClock::time_point start = pending.empty() ? now : std::max(now, pending.back().end);
        const auto span =
            std::chrono::duration_cast<LensClock::duration>(std::chrono::duration<double, std::micro>(durationUs));
        pending.push_back({start, start + span, stepsPerUs});
    }
    // Stops the motor where it is now.
    void stop(LensClock::time_point now) {
        settled = at(now);
        pending.clear();
    }
    // The position at `now`; drives that have ended are folded in (each stops at the ends of the range).
    double at(LensClock::time_point now) {
        while (!pending.empty() && pending.front().end <= now) {
            const Drive& d = pending.front();
            settled = travel(settled, d, d.end);
            pending.pop_front();
        }
        return pending.empty() || now <= pending.front().start ? settled : travel(settled, pending.front(), now);
    }

private:
    static double travel(double from, const Drive& d, LensClock::time_point until) {
        const double us = std::chrono::duration<double, std::micro>(until - d.start).count();
        return std::clamp(from + d.stepsPerUs * std::max(0.0, us), 0.0, 1000.0);
    }
};

// Everything of one setting's camera that acts on its frames. Owned by SettingNodes; its properties belong to the tree
// and live as long as the setting. All members are guarded by Engine::treeMutex.
struct ActingFeatures {
    bool genicam = true;
    // Automatic exposure and gain.
    Property* exposureAuto = nullptr; // GenICam: 0 Off, 1 Once, 2 Continuous; device specific: 0 Off, 1 On
    Property* gainAuto = nullptr;     // GenICam: banked by "GainSelector" (bank 0: analog); device specific: 0/1
    Property* target = nullptr;       // "tzExposureAutoAverageGrey" (percent) / "DesiredAverageGreyValue" (0..255)
    Property* exposeLower = nullptr;
    Property* exposeUpper = nullptr;
    Property* gainLower = nullptr;
    Property* gainUpper = nullptr;
    Property* speed = nullptr;          // "ControllerSpeed"
    Property* controllerGain = nullptr; // "ControllerParameter/ControllerGain" (speed "User")
    Property* delay = nullptr;          // "ControllerDelay_Images"
    Property* aoiMode = nullptr;        // "AutoControlParameters/AoiMode"
    Property* aoi[4] = {};              // "AutoControlParameters/Aoi" X, Y, W, H (sensor pixels)
    int64_t controllerFrames = 0;
    Property* balanceWhiteAuto = nullptr; // 0 Off, 1 Once, 2 Continuous
    // Look-up tables.
    Property* lutSelector = nullptr;
    Property* lutEnable = nullptr; // banked by the selector
    Property* lutIndex = nullptr;
    Property* lutValue = nullptr;
    Property* lutAll = nullptr;
    bool colourLuts = false;
    std::vector<std::vector<int64_t>> luts; // decoded from the banks of "LUTValueAll", which hold the tables
    std::vector<std::string> lutData;       // the bank data each table was decoded from
    uint64_t lutVersion = 1;
    uint64_t lutBuilt = 0;
    std::shared_ptr<const CameraLut> lut;
    // Sequencer.
    Property* seqMode = nullptr;
    Property* seqConfig = nullptr;
    Property* seqStart = nullptr;
    Property* seqActive = nullptr;
    Property* seqNext = nullptr;          // banked by "SequencerSetSelector"
    Property* seqFeatureEnable = nullptr; // banked by "SequencerFeatureSelector": 0 exposure, 1 gain
    // The sets' stored values, one bank per set of "SequencerSetSelector": features of the tree, so that settings
    // and user sets keep them like any other banked feature.
    Property* seqExposure = nullptr;
    Property* seqGain = nullptr; // the analog gain
    int seqSets = 0;
    // Lens: the motors of focus, zoom and iris.
    bool lens = false;
    LensMotor motors[3];
    Property* lensPosition = nullptr; // "tzDrivePosition", banked by "tzDriveSelector"
    Property* irisMode = nullptr;     // 0 Off, 1 Manual, 2 Auto
    Property* irisLevelMin = nullptr;
    Property* irisLevelMax = nullptr;
    // Colour transformation.
    Property* ctEnable = nullptr;
    Property* ctValue = nullptr; // banked by "ColorTransformationValueSelector": Gain00 .. Gain22
    // Inputs of the frame rate model (bound once the tree is complete; null = the camera has none).
    bool rateInputsBound = false;
    Property* clock = nullptr;
    Property* exposeMode = nullptr;
    Property* limitMode = nullptr;
    Property* linkSpeed = nullptr;
    Property* streamBandwidth = nullptr;
};

namespace {

using Dict = std::vector<std::pair<std::string, int64_t>>;

Engine& E() {
    return Engine::get();
}

Property* ro(Property* p) {
    p->flags &= ~static_cast<unsigned>(cflWriteable);
    p->persistent = false;
    return p;
}

ActingFeatures& features(SettingNodes& s) {
    if (!s.acting) {
        s.acting = std::make_shared<ActingFeatures>();
    }
    return *s.acting;
}

Property* prop(List* base, const std::string& name) {
    Component* c = findComponent(base, name, 0, SEARCH_DEPTH_UNLIMITED);
    return c != nullptr && c->isProperty() ? static_cast<Property*>(c) : nullptr;
}

// Values and flags of one selector bank, whether or not it is the selected one.
const ValueSet* bankOf(const Property& p, int64_t key) {
    if (p.bankSelector == nullptr || p.activeBank == key) {
        return &p.v;
    }
    auto it = p.banks.find(key);
    return it != p.banks.end() ? &it->second : nullptr;
}

double bankF(const Property& p, int64_t key) {
    const ValueSet* b = bankOf(p, key);
    return b != nullptr && !b->fv.empty() ? b->fv[0] : getF(p);
}

int64_t bankI(const Property& p, int64_t key) {
    const ValueSet* b = bankOf(p, key);
    return b != nullptr && !b->iv.empty() ? b->iv[0] : getI(p);
}

void setBankF(Property& p, int64_t key, double value) {
    if (p.bankSelector == nullptr || p.activeBank == key) {
        setF(p, value);
    } else {
        p.banks[key].fv = {value};
    }
}

void setBankI(Property& p, int64_t key, int64_t value) {
    if (p.bankSelector == nullptr || p.activeBank == key) {
        setI(p, value);
    } else {
        p.banks[key].iv = {value};
    }
}

void setBankFlag(Property& p, int64_t key, unsigned flag, bool on) {
    if (p.bankSelector == nullptr || p.activeBank == key) {
        E().setFlag(&p, flag, on);
        return;
    }
    ValueSet& b = p.banks[key];
    const unsigned f = b.flags != 0 ? b.flags : p.flags;
    b.flags = on ? (f | flag) : (f & ~flag);
}

// Limits of a float bank (falls back to the property's own).
void bankLimitsF(const Property& p, int64_t key, double& mn, double& mx) {
    const ValueSet* b = bankOf(p, key);
    const ValueSet& v = b != nullptr && b->hasMin ? *b : p.v;
    mn = v.hasMin ? v.fmin : 0.0;
    mx = v.hasMax ? v.fmax : 1e9;
}

double limitValue(const Property* p, double fallback) {
    if (p == nullptr) {
        return fallback;
    }
    return p->kind == ckFloatProperty ? getF(*p) : static_cast<double>(getI(*p));
}

bool isMonoRaw(int format) {
    return format == ibpfMono8 || format == ibpfMono16 || format == ibpfMono10 || format == ibpfMono12;
}

// Colour of a mosaic site (0 red, 1 green, 2 blue) for parity GR, RG, BG, GB at (x, y).
inline int siteColour(int parity, int x, int y) {
    static const int table[4][2][2] = {
        {{1, 0}, {2, 1}}, // GR
        {{0, 1}, {1, 2}}, // RG
        {{2, 1}, {1, 0}}, // BG
        {{1, 2}, {0, 1}}, // GB
    };
    return table[parity & 3][y & 1][x & 1];
}

// The composite tables of the enabled LUTs (null when none is enabled).
std::shared_ptr<const CameraLut> buildLut(const ActingFeatures& cf) {
    const size_t n = cf.luts.size();
    std::vector<bool> on(n, false);
    bool any = false;
    for (size_t k = 0; k < n; ++k) {
        on[k] = bankI(*cf.lutEnable, static_cast<int64_t>(k)) != 0;
        any = any || on[k];
    }
    if (!any) {
        return nullptr;
    }
    auto lut = std::make_shared<CameraLut>();
    lut->version = cf.lutVersion;
    lut->perChannel = cf.colourLuts;
    auto lookup = [&](size_t k, int value12) {
        const int idx = std::clamp(value12 >> 2, 0, CameraLut::kEntries - 1);
        return static_cast<int>(std::clamp<int64_t>(cf.luts[k][static_cast<size_t>(idx)], 0, CameraLut::kMaxValue));
    };
    for (int c = 0; c < (cf.colourLuts ? 3 : 1); ++c) {
        auto& t = lut->tables[static_cast<size_t>(c)];
        t.resize(CameraLut::kEntries);
        for (int i = 0; i < CameraLut::kEntries; ++i) {
            int v = i * 4 + (i >> 8); // the 10-bit input on the 12-bit scale
            v = on[0] ? lookup(0, i * 4) : v;
            if (cf.colourLuts) {
                v = on[static_cast<size_t>(c) + 1] ? lookup(static_cast<size_t>(c) + 1, v) : v;
            } else {
                // Mono: the enabled tables one after the other.
                for (size_t k = 1; k < n; ++k) {
                    v = on[k] ? lookup(k, v) : v;
                }
            }
            t[static_cast<size_t>(i)] = static_cast<uint16_t>(v);
        }
    }
    return lut;
}

std::string encodeLut(const std::vector<int64_t>& t) {
    std::string all(t.size() * 4, '\0');
    for (size_t i = 0; i < t.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            all[i * 4 + static_cast<size_t>(b)] = static_cast<char>((t[i] >> (8 * b)) & 0xFF);
        }
    }
    return all;
}

// The selected table into "LUTValueAll" (its selected bank).
void showLutAll(ActingFeatures& cf) {
    const auto& t = cf.luts[static_cast<size_t>(
        std::clamp<int64_t>(getI(*cf.lutSelector), 0, static_cast<int64_t>(cf.luts.size()) - 1))];
    std::string all = encodeLut(t);
    if (cf.lutAll->v.sv.empty() || cf.lutAll->v.sv[0] != all) {
        cf.lutAll->v.sv = {all};
        E().touchValue(cf.lutAll);
    }
}

// Decodes every table whose bank data changed (a write, a loaded setting): as many little-endian words as the data
// holds, each clipped to the value range. Returns whether a table changed.
bool syncLuts(ActingFeatures& cf) {
    bool changed = false;
    for (size_t k = 0; k < cf.luts.size(); ++k) {
        const ValueSet* b = bankOf(*cf.lutAll, static_cast<int64_t>(k));
        if (b == nullptr || b->sv.empty() || b->sv[0] == cf.lutData[k]) {
            continue;
        }
        const std::string& data = b->sv[0];
        auto& t = cf.luts[k];
        for (size_t i = 0; i < t.size() && (i + 1) * 4 <= data.size(); ++i) {
            uint32_t w = 0;
            for (int n = 0; n < 4; ++n) {
                w |= static_cast<uint32_t>(static_cast<uint8_t>(data[i * 4 + static_cast<size_t>(n)])) << (8 * n);
            }
            t[i] = std::clamp<int64_t>(static_cast<int32_t>(w), 0, CameraLut::kMaxValue);
        }
        cf.lutData[k] = data;
        changed = true;
    }
    if (changed) {
        ++cf.lutVersion;
    }
    return changed;
}

std::vector<int64_t>& selectedLut(ActingFeatures& cf) {
    return cf.luts[static_cast<size_t>(
        std::clamp<int64_t>(getI(*cf.lutSelector), 0, static_cast<int64_t>(cf.luts.size()) - 1))];
}

size_t selectedIndex(const ActingFeatures& cf) {
    return static_cast<size_t>(std::clamp<int64_t>(getI(*cf.lutIndex), 0, CameraLut::kEntries - 1));
}

} // namespace

// ------------------------------------------------------------------------------------------------------------------
// Tree builders
// ------------------------------------------------------------------------------------------------------------------

void buildCameraLut(Driver& drv, SettingNodes& s, List* gc) {
    ActingFeatures& cf = features(s);
    const bool colour = drv.dev.model.colour;
    List* lc = E().addList(gc, "LUTControl", "Look-up tables in the camera");
    Dict names = colour ? Dict{{"Luminance", 0}, {"Red", 1}, {"Green", 2}, {"Blue", 3}}
                        : Dict{{"Luminance", 0}, {"LUT1", 1}, {"LUT2", 2}};
    cf.colourLuts = colour;
    cf.lutSelector =
        addEnum(lc, "LUTSelector", names, 0,
                colour ? "Selects the look-up table: \"Luminance\" maps every pixel, \"Red\", \"Green\" and \"Blue\" "
                         "then map the pixels of their colour"
                       : "Selects the look-up table; the enabled tables are applied one after the other in this order",
                true, visLevel1, true);
    cf.lutEnable = addBool(lc, "LUTEnable", false, "Applies the selected look-up table to the images", true, visLevel1);
    cf.lutIndex = addInt(lc, "LUTIndex", 0, 0, CameraLut::kEntries - 1,
                         "The entry of the table to access (10-bit input)", true, visLevel1, true);
    cf.lutValue = addInt(lc, "LUTValue", 0, 0, CameraLut::kMaxValue, "The value of the selected entry (12-bit output)",
                         true, visLevel1, true);
    cf.lutAll = addString(lc, "LUTValueAll", "", "All entries of the selected table (32-bit little-endian words)", true,
                          visLevel2);
    cf.lutAll->flags |= cflBinaryData;
    cf.lutAll->binaryMaxSize = CameraLut::kEntries * 4;
    cf.lutIndex->persistent = false;
    cf.lutValue->persistent = false;
    // The tables themselves: one bank of "LUTValueAll" per table, stored with the settings.
    cf.luts.assign(names.size(), std::vector<int64_t>(CameraLut::kEntries));
    for (auto& t : cf.luts) {
        for (size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<int64_t>(i * 4 + (i >> 8)); // identity on the 12-bit scale
        }
    }
    cf.lutData.assign(names.size(), encodeLut(cf.luts[0]));
    cf.lutAll->v.sv = {cf.lutData[0]};
    bindSelector(*cf.lutSelector, {cf.lutEnable, cf.lutAll});
    ActingFeatures* c = &cf;
    auto showEntry = [c](Property&) {
        syncLuts(*c);
        c->lutValue->v.iv = {selectedLut(*c)[selectedIndex(*c)]};
        E().touchValue(c->lutValue);
    };
    // After the banks switched (bindSelector's hook runs first).
    cf.lutSelector->onChange.push_back(showEntry);
    cf.lutIndex->onChange.push_back(showEntry);
    cf.lutValue->onChange.push_back([c](Property& p) {
        syncLuts(*c);
        auto& t = selectedLut(*c);
        const size_t i = selectedIndex(*c);
        if (t[i] != getI(p)) {
            t[i] = getI(p);
            showLutAll(*c);
            syncLuts(*c);
        }
    });
    cf.lutAll->onChange.push_back([c](Property&) {
        // A whole table at once.
        if (syncLuts(*c)) {
            showLutAll(*c); // clipped values
            c->lutData[static_cast<size_t>(std::clamp<int64_t>(
                getI(*c->lutSelector), 0, static_cast<int64_t>(c->luts.size()) - 1))] = getS(*c->lutAll);
            c->lutValue->v.iv = {selectedLut(*c)[selectedIndex(*c)]};
            E().touchValue(c->lutValue);
        }
    });
    cf.lutEnable->onChange.push_back([c](Property&) { ++c->lutVersion; });
    linkSelector(*cf.lutSelector, *cf.lutIndex);
    linkSelector(*cf.lutSelector, *cf.lutValue);
    linkSelector(*cf.lutIndex, *cf.lutValue);
    Property dummy;
    showEntry(dummy);
}

void buildSequencer(Driver& drv, SettingNodes& s, List* gc) {
    ActingFeatures& cf = features(s);
    const bool sec = drv.dev.model.secondNames;
    constexpr int kSets = 4;
    List* sc = E().addList(gc, "SequencerControl", "Sets of exposure and gain applied frame by frame");
    cf.seqMode =
        addEnum(sc, "SequencerMode", {{"Off", 0}, {"On", 1}}, 0,
                "Runs the sequencer: every frame uses the current set, then its next set", true, visLevel1, true);
    cf.seqConfig =
        addEnum(sc, "SequencerConfigurationMode", {{"Off", 0}, {"On", 1}}, 0,
                "Allows the sets to be loaded and saved (only while the sequencer is off)", true, visLevel1, true);
    Property* sfs = addEnum(sc, "SequencerFeatureSelector",
                            {{sec ? "ExposureTimeAbs" : "ExposureTime", 0}, {sec ? "GainAbs" : "Gain", 1}}, 0,
                            "Selects a feature switched by the sequencer", true, visLevel1, true);
    cf.seqFeatureEnable =
        addBool(sc, "SequencerFeatureEnable", true, "Whether the selected feature is switched", true, visLevel1);
    bindSelector(*sfs, {cf.seqFeatureEnable});
    Property* sss =
        addInt(sc, "SequencerSetSelector", 0, 0, kSets - 1, "Selects the set to configure", true, visLevel1, true);
    cf.seqNext =
        addInt(sc, "SequencerSetNext", 1, 0, kSets - 1, "The set that follows the selected one", true, visLevel1, true);
    bindSelector(*sss, {cf.seqNext});
    for (int64_t k = 0; k < kSets; ++k) {
        cf.seqNext->banks[k].iv = {(k + 1) % kSets};
    }
    cf.seqNext->v.iv = {1};
    Property* expo = s.exposure;
    Property* gain = s.gain;
    double eMin = 0, eMax = 0, gMin = 0, gMax = 0;
    bankLimitsF(*expo, expo->activeBank, eMin, eMax);
    bankLimitsF(*gain, 0, gMin, gMax);
    cf.seqSets = kSets;
    cf.seqExposure = addFloat(sc, "tzSequencerSetExposureTime", 10000.0, eMin, eMax,
                              "The exposure time stored in the selected set", true, visLevel3, "%.1f");
    cf.seqGain = addFloat(sc, "tzSequencerSetGain", 0.0, gMin, gMax, "The analog gain stored in the selected set", true,
                          visLevel3, "%.2f");
    bindSelector(*sss, {cf.seqExposure, cf.seqGain});
    for (int64_t k = 0; k < kSets; ++k) {
        cf.seqExposure->banks[k].fv = {10000.0};
        cf.seqGain->banks[k].fv = {0.0};
    }
    ActingFeatures* c = &cf;
    auto configuring = [c]() { return getI(*c->seqConfig) == 1; };
    Method* ssave = E().addMethod(
        sc, "SequencerSetSave@i", "Stores the current values of the switched features into the selected set",
        [c, sss, expo, gain, configuring](const std::vector<std::string>&) {
            if (!configuring()) {
                return static_cast<int>(PH_NO_WRITE_RIGHTS);
            }
            const int64_t set = std::clamp<int64_t>(getI(*sss), 0, kSets - 1);
            if (bankI(*c->seqFeatureEnable, 0) != 0) {
                setBankF(*c->seqExposure, set, getF(*expo));
            }
            if (bankI(*c->seqFeatureEnable, 1) != 0) {
                setBankF(*c->seqGain, set, bankF(*gain, 0)); // the analog gain
            }
            return 0;
        },
        visLevel1);
    Method* sload = E().addMethod(
        sc, "SequencerSetLoad@i", "Makes the selected set's values the current values of the switched features",
        [c, sss, expo, gain, configuring](const std::vector<std::string>&) {
            if (!configuring()) {
                return static_cast<int>(PH_NO_WRITE_RIGHTS);
            }
            const int64_t set = std::clamp<int64_t>(getI(*sss), 0, kSets - 1);
            if (bankI(*c->seqFeatureEnable, 0) != 0) {
                setF(*expo, bankF(*c->seqExposure, set));
            }
            if (bankI(*c->seqFeatureEnable, 1) != 0) {
                setBankF(*gain, 0, bankF(*c->seqGain, set));
            }
            return 0;
        },
        visLevel1);
    linkSelector(*sss, *ssave);
    linkSelector(*sss, *sload);
    // Configuration and running exclude each other.
    cf.seqConfig->validate = [c](Property&, const ValueSet& nv) -> int {
        return (!nv.iv.empty() && nv.iv[0] == 1 && getI(*c->seqMode) == 1) ? static_cast<int>(PH_VALIDATION_FAILED) : 0;
    };
    cf.seqMode->validate = [c](Property&, const ValueSet& nv) -> int {
        return (!nv.iv.empty() && nv.iv[0] == 1 && getI(*c->seqConfig) == 1) ? static_cast<int>(PH_VALIDATION_FAILED)
                                                                             : 0;
    };
    cf.seqActive =
        ro(addInt(sc, "SequencerSetActive", 0, 0, kSets - 1, "The set of the latest frame", false, visLevel1, true));
    cf.seqStart = addInt(sc, "SequencerSetStart", 0, 0, kSets - 1, "The first set after the sequencer starts", true,
                         visLevel1, true);
    addInt(sc, "SequencerPathSelector", 0, 0, 0, "Selects the path", true, visLevel2, true);
    addEnum(sc, "SequencerTriggerSource", {{"FrameStart", 0}}, 0, "What advances the sequencer", true, visLevel2, true);
    addEnum(sc, "SequencerTriggerActivation", {{"RisingEdge", 0}}, 0, "The edge that advances it", true, visLevel2,
            true);
}

void buildColourTransformation(Driver&, SettingNodes& s, List* gc) {
    ActingFeatures& cf = features(s);
    List* ct = E().addList(gc, "ColorTransformationControl", "Colour transformation in the camera");
    addEnum(ct, "ColorTransformationSelector", {{"RGBtoRGB", 0}}, 0, "Selects the transformation", true, visLevel1,
            true);
    cf.ctEnable = addBool(ct, "ColorTransformationEnable", false,
                          "Applies the matrix to the camera's RGB output (pixel format \"RGB8\")", true, visLevel1);
    Dict gains;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            gains.emplace_back("Gain" + std::to_string(r) + std::to_string(c), r * 3 + c);
        }
    }
    Property* cvs =
        addEnum(ct, "ColorTransformationValueSelector", gains, 0, "Selects a matrix element", true, visLevel1, true);
    cf.ctValue =
        addFloat(ct, "ColorTransformationValue", 1.0, -8.0, 8.0,
                 "The selected matrix element (row: output colour, column: input colour)", true, visLevel1, "%.4f");
    bindSelector(*cvs, {cf.ctValue});
    for (int k = 0; k < 9; ++k) {
        cf.ctValue->banks[k].fv = {(k % 4 == 0) ? 1.0 : 0.0};
    }
    s.lockedWhileStreaming.push_back(cf.ctEnable);
    s.lockedWhileStreaming.push_back(cvs);
    s.lockedWhileStreaming.push_back(cf.ctValue);
}

// The motors' positions at `now` into "tzDrivePosition" (every motor's bank).
void showLensPositions(ActingFeatures& cf, LensClock::time_point now) {
    for (int64_t k = 0; k < 3; ++k) {
        const auto pos = static_cast<int64_t>(std::lround(cf.motors[k].at(now)));
        if (bankI(*cf.lensPosition, k) != pos) {
            setBankI(*cf.lensPosition, k, pos);
        }
    }
}

void buildLensControl(Driver&, SettingNodes& s, List* gc) {
    ActingFeatures& cf = features(s);
    cf.lens = true;
    cf.motors[0].settled = 500.0;  // focus: sharp
    cf.motors[1].settled = 0.0;    // zoom: wide
    cf.motors[2].settled = 1000.0; // iris: open
    List* lens = E().addList(gc, "tzLensControl", "The motorised lens");
    addEnum(lens, "tzIrisType", {{"tzDCIris", 0}, {"tzVideoIris", 1}, {"tzPIris", 2}}, 0, "The iris type", true,
            visLevel1, true);
    cf.irisMode = addEnum(lens, "tzIrisMode", {{"Off", 0}, {"Manual", 1}, {"Auto", 2}}, 0, "How the iris is driven",
                          true, visLevel1, true);
    cf.irisMode->description = "How the iris is driven: Off, manually or by the image brightness (Auto: the iris "
                               "opens below tzIrisSignalLevelMin and closes above tzIrisSignalLevelMax)";
    cf.irisLevelMin = addInt(lens, "tzIrisSignalLevelMin", 90, 0, 255,
                             "Lower iris signal level: below this mean grey (0..255) the automatic iris opens", true,
                             visLevel1, true);
    cf.irisLevelMax = addInt(lens, "tzIrisSignalLevelMax", 110, 0, 255,
                             "Upper iris signal level: above this mean grey (0..255) the automatic iris closes", true,
                             visLevel1, true);
    Property* dsel = addEnum(lens, "tzDriveSelector", {{"tzFocus", 0}, {"tzZoom", 1}, {"tzIris", 2}}, 0,
                             "Selects the motor", true, visLevel1, true);
    Property* dur = addInt(lens, "tzDriveDuration", 1000, 0, 20000, "Drive time of one motor command in microseconds",
                           true, visLevel1, true);
    Property* lvl =
        addInt(lens, "tzDriveLevel", 100, -255, 255, "Drive level of the selected motor", true, visLevel1, true);
    lvl->description = "Drive level of the selected motor (its magnitude sets the speed: level 100 moves 1 position "
                       "step per millisecond)";
    Property* pos = ro(addInt(lens, "tzDrivePosition", 500, 0, 1000,
                              "Position of the selected motor: focus sharp at 500, zoom 0 (wide) to 1000 (3 times), "
                              "iris 0 (closed) to 1000 (open); it moves while a drive command runs",
                              false, visLevel1, true));
    cf.lensPosition = pos;
    bindSelector(*dsel, {dur, lvl});
    bindSelector(*dsel, {pos});
    for (int64_t k = 0; k < 3; ++k) {
        pos->banks[k].iv = {static_cast<int64_t>(cf.motors[k].settled)};
    }
    pos->v.iv = {static_cast<int64_t>(cf.motors[0].settled)};
    ActingFeatures* c = &cf;
    // Reading the position shows where the motors are now.
    pos->refresh = [c](Property&) { showLensPositions(*c, LensClock::now()); };
    // A command drives the motor for the drive time; the command returns at once and the motor runs on (a command
    // given while it runs follows the running one).
    auto drive = [c, dsel, dur, lvl](double direction) {
        return [=](const std::vector<std::string>&) {
            const int64_t motor = std::clamp<int64_t>(getI(*dsel), 0, 2);
            const double stepsPerUs = std::abs(static_cast<double>(getI(*lvl))) / 100.0 / 1000.0;
            c->motors[motor].queue(LensClock::now(), static_cast<double>(getI(*dur)), direction * stepsPerUs);
            return 0;
        };
    };
    Method* fw = E().addMethod(lens, "tzDriveForward@i", "Drives the selected motor forward", drive(1.0), visLevel1);
    Method* bw = E().addMethod(lens, "tzDriveBackward@i", "Drives the selected motor backward", drive(-1.0), visLevel1);
    linkSelector(*dsel, *fw);
    linkSelector(*dsel, *bw);
}

void attachCameraControls(Driver& drv, SettingNodes& s) {
    ActingFeatures& cf = features(s);
    cf.genicam = drv.layout == dilGenICam;
    List* base = s.list;
    cf.clock = prop(base, cf.genicam ? "tzDeviceClockFrequency" : "PixelClock_KHz");
    cf.exposeMode = prop(base, "ExposeMode");
    cf.limitMode = prop(base, "tzAcquisitionFrameRateLimitMode");
    cf.linkSpeed = prop(base, "DeviceLinkSpeed");
    cf.streamBandwidth = prop(base, "tzGevSCBW");
    cf.rateInputsBound = true;
    Driver* dp = &drv;
    SettingNodes* sp = &s;
    auto derive = [dp, sp](Property&) { dp->updateDerived(*sp); };
    if (cf.genicam) {
        cf.exposureAuto = prop(base, "ExposureAuto");
        cf.gainAuto = prop(base, "GainAuto");
        cf.target = prop(base, "tzExposureAutoAverageGrey");
        cf.exposeLower = prop(base, "tzExposureAutoLowerLimit");
        cf.exposeUpper = prop(base, "tzExposureAutoUpperLimit");
        cf.balanceWhiteAuto = prop(base, "BalanceWhiteAuto");
        if (cf.gainAuto != nullptr && cf.gainAuto->parent != nullptr && s.gain != nullptr) {
            List* an = cf.gainAuto->parent;
            cf.gainLower = prop(base, "tzGainAutoLowerLimit");
            cf.gainUpper = prop(base, "tzGainAutoUpperLimit");
            if (cf.gainLower == nullptr) {
                cf.gainLower = addFloat(an, "tzGainAutoLowerLimit", 0.0, 0.0, 24.0, "Lowest gain of the automatic gain",
                                        true, visLevel1, "%.2f");
            }
            if (cf.gainUpper == nullptr) {
                cf.gainUpper = addFloat(an, "tzGainAutoUpperLimit", 24.0, 0.0, 24.0,
                                        "Highest gain of the automatic gain", true, visLevel1, "%.2f");
            }
            // Both gain banks keep their own flags, so the analog gain alone is shadowed by the automatic gain.
            for (auto& b : s.gain->banks) {
                b.second.flags = s.gain->flags;
            }
            Property* gain = s.gain;
            cf.gainAuto->onChange.push_back([gain](Property& p) {
                if (p.activeBank == 0) {
                    setBankFlag(*gain, 0, cflInvisible, getI(p) != 0);
                }
            });
        }
        if (cf.exposureAuto != nullptr && s.exposure != nullptr) {
            Property* expo = s.exposure;
            cf.exposureAuto->onChange.push_back([expo](Property& p) { E().setFlag(expo, cflInvisible, getI(p) != 0); });
        }
        for (const char* n : {"tzGevSCBW", "tzGevSCBWControl"}) {
            if (Property* p = prop(base, n)) {
                p->onChange.push_back(derive);
            }
        }
    } else {
        cf.exposureAuto = prop(base, "AutoExposeControl");
        cf.gainAuto = prop(base, "AutoGainControl");
        cf.target = prop(base, "Camera/AutoControlParameters/DesiredAverageGreyValue");
        cf.exposeLower = prop(base, "Camera/AutoControlParameters/ExposeLowerLimit_us");
        cf.exposeUpper = prop(base, "Camera/AutoControlParameters/ExposeUpperLimit_us");
        cf.gainLower = prop(base, "Camera/AutoControlParameters/GainLowerLimit_dB");
        cf.gainUpper = prop(base, "Camera/AutoControlParameters/GainUpperLimit_dB");
        cf.speed = prop(base, "Camera/AutoControlParameters/ControllerSpeed");
        cf.controllerGain = prop(base, "Camera/AutoControlParameters/ControllerParameter/ControllerGain");
        cf.delay = prop(base, "Camera/AutoControlParameters/ControllerDelay_Images");
        cf.aoiMode = prop(base, "Camera/AutoControlParameters/AoiMode");
        const char* aoiNames[4] = {"X", "Y", "W", "H"};
        for (int i = 0; i < 4; ++i) {
            cf.aoi[i] = prop(base, std::string("Camera/AutoControlParameters/Aoi/") + aoiNames[i]);
        }
        if (Property* mode = prop(base, "ExposeMode")) {
            mode->onChange.push_back(derive);
        }
    }
}

// ------------------------------------------------------------------------------------------------------------------
// Frame rate model
// ------------------------------------------------------------------------------------------------------------------

void updateFrameRateModel(Driver& drv, SettingNodes& s, const CaptureParams& cp, int payloadBytes) {
    const bool genicam = drv.layout == dilGenICam;
    // The model's inputs: bound once the tree is complete, looked up while it is being built.
    const ActingFeatures* bound = s.acting && s.acting->rateInputsBound ? s.acting.get() : nullptr;
    auto input = [&](Property* ActingFeatures::*member, const char* name) {
        return bound != nullptr ? bound->*member : prop(s.list, name);
    };
    // Sensor readout: two taps at the pixel clock, 16 blanking lines per frame, slower for more than 8 bits.
    double clockHz = 40e6;
    if (Property* clock = input(&ActingFeatures::clock, genicam ? "tzDeviceClockFrequency" : "PixelClock_KHz")) {
        clockHz = static_cast<double>(getI(*clock)) * (genicam ? 1.0 : 1000.0);
    }
    const double pixels = static_cast<double>(cp.width) * (cp.height + 16);
    const double bytesPerPixel =
        std::max(1.0, static_cast<double>(payloadBytes) / std::max(1.0, static_cast<double>(cp.width) * cp.height));
    const double readout = 2.0 * clockHz / std::max(1.0, pixels) / (bytesPerPixel > 1.0 ? 1.25 : 1.0);
    const double exposureS = std::max(1.0, cp.exposureUs) * 1e-6;
    // Exposure overlaps the readout of the previous frame (GenICam cameras, device specific "Overlapped"); otherwise
    // a frame takes its exposure plus its readout.
    bool overlapped = genicam;
    if (Property* mode = input(&ActingFeatures::exposeMode, "ExposeMode")) {
        overlapped = getI(*mode) == cemOverlapped;
    }
    double rate = overlapped ? std::min(readout, 1.0 / exposureS) : 1.0 / (1.0 / readout + exposureS);
    // The link: what it carries per second divided by the bytes of a frame.
    if (Property* lm = input(&ActingFeatures::limitMode, "tzAcquisitionFrameRateLimitMode");
        lm != nullptr && getI(*lm) == 1) {
        double linkBytes = 400e6;
        if (Property* ls = input(&ActingFeatures::linkSpeed, "DeviceLinkSpeed")) {
            linkBytes = static_cast<double>(getI(*ls));
        } else if (Property* bw = input(&ActingFeatures::streamBandwidth, "tzGevSCBW")) {
            linkBytes = static_cast<double>(getI(*bw)) * 1000.0;
        }
        rate = std::min(rate, linkBytes / std::max(1, payloadBytes));
    }
    if (s.frameRate != nullptr) {
        // The acquisition frame rate can ask for anything up to the reachable rate.
        const double maxRate = std::max(0.5, std::floor(rate * 100.0) / 100.0);
        setLimitsF(*s.frameRate, 0.5, maxRate);
        if (getF(*s.frameRate) > maxRate) {
            setF(*s.frameRate, maxRate);
        }
        if (s.frameRateEnable != nullptr && getI(*s.frameRateEnable) != 0) {
            rate = std::min(rate, getF(*s.frameRate));
        }
    }
    if (s.resultingFrameRate != nullptr) {
        setLimitsF(*s.resultingFrameRate, 0.0, std::max(1.0, std::floor(readout * 100.0) / 100.0));
        setF(*s.resultingFrameRate, std::round(rate * 100.0) / 100.0);
    }
    s.modelRate = rate;
}

// ------------------------------------------------------------------------------------------------------------------
// Acquisition engine hooks
// ------------------------------------------------------------------------------------------------------------------

void prepareCameraFrame(Driver& drv, SettingNodes& s, CaptureParams& cp) {
    if (!s.acting) {
        return;
    }
    ActingFeatures& cf = *s.acting;
    CameraFrameParams& out = cp.camera;
    // Sequencer: this frame takes the current set's values, the next frame its next set.
    out.sequencerSet = -1;
    if (cf.seqMode != nullptr && getI(*cf.seqMode) == 1 && cf.seqSets > 0) {
        const int n = cf.seqSets;
        int cur = drv.sequencerNext;
        if (cur < 0 || cur >= n) {
            cur = static_cast<int>(std::clamp<int64_t>(getI(*cf.seqStart), 0, n - 1));
        }
        if (bankI(*cf.seqFeatureEnable, 0) != 0) {
            cp.exposureUs = bankF(*cf.seqExposure, cur);
        }
        if (bankI(*cf.seqFeatureEnable, 1) != 0) {
            const double digital = s.gain->bankSelector != nullptr ? bankF(*s.gain, 1) : 0.0;
            cp.gainDb = bankF(*cf.seqGain, cur) + digital;
        }
        out.sequencerSet = cur;
        setI(*cf.seqActive, cur);
        drv.sequencerNext = static_cast<int>(std::clamp<int64_t>(bankI(*cf.seqNext, cur), 0, n - 1));
    } else {
        drv.sequencerNext = -1;
    }
    // Look-up tables: rebuilt only after a change.
    if (cf.lutEnable != nullptr) {
        syncLuts(cf); // a loaded setting fills the banks without a write
        if (cf.lutBuilt != cf.lutVersion) {
            cf.lut = buildLut(cf);
            cf.lutBuilt = cf.lutVersion;
        }
        out.lut = cf.lut;
    }
    // Lens: the iris lets light through, the zoom magnifies, the focus blurs away from its sharp position.
    // The positions are those at the frame's start: over the frames of a running drive the picture changes.
    if (cf.lens) {
        const LensClock::time_point now = LensClock::now();
        const double iris = cf.motors[2].at(now) / 1000.0;
        out.irisFactor = iris * iris;
        out.zoom = 1.0 + 2.0 * cf.motors[1].at(now) / 1000.0;
        out.blurRadius = static_cast<int>(std::lround(std::abs(cf.motors[0].at(now) - 500.0) / 40.0));
        showLensPositions(cf, now);
    }
    // Colour transformation of the camera's RGB output.
    out.colourTransform =
        cf.ctEnable != nullptr && getI(*cf.ctEnable) != 0 && cp.colourSensor && !isMonoRaw(cp.sensorFormat);
    if (out.colourTransform) {
        for (int k = 0; k < 9; ++k) {
            out.colourMatrix[k / 3][k % 3] = bankF(*cf.ctValue, k);
        }
    }
    // White balance automation: the host's calibration on every frame while it runs.
    if (cf.balanceWhiteAuto != nullptr && getI(*cf.balanceWhiteAuto) != 0) {
        cp.wbCalibrate = true;
    }
    // The controllers' measuring area in the image.
    const bool ae = cf.exposureAuto != nullptr && getI(*cf.exposureAuto) != 0;
    const bool ag = cf.gainAuto != nullptr && bankI(*cf.gainAuto, 0) != 0;
    const bool irisAuto = cf.lens && getI(*cf.irisMode) == 2;
    out.measureW = out.measureH = 0;
    if (((ae || ag) && out.sequencerSet < 0) || irisAuto) {
        int x = 0, y = 0, w = cp.width, h = cp.height;
        const int64_t mode = cf.aoiMode != nullptr ? getI(*cf.aoiMode) : static_cast<int64_t>(amFull);
        if (mode == amCentered) {
            x = w / 4;
            y = h / 4;
            w /= 2;
            h /= 2;
        } else if (mode == amUseAoi && cf.aoi[0] != nullptr && cf.aoi[3] != nullptr) {
            const int ax = static_cast<int>(getI(*cf.aoi[0])) - cp.offsetX;
            const int ay = static_cast<int>(getI(*cf.aoi[1])) - cp.offsetY;
            const int x0 = std::clamp(ax, 0, cp.width), y0 = std::clamp(ay, 0, cp.height);
            const int x1 = std::clamp(ax + static_cast<int>(getI(*cf.aoi[2])), 0, cp.width);
            const int y1 = std::clamp(ay + static_cast<int>(getI(*cf.aoi[3])), 0, cp.height);
            if (x1 > x0 && y1 > y0) {
                x = x0;
                y = y0;
                w = x1 - x0;
                h = y1 - y0;
            }
        }
        out.measureX = x;
        out.measureY = y;
        out.measureW = w;
        out.measureH = h;
    }
}

namespace {

// The automatic iris (a video iris): it keeps the mean grey of the image, on the 0..255 scale, between the signal
// levels. The light let through grows with the square of the opening, so the frame's level says where the iris
// should be; the motor heads there at its own speed and is steered anew with every frame. Inside the levels it
// stops, so a steady scene does not keep it hunting.
void followIris(ActingFeatures& cf, const CaptureParams& cp, double mean) {
    constexpr double kStepsPerUs = 4.0 / 1000.0; // the whole travel in a quarter of a second
    const LensClock::time_point now = LensClock::now();
    LensMotor& iris = cf.motors[2];
    const double level = mean * 255.0;
    const double lo = static_cast<double>(getI(*cf.irisLevelMin));
    const double hi = std::max(lo, static_cast<double>(getI(*cf.irisLevelMax)));
    if (level >= lo && level <= hi) {
        iris.stop(now);
        return;
    }
    // Where the iris stood while the frame was taken, and where it would have given the middle of the levels.
    const double then = std::sqrt(std::max(0.0, cp.camera.irisFactor)) * 1000.0;
    const double aim = std::max(1.0, (lo + hi) / 2.0);
    double want = level < 1.0 ? 1000.0 : std::max(then, 20.0) * std::sqrt(aim / level);
    want = std::clamp(want, 0.0, 1000.0);
    const double from = iris.at(now);
    iris.stop(now);
    if (std::abs(want - from) >= 0.5) {
        iris.queue(now, std::abs(want - from) / kStepsPerUs, want > from ? kStepsPerUs : -kStepsPerUs);
    }
}

} // namespace

void finishCameraFrame(Driver&, SettingNodes& s, const CaptureParams& cp, const FrameResult& fr, RequestSlot& r) {
    if (r.chunkSeqSet != nullptr) {
        setI(*r.chunkSeqSet, std::max(0, cp.camera.sequencerSet));
    }
    if (!s.acting) {
        return;
    }
    ActingFeatures& cf = *s.acting;
    if (cf.balanceWhiteAuto != nullptr && getI(*cf.balanceWhiteAuto) == 1 && fr.wbCalibrated) {
        setI(*cf.balanceWhiteAuto, 0); // "Once" is done
    }
    if (cf.lens && getI(*cf.irisMode) == 2 && fr.cameraMean >= 0.0) {
        followIris(cf, cp, fr.cameraMean);
    }
    const int64_t aeMode = cf.exposureAuto != nullptr ? getI(*cf.exposureAuto) : 0;
    const int64_t agMode = cf.gainAuto != nullptr ? bankI(*cf.gainAuto, 0) : 0;
    const bool ae = aeMode != 0, ag = agMode != 0;
    if (!(ae || ag) || fr.cameraMean < 0.0 || cp.camera.sequencerSet >= 0 || s.exposure == nullptr ||
        s.gain == nullptr) {
        return;
    }
    const int64_t delay = cf.delay != nullptr ? getI(*cf.delay) : 0;
    if (delay > 0 && (cf.controllerFrames++ % (delay + 1)) != 0) {
        return;
    }
    const double target =
        cf.target == nullptr ? 0.5 : static_cast<double>(getI(*cf.target)) / (cf.genicam ? 100.0 : 255.0);
    const double m = fr.cameraMean;
    const bool reached = std::abs(m / target - 1.0) < 0.02;
    // Brightness is linear in exposure x gain: the ratio to the target says how far to go. A saturated or black frame
    // says only the direction.
    const double ratio = m < 1e-3 ? 8.0 : (m > 0.985 ? 0.5 : target / m);
    double k = 0.75;
    if (cf.speed != nullptr) {
        switch (getI(*cf.speed)) {
        case acsSlow:
            k = 0.4;
            break;
        case acsFast:
            k = 1.0;
            break;
        case acsUserDefined:
            k = cf.controllerGain != nullptr ? std::clamp(getF(*cf.controllerGain), 0.05, 1.0) : 0.75;
            break;
        default:
            break;
        }
    }
    // Within the dead band the values stay, so a converged controller does not chase the noise.
    const double step = reached ? 1.0 : std::clamp(std::pow(ratio, k), 1.0 / 8.0, 8.0);
    double eMin = 0, eMax = 0;
    if (s.exposure->kind == ckFloatProperty) {
        eMin = s.exposure->v.fmin;
        eMax = s.exposure->v.fmax;
    } else {
        eMin = static_cast<double>(s.exposure->v.imin);
        eMax = static_cast<double>(s.exposure->v.imax);
    }
    const double eLow = std::max(eMin, limitValue(cf.exposeLower, eMin));
    const double eHigh = std::max(eLow, std::min(eMax, limitValue(cf.exposeUpper, eMax)));
    double gMinDb = 0, gMaxDb = 0;
    bankLimitsF(*s.gain, 0, gMinDb, gMaxDb);
    const double gLowDb = std::max(gMinDb, limitValue(cf.gainLower, gMinDb));
    const double gHighDb = std::max(gLowDb, std::min(gMaxDb, limitValue(cf.gainUpper, gMaxDb)));
    auto lin = [](double db) { return std::pow(10.0, db / 20.0); };
    const double e = cp.exposureUs;
    const double gainDb = bankF(*s.gain, 0);
    const double g = lin(gainDb);
    const double want = e * g * step;
    double newE = e, newG = g;
    if (ae && ag) {
        // Exposure first, the gain for what the exposure cannot reach.
        newE = std::clamp(want / lin(gLowDb), eLow, eHigh);
        newG = std::clamp(want / newE, lin(gLowDb), lin(gHighDb));
    } else if (ae) {
        newE = std::clamp(want / g, eLow, eHigh);
    } else {
        newG = std::clamp(want / e, lin(gLowDb), lin(gHighDb));
    }
    if (ae && !reached) {
        if (s.exposure->kind == ckFloatProperty) {
            setF(*s.exposure, std::round(newE * 10.0) / 10.0);
        } else {
            setI(*s.exposure, std::llround(newE));
        }
    }
    if (ag && !reached) {
        setBankF(*s.gain, 0, std::round(20.0 * std::log10(newG) * 1000.0) / 1000.0);
    }
    // "Once" ends when the target is reached or the limits allow no further step.
    const bool stuck = std::abs(newE - e) < 1e-6 * e && std::abs(newG - g) < 1e-6 * g;
    if (reached || stuck) {
        if (aeMode == 1 && cf.genicam) {
            setI(*cf.exposureAuto, 0);
        }
        if (agMode == 1 && cf.genicam) {
            setBankI(*cf.gainAuto, 0, 0);
            setBankFlag(*s.gain, 0, cflInvisible, false);
        }
    }
}

// ------------------------------------------------------------------------------------------------------------------
// The camera's processing of its raw frame
// ------------------------------------------------------------------------------------------------------------------

namespace {

// Box average of n samples at in[i * stride] into out[i * stride], edges repeated.
template <typename T> void boxLine(const T* in, T* out, int n, size_t stride, int r) {
    if (n <= 0) {
        return;
    }
    const uint32_t d = static_cast<uint32_t>(2 * r + 1);
    auto at = [&](int i) -> uint32_t { return in[static_cast<size_t>(std::clamp(i, 0, n - 1)) * stride]; };
    uint32_t sum = at(0) * static_cast<uint32_t>(r + 1);
    for (int i = 1; i <= r; ++i) {
        sum += at(i);
    }
    for (int i = 0; i < n; ++i) {
        out[static_cast<size_t>(i) * stride] = static_cast<T>((sum + d / 2) / d);
        sum += at(i + r + 1);
        sum -= at(i - r);
    }
}

// Zoom and defocus: they move samples between rows, so they work on the whole frame.
template <typename T>
void processWholeFrame(CameraScratch& sc, const CameraFrameParams& p, uint8_t* data, int pitch, int w, int h,
                       int parity) {
    const size_t rowBytes = static_cast<size_t>(w) * sizeof(T);
    auto row = [&](int y) { return reinterpret_cast<T*>(data + static_cast<size_t>(y) * static_cast<size_t>(pitch)); };
    auto copyImage = [&]() {
        sc.copy.resize(rowBytes * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            std::memcpy(sc.copy.data() + rowBytes * static_cast<size_t>(y), row(y), rowBytes);
        }
        return reinterpret_cast<const T*>(sc.copy.data());
    };
    const int step = parity >= 0 ? 2 : 1; // a mosaic keeps its colour sites
    // Zoom: nearest neighbour about the centre.
    if (p.zoom > 1.0001) {
        const T* src = copyImage();
        sc.map.resize(static_cast<size_t>(w));
        auto source = [&](int i, int n) {
            int s = static_cast<int>(std::floor(n / 2.0 + (i + 0.5 - n / 2.0) / p.zoom));
            s = std::clamp(s, 0, n - 1);
            if (step == 2) {
                s = (s & ~1) | (i & 1);
                if (s >= n) {
                    s -= 2;
                }
            }
            return std::max(0, s);
        };
        for (int x = 0; x < w; ++x) {
            sc.map[static_cast<size_t>(x)] = source(x, w);
        }
        for (int y = 0; y < h; ++y) {
            const T* in = src + static_cast<size_t>(source(y, h)) * static_cast<size_t>(w);
            T* out = row(y);
            for (int x = 0; x < w; ++x) {
                out[x] = in[sc.map[static_cast<size_t>(x)]];
            }
        }
    }
    // Defocus: a box blur, horizontally then vertically.
    if (p.blurRadius > 0) {
        const int r = p.blurRadius;
        sc.copy.resize(rowBytes * static_cast<size_t>(std::max(h, 1)));
        for (int y = 0; y < h; ++y) {
            T* line = row(y);
            T* tmp = reinterpret_cast<T*>(sc.copy.data());
            std::memcpy(tmp, line, rowBytes);
            for (int c = 0; c < step; ++c) {
                boxLine(tmp + c, line + c, (w - c + step - 1) / step, static_cast<size_t>(step), r);
            }
        }
        const T* src = copyImage();
        sc.acc.resize(static_cast<size_t>(w));
        const uint32_t d = static_cast<uint32_t>(2 * r + 1);
        for (int c = 0; c < step; ++c) {
            const int n = (h - c + step - 1) / step;
            if (n <= 0) {
                continue;
            }
            auto in = [&](int i) {
                return src + static_cast<size_t>(c + std::clamp(i, 0, n - 1) * step) * static_cast<size_t>(w);
            };
            for (int x = 0; x < w; ++x) {
                uint32_t sum = static_cast<uint32_t>(in(0)[x]) * static_cast<uint32_t>(r + 1);
                for (int i = 1; i <= r; ++i) {
                    sum += in(i)[x];
                }
                sc.acc[static_cast<size_t>(x)] = sum;
            }
            for (int i = 0; i < n; ++i) {
                T* out = row(c + i * step);
                const T* add = in(i + r + 1);
                const T* sub = in(i - r);
                for (int x = 0; x < w; ++x) {
                    uint32_t& sum = sc.acc[static_cast<size_t>(x)];
                    out[x] = static_cast<T>((sum + d / 2) / d);
                    sum += add[x];
                    sum -= sub[x];
                }
            }
        }
    }
}

// Measuring and the look-up tables on rows [y0, y1): each pixel on its own, so any band of rows can go at any time.
template <typename T>
void processRows(const CameraScratch& sc, const CameraFrameParams& p, uint8_t* data, int pitch, int w, int h, int bits,
                 int parity, int y0, int y1, CameraMeasure& m) {
    auto row = [&](int y) { return reinterpret_cast<T*>(data + static_cast<size_t>(y) * static_cast<size_t>(pitch)); };
    y0 = std::clamp(y0, 0, h);
    y1 = std::clamp(y1, y0, h);
    // The controllers' measurement before the tables: every third pixel of every third row of the area (so every
    // colour site of a mosaic counts), counted from the area's corner whichever band a row falls in.
    if (p.measureW > 0 && p.measureH > 0) {
        const int mx0 = std::clamp(p.measureX, 0, w), my0 = std::clamp(p.measureY, 0, h);
        const int mx1 = std::clamp(p.measureX + p.measureW, 0, w), my1 = std::clamp(p.measureY + p.measureH, 0, h);
        int y = std::max(y0, my0);
        y += (3 - (y - my0) % 3) % 3;
        for (; y < std::min(y1, my1); y += 3) {
            const T* line = row(y);
            for (int x = mx0; x < mx1; x += 3) {
                m.sum += line[x];
                ++m.count;
            }
        }
    }
    if (!p.lut || sc.lutVersion != p.lut->version || sc.lutBits != bits) {
        return; // no tables, or not prepared for this frame
    }
    const uint16_t mask = static_cast<uint16_t>((1 << bits) - 1);
    if (!sc.lutSameChannels && parity >= 0) {
        // A mosaic: the tables of the two colours of each row alternate.
        for (int y = y0; y < y1; ++y) {
            T* line = row(y);
            const size_t c0 = static_cast<size_t>(siteColour(parity, 0, y));
            const size_t c1 = static_cast<size_t>(siteColour(parity, 1, y));
            if (sizeof(T) == 1) {
                const uint8_t* t0 = sc.lut8.data() + 256 * c0;
                const uint8_t* t1 = sc.lut8.data() + 256 * c1;
                int x = 0;
                for (; x + 1 < w; x += 2) {
                    line[x] = static_cast<T>(t0[line[x]]);
                    line[x + 1] = static_cast<T>(t1[line[x + 1]]);
                }
                if (x < w) {
                    line[x] = static_cast<T>(t0[line[x]]);
                }
            } else {
                const uint16_t* t[2] = {sc.lut16[c0].data(), sc.lut16[c1].data()};
                for (int x = 0; x < w; ++x) {
                    line[x] = static_cast<T>(t[x & 1][line[x] & mask]);
                }
            }
        }
    } else if (sizeof(T) == 1) {
        const uint8_t* t = sc.lut8.data();
        for (int y = y0; y < y1; ++y) {
            T* line = row(y);
            for (int x = 0; x < w; ++x) {
                line[x] = static_cast<T>(t[line[x]]);
            }
        }
    } else {
        const uint16_t* t = sc.lut16[0].data();
        for (int y = y0; y < y1; ++y) {
            T* line = row(y);
            for (int x = 0; x < w; ++x) {
                line[x] = static_cast<T>(t[line[x] & mask]);
            }
        }
    }
}

} // namespace

bool cameraNeedsWholeFrame(const CameraFrameParams& p) {
    return p.zoom > 1.0001 || p.blurRadius > 0;
}

bool cameraProcessesRows(const CameraFrameParams& p) {
    return p.lut != nullptr || (p.measureW > 0 && p.measureH > 0);
}

void prepareCameraRows(CameraScratch& sc, const CameraFrameParams& p, int bits) {
    if (!p.lut || bits < 1 || bits > 16 || (sc.lutVersion == p.lut->version && sc.lutBits == bits)) {
        return;
    }
    // The tables converted to the sample depth, once per change.
    const CameraLut& lut = *p.lut;
    const int size = 1 << bits;
    const int channels = lut.perChannel ? 3 : 1;
    for (int c = 0; c < channels; ++c) {
        auto& t = sc.lut16[static_cast<size_t>(c)];
        t.resize(static_cast<size_t>(size));
        for (int v = 0; v < size; ++v) {
            const int idx = bits >= 10 ? v >> (bits - 10) : ((v << (10 - bits)) | (v >> (2 * bits - 10)));
            const int out = lut.tables[static_cast<size_t>(c)][static_cast<size_t>(idx)];
            t[static_cast<size_t>(v)] = static_cast<uint16_t>(bits <= 12 ? out >> (12 - bits) : out << (bits - 12));
        }
    }
    // Colour tables that are all the same (only "Luminance" enabled) map like a mono table.
    sc.lutSameChannels = !lut.perChannel || (sc.lut16[0] == sc.lut16[1] && sc.lut16[0] == sc.lut16[2]);
    if (bits <= 8) {
        sc.lut8.resize(3 * 256);
        for (int c = 0; c < channels; ++c) {
            for (int v = 0; v < 256; ++v) {
                sc.lut8[static_cast<size_t>(c * 256 + v)] =
                    static_cast<uint8_t>(sc.lut16[static_cast<size_t>(c)][static_cast<size_t>(v)]);
            }
        }
    }
    sc.lutVersion = lut.version;
    sc.lutBits = bits;
}

void processCameraRows(const CameraScratch& sc, const CameraFrameParams& p, uint8_t* data, int pitch, int width,
                       int height, int bits, int parity, int y0, int y1, CameraMeasure& m) {
    if (width <= 0 || height <= 0 || bits < 1 || bits > 16) {
        return;
    }
    if (bits <= 8) {
        processRows<uint8_t>(sc, p, data, pitch, width, height, bits, parity, y0, y1, m);
    } else {
        processRows<uint16_t>(sc, p, data, pitch, width, height, bits, parity, y0, y1, m);
    }
}

double cameraMeasuredMean(const CameraMeasure& m, int bits) {
    if (m.count == 0 || bits < 1 || bits > 16) {
        return -1.0;
    }
    const double white = static_cast<double>((1u << bits) - 1u);
    return static_cast<double>(m.sum) / static_cast<double>(m.count) / white;
}

double applyCameraProcessing(CameraScratch& scratch, const CameraFrameParams& p, uint8_t* data, int pitch, int width,
                             int height, int bits, int parity, int threads) {
    if (width <= 0 || height <= 0 || bits < 1 || bits > 16) {
        return -1.0;
    }
    if (bits <= 8) {
        processWholeFrame<uint8_t>(scratch, p, data, pitch, width, height, parity);
    } else {
        processWholeFrame<uint16_t>(scratch, p, data, pitch, width, height, parity);
    }
    if (!cameraProcessesRows(p)) {
        return -1.0;
    }
    prepareCameraRows(scratch, p, bits);
    CameraMeasure parts[2];
    if (threads > 1 && height >= 2) {
        std::thread second([&] {
            processCameraRows(scratch, p, data, pitch, width, height, bits, parity, height / 2, height, parts[1]);
        });
        processCameraRows(scratch, p, data, pitch, width, height, bits, parity, 0, height / 2, parts[0]);
        second.join();
    } else {
        processCameraRows(scratch, p, data, pitch, width, height, bits, parity, 0, height, parts[0]);
    }
    parts[0].sum += parts[1].sum;
    parts[0].count += parts[1].count;
    return cameraMeasuredMean(parts[0], bits);
}

} // namespace tzdm
