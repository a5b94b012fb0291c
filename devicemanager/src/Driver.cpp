// The driver of an open device: lists, requests and the acquisition engine.
#include "Driver.h"

#include "CameraControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tzdm {

namespace {
// Shorthand for the Engine singleton, through which every tree change in this file goes (lists,
// flags, value notifications).
Engine& E() {
    return Engine::get();
}
using Dict = std::vector<std::pair<std::string, int64_t>>;
using Clock = std::chrono::steady_clock;
// Image data of a request starts on a 64-byte boundary inside the request's memory, so each buffer
// is allocated this many bytes larger than the image.
constexpr size_t kAlign = 64;

// Clears the writeable flag and persistence so the property is read-only and not stored, and
// returns the same pointer so it can wrap an add call inline.
Property* ro(Property* p) {
    p->flags &= ~static_cast<unsigned>(cflWriteable);
    p->persistent = false;
    return p;
}

// Wall-clock time, not the steady clock used for scheduling, so these stamps can jump when the
// system time is changed; used for TimeStamp_us and the chunk timer and timestamp.
int64_t nowMicrosSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Sensor format and delivered format of a setting.
void formats(const Driver& drv, const SettingNodes& s, CaptureParams& cp) {
    // Derives the sensor format, the delivered format, the debayer switch and the Bayer parity
    // from the setting's pixel format and destination format; reads cp.offsetX and cp.offsetY, so
    // those must already be filled.
    const DeviceModel& m = drv.dev.model;
    int sensor = 1;
    bool bayer = false;
    // A setting without a pixel format is treated as value 1; the switch then picks the sensor
    // format and whether its data is a Bayer mosaic: 0 maps to 1 and is Bayer only on a colour
    // model, 101 and 106 map to 1 and 6 and are always Bayer, 9 is never Bayer.
    int64_t pf = s.pixelFormat != nullptr ? getI(*s.pixelFormat) : 1;
    switch (pf) {
    case 0:
        sensor = 1;
        bayer = m.colour;
        break;
    case 101:
        sensor = 1;
        bayer = true;
        break;
    case 106:
        sensor = 6;
        bayer = true;
        break;
    case 9:
        sensor = 9;
        break;
    default:
        sensor = static_cast<int>(pf);
        // Any other value is passed on as the sensor format and counts as Bayer only for a colour
        // model in the device-specific layout.
        bayer = drv.layout == dilDeviceSpecific && m.colour;
        break;
    }
    cp.sensorFormat = sensor;
    // With no destination format the result is the same as Auto.
    const int64_t dest = s.destFormat != nullptr ? getI(*s.destFormat) : static_cast<int64_t>(idpfAuto);
    cp.debayer = false;
    cp.bayerParity = -1;
    // Auto and Raw deliver the sensor data unchanged; only in this branch is a parity reported,
    // and the other branches debayer instead when the data is a mosaic.
    if (dest == idpfAuto || dest == idpfRaw) {
        cp.outputFormat = sensor;
        if (bayer) {
            // The parity follows the AOI offset.
            int parity = m.bayerParity < 0 ? static_cast<int>(bmpRG) : m.bayerParity;
            static const int flipX[4] = {bmpRG, bmpGR, bmpGB, bmpBG};
            static const int flipY[4] = {bmpBG, bmpGB, bmpGR, bmpRG};
            // The tables are indexed by the current parity value: an odd X offset maps it through
            // flipX, then an odd Y offset maps the result through flipY, so when both offsets are
            // odd both mappings apply in turn.
            if (cp.offsetX & 1) {
                parity = flipX[parity];
            }
            if (cp.offsetY & 1) {
                parity = flipY[parity];
            }
            cp.bayerParity = parity;
        }
    } else if (dest == idpfMono8) {
        cp.outputFormat = ibpfMono8;
    } else if (dest == idpfRGBx888Packed) {
        cp.outputFormat = ibpfRGBx888Packed;
        cp.debayer = bayer;
    } else {
        // Any other destination value is turned into an output format by subtracting
        // idpfFormatBase.
        cp.outputFormat = static_cast<int>(dest - idpfFormatBase);
        cp.debayer = bayer;
    }
}
// Looks up a direct child by name and returns null when the list is null or the child is of
// another kind, so chained lookups of optional nodes need no checks in between.
Property* childProp(List* l, const char* name) {
    return l != nullptr ? dynamic_cast<Property*>(findComponent(l, name, 0, 0)) : nullptr;
}

List* childList(List* l, const char* name) {
    return l != nullptr ? dynamic_cast<List*>(findComponent(l, name, 0, 0)) : nullptr;
}

// The host gain/offset knee and look-up tables of a setting.
void hostTables(const SettingNodes& s, CaptureParams& cp) {
    // The knee is active only when its enable property exists and is non-zero; missing master
    // offset, channel gain or channel offset fall back to 0, 1.0 and 0.
    Property* kneeOn = childProp(s.kneeList, "GainOffsetKneeEnable");
    cp.knee = kneeOn != nullptr && getI(*kneeOn) != 0;
    if (cp.knee) {
        Property* master = childProp(s.kneeList, "GainOffsetKneeMasterOffset_pc");
        cp.kneeMasterOffsetPc = master != nullptr ? getF(*master) : 0.0;
        List* channels = childList(s.kneeList, "GainOffsetKneeChannels");
        // Channels are looked up as "Channel-0" to "Channel-2", one per colour component.
        for (int c = 0; c < 3; ++c) {
            List* ch = childList(channels, ("Channel-" + std::to_string(c)).c_str());
            Property* gain = childProp(ch, "Gain");
            Property* offset = childProp(ch, "Offset_pc");
            cp.kneeGain[c] = gain != nullptr ? getF(*gain) : 1.0;
            cp.kneeOffsetPc[c] = offset != nullptr ? getF(*offset) : 0.0;
        }
    }
    // The rest only runs when the host LUT is enabled; otherwise cp.lut keeps whatever it held.
    cp.hostLut = s.lutEnable != nullptr && getI(*s.lutEnable) != 0;
    if (!cp.hostLut) {
        return;
    }
    Property* mode = childProp(s.lutOps, "LUTMode");
    Property* interpolation = childProp(s.lutOps, "LUTInterpolationMode");
    Property* mapping = childProp(s.lutOps, "LUTMappingSoftware");
    // The mapping value packs the input bit depth in bits 16 to 23 and the output depth in bits 0
    // to 7: 0x000A0008 gives inBits 10 and outBits 8.
    const int64_t map = mapping != nullptr ? getI(*mapping) : static_cast<int64_t>(lmap8To8);
    List* luts = childList(s.lutOps, "LUTs");
    for (int c = 0; c < 3; ++c) {
        HostLutParams& params = cp.lut[c];
        params.mode = mode != nullptr ? static_cast<int>(getI(*mode)) : static_cast<int>(lutmGamma);
        params.interpolation =
            interpolation != nullptr ? static_cast<int>(getI(*interpolation)) : static_cast<int>(lutimLinear);
        params.inBits = static_cast<int>((map >> 16) & 0xFF);
        params.outBits = static_cast<int>(map & 0xFF);
        // A channel without a table of its own uses "LUT-0", so a single table serves all three
        // channels.
        List* lut = childList(luts, ("LUT-" + std::to_string(c)).c_str());
        if (lut == nullptr) {
            lut = childList(luts, "LUT-0");
        }
        // The three lambdas read properties of the current channel's table, falling back to the
        // given default, or to an empty vector, when the table or property is missing.
        auto f = [&](const char* n, double d) {
            Property* p = childProp(lut, n);
            return p != nullptr ? getF(*p) : d;
        };
        auto i = [&](const char* n, int64_t d) {
            Property* p = childProp(lut, n);
            return p != nullptr ? getI(*p) : d;
        };
        auto v = [&](const char* n) {
            Property* p = childProp(lut, n);
            return p != nullptr ? p->v.iv : std::vector<int64_t>();
        };
        params.gamma = f("Gamma", 1.0);
        params.gammaAlpha = f("GammaAlpha", 0.0);
        params.gammaMode = static_cast<int>(i("GammaMode", lutgmStandard));
        params.gammaStartThreshold = static_cast<int>(i("GammaStartThreshold", 0));
        params.inputValues = v("InputValues");
        params.outputValues = v("OutputValues");
        params.directValues = v("DirectValues");
    }
}
} // namespace

// Stops and joins the engine thread before any member it uses is destroyed.
Driver::~Driver() {
    stopEngineThread();
}

// An unknown handle falls back to the first setting; null comes back only when there are no
// settings at all.
SettingNodes* Driver::settingByHandle(HOBJ h) {
    for (auto& s : settings) {
        if (s->list->handle == h) {
            return s.get();
        }
    }
    return settings.empty() ? nullptr : settings.front().get();
}

// Copies the setting's values into cp so the frame can be rendered without holding the tree lock;
// the caller holds treeMutex, and width, height, offsets, exposure, gain and timeout must exist
// because they are read without null checks.
void Driver::snapshot(const SettingNodes& s, CaptureParams& cp) {
    cp.width = static_cast<int>(getI(*s.width));
    cp.height = static_cast<int>(getI(*s.height));
    cp.offsetX = static_cast<int>(getI(*s.offsetX));
    cp.offsetY = static_cast<int>(getI(*s.offsetY));
    // Horizontal binning by 2 halves the width with a floor of 16: 640 becomes 320, and 20 becomes
    // 16.
    if (s.binningH != nullptr && getI(*s.binningH) == 2) {
        cp.width = std::max(16, cp.width / 2);
    }
    // formats() runs before the offset is halved for binning below, so it sees the unbinned
    // offsets.
    formats(*this, s, cp);
    // Exposure may be an integer or a float property depending on the layout.
    cp.exposureUs = s.exposure->kind == ckFloatProperty ? getF(*s.exposure) : static_cast<double>(getI(*s.exposure));
    // Applied gain: the analog gain plus the digital gain (GenICam banks 0 and 1).
    double gain = getF(*s.gain);
    if (s.gain->bankSelector != nullptr) {
        // The active bank's live value is read from the property, any other bank from its stored
        // first value, and a bank without a value counts as 0.
        auto bankValue = [&](int64_t key) {
            if (s.gain->activeBank == key) {
                return getF(*s.gain);
            }
            auto it = s.gain->banks.find(key);
            return it != s.gain->banks.end() && !it->second.fv.empty() ? it->second.fv[0] : 0.0;
        };
        // For example, analog 6 dB plus digital 2 dB gives 8 dB.
        gain = bankValue(0) + bankValue(1);
    }
    cp.gainDb = gain;
    cp.blackLevel = s.blackLevel != nullptr ? getF(*s.blackLevel) : 0.0;
    cp.pattern = s.testPattern != nullptr ? static_cast<int>(getI(*s.testPattern)) : 0;
    cp.timeoutMs = static_cast<int>(getI(*s.timeout));
    cp.settingHandle = s.list->handle;
    cp.chunks = s.chunkActive != nullptr && getI(*s.chunkActive) != 0;
    const DeviceModel& m = dev.model;
    cp.sensorWidth = m.sensorWidth;
    cp.sensorHeight = m.sensorHeight;
    cp.colourSensor = m.colour;
    // The sensor's own parity, independent of the AOI offset; -1 for a mono sensor.
    cp.sensorParity = m.colour ? (m.bayerParity < 0 ? static_cast<int>(bmpRG) : m.bayerParity) : -1;
    cp.binning = s.binningH != nullptr ? static_cast<int>(getI(*s.binningH)) : 1;
    if (cp.binning == 2) {
        // The AOI features count unbinned pixels; the binned image is half as wide.
        cp.offsetX /= 2;
    }
    cp.demosaicMode = s.bayerMode != nullptr ? static_cast<int>(getI(*s.bayerMode)) : 0;
    // White balance gains: the camera's balance ratios (GenICam) or the selected host parameter set.
    if (s.balanceRatio != nullptr) {
        // Each of the three ratios comes from the live value when its bank is active, else from
        // the stored bank, else 1.0; without a balance ratio property cp.wb keeps its defaults.
        for (int c = 0; c < 3; ++c) {
            if (s.balanceRatio->activeBank == c) {
                cp.wb[c] = getF(*s.balanceRatio);
            } else {
                auto it = s.balanceRatio->banks.find(c);
                cp.wb[c] = it != s.balanceRatio->banks.end() && !it->second.fv.empty() ? it->second.fv[0] : 1.0;
            }
        }
    }
    // Host parameter sets only apply when User1 to User4 is selected; each channel gain is
    // multiplied by the set's total factor times its channel factor.
    if (s.whiteBalance != nullptr && !s.wbSets.empty()) {
        const int64_t wbp = getI(*s.whiteBalance);
        if (wbp >= wbpUser1 && wbp <= wbpUser4) {
            cp.wbSet = static_cast<int>(wbp - wbpUser1);
            // wbSet is 0 to 3; for example a total of 1.2 and a red factor of 1.5 multiply wb[0]
            // by 1.8.
            const auto& set = s.wbSets[static_cast<size_t>(cp.wbSet)];
            if (set[0] != nullptr && set[1] != nullptr && set[2] != nullptr && set[3] != nullptr) {
                const double total = getF(*set[0]);
                cp.wb[0] *= total * getF(*set[1]);
                cp.wb[1] *= total * getF(*set[2]);
                cp.wb[2] *= total * getF(*set[3]);
            }
        }
    }
    // Calibration runs only in the "next frame" mode and is switched off again once the frame is
    // published.
    cp.wbCalibrate = s.wbCalibration != nullptr && getI(*s.wbCalibration) == wbcmNextFrame;
    cp.twist = false;
    // The twist is on when any of its enable properties is non-zero.
    for (Property* e : s.twistEnables) {
        cp.twist = cp.twist || (e != nullptr && getI(*e) != 0);
    }
    // The result matrix has 3 rows of 4 values; a row without a property becomes the identity row
    // with a zero last column.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            cp.twistMatrix[r][c] = s.twistResult[r] != nullptr ? getF(*s.twistResult[r], c) : (r == c ? 1.0 : 0.0);
        }
    }
    cp.mirrorLR = s.mirror != nullptr && getI(*s.mirror) != 0;
    cp.mirrorTD = s.reverseY != nullptr && getI(*s.reverseY) != 0;
    // The host mirror is a bit mask: each direction is tested on its own, so both can be on at
    // once; without the property the host mirror fields keep their defaults.
    if (s.hostMirror != nullptr) {
        const int64_t mm = getI(*s.hostMirror);
        cp.hostMirrorLR = (mm & mmLeftRight) != 0;
        cp.hostMirrorTD = (mm & mmTopDown) != 0;
    }
    hostTables(s, cp);
    // The simulated noise is on when its switch property is absent, and the seed defaults to 1.
    cp.temporalNoise = simTemporalNoise == nullptr || getI(*simTemporalNoise) != 0;
    cp.fixedPatternNoise = simFixedPatternNoise == nullptr || getI(*simFixedPatternNoise) != 0;
    cp.noiseSeed = simNoiseSeed != nullptr ? static_cast<uint64_t>(getI(*simNoiseSeed)) : 1;
}

// Skips settings whose core properties are not yet built, since snapshot dereferences them.
void Driver::updateDerived(SettingNodes& s) {
    if (s.width == nullptr || s.height == nullptr || s.pixelFormat == nullptr || s.exposure == nullptr) {
        return;
    }
    CaptureParams cp;
    snapshot(s, cp);
    ImageGeometry g;
    if (!computeGeometry(cp.outputFormat, cp.width, cp.height, g)) {
        computeGeometry(ibpfMono8, cp.width, cp.height, g);
    }
    // The payload size follows the sensor format, not the delivered one.
    ImageGeometry sensorGeom;
    computeGeometry(cp.sensorFormat, cp.width, cp.height, sensorGeom);
    if (s.payloadSize != nullptr) {
        setI(*s.payloadSize, sensorGeom.size);
    }
    // Frame rate model: sensor readout, exposure, link throughput, user limit.
    updateFrameRateModel(*this, s, cp, sensorGeom.size);
}

// The first setting's resulting frame rate is used, else its model rate, else 30 fps.
double Driver::frameRate() {
    SettingNodes* s = settings.empty() ? nullptr : settings.front().get();
    double rate = 30.0;
    if (s != nullptr && s->resultingFrameRate != nullptr) {
        rate = getF(*s->resultingFrameRate);
    } else if (s != nullptr) {
        rate = s->modelRate;
    }
    // A positive simulated frame rate overrides all of these.
    if (simFrameRate != nullptr && getF(*simFrameRate) > 0.0) {
        rate = getF(*simFrameRate);
    }
    // The floor of 0.5 fps keeps 1/rate finite and the frame period at 2 s at most.
    return std::max(0.5, rate);
}

// Publishes a request as ready without an image: the given result, zeroed geometry, a null data
// pointer and every processing step marked not active; frame numbers and chunk values are left as
// they were.
void Driver::finishWithoutImage(RequestSlot& r, int result) {
    setI(*r.result, result);
    setI(*r.state, rsReady);
    setI(*r.timeStamp, nowMicrosSinceEpoch());
    setI(*r.settingUsed, r.settingHandle);
    for (Property* p : {r.exposeStart, r.exposeTime, r.transferDelay, r.imgSize, r.imgChannelCount, r.imgBytesPerPixel,
                        r.imgWidth, r.imgHeight, r.imgWidthTotal, r.imgHeightTotal, r.imgOffsetX, r.imgOffsetY}) {
        setI(*p, 0);
    }
    setF(*r.imageAverage, 0.0);
    setF(*r.missingData, 0.0);
    setI(*r.imgPixelFormat, ibpfMono8);
    setI(*r.imgBayer, bmpUndefined);
    // The pointer value is set directly rather than through a setter, so touchValue is needed to
    // report the change.
    r.imgData->pv = {nullptr};
    E().touchValue(r.imgData);
    for (Property* p : {r.ipResultDebayer, r.ipResultTwist, r.ipResultFormat, r.ipResultWb, r.ipResultKnee,
                        r.ipResultLut, r.ipResultMirror}) {
        setI(*p, iprNotActive);
    }
}

// Zeroes every counter and timing statistic and restarts the window used for the recent frame rate
// and missing-data average.
void Driver::resetStatistics() {
    for (Property* p : {stFrameCount, stErrors, stTimeouts, stAborted, stLost, stIncomplete}) {
        setI(*p, 0);
    }
    for (Property* p : {stFps, stBandwidth, stCaptureTime, stProcTime, stFormatTime, stQueueTime, stMissingAvg}) {
        setF(*p, 0.0);
    }
    statsWindow = StatsWindow();
}

// When the simulation switch exists and is 0, properties are never locked; otherwise each property
// listed as locked while streaming loses its writeable flag during streaming and gets it back
// afterwards.
void Driver::setStreamingLocks(bool streaming) {
    if (simLockWhileStreaming != nullptr && getI(*simLockWhileStreaming) == 0) {
        streaming = false;
    }
    for (auto& s : settings) {
        for (Property* p : s->lockedWhileStreaming) {
            E().setFlag(p, cflWriteable, !streaming);
        }
    }
}

// ------------------------------------------------------------------------------------------------------------------
// Requests
// ------------------------------------------------------------------------------------------------------------------

void Driver::buildRequests(int count) {
    // Rebuilds from empty: the old entries and their RequestSlot objects are discarded before
    // count new ones are added.
    E().clearList(requestList);
    requests.clear();
    // Builds one request's properties in list l and stores pointers to them in r; used for every
    // entry and for the CurrentRequestLayout copy.
    auto addRequestLayout = [&](List* l, RequestSlot& r) {
        r.list = l;
        Dict results = {{"OK", rrOK},
                        {"Timeout", rrTimeout},
                        {"NoImageData", rrNoImageData},
                        {"Aborted", rrAborted},
                        {"FrameIncomplete", rrFrameIncomplete},
                        {"Error", rrError},
                        {"DeviceLost", rrDeviceLost},
                        {"ProcessingError", rrProcessingError}};
        r.result = ro(addEnum(l, "Result", results, rrOK, "The outcome of the capture", false, visLevel0));
        r.state = ro(addEnum(l, "State",
                             {{"Idle", rsIdle},
                              {"Queued", rsQueued},
                              {"Capturing", rsCapturing},
                              {"Ready", rsReady},
                              {"Locked", rsLocked}},
                             rsIdle, "The life cycle state of the request", false, visLevel1));
        List* info = E().addList(l, "Info", "Information about the captured frame");
        r.frameId = ro(addInt(info, "FrameID", 0, 1, 0, "The frame's ID", false, visLevel1, true));
        r.frameNr =
            ro(addInt(info, "FrameNr", 0, 1, 0, "Frames captured since the device was opened", false, visLevel0, true));
        r.exposeStart =
            ro(addInt(info, "ExposeStart_us", 0, 1, 0, "Exposure start (µs, device clock)", false, visLevel1));
        r.exposeTime = ro(addInt(info, "ExposeTime_us", 0, 1, 0, "The exposure used", false, visLevel0));
        r.transferDelay = ro(addInt(info, "TransferDelay_us", 0, 1, 0, "Delay of the transfer", false, visLevel2));
        r.gain = ro(addFloat(info, "Gain_dB", 0.0, 1.0, 0.0, "The gain used", false, visLevel0, "%.2f"));
        r.timeStamp =
            ro(addInt(info, "TimeStamp_us", 0, 1, 0, "Microseconds since 1970-01-01 GMT", false, visLevel0, true));
        r.settingUsed = ro(addInt(info, "SettingUsed", -1, 1, 0, "The capture setting used", false, visLevel1));
        r.imageAverage =
            ro(addFloat(info, "ImageAverage", 0.0, 1.0, 0.0, "The mean grey value", false, visLevel1, "%.2f"));
        // Properties not kept in the slot are only added for their layout and are never updated by
        // the engine.
        ro(addInt(info, "VideoChannel", 0, 1, 0, "The video channel", false, visLevel2));
        ro(addEnum(info, "CameraOutputUsed", {{"Undefined", coUndefined}, {"Auto", coAuto}, {"Digital", coDigital}},
                   coDigital, "The camera output used", false, visLevel2));
        ro(addInt(info, "LineCounter", 0, 1, 0, "Lines captured", false, visLevel2));
        r.missingData = ro(
            addFloat(info, "MissingData_pc", 0.0, 1.0, 0.0, "Percent of the frame missing", false, visLevel1, "%.2f"));
        ro(addInt(info, "IOStatesAtExposureStart", 0, 1, 0, "Digital inputs at exposure start", false, visLevel2));
        ro(addInt(info, "IOStatesAtExposureEnd", 0, 1, 0, "Digital inputs at exposure end", false, visLevel2));
        // ChunkData exists only in the GenICam layout; the engine checks chunkData for null before
        // touching it.
        if (layout == dilGenICam) {
            List* cd = E().addList(l, "ChunkData", "Chunk data of the frame", visLevel1);
            r.chunkData = cd;
            for (const char* n : {"ChunkOffsetX", "ChunkOffsetY", "ChunkPixelFormat", "ChunkDynamicRangeMin",
                                  "ChunkDynamicRangeMax", "ChunkLineStatusAll"}) {
                ro(addInt(cd, n, 0, 1, 0, "Chunk value", false, visLevel1, true));
            }
            r.chunkWidth = ro(addInt(cd, "ChunkWidth", 0, 1, 0, "Chunk value", false, visLevel1, true));
            r.chunkHeight = ro(addInt(cd, "ChunkHeight", 0, 1, 0, "Chunk value", false, visLevel1, true));
            r.chunkTimestamp = ro(addInt(cd, "ChunkTimestamp", 0, 1, 0, "Chunk value", false, visLevel1, true));
            r.chunkSeqSet = ro(
                addInt(cd, "ChunkSequencerSetActive", 0, 1, 0, "Sequencer set of the frame", false, visLevel1, true));
            r.chunkExposure = ro(addFloat(cd, "ChunkExposureTime", 0.0, 1.0, 0.0, "Chunk value", false, visLevel1));
            r.chunkCounter = ro(addInt(cd, "ChunkCounter", 0, 1, 0, "Frame counter", false, visLevel1, true));
            r.chunkTimer = ro(addFloat(cd, "ChunkTimer", 0.0, 1.0, 0.0, "Frame timer (µs)", false, visLevel1));
            // Chunk entries start invisible; the engine shows or hides them per frame depending on
            // whether chunk mode was on.
            for (auto& c : cd->slots) {
                c->flags |= cflInvisible;
            }
        }
        List* ipr = E().addList(l, "ImageProcessingResults", "What the host processing did", visLevel1);
        Dict iprd = {{"NotActive", iprNotActive},
                     {"Applied", iprApplied},
                     {"Failure", iprFailure},
                     {"Skipped", iprSkipped},
                     {"NotApplicable", iprNotApplicable}};
        r.ipResultDebayer =
            ro(addEnum(ipr, "BayerConversion", iprd, iprNotActive, "Bayer conversion", false, visLevel1));
        r.ipResultTwist = ro(addEnum(ipr, "ColorTwist", iprd, iprNotActive, "Colour twist", false, visLevel1));
        r.ipResultFormat =
            ro(addEnum(ipr, "FormatConversion", iprd, iprNotActive, "Format conversion", false, visLevel1));
        r.ipResultWb = ro(addEnum(ipr, "WhiteBalance", iprd, iprNotActive, "White balance gains", false, visLevel1));
        r.ipResultKnee = ro(addEnum(ipr, "GainOffsetKnee", iprd, iprNotActive, "Gain/offset knee", false, visLevel1));
        r.ipResultLut = ro(addEnum(ipr, "LUT", iprd, iprNotActive, "Host look-up table", false, visLevel1));
        r.ipResultMirror = ro(addEnum(ipr, "Mirror", iprd, iprNotActive, "Mirror", false, visLevel1));
        List* img = E().addList(l, "Image", "The image of the request");
        ro(addEnum(img, "MemoryMode", {{"Auto", rimmAuto}, {"User", rimmUser}}, rimmAuto, "Who provides the memory",
                   false, visLevel2));
        // The format list holds every code from 1 to 29 that has a name; codes without a name are
        // left out.
        Dict fmts;
        for (int f = 1; f <= 29; ++f) {
            if (pixelFormatName(f) != nullptr) {
                fmts.emplace_back(pixelFormatName(f), f);
            }
        }
        r.imgPixelFormat = ro(addEnum(img, "PixelFormat", fmts, ibpfMono8, "The pixel format", false, visLevel0));
        r.imgData = addPointer(img, "Data", "Address of the pixel data", visLevel2);
        r.imgSize = ro(addInt(img, "Size", 0, 1, 0, "Bytes of pixel data", false, visLevel1));
        ro(addPointer(img, "Footer", "Address of the footer", visLevel3));
        ro(addInt(img, "FooterSize", 0, 1, 0, "Bytes of footer", false, visLevel3));
        r.imgPixelPitch =
            ro(addInt(img, "PixelPitch", 1, 1, 0, "Bytes between pixels (per channel)", false, visLevel2));
        r.imgChannelCount = ro(addInt(img, "ChannelCount", 1, 1, 0, "Number of channels", false, visLevel1));
        r.imgChannelOffset = ro(addInt(img, "ChannelOffset", 0, 1, 0, "Byte offset of each channel", false, visLevel2));
        r.imgChannelBitDepth = ro(addInt(img, "ChannelBitDepth", 8, 1, 0, "Bits per channel", false, visLevel1));
        r.imgLinePitch = ro(addInt(img, "LinePitch", 0, 1, 0, "Bytes between lines (per channel)", false, visLevel2));
        r.imgChannelDesc = ro(addString(img, "ChannelDesc", "Mono", "Name of each channel", false, visLevel1));
        // These per-channel properties hold up to three values, one per channel, and cannot be
        // resized by the user.
        for (Property* p :
             {r.imgPixelPitch, r.imgChannelOffset, r.imgChannelBitDepth, r.imgLinePitch, r.imgChannelDesc}) {
            p->flags |= cflFixedSize;
            p->maxValCount = 3;
        }
        r.imgBytesPerPixel = ro(addInt(img, "BytesPerPixel", 1, 1, 0, "Bytes per pixel", false, visLevel1));
        r.imgOffsetX = ro(addInt(img, "OffsetX", 0, 1, 0, "Horizontal offset", false, visLevel1));
        r.imgOffsetY = ro(addInt(img, "OffsetY", 0, 1, 0, "Vertical offset", false, visLevel1));
        r.imgWidth = ro(addInt(img, "Width", 0, 1, 0, "Width in pixels", false, visLevel0));
        r.imgWidthTotal = ro(addInt(img, "WidthTotal", 0, 1, 0, "Total width", false, visLevel2));
        r.imgHeight = ro(addInt(img, "Height", 0, 1, 0, "Height in pixels", false, visLevel0));
        r.imgHeightTotal = ro(addInt(img, "HeightTotal", 0, 1, 0, "Total height", false, visLevel2));
        r.imgBayer = ro(addEnum(img, "BayerMosaicParity",
                                {{"Undefined", bmpUndefined},
                                 {"Green-red", bmpGR},
                                 {"Red-green", bmpRG},
                                 {"Blue-green", bmpBG},
                                 {"Green-blue", bmpGB}},
                                bmpUndefined, "The Bayer pattern of raw colour data", false, visLevel1));
    };
    // Entry i is stored at requests[i]; the queue and result lists refer to requests by that
    // index.
    for (int i = 0; i < count; ++i) {
        auto r = std::make_unique<RequestSlot>();
        r->number = i;
        List* l = E().addList(requestList, "Entry " + std::to_string(i), "A capture buffer");
        addRequestLayout(l, *r);
        requests.push_back(std::move(r));
    }
    // The layout list is rebuilt each time so it always matches the entries.
    if (currentLayout != nullptr) {
        E().removeComponent(currentLayout);
    }
    currentLayout = E().addList(infoList, "CurrentRequestLayout", "The layout of a request", visLevel2);
    // The slot only receives pointers while the layout is built and is discarded afterwards; the
    // engine never updates this list.
    RequestSlot layoutSlot;
    addRequestLayout(currentLayout, layoutSlot);
}

// stopEngine is reset first so the new loop does not exit at once; the thread must not still be
// joinable, since assigning to a joinable std::thread calls std::terminate.
void Driver::startEngine() {
    stopEngine = false;
    engineThread = std::thread([this] { engineLoop(); });
}

// stopEngine is set under reqMutex so the engine cannot check its wait predicate between the
// change and the notification.
void Driver::stopEngineThread() {
    {
        std::lock_guard<std::mutex> lk(reqMutex);
        stopEngine = true;
    }
    // Both condition variables are notified, waking the engine and any thread waiting for results,
    // which can then see stopEngine.
    engineCv.notify_all();
    resultCv.notify_all();
    if (engineThread.joinable()) {
        engineThread.join();
    }
}

namespace {

/// Waits up to this long for the next frame are spent polling instead of sleeping.
constexpr auto kShortWait = std::chrono::microseconds(200);

/// Polls `ready` (evaluated with `lk` locked) until it holds or `budget` has passed, releasing the lock in between;
/// returns ready() with `lk` locked.
template <typename Pred>
bool spinUntil(std::unique_lock<std::mutex>& lk, Pred ready, std::chrono::microseconds budget) {
    const auto end = std::chrono::steady_clock::now() + budget;
    // Each round checks the budget, then spins with the lock released; every eighth round yields
    // instead of pausing.
    for (unsigned round = 1; !ready(); ++round) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // Releasing the lock lets other threads queue requests or stop the engine while this one
        // spins.
        lk.unlock();
        // On x86 the other rounds issue 16 pause instructions; elsewhere the inner loop does
        // nothing.
        if (round % 8 == 0) {
            std::this_thread::yield(); // a busy machine: let others run now and then
        } else {
            for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
        lk.lock();
    }
    return true;
}

} // namespace

// Each simulated pass reads the rate and trigger mode under treeMutex, decides under reqMutex
// whether a frame, a timeout or nothing happens, renders without any lock, publishes under
// treeMutex and hands the request back under reqMutex; the two mutexes are never held together
// here.
void Driver::engineLoop() {
    if (dev.camera) {
        dev.camera->runEngine(*this); // frames from a real camera
        return;
    }
    // The time of the next frame slot; frames are paced against this, not against when the
    // previous one finished.
    auto nextFrame = Clock::now();
    while (true) {
        // Decide what happens next: a frame, a timeout, or waiting.
        double rate = 30.0;
        bool triggerModeOn = false;
        {
            std::lock_guard<std::mutex> tl(E().treeMutex);
            // frameRate reads the tree and so needs treeMutex.
            rate = frameRate();
            if (!settings.empty() && settings.front()->triggerMode != nullptr) {
                const SettingNodes& b = *settings.front();
                triggerModeOn = getI(*b.triggerMode) == 1;
                // A non-zero trigger source means a hardware line; while it is selected, pending
                // triggers are discarded below, so each request waits until it times out.
                if (triggerModeOn && b.triggerSource != nullptr && getI(*b.triggerSource) != 0) {
                    pendingTriggersBlocked = true; // hardware trigger lines never fire on a virtual device
                } else {
                    pendingTriggersBlocked = false;
                }
            }
        }
        // For 30 fps the period is about 33.3 ms; the 0.5 fps floor keeps it at 2 s at most.
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
        int req = -1;
        Clock::time_point queuedAt{};
        bool lost = false;
        bool timedOut = false;
        bool newerQueued = false; // another request waits for the next frame
        {
            std::unique_lock<std::mutex> lk(reqMutex);
            // In the GenICam layout queued requests alone do not start frames; an acquisition must
            // be running, while other layouts capture whenever something is queued.
            auto ready = [&] { return stopEngine || acquiring || (!queue.empty() && layout != dilGenICam); };
            if (!ready()) {
                // Idle: wait for work, then read the settings again (they may have changed meanwhile).
                engineCv.wait(lk, ready);
                if (stopEngine) {
                    return;
                }
                // The frame rate holds across idle times: a request queued right after a frame waits its period.
                nextFrame = std::max(nextFrame, Clock::now());
                sequencerNext = -1; // a new acquisition starts the sequence again
                // Requests left queued while stopped become due again from now on.
                for (int q : queue) {
                    requests[static_cast<size_t>(q)]->due = false;
                }
                // In the GenICam layout the recent frame rate is measured afresh from the first
                // frame after the pause.
                idleRestart = layout == dilGenICam; // device-specific cameras idle between single requests

                continue;
            }
            if (pendingTriggersBlocked) {
                pendingTriggers = 0;
            }
            // Device-specific devices capture whenever requests are queued.
            const bool running = acquiring || layout != dilGenICam;
            auto now = Clock::now();
            // When the schedule fell more than one period behind it restarts from now instead of
            // producing a burst of catch-up frames: with a 33 ms period and nextFrame 100 ms ago,
            // nextFrame becomes now; a lag of less than one period is kept.
            if (nextFrame < now - period) {
                nextFrame = now;
            }
            // The oldest queued request is due from now on; it times out when no frame reaches it within its
            // "ImageRequestTimeout_ms" (a slow frame rate, a trigger that does not come).
            auto headDeadline = [&] {
                if (queue.empty()) {
                    return Clock::time_point::max();
                }
                RequestSlot& head = *requests[static_cast<size_t>(queue.front())];
                if (!head.due) {
                    head.due = true;
                    head.dueSince = Clock::now();
                }
                return head.timeoutMs > 0 ? head.dueSince + std::chrono::milliseconds(head.timeoutMs)
                                          : Clock::time_point::max();
            };
            const auto wakeAt = std::min(nextFrame, headDeadline());
            // A request queued meanwhile may become the oldest one, with a deadline of its own.
            const int head = queue.empty() ? -1 : queue.front();
            const auto headChanged = [&] { return !queue.empty() && queue.front() != head; };
            // Waits longer than 200 µs sleep on the condition variable until woken by a stop or a
            // new head; shorter ones spin, and a wake time already past skips waiting.
            if (wakeAt - now > kShortWait) {
                engineCv.wait_until(lk, wakeAt, [&] { return stopEngine || headChanged(); });
            } else if (wakeAt > now) {
                // A fast frame rate: a thread put to sleep, even for an instant, takes far longer than this to run
                // again on a busy machine. A frame that is already due is captured at once.
                spinUntil(
                    lk, [&] { return stopEngine || Clock::now() >= wakeAt; }, kShortWait);
            }
            if (stopEngine) {
                return;
            }
            if (!running) {
                continue;
            }
            now = Clock::now();
            const bool frameDue = now >= nextFrame;
            const bool waitsForTrigger = triggerModeOn && pendingTriggers == 0;
            // A timeout needs the deadline to have passed and either no frame due or trigger mode
            // without a pending trigger; when a frame is due and can be taken, the frame wins even
            // past the deadline.
            if (now >= headDeadline() && (!frameDue || waitsForTrigger)) {
                // No frame for the oldest request in time.
                req = queue.front();
                queue.pop_front();
                timedOut = true;
            } else if (!frameDue) {
                continue; // the queue changed while waiting
            } else if (waitsForTrigger) {
                nextFrame += period;
                continue;
            } else {
                nextFrame += period;
                // Each frame in trigger mode uses up one pending trigger.
                if (triggerModeOn) {
                    --pendingTriggers;
                }
                // framesLeft 0 ends the acquisition without a frame; a negative value means no
                // limit, since it is only counted down while positive.
                if (framesLeft == 0) {
                    acquiring = false;
                    continue;
                }
                // With nothing queued, a GenICam frame is counted as lost; in other layouts the
                // slot passes without a frame.
                if (queue.empty()) {
                    lost = layout == dilGenICam;
                } else {
                    req = queue.front();
                    queue.pop_front();
                    newerQueued = !queue.empty();
                }
                if (framesLeft > 0) {
                    --framesLeft;
                    if (framesLeft == 0) {
                        acquiring = false;
                    }
                }
            }
            // The request is marked capturing and no longer due, so its timeout cannot fire while
            // it is being rendered.
            if (req >= 0) {
                requests[static_cast<size_t>(req)]->rstate = rsCapturing;
                requests[static_cast<size_t>(req)]->due = false;
                queuedAt = requests[static_cast<size_t>(req)]->queuedAt;
            }
        }
        // A lost frame still advances frameNr, so the numbers of delivered frames show the gap.
        if (lost) {
            std::lock_guard<std::mutex> tl(E().treeMutex);
            ++frameNr;
            if (stLost != nullptr) {
                setI(*stLost, getI(*stLost) + 1);
            }
            continue;
        }
        if (req < 0) {
            continue;
        }
        RequestSlot& r = *requests[static_cast<size_t>(req)];
        const auto t0 = Clock::now();
        CaptureParams cp;
        int result = rrOK;
        double incompletePc = 0;
        int64_t failAfter = 0;
        bool latestOnly = false;
        int64_t skipEvery = 0;
        {
            std::lock_guard<std::mutex> tl(E().treeMutex);
            // A setting handle that no longer exists falls back to the first setting;
            // prepareCameraFrame runs only for real frames, not for timeouts.
            SettingNodes* s = settingByHandle(r.settingHandle);
            if (s != nullptr) {
                snapshot(*s, cp);
                if (!timedOut) {
                    prepareCameraFrame(*this, *s, cp);
                }
            }
            // The simulation values are read under the same lock as the snapshot, so they match
            // this frame.
            latestOnly = ipMode != nullptr && getI(*ipMode) == ipmProcessLatestOnly;
            if (simSkipEvery != nullptr) {
                skipEvery = getI(*simSkipEvery);
            }
            if (simIncompletePc != nullptr) {
                incompletePc = getF(*simIncompletePc);
            }
            if (simFailAfter != nullptr) {
                failAfter = getI(*simFailAfter);
            }
        }
        ImageGeometry g;
        // The result is decided in this order: timeout, a format the geometry cannot describe,
        // then a simulated failure.
        if (timedOut) {
            result = rrTimeout;
        } else if (!computeGeometry(cp.outputFormat, cp.width, cp.height, g)) {
            result = rrError;
        } else if (failAfter > 0 && frameNr + 1 >= failAfter) {
            result = rrError;
        }
        // "Process latest only": a frame with a newer one already due is delivered as the sensor made it, so the
        // processing catches up with the latest frame.
        const bool wouldProcess = cp.outputFormat != cp.sensorFormat || cp.twist || cp.wb[0] != 1.0 ||
                                  cp.wb[1] != 1.0 || cp.wb[2] != 1.0 || cp.knee || cp.hostLut || cp.hostMirrorLR ||
                                  cp.hostMirrorTD;
        // Only a frame that would actually go through host processing can skip it.
        if (result == rrOK && latestOnly && wouldProcess) {
            // Behind means another request is already queued and the next frame's time has already
            // come.
            const bool behind = newerQueued && Clock::now() >= nextFrame;
            // For example, skipEvery 3 forces the skip on frames with frameNr 2, 5, 8 and so on.
            const bool forced = skipEvery > 0 && (frameNr + 1) % skipEvery == 0;
            // The geometry is replaced by that of the sensor format; if that cannot be computed
            // the frame is processed normally.
            if ((behind || forced) && computeGeometry(cp.sensorFormat, cp.width, cp.height, g)) {
                cp.skipProcessing = true;
            }
        }
        double average = 0;
        double missingPc = 0;
        FrameResult fr;
        if (result == rrOK) {
            // The buffer only ever grows; growing refills it with zeros.
            const size_t need = static_cast<size_t>(g.size) + kAlign;
            if (r.memory.size() < need) {
                r.memory.assign(need, 0);
            }
            auto addr = reinterpret_cast<uintptr_t>(r.memory.data());
            // Moves the start to the next 64-byte boundary: an address with remainder 10 moves 54
            // bytes on, and an aligned address does not move because of the outer modulo.
            r.data = r.memory.data() + ((kAlign - (addr % kAlign)) % kAlign);
            if (!renderFrame(frames, cp, frameNr, g, r.data, fr)) {
                result = rrError;
            }
            average = fr.average;
            r.geom = g;
            r.hasImage = result == rrOK;
            // The incomplete frames follow a fixed pattern: with 10 percent, frameNr 0 (0) and 11
            // (407 mod 100 = 7) are hit, while 1 (37) and 3 (11) are not.
            if (result == rrOK && incompletePc > 0.0 &&
                std::fmod(static_cast<double>(frameNr) * 37.0, 100.0) < incompletePc) {
                // The end of the transfer went missing: the last eighth of the image's bytes stays black.
                result = rrFrameIncomplete;
                // At least one byte goes missing: a 1000-byte image loses 125 bytes, reported as
                // 12.5 percent.
                const int missing = std::max(1, g.size / 8);
                std::memset(r.data + (g.size - missing), 0, static_cast<size_t>(missing));
                missingPc = 100.0 * missing / g.size;
            }
        } else {
            r.hasImage = false;
            r.data = nullptr;
        }
        const auto t1 = Clock::now();
        {
            std::lock_guard<std::mutex> tl(E().treeMutex);
            // A timeout reuses the current number without advancing it; every other result takes
            // the next number, so frames are numbered 0, 1, 2 and so on.
            const int64_t nr = result == rrTimeout ? frameNr : frameNr++;
            setI(*r.result, result);
            setI(*r.state, rsReady);
            setI(*r.frameId, nr);
            setI(*r.frameNr, nr);
            setI(*r.exposeTime, static_cast<int64_t>(cp.exposureUs));
            setF(*r.gain, cp.gainDb);
            setI(*r.timeStamp, nowMicrosSinceEpoch());
            // Device clock: microseconds since the device was opened; the exposure ended when the sensor read out.
            const auto exposureEnd = t0 + std::chrono::microseconds(static_cast<int64_t>(fr.sensorSeconds * 1e6));
            const auto exposeStart = std::chrono::duration_cast<std::chrono::microseconds>(
                exposureEnd - std::chrono::microseconds(static_cast<int64_t>(cp.exposureUs)) - openedAt);
            setI(*r.exposeStart, result == rrTimeout ? 0 : std::max<int64_t>(0, exposeStart.count()));
            // The transfer delay is the time from the end of exposure to the end of rendering.
            setI(*r.transferDelay,
                 result == rrTimeout ? 0
                                     : std::chrono::duration_cast<std::chrono::microseconds>(t1 - exposureEnd).count());
            setI(*r.settingUsed, cp.settingHandle);
            setF(*r.imageAverage, average);
            setF(*r.missingData, missingPc);
            const bool img = r.hasImage;
            setI(*r.imgPixelFormat, img ? g.format : ibpfMono8);
            r.imgData->pv = {img ? static_cast<void*>(r.data) : nullptr};
            E().touchValue(r.imgData);
            setI(*r.imgSize, img ? g.size : 0);
            setI(*r.imgChannelCount, img ? g.channelCount : 0);
            setI(*r.imgBytesPerPixel, img ? g.bytesPerPixel : 0);
            setI(*r.imgWidth, img ? g.width : 0);
            setI(*r.imgHeight, img ? g.height : 0);
            setI(*r.imgWidthTotal, img ? g.width : 0);
            setI(*r.imgHeightTotal, img ? g.height : 0);
            // OffsetX reports cp.offsetX, already halved under binning 2, even without an image;
            // OffsetY is always 0.
            setI(*r.imgOffsetX, cp.offsetX);
            setI(*r.imgOffsetY, 0);
            setI(*r.imgBayer, img ? fr.parity : static_cast<int>(bmpUndefined));
            if (cp.wbCalibrate) {
                // "Calibrate Next Frame": store the gains that make the frame's grey neutral, then go idle again.
                SettingNodes* s = settingByHandle(cp.settingHandle);
                if (s != nullptr && fr.wbCalibrated) {
                    if (s->balanceRatio != nullptr) {
                        for (int c = 0; c < 3; ++c) {
                            // operator[] creates the bank when it does not exist yet, so the new
                            // ratio can be stored.
                            auto& bank = s->balanceRatio->banks[c];
                            const double old = s->balanceRatio->activeBank == c ? getF(*s->balanceRatio)
                                                                                : (bank.fv.empty() ? 1.0 : bank.fv[0]);
                            // The new ratio is the old one times the measured gain, kept within
                            // 0.125 to 8: 1.0 with a gain of 10 becomes 8.
                            const double v = std::clamp(old * fr.wbGains[c], 0.125, 8.0);
                            if (s->balanceRatio->activeBank == c) {
                                setF(*s->balanceRatio, v);
                            } else {
                                bank.fv = {v};
                            }
                        }
                    } else if (!s->wbSets.empty()) {
                        // Only the channel factors of the selected host set change, each kept
                        // within 0.1 to 5; the total factor in set[0] stays as it is.
                        const auto& set = s->wbSets[static_cast<size_t>(cp.wbSet)];
                        setF(*set[1], std::clamp(getF(*set[1]) * fr.wbGains[0], 0.1, 5.0));
                        setF(*set[2], std::clamp(getF(*set[2]) * fr.wbGains[1], 0.1, 5.0));
                        setF(*set[3], std::clamp(getF(*set[3]) * fr.wbGains[2], 0.1, 5.0));
                    }
                }
                if (s != nullptr) {
                    if (static_cast<size_t>(cp.wbSet) < s->wbResults.size() && s->wbResults[cp.wbSet] != nullptr) {
                        setI(*s->wbResults[static_cast<size_t>(cp.wbSet)], fr.wbCalibrated ? bwbrOK : bwbrErrorTooDark);
                    }
                    if (s->wbCalibration != nullptr) {
                        // Switching the mode off makes the calibration act on exactly one frame.
                        setI(*s->wbCalibration, wbcmOff);
                    }
                }
            }
            // The per-channel vectors hold one value per channel, or a single zero entry when
            // there is no image.
            const int n = img ? g.channelCount : 1;
            std::vector<int64_t> off, lp, pp, bd;
            std::vector<std::string> desc;
            for (int c = 0; c < n; ++c) {
                off.push_back(img ? g.channels[c].offset : 0);
                lp.push_back(img ? g.channels[c].linePitch : 0);
                pp.push_back(img ? g.channels[c].pixelPitch : 0);
                bd.push_back(img ? g.bitsPerChannel : 0);
                desc.emplace_back(img ? g.channels[c].desc : "");
            }
            // Values are written and reported only when they change, which avoids a change
            // notification for every frame.
            auto setVec = [&](Property* p, const std::vector<int64_t>& v) {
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
            if (cp.skipProcessing) {
                // Every step that the delivered format and the setting call for was left out.
                const bool toRgb = cp.colourSensor && cp.bayerParity < 0;
                const bool wb = cp.colourSensor && (cp.wb[0] != 1.0 || cp.wb[1] != 1.0 || cp.wb[2] != 1.0);
                setI(*r.ipResultDebayer, toRgb ? iprSkipped : iprNotActive);
                setI(*r.ipResultTwist, toRgb && cp.twist ? iprSkipped : iprNotActive);
                setI(*r.ipResultFormat, cp.outputFormat != cp.sensorFormat ? iprSkipped : iprNotActive);
                setI(*r.ipResultWb, wb ? iprSkipped : iprNotActive);
                setI(*r.ipResultKnee, cp.knee ? iprSkipped : iprNotActive);
                setI(*r.ipResultLut, cp.hostLut ? iprSkipped : iprNotActive);
                setI(*r.ipResultMirror, cp.hostMirrorLR || cp.hostMirrorTD ? iprSkipped : iprNotActive);
            } else {
                setI(*r.ipResultDebayer, fr.debayered ? iprApplied : iprNotActive);
                setI(*r.ipResultTwist, fr.twisted ? iprApplied : iprNotActive);
                setI(*r.ipResultFormat, fr.converted ? iprApplied : iprNotActive);
                setI(*r.ipResultWb, fr.wbApplied ? iprApplied : iprNotActive);
                setI(*r.ipResultKnee, fr.kneeApplied ? iprApplied : iprNotActive);
                setI(*r.ipResultLut, fr.lutApplied ? iprApplied : iprNotActive);
                setI(*r.ipResultMirror, fr.mirrored ? iprApplied : iprNotActive);
            }
            if (r.chunkData != nullptr) {
                // Chunk values are shown only for frames captured while chunk mode was on.
                for (auto& c : r.chunkData->slots) {
                    E().setFlag(c.get(), cflInvisible, !cp.chunks);
                }
                if (cp.chunks) {
                    setI(*r.chunkWidth, g.width);
                    setI(*r.chunkHeight, g.height);
                    setI(*r.chunkCounter, nr);
                    // The timer wraps every 10^9 µs of wall-clock time.
                    setF(*r.chunkTimer, static_cast<double>(nowMicrosSinceEpoch() % 1000000000));
                    setF(*r.chunkExposure, cp.exposureUs);
                    setI(*r.chunkTimestamp, nowMicrosSinceEpoch());
                }
            }
            // Timeouts skip the controllers and the sequencer step since no frame was captured.
            if (SettingNodes* s = settingByHandle(cp.settingHandle); s != nullptr && result != rrTimeout) {
                finishCameraFrame(*this, *s, cp, fr, r); // controllers, sequencer set of the request
            }
            // Statistics.
            StatsWindow& w = statsWindow;
            if (idleRestart) {
                // The first frame after a stopped acquisition: the rate is measured from here, not over the pause.
                idleRestart = false;
                w.recent.clear();
                w.recentBytes = 0;
            }
            if (result == rrOK || result == rrFrameIncomplete) {
                setI(*stFrameCount, getI(*stFrameCount) + 1);
                // The recent rate: frames of the last second (at least the previous one) over the time they span.
                w.recent.emplace_back(t0, g.size);
                w.recentBytes += g.size;
                // The oldest frame is dropped while the second-oldest already lies a second or
                // more before t0 and more than two frames remain: with frames at 0, 0.5, 1.2 and
                // 1.6 s, the one at 0 goes and the rate is 2 frames over 1.1 s, about 1.82 fps.
                while (w.recent.size() > 2 && t0 - w.recent[1].first >= std::chrono::seconds(1)) {
                    w.recentBytes -= w.recent.front().second;
                    w.recent.pop_front();
                }
                if (w.recent.size() >= 2) {
                    const double span = std::chrono::duration<double>(t0 - w.recent.front().first).count();
                    // The first entry only marks the start of the span, so its bytes are not
                    // counted.
                    const int64_t bytes = w.recentBytes - w.recent.front().second; // what came after the first
                    if (span > 0.0) {
                        setF(*stFps, static_cast<double>(w.recent.size() - 1) / span);
                        // Bandwidth is given in kilobytes per second (bytes / 1000 / s).
                        setF(*stBandwidth, static_cast<double>(bytes) / 1000.0 / span);
                    }
                }
                w.missingSum += missingPc;
                w.missingFrames += 1;
                // The average runs over every counted frame since the last reset, not only the
                // recent window.
                setF(*stMissingAvg, w.missingSum / static_cast<double>(w.missingFrames));
                setF(*stCaptureTime, fr.sensorSeconds);
                setF(*stProcTime, fr.processingSeconds);
                setF(*stFormatTime, fr.conversionSeconds);
                // Queue time runs from when the request was queued to the start of its capture,
                // clamped at 0.
                setF(*stQueueTime, std::max(0.0, std::chrono::duration<double>(t0 - queuedAt).count()));
            }
            if (result == rrTimeout) {
                setI(*stTimeouts, getI(*stTimeouts) + 1);
            }
            if (result == rrFrameIncomplete) {
                setI(*stIncomplete, getI(*stIncomplete) + 1);
            }
            // Every negative result code counts as an error, in addition to the specific counters
            // above.
            if (result < 0) {
                setI(*stErrors, getI(*stErrors) + 1);
            }
        }
        {
            // The request is handed to the result list under reqMutex, then waiters are notified
            // after the lock is released.
            std::lock_guard<std::mutex> lk(reqMutex);
            r.rstate = rsReady;
            results.push_back(req);
        }
        resultCv.notify_all();
    }
}

} // namespace tzdm
