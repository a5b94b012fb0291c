// The virtual devices: device properties and the feature trees of their capture settings.
#include "CameraControl.h"
#include "CameraFeatures.h"

#include <algorithm>
#include <cmath>

namespace tzdm {

namespace {

using Dict = std::vector<std::pair<std::string, int64_t>>;

Engine& E() {
    return Engine::get();
}

Property* ro(Property* p) {
    // Clears only the writeable bit and turns persistence off, leaving every other flag as it was,
    // and returns the same pointer so a call can wrap an add call directly, as the sensor size
    // features below do.
    p->flags &= ~static_cast<unsigned>(cflWriteable);
    p->persistent = false;
    return p;
}

// Builds the PixelFormat entries from the model. A mono model gets three Mono entries. A colour
// model gets Mono8, two Bayer entries and RGB8, with the Bayer names built from the model's Bayer
// parity.
Dict formatDict(const DeviceModel& m) {
    if (!m.colour) {
        return {{"Mono8", 1}, {"Mono10", 6}, {"Mono12", 7}};
    }
    // "RG" is the pattern for any parity other than GR, BG or GB. For example, bmpGB yields
    // "BayerGB8" and "BayerGB10", while an unlisted parity yields "BayerRG8" and "BayerRG10".
    const char* pat = "RG";
    switch (m.bayerParity) {
    case bmpGR:
        pat = "GR";
        break;
    case bmpBG:
        pat = "BG";
        break;
    case bmpGB:
        pat = "GB";
        break;
    default:
        break;
    }
    return {
        {"Mono8", 1}, {std::string("Bayer") + pat + "8", 101}, {std::string("Bayer") + pat + "10", 106}, {"RGB8", 9}};
}

} // namespace

// Fills the device list with the model's identity, state, open options and access modes, and
// snapshots every direct property's value as its default. It then fills the driver feature list
// with the simulation controls, and wires the interface layout to the start behaviour and driver
// name.
void buildDeviceProperties(DeviceRecord& dev) {
    List* d = dev.deviceList;
    const DeviceModel& m = dev.model;
    addEnum(d, "DeviceClass", {{"Generic", dcGeneric}, {"Camera", dcCamera}}, dcCamera, "The class of the device",
            false, visLevel1);
    addString(d, "Family", m.family, "The family the device belongs to");
    addString(d, "Product", m.product, "The product name of the device");
    // The value is a bit combination, not a single entry. For a colour model with a sequencer and
    // no file access, it is dcapSoftwareTrigger | dcapLUT | dcapColour | dcapSequencer. Hardware
    // trigger and HDR are never set here.
    Property* caps = addEnum(d, "Capabilities",
                             {{"None", dcapNone},
                              {"HardwareTrigger", dcapHardwareTrigger},
                              {"SoftwareTrigger", dcapSoftwareTrigger},
                              {"Colour", dcapColour},
                              {"HDR", dcapHDR},
                              {"Sequencer", dcapSequencer},
                              {"FileAccess", dcapFileAccess},
                              {"LUT", dcapLUT}},
                             dcapSoftwareTrigger | dcapLUT | (m.colour ? dcapColour : 0) |
                                 (m.sequencer ? dcapSequencer : 0) | (m.fileAccess ? dcapFileAccess : 0),
                             "What the device can do", false, visLevel1);
    // Without this flag the OR-ed value built above would not match any single entry of the list.
    caps->flags |= cflValueCombinations;
    addString(d, "Serial", m.serial, "The serial number of the device");
    dev.state = addEnum(d, "State",
                        {{"Absent", dsAbsent},
                         {"Present", dsPresent},
                         {"Initializing", dsInitializing},
                         {"Unreachable", dsUnreachable}},
                        dsPresent, "The current state of the device", false);
    // DeviceID comes from the model and is limited to 0..250. It is added as not writeable, so the
    // model's value is the one shown.
    addInt(d, "DeviceID", m.deviceId, 0, 250, "The user-assigned ID of the device", false, visLevel1);
    addString(d, "DeviceVersion", "1.0", "The hardware version of the device", false, visLevel1);
    addInt(d, "FirmwareVersion", m.firmwareVersion, 1, 0, "The firmware version of the device", false, visLevel1);
    dev.loadSettings = addEnum(d, "LoadSettings", {{"Default", dlsDefault}, {"Auto", dlsAuto}, {"NoLoad", dlsNoLoad}},
                               dlsAuto, "Which setting is loaded when the device is opened", true, visLevel1);
    dev.autoLoadOrder =
        addString(d, "AutoLoadSettingOrder", m.serial, "The names tried by an automatic load", false, visLevel2);
    // The string added above holds only the serial. This replaces it with the list tried in order:
    // serial, then product, then, for models that offer the DeviceSpecific layout, the family.
    dev.autoLoadOrder->v.sv = {m.serial, m.product};
    if (std::find(m.layouts.begin(), m.layouts.end(), static_cast<int>(dilDeviceSpecific)) != m.layouts.end()) {
        dev.autoLoadOrder->v.sv.push_back(m.family);
    }
    dev.autoLoadOrder->flags |= cflDisplayAsList;
    dev.autoLoadOrder->maxValCount = 8;
    // Each layout code in the model gets a name. Every value other than dilGenICam is labelled
    // "DeviceSpecific".
    Dict layouts;
    for (int l : m.layouts) {
        layouts.emplace_back(l == dilGenICam ? "GenICam" : "DeviceSpecific", l);
    }
    // The default is the model's last layout, so m.layouts must not be empty. back() is read here
    // and again for the start behaviour and driver name.
    dev.interfaceLayout = addEnum(d, "InterfaceLayout", layouts, m.layouts.back(),
                                  "The interface layout used when the device is opened (writeable while closed)");
    Property* cdd = addString(d, "CustomDataDirectory", "", "A folder for device specific data", true, visLevel2);
    cdd->representation = repDirectoryName;
    dev.defaultRequestCount = addInt(d, "DefaultRequestCount", 10, 1, 256,
                                     "The number of requests created when the device is opened", true, visLevel1);
    addInt(d, "ResultQueueCount", 1, 1, 1, "The number of result queues", false, visLevel2);
    dev.userControlledIP =
        addBool(d, "UserControlledImageProcessingEnable", false,
                "Offers the image processing mode in the system settings (set while closed)", true, visLevel2);
    addBool(d, "AllowUnrecommendedFeatures", false, "Shows features that are not recommended", true, visLevel2);
    // The default follows the last layout: GenICam means assbUser, anything else means
    // assbDefault. The layout hook below keeps it in step afterwards.
    Property* startBehaviour =
        addEnum(d, "AcquisitionStartStopBehaviour", {{"Default", assbDefault}, {"User", assbUser}},
                m.layouts.back() == dilGenICam ? assbUser : assbDefault, "Whether acquisition needs an explicit start",
                false, visLevel2);
    addEnum(d, "HWUpdateResult", {{"NoUpdatePerformed", urNoUpdatePerformed}, {"UpdateFW", urUpdateFW}},
            urNoUpdatePerformed, "The result of the last firmware update", false, visLevel2);
    addString(d, "Manufacturer", m.manufacturer, "The maker of the device");
    Dict access = {{"None", damNone}, {"Exclusive", damExclusive}, {"Read", damRead}, {"Control", damControl}};
    dev.desiredAccess =
        addEnum(d, "DesiredAccess", access, damExclusive, "The access wanted when opening", true, visLevel2);
    dev.grantedAccess = addEnum(d, "GrantedAccess", access, damNone, "The access granted", false, visLevel2);
    // Runs after every add, so the defaults equal the values as built, including the three-entry
    // auto-load list set after its add call. Only direct slots of the device list are touched;
    // nested lists keep the defaults their add calls gave them.
    for (auto& s : d->slots) {
        if (s && s->isProperty()) {
            auto* p = static_cast<Property*>(s.get());
            p->def = p->v;
        }
    }
    // Only the model keyed "VD3" gets the user data features.
    if (m.key == "VD3") {
        buildUserData(dev);
    }

    // The device driver feature list: simulation controls that work while the device is closed.
    List* f = dev.driverFeatureList;
    // The descriptor carries the serial, so two virtual devices can be told apart in the driver
    // feature list.
    f->contentDescriptor = "Virtual device " + m.serial;
    dev.simState =
        addEnum(f, "SimulatedState", {{"Present", dsPresent}, {"Absent", dsAbsent}, {"Unreachable", dsUnreachable}},
                dsPresent, "Simulates a device that vanished or became unreachable (while closed)");
    // The hook holds a raw pointer to the record. The DeviceRecord must stay at this address for
    // as long as the property can change.
    DeviceRecord* devPtr = &dev;
    // Copies the simulated value straight into the device's State property. Both lists use the
    // same ds constants, so choosing "Absent" here makes State read dsAbsent.
    dev.simState->onChange.push_back([devPtr](Property& p) { setI(*devPtr->state, getI(p)); });
    dev.simFailNextOpen =
        addBool(f, "SimulateFailingOpen", false, "The next open of the device fails once", true, visLevel1);
    Property* driverName =
        addString(f, "DriverName", m.layouts.back() == dilGenICam ? "tzGenTLConsumer" : "tzVirtualDevice",
                  "The driver serving the device", false, visLevel1);

    // Both follow the interface layout chosen while the device is closed.
    dev.interfaceLayout->onChange.push_back([startBehaviour, driverName](Property& layout) {
        // Recomputes from the new layout and resets both defaults, so restoring defaults never
        // brings back a value for the other layout. For example, switching to GenICam gives
        // assbUser and "tzGenTLConsumer", and switching away gives assbDefault and
        // "tzVirtualDevice".
        const bool genicam = getI(layout) == dilGenICam;
        setI(*startBehaviour, genicam ? assbUser : assbDefault);
        startBehaviour->def = startBehaviour->v;
        setS(*driverName, genicam ? "tzGenTLConsumer" : "tzVirtualDevice");
        driverName->def = driverName->v;
    });
}

// ------------------------------------------------------------------------------------------------------------------
// GenICam layout
// ------------------------------------------------------------------------------------------------------------------

void buildGenICamCamera(Driver& drv, SettingNodes& s, List* camera) {
    // Builds the GenICam feature tree under camera and records in s the properties the driver
    // reads. It hooks size, format, clock, exposure and frame rate changes to updateDerived. It
    // marks read-only features as not stored, and finally builds the user sets from the finished
    // tree.
    const DeviceModel& m = drv.dev.model;
    // When the model uses its second names, several features get their "...Abs" or alternative
    // names and DeviceSerialNumber is left out.
    const bool sec = m.secondNames;
    List* gc = E().addList(camera, "GenICam", "The camera's GenICam features");
    Driver* dp = &drv;
    SettingNodes* sp = &s;
    // Shared by many hooks below. It recomputes everything derived for the whole setting, not just
    // for the property that changed, and holds raw pointers, so the Driver and SettingNodes must
    // outlive the tree.
    auto derive = [dp, sp](Property&) { dp->updateDerived(*sp); };

    // DeviceControl.
    List* dc = E().addList(gc, "DeviceControl", "Information about the device and its control");
    // "GEV" maps to 1. Any other device type, not only "U3V", maps to 2.
    addEnum(dc, "DeviceType", {{"Transmitter", 0}, {"GEV", 1}, {"U3V", 2}}, m.deviceType == "GEV" ? 1 : 2,
            "The transport of the device", false, visLevel1, true);
    addEnum(dc, "DeviceScanType", {{"Areascan", 0}}, 0, "The scan type of the sensor", false, visLevel1, true);
    addString(dc, "DeviceVendorName", m.manufacturer, "The maker of the device");
    addString(dc, "DeviceModelName", m.product, "The model of the device");
    addString(dc, "DeviceFamilyName", m.family, "The family of the device", false, visLevel1);
    addString(dc, "DeviceVersion", "1.0", "The version of the device", false, visLevel1);
    addString(dc, "DeviceFirmwareVersion", std::to_string(m.firmwareVersion), "The firmware version", false, visLevel1);
    if (!sec) {
        addString(dc, "DeviceSerialNumber", m.serial, "The serial number of the device");
    }
    addString(dc, "DeviceID", m.serial, "The ID of the device", false, visLevel1);
    addString(dc, "DeviceUserID", "", "A name the user gives the device", true, visLevel1);
    // The entry values are the frequencies in Hz. A change reruns updateDerived, and the clock
    // joins the list of properties that cannot change while streaming.
    Property* clock =
        addEnum(dc, "tzDeviceClockFrequency",
                {{"tzClock20MHz", 20000000}, {"tzClock40MHz", 40000000}, {"tzClock66MHz", 66000000}}, 40000000,
                "The sensor clock; higher clocks allow higher frame rates", true, visLevel1, true);
    clock->onChange.push_back(derive);
    s.lockedWhileStreaming.push_back(clock);
    if (m.deviceType == "U3V") {
        addInt(dc, "DeviceLinkSpeed", 400000000, 1, 0, "The link speed in bytes per second", false, visLevel1, true);
    }
    Property* tsel = addEnum(dc, "DeviceTemperatureSelector", {{"Sensor", 0}, {"Mainboard", 1}}, 0,
                             "Selects the temperature sensor", true, visLevel1, true);
    // Created writeable and then made read-only, because ro also turns persistence off.
    Property* temp = addFloat(dc, "DeviceTemperature", 38.5, -40, 120, "The temperature in degrees Celsius", false,
                              visLevel1, "%.1f");
    ro(temp);
    bindSelector(*tsel, {temp});
    // After binding, bank 1 belongs to selector value 1 (Mainboard) and gets its own reading of
    // 42.0, while the Sensor bank keeps the 38.5 it was created with.
    temp->banks[1].fv = {42.0};
    drv.dev.deviceList->flags |= 0; // (device list untouched)
    // The method reports success (0) and changes no state.
    E().addMethod(
        dc, "DeviceReset@i", "Resets the device", [](const std::vector<std::string>&) { return 0; }, visLevel2);
    Property* ts = addInt(dc, "Timestamp", 0, 1, 0, "The device's time stamp counter", false, visLevel2, true);
    ro(ts);
    addFirmwareSource(m, dc);

    // ImageFormatControl.
    List* ifc = E().addList(gc, "ImageFormatControl", "Image size and format");
    // The sensor size features are fixed by the model. ro makes them read-only and keeps them out
    // of stored settings.
    ro(addInt(ifc, "SensorWidth", m.sensorWidth, 1, 0, "Sensor width in pixels", false, visLevel1, true));
    ro(addInt(ifc, "SensorHeight", m.sensorHeight, 1, 0, "Sensor height in pixels", false, visLevel1, true));
    ro(addInt(ifc, "WidthMax", m.sensorWidth, 1, 0, "The largest width", false, visLevel1, true));
    ro(addInt(ifc, "HeightMax", m.sensorHeight, 1, 0, "The largest height", false, visLevel1, true));
    // Width runs from 16 to the sensor width in steps of 8, and Height from 8 in steps of 2. Both
    // start at the full sensor.
    s.width = addInt(ifc, "Width", m.sensorWidth, 16, m.sensorWidth, "Image width in pixels", true, visLevel0, true);
    s.width->v.hasStep = true;
    s.width->v.istep = 8;
    s.height =
        addInt(ifc, "Height", m.sensorHeight, 8, m.sensorHeight, "Image height in pixels", true, visLevel0, true);
    s.height->v.hasStep = true;
    s.height->v.istep = 2;
    // The offsets start with the range 0..0 because the AOI starts at full sensor size. aoiLimits
    // widens the ranges once width or height shrinks.
    s.offsetX = addInt(ifc, "OffsetX", 0, 0, 0, "Horizontal offset of the image", true, visLevel1, true);
    s.offsetY = addInt(ifc, "OffsetY", 0, 0, 0, "Vertical offset of the image", true, visLevel1, true);
    s.offsetX->v.hasStep = true;
    s.offsetX->v.istep = 2;
    s.offsetY->v.hasStep = true;
    s.offsetY->v.istep = 2;
    // Runs after the step flags are set, so the defaults carry the steps too.
    for (Property* p : {s.width, s.height, s.offsetX, s.offsetY}) {
        p->def = p->v;
    }
    // Only horizontal binning is kept in s and feeds updateDerived. BinningVertical has no hook.
    s.binningH = addInt(ifc, "BinningHorizontal", 1, 1, 2, "Horizontal binning", true, visLevel1, true);
    addInt(ifc, "BinningVertical", 1, 1, 2, "Vertical binning", true, visLevel1, true);
    // The default 1 is the Mono8 entry that formatDict gives every model.
    s.pixelFormat =
        addEnum(ifc, "PixelFormat", formatDict(m), 1, "The format of the sensor data", true, visLevel0, true);
    Property* rx = addBool(ifc, "ReverseX", false, "Mirrors the image horizontally", true, visLevel1);
    s.reverseY = addBool(ifc, "ReverseY", false, "Mirrors the image vertically", true, visLevel1);
    // Horizontal mirroring is reachable as s.mirror, and vertical mirroring as s.reverseY.
    s.mirror = rx;
    Dict patterns = {{"Off", ctmOff},
                     {"MovingChart", ctmMovingChart},
                     {"HorizontalRamp", ctmHorizontalRamp},
                     {"VerticalRamp", ctmVerticalRamp},
                     {"FrameCounter", ctmFrameCounter},
                     {"FlatField", ctmFlatField}};
    s.testPattern = addEnum(ifc, sec ? "TestImageSelector" : "TestPattern", patterns, ctmOff,
                            "The picture the virtual sensor shows (Off: the default scene)", true, visLevel1, true);
    // Geometry rules: the AOI stays on the sensor.
    auto aoiCheck = [sp, m](Property& p, const ValueSet& nv) -> int {
        // Checks the AOI with the proposed value substituted for the property being set, and an
        // empty value taken as 0. For example, on a 1280-pixel-wide sensor with OffsetX 200, a
        // proposed Width of 1100 gives 1300 > 1280 and returns PH_VALIDATION_FAILED. The model is
        // captured by copy.
        int64_t w = getI(*sp->width), h = getI(*sp->height), x = getI(*sp->offsetX), y = getI(*sp->offsetY);
        const int64_t val = nv.iv.empty() ? 0 : nv.iv[0];
        if (&p == sp->width) {
            w = val;
        } else if (&p == sp->height) {
            h = val;
        } else if (&p == sp->offsetX) {
            x = val;
        } else if (&p == sp->offsetY) {
            y = val;
        }
        return (x + w <= m.sensorWidth && y + h <= m.sensorHeight) ? 0 : static_cast<int>(PH_VALIDATION_FAILED);
    };
    // After any AOI change, each range's maximum becomes the sensor size minus its partner. For
    // example, on a 1280x960 sensor, a Width of 640 allows OffsetX 0..640 (step 2), and an OffsetX
    // of 100 allows Width 16..1180 (step 8).
    auto aoiLimits = [sp, m, dp](Property&) {
        setLimitsI(*sp->offsetX, 0, m.sensorWidth - getI(*sp->width), 2);
        setLimitsI(*sp->offsetY, 0, m.sensorHeight - getI(*sp->height), 2);
        setLimitsI(*sp->width, 16, m.sensorWidth - getI(*sp->offsetX), 8);
        setLimitsI(*sp->height, 8, m.sensorHeight - getI(*sp->offsetY), 2);
        dp->updateDerived(*sp);
    };
    // Each of the four AOI properties gets the shared check, the limit hook and the streaming
    // lock.
    for (Property* p : {s.width, s.height, s.offsetX, s.offsetY}) {
        p->validate = aoiCheck;
        p->onChange.push_back(aoiLimits);
        s.lockedWhileStreaming.push_back(p);
    }
    // Pixel format and horizontal binning change the image size, so both rerun updateDerived and
    // are locked while streaming.
    s.pixelFormat->onChange.push_back(derive);
    s.binningH->onChange.push_back(derive);
    s.lockedWhileStreaming.push_back(s.pixelFormat);
    s.lockedWhileStreaming.push_back(s.binningH);

    // AcquisitionControl.
    List* ac = E().addList(gc, "AcquisitionControl", "Acquisition, exposure and trigger");
    // The default is 2 (Continuous). AcquisitionFrameCount only matters for MultiFrame.
    s.acquisitionMode = addEnum(ac, "AcquisitionMode", {{"Continuous", 2}, {"MultiFrame", 1}, {"SingleFrame", 0}}, 2,
                                "How many frames one acquisition start produces", true, visLevel0, true);
    s.lockedWhileStreaming.push_back(s.acquisitionMode);
    s.frameCount =
        addInt(ac, "AcquisitionFrameCount", 10, 1, 65535, "Frames of a multi-frame acquisition", true, visLevel0, true);
    // Ranges from 0.5 to 200 frames per second with a default of 30. It takes its "...Abs" name
    // for models with second names.
    s.frameRate = addFloat(ac, sec ? "AcquisitionFrameRateAbs" : "AcquisitionFrameRate", 30.0, 0.5, 200.0,
                           "The frame rate when the frame rate limit is enabled", true, visLevel0, "%.2f");
    s.frameRateEnable = addEnum(ac, "tzAcquisitionFrameRateEnable", {{"Off", 0}, {"On", 1}}, 0,
                                "Limits the frame rate to the acquisition frame rate", true, visLevel1, true);
    // The limit mode is not kept in s. Its only effect here is to rerun updateDerived.
    addEnum(ac, "tzAcquisitionFrameRateLimitMode", {{"Off", 0}, {"tzDeviceLinkThroughput", 1}}, 0,
            "Limits the frame rate to what the link can carry", true, visLevel1, true)
        ->onChange.push_back(derive);
    // Read-only, and kept in s so it can be written when derived values are recomputed.
    s.resultingFrameRate = addFloat(ac, "tzResultingFrameRate", 30.0, 0.0, 1000.0,
                                    "The frame rate reached with the current settings", false, visLevel0, "%.2f");
    ro(s.resultingFrameRate);
    s.exposure = addFloat(ac, sec ? "ExposureTimeAbs" : "ExposureTime", 10000.0, 10.0, 1000000.0,
                          "The exposure time in microseconds", true, visLevel0, "%.1f");
    // The automatic exposure features get no hooks and are not kept in s.
    addEnum(ac, "ExposureAuto", {{"Off", 0}, {"Once", 1}, {"Continuous", 2}}, 0,
            "Automatic exposure (\"Once\" ends when the target brightness is reached)", true, visLevel0, true);
    addFloat(ac, "tzExposureAutoUpperLimit", 100000.0, 100.0, 1000000.0, "Longest exposure of the automatic exposure",
             true, visLevel1, "%.1f");
    addFloat(ac, "tzExposureAutoLowerLimit", 10.0, 10.0, 1000000.0, "Shortest exposure of the automatic exposure", true,
             visLevel1, "%.1f");
    addInt(ac, "tzExposureAutoAverageGrey", 50, 10, 90, "Target brightness of the automatic exposure (percent)", true,
           visLevel1, true);
    addEnum(ac, "tzExposureAutoMode", {{"tzDevice", 0}, {"tzHost", 1}}, 0, "Where the automatic exposure runs", true,
            visLevel2, true);
    // FrameStart is the only trigger, so the selector always stays at 0.
    Property* tsel2 = addEnum(ac, "TriggerSelector", {{"FrameStart", 0}}, 0, "Selects the trigger to configure", true,
                              visLevel1, true);
    s.triggerMode = addEnum(ac, "TriggerMode", {{"Off", 0}, {"On", 1}}, 0, "Frames start on the selected trigger", true,
                            visLevel1, true);
    s.triggerSource =
        addEnum(ac, "TriggerSource", {{"Software", 0}, {"Line0", 1}}, 0, "The trigger's source", true, visLevel1, true);
    Property* tact = addEnum(ac, "TriggerActivation", {{"RisingEdge", 0}, {"FallingEdge", 1}}, 0, "The trigger's edge",
                             true, visLevel1, true);
    // Each call adds one pending trigger and wakes every thread waiting on engineCv.
    Method* tsw = E().addMethod(
        ac, "TriggerSoftware@i", "Generates a software trigger",
        [dp](const std::vector<std::string>&) {
            // The count changes under reqMutex, and the notify follows the increment, so a woken
            // thread that takes the same mutex sees the new count.
            std::lock_guard<std::mutex> lk(dp->reqMutex);
            ++dp->pendingTriggers;
            dp->engineCv.notify_all();
            return 0;
        },
        visLevel1);
    // Ties trigger mode, source, activation and the software trigger method to the trigger
    // selector.
    linkSelector(*tsel2, *s.triggerMode);
    linkSelector(*tsel2, *s.triggerSource);
    linkSelector(*tsel2, *tact);
    linkSelector(*tsel2, *tsw);
    // Read-only and ranging from 0 to 64. It is not kept in s.
    Property* mem = addInt(ac, "tzAcquisitionMemoryFrameCount", 0, 0, 64, "Frames held in the camera's memory", false,
                           visLevel1, true);
    ro(mem);
    // Exposure and both frame rate controls change the reachable frame rate, so each reruns
    // updateDerived.
    for (Property* p : {s.exposure, s.frameRate, s.frameRateEnable}) {
        p->onChange.push_back(derive);
    }

    // AnalogControl.
    List* an = E().addList(gc, "AnalogControl", "Gain, black level and white balance");
    // Gain and GainAuto are bound to the selector: value 0 is AnalogAll and value 1 is DigitalAll.
    Property* gsel = addEnum(an, "GainSelector", {{"AnalogAll", 0}, {"DigitalAll", 1}}, 0,
                             "Selects the gain to configure", true, visLevel0, true);
    s.gain = addFloat(an, sec ? "GainAbs" : "Gain", 0.0, 0.0, 24.0, "The gain in dB", true, visLevel0, "%.2f");
    Property* gauto =
        addEnum(an, "GainAuto", {{"Off", 0}, {"Once", 1}, {"Continuous", 2}}, 0,
                "Automatic analog gain (\"Once\" ends when the target brightness is reached)", true, visLevel0, true);
    bindSelector(*gsel, {s.gain, gauto});
    // The digital bank gets its own range of -6..6 dB, while the analog bank keeps 0..24.
    s.gain->banks[1].fmin = -6.0;
    s.gain->banks[1].fmax = 6.0;
    // The digital bank of GainAuto is hidden. It copies GainAuto's flags as they are at build time
    // and adds cflInvisible.
    gauto->banks[1].flags = gauto->flags | cflInvisible;
    addEnum(an, "tzGainAutoMode", {{"tzDevice", 0}, {"tzHost", 1}}, 0, "Where the automatic gain runs", true, visLevel2,
            true);
    Property* bsel = addEnum(an, "BlackLevelSelector", {{"All", 0}, {"DigitalAll", 1}}, 0,
                             "Selects the black level to configure", true, visLevel1, true);
    // The black level is bound to its selector with no per-bank changes, so both banks share the
    // range -12..12.
    s.blackLevel = addFloat(an, sec ? "BlackLevelAbs" : "BlackLevel", 0.0, -12.0, 12.0,
                            "The black level in percent of full scale", true, visLevel1, "%.2f");
    bindSelector(*bsel, {s.blackLevel});
    // Only colour models get balance ratio features. For mono models, s.balanceRatio is not
    // assigned here.
    if (m.colour) {
        Property* brs = addEnum(an, "BalanceRatioSelector", {{"Red", 0}, {"Green", 1}, {"Blue", 2}}, 0,
                                "Selects the colour whose ratio is configured", true, visLevel0, true);
        Property* br = addFloat(an, sec ? "BalanceRatioAbs" : "BalanceRatio", 1.0, 0.125, 8.0,
                                "The white balance ratio of the selected colour", true, visLevel0, "%.3f");
        bindSelector(*brs, {br});
        s.balanceRatio = br;
        addEnum(an, "BalanceWhiteAuto", {{"Off", 0}, {"Once", 1}, {"Continuous", 2}}, 0, "Automatic white balance",
                true, visLevel0, true);
    }
    addFloat(an, "Gamma", 1.0, 0.1, 4.0, "Gamma correction in the camera", true, visLevel1, "%.2f");

    // TransportLayerControl.
    List* tl = E().addList(gc, "TransportLayerControl", "Transport of the image data");
    // Read-only and starting at 0. It is kept in s so that a recomputation can fill it in.
    s.payloadSize = addInt(tl, "PayloadSize", 0, 1, 0, "Bytes of one image", false, visLevel1, true);
    ro(s.payloadSize);
    // Only GEV devices get the address and stream bandwidth features in this list.
    if (m.deviceType == "GEV") {
        Property* ip = addInt(tl, "GevCurrentIPAddress", (127LL << 24) | 1, 1, 0, "The device's IP address", false,
                              visLevel1, true);
        ip->representation = repIPv4Address;
        Property* mac =
            addInt(tl, "GevMACAddress", 0x0012a4b2c3d4LL, 1, 0, "The device's MAC address", false, visLevel1, true);
        mac->representation = repMACAddress;
        addEnum(tl, "tzGevSCBWControl", {{"tzGevSCBW", 0}, {"tzGevSCFTD", 1}}, 0,
                "How the stream bandwidth is controlled", true, visLevel2, true);
        addInt(tl, "tzGevSCBW", 100000, 1000, 125000, "The stream bandwidth in kilobytes per second", true, visLevel2,
               true);
    }

    // LUTControl and SequencerControl (CameraControl.cpp).
    buildCameraLut(drv, s, gc);
    // The LUT features are always built. The sequencer is built only when the model has one.
    if (m.sequencer) {
        buildSequencer(drv, s, gc);
    }

    // ChunkDataControl.
    List* cd = E().addList(gc, "ChunkDataControl", "Data attached to every frame");
    // ChunkEnable is bound to the chunk selector, so each of the five chunks keeps its own enable.
    s.chunkActive = addBool(cd, "ChunkModeActive", false, "Attaches chunk data to the frames", true, visLevel1);
    Property* csel =
        addEnum(cd, "ChunkSelector",
                {{"Image", 0}, {"SequencerSetActive", 1}, {"Counter", 2}, {"Timer", 3}, {"ExposureTime", 4}}, 0,
                "Selects a chunk", true, visLevel1, true);
    Property* cen = addBool(cd, "ChunkEnable", true, "Attaches the selected chunk", true, visLevel1);
    bindSelector(*csel, {cen});

    // Colour transformation, file access and lens control are each added only when the model has
    // them.
    if (m.colour) {
        buildColourTransformation(drv, s, gc);
    }

    if (m.fileAccess) {
        buildFileAccess(drv, s, gc);
    }

    if (m.lens) {
        buildLensControl(drv, s, gc);
    }

    // The transport layer's device module.
    List* gentl = E().addList(camera, "GenTL", "Transport layer modules");
    // The GenTL branch sits next to the GenICam list under camera, not inside it.
    List* dm = E().addList(gentl, "Device", "The transport layer's device module");
    addString(dm, "DeviceID", m.serial, "The device's ID in the transport layer");
    addString(dm, "DeviceVendorName", m.manufacturer, "The maker");
    addString(dm, "DeviceModelName", m.product, "The model");
    addEnum(dm, "DeviceType", {{"Transmitter", 0}, {"GEV", 1}, {"U3V", 2}}, m.deviceType == "GEV" ? 1 : 2,
            "The transport of the device", false, visLevel0, true);
    // Only "U3V" gets a link speed. Every other type, including unknown ones, gets the GEV address
    // features.
    if (m.deviceType == "U3V") {
        addInt(dm, "DeviceLinkSpeed", 400000000, 1, 0, "The link speed in bytes per second", false, visLevel1, true);
    } else {
        Property* ip = addInt(dm, "GevDeviceIPAddress", (127LL << 24) | 1, 1, 0, "IP address", false, visLevel1, true);
        ip->representation = repIPv4Address;
        Property* sn = addInt(dm, "GevDeviceSubnetMask", 0xFF000000LL, 1, 0, "Subnet mask", false, visLevel1, true);
        sn->representation = repIPv4Address;
        Property* mac =
            addInt(dm, "GevDeviceMACAddress", 0x0012a4b2c3d4LL, 1, 0, "MAC address", false, visLevel1, true);
        mac->representation = repMACAddress;
    }
    addInt(dm, "StreamSelector", 0, 0, 0, "Selects the stream", true, visLevel2, true);
    addString(dm, "StreamID", "Stream0", "The stream's ID", false, visLevel2);
    // Every read-only feature of the tree is not stored.
    std::vector<List*> stack{gc, gentl};
    // Walks both trees depth first, including the lists added by the CameraControl builders above.
    // Every property without the writeable flag is marked not persistent. Features directly under
    // camera are outside both trees and are left as they are. This runs before the user sets are
    // built from the tree.
    while (!stack.empty()) {
        List* l = stack.back();
        stack.pop_back();
        for (auto& c : l->slots) {
            if (c && c->isList()) {
                stack.push_back(static_cast<List*>(c.get()));
            } else if (c && c->isProperty() && !(c->flags & cflWriteable)) {
                static_cast<Property*>(c.get())->persistent = false;
            }
        }
    }
    // Last: the factory user set is taken from the camera as built.
    buildUserSets(drv, s, gc);
}

// ------------------------------------------------------------------------------------------------------------------
// Device-specific layout
// ------------------------------------------------------------------------------------------------------------------

void buildDeviceSpecificCamera(Driver& drv, SettingNodes& s, List* cam) {
    // Builds the device-specific camera features into cam. It sets the AOI, format, gain, exposure
    // and test pattern in s, and hooks their changes to updateDerived. It also builds the HDR knee
    // points and the automatic controller parameters, whose visibility follows the auto switches.
    const DeviceModel& m = drv.dev.model;
    Driver* dp = &drv;
    SettingNodes* sp = &s;
    auto derive = [dp, sp](Property&) { dp->updateDerived(*sp); };
    List* aoi = E().addList(cam, "Aoi", "The area of interest");
    // H is added before W, so the list order differs from the GenICam layout.
    s.height = addInt(aoi, "H", m.sensorHeight, 8, m.sensorHeight, "AOI height", true, visLevel0);
    s.width = addInt(aoi, "W", m.sensorWidth, 16, m.sensorWidth, "AOI width", true, visLevel0);
    // The offset ranges are fixed and never narrowed here, so X may reach sensorWidth-16 even at
    // full width. The AOI check is the only thing keeping X+W within the sensor.
    s.offsetX = addInt(aoi, "X", 0, 0, m.sensorWidth - 16, "AOI left edge", true, visLevel0);
    s.offsetY = addInt(aoi, "Y", 0, 0, m.sensorHeight - 8, "AOI top edge", true, visLevel0);
    // Same rule as the GenICam check. For example, with H 960 on a 960-line sensor, any Y above 0
    // fails. The hooks below only rerun updateDerived and do not change ranges.
    auto aoiCheck = [sp, m](Property& p, const ValueSet& nv) -> int {
        int64_t w = getI(*sp->width), h = getI(*sp->height), x = getI(*sp->offsetX), y = getI(*sp->offsetY);
        const int64_t val = nv.iv.empty() ? 0 : nv.iv[0];
        if (&p == sp->width) {
            w = val;
        } else if (&p == sp->height) {
            h = val;
        } else if (&p == sp->offsetX) {
            x = val;
        } else if (&p == sp->offsetY) {
            y = val;
        }
        return (x + w <= m.sensorWidth && y + h <= m.sensorHeight) ? 0 : static_cast<int>(PH_VALIDATION_FAILED);
    };
    for (Property* p : {s.width, s.height, s.offsetX, s.offsetY}) {
        p->validate = aoiCheck;
        p->onChange.push_back(derive);
    }
    // The default is 0 (Auto), and there are no colour entries in this layout.
    s.pixelFormat = addEnum(cam, "PixelFormat", {{"Auto", 0}, {"Mono8", 1}, {"Mono10", 6}, {"Mono12", 7}}, 0,
                            "The format of the sensor data", true, visLevel0);
    s.pixelFormat->onChange.push_back(derive);
    addEnum(cam, "AutoControlMode", {{"Standard", acmdStandard}, {"DeviceController", acmdDeviceController}},
            acmdStandard, "Where automatic control runs", true, visLevel2);
    Property* agc =
        addEnum(cam, "AutoGainControl", {{"Off", agcOff}, {"On", agcOn}}, agcOff, "Automatic gain", true, visLevel0);
    Property* aec = addEnum(cam, "AutoExposeControl", {{"Off", aecOff}, {"On", aecOn}}, aecOff, "Automatic exposure",
                            true, visLevel0);
    // Offset_pc is not kept in s.
    s.gain = addFloat(cam, "Gain_dB", 0.0, 0.0, 24.0, "The analog gain in dB", true, visLevel0, "%.2f");
    addFloat(cam, "Offset_pc", 0.0, -50.0, 50.0, "The black level offset in percent", true, visLevel1, "%.2f");
    // This layout has no black level in s, so code reading s.blackLevel must allow nullptr.
    s.blackLevel = nullptr;
    // A clock change reruns updateDerived, but unlike the GenICam clock it is not added to the
    // streaming lock list.
    Property* clock =
        addEnum(cam, "PixelClock_KHz",
                {{"6000", cpc6000KHz}, {"12000", cpc12000KHz}, {"24000", cpc24000KHz}, {"40000", cpc40000KHz}},
                cpc40000KHz, "The sensor clock in kHz", true, visLevel1);
    clock->onChange.push_back(derive);
    addEnum(cam, "ExposeMode", {{"Standard", cemStandard}, {"Overlapped", cemOverlapped}}, cemStandard,
            "Whether exposure overlaps readout", true, visLevel1);
    // Here the exposure is an integer in microseconds, while the GenICam layout makes s.exposure a
    // float. Readers of s.exposure must accept both.
    s.exposure = addInt(cam, "Expose_us", 10000, 10, 1000000, "The exposure time in microseconds", true, visLevel0);
    s.exposure->onChange.push_back(derive);
    // Any nonzero AutoGainControl value hides Gain_dB, and any nonzero AutoExposeControl value
    // hides Expose_us.
    agc->onChange.push_back([sp](Property& p) { Engine::get().setFlag(sp->gain, cflInvisible, getI(p) != 0); });
    aec->onChange.push_back([sp](Property& p) { Engine::get().setFlag(sp->exposure, cflInvisible, getI(p) != 0); });
    addEnum(cam, "BinningMode",
            {{"Off", cbmOff}, {"BinningH", cbmBinningH}, {"BinningV", cbmBinningV}, {"BinningHV", cbmBinningHV}},
            cbmOff, "Sensor binning", true, visLevel1);
    s.testPattern = addEnum(cam, "TestMode",
                            {{"Off", ctmOff},
                             {"MovingChart", ctmMovingChart},
                             {"HorizontalRamp", ctmHorizontalRamp},
                             {"VerticalRamp", ctmVerticalRamp},
                             {"FrameCounter", ctmFrameCounter},
                             {"FlatField", ctmFlatField}},
                            ctmOff, "The picture the virtual sensor shows", true, visLevel1);
    // TriggerMode is not kept in s in this layout. s.triggerMode and s.triggerSource are not
    // assigned here.
    addEnum(cam, "TriggerMode", {{"Continuous", ctrmContinuous}, {"OnDemand", ctrmOnDemand}}, ctrmContinuous,
            "When frames are captured", true, visLevel1);
    // High dynamic range: fixed knee curves or the user's knee points; the count shows that many of them.
    List* hdr = E().addList(cam, "HDRControl", "High dynamic range by a piecewise linear sensor response", visLevel1);
    addBool(hdr, "HDREnable", false, "Switches the high dynamic range mode on", true, visLevel1);
    addEnum(
        hdr, "HDRMode",
        {{"Fixed0", chmFixed0}, {"Fixed1", chmFixed1}, {"Fixed2", chmFixed2}, {"Fixed3", chmFixed3}, {"User", chmUser}},
        chmFixed0, "A fixed knee curve or the user's knee points", true, visLevel1);
    // Three knee-point lists are built. The count allows 1..3 and defaults to 2.
    constexpr int kKneePoints = 3;
    Property* kneeCount = addInt(hdr, "HDRKneePointCount", 2, 1, kKneePoints, "Knee points in use", true, visLevel1);
    List* knees = E().addList(hdr, "HDRKneePoints", "The user's knee points", visLevel1);
    std::vector<List*> kneeLists;
    for (int i = 0; i < kKneePoints; ++i) {
        List* k = E().addList(knees, "HDRKneePoint-" + std::to_string(i), "One knee point", visLevel1);
        // Control voltages default to 1000, 1200 and 1400 mV.
        addInt(k, "HDRControlVoltage_mV", 1000 + 200 * i, 0, 2000, "The control voltage at the knee", true, visLevel1);
        // Integer division gives the defaults 100000, 50000 and 33333 ppm for knees 0, 1 and 2.
        addInt(k, "HDRExposure_ppm", 1000000 / (10 * (i + 1)), 0, 1000000,
               "The exposure after the knee in parts per million of the exposure time", true, visLevel1);
        // Only knee 2 starts hidden, which matches the default count of 2.
        Engine::get().setFlag(k, cflInvisible, i >= 2);
        kneeLists.push_back(k);
    }
    // Hides each knee list whose index is at or above the count. For example, a count of 1 hides
    // HDRKneePoint-1 and HDRKneePoint-2, and a count of 3 shows all three.
    kneeCount->onChange.push_back([kneeLists](Property& p) {
        for (size_t i = 0; i < kneeLists.size(); ++i) {
            Engine::get().setFlag(kneeLists[i], cflInvisible, static_cast<int64_t>(i) >= getI(p));
        }
    });
    addInt(cam, "FrameDelay_us", 0, 0, 100000, "Delay before each frame", true, visLevel2);
    addKestrelFeatures(cam);
    // The controller parameters start hidden and stay hidden while both AutoGainControl and
    // AutoExposeControl are 0.
    List* acp = E().addList(cam, "AutoControlParameters", "Parameters of the automatic controllers", visLevel1);
    Engine::get().setFlag(acp, cflInvisible, true);
    auto acpVis = [acp, agc, aec](Property&) {
        Engine::get().setFlag(acp, cflInvisible, getI(*agc) == 0 && getI(*aec) == 0);
    };
    agc->onChange.push_back(acpVis);
    aec->onChange.push_back(acpVis);
    // These AOI features have plain ranges with no cross check: X may reach the full sensor width
    // whatever W is.
    List* acAoi = E().addList(acp, "Aoi", "The area the controllers measure", visLevel1);
    addInt(acAoi, "H", m.sensorHeight, 8, m.sensorHeight, "Height", true, visLevel1);
    addInt(acAoi, "W", m.sensorWidth, 16, m.sensorWidth, "Width", true, visLevel1);
    addInt(acAoi, "X", 0, 0, m.sensorWidth, "Left", true, visLevel1);
    addInt(acAoi, "Y", 0, 0, m.sensorHeight, "Top", true, visLevel1);
    addEnum(acp, "AoiMode", {{"Centered", amCentered}, {"Full", amFull}, {"UseAoi", amUseAoi}}, amCentered,
            "Which area is measured", true, visLevel1);
    addInt(acp, "DesiredAverageGreyValue", 100, 0, 255, "Target grey value", true, visLevel1);
    Property* spd = addEnum(acp, "ControllerSpeed",
                            {{"User", acsUserDefined}, {"Slow", acsSlow}, {"Medium", acsMedium}, {"Fast", acsFast}},
                            acsMedium, "How fast the controllers react", true, visLevel1);
    List* cpar = E().addList(acp, "ControllerParameter", "Controller constants", visLevel2);
    addFloat(cpar, "ControllerGain", 1.0, 0.0, 100.0, "Proportional gain", true, visLevel2);
    addFloat(cpar, "IntegralTime_ms", 100.0, 0.0, 10000.0, "Integral time", true, visLevel2);
    addFloat(cpar, "DerivativeTime_ms", 0.0, 0.0, 10000.0, "Derivative time", true, visLevel2);
    // The controller constants start hidden, and any nonzero ControllerSpeed value keeps them
    // hidden, so only speed value 0 shows them.
    Engine::get().setFlag(cpar, cflInvisible, true);
    spd->onChange.push_back([cpar](Property& p) { Engine::get().setFlag(cpar, cflInvisible, getI(p) != 0); });
    addInt(acp, "ControllerDelay_Images", 0, 0, 16, "Frames between controller steps", true, visLevel2);
    addFloat(acp, "GainLowerLimit_dB", 0.0, 0.0, 24.0, "Lowest automatic gain", true, visLevel1);
    addFloat(acp, "GainUpperLimit_dB", 24.0, 0.0, 24.0, "Highest automatic gain", true, visLevel1);
    addInt(acp, "ExposeLowerLimit_us", 10, 10, 1000000, "Shortest automatic exposure", true, visLevel1);
    addInt(acp, "ExposeUpperLimit_us", 200000, 10, 1000000, "Longest automatic exposure", true, visLevel1);
}

// Host-side lists common to both layouts.
void buildImageDestinationAndProcessing(Driver& drv, SettingNodes& s, List* setting) {
    // Builds the host-side destination and image processing lists shared by both layouts. It keeps
    // in s the destination format, host mirror, gain/offset list and LUT nodes. It sets up the
    // colour twist so that the read-only resulting matrix is recomputed whenever an input row,
    // twist row, output row or any of the three enable switches changes.
    const DeviceModel& m = drv.dev.model;
    List* dest = E().addList(setting, "ImageDestination", "The format of the delivered images");
    Dict formats = {{"Auto", idpfAuto}, {"Raw", idpfRaw}, {"Mono8", idpfMono8}, {"RGBx888Packed", idpfRGBx888Packed}};
    // Each code gets its name from pixelFormatName and its value from idpfFormatBase plus the
    // code, so these values cannot collide with the four fixed entries as long as idpfFormatBase
    // lies above them.
    static const int more[] = {2, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    for (int f : more) {
        formats.emplace_back(pixelFormatName(f), idpfFormatBase + f);
    }
    // The destination format defaults to Auto, and a change reruns updateDerived because it
    // changes the delivered image.
    s.destFormat = addEnum(dest, "PixelFormat", formats, idpfAuto, "The format the images are delivered in");
    Driver* dp = &drv;
    SettingNodes* sp = &s;
    s.destFormat->onChange.push_back([dp, sp](Property&) { dp->updateDerived(*sp); });
    addEnum(dest, "ScalerMode", {{"Off", smOff}, {"On", smOn}}, smOff, "Scales the images", true, visLevel2);
    addEnum(dest, "ScalerInterpolationMode",
            {{"NearestNeighbor", simNearestNeighbor}, {"Linear", simLinear}, {"Cubic", simCubic}}, simLinear,
            "How the scaler interpolates", true, visLevel2);
    // The scaler features get no hooks. The scaled size ranges from 16x8 to 8192x8192.
    addInt(dest, "ImageWidth", 640, 16, 8192, "Scaled width", true, visLevel2);
    addInt(dest, "ImageHeight", 480, 8, 8192, "Scaled height", true, visLevel2);

    List* ip = E().addList(setting, "ImageProcessing", "Host-side image processing of the driver");
    addEnum(ip, "ColorProcessing",
            {{"Auto", cpmAuto}, {"Raw", cpmRaw}, {"ColorBayer", cpmBayer}, {"ColorBayerToMono", cpmBayerToMono}},
            cpmAuto, "How colour data is processed", true, visLevel1);
    addEnum(ip, "BayerConversionMode",
            {{"LinearInterpolation", bcmLinearInterpolation}, {"AdaptiveEdgeSensing", bcmAdaptiveEdgeSensing}},
            bcmLinearInterpolation, "The Bayer to RGB conversion", true, visLevel1);
    Dict wb = {{"Tungsten", wbpTungsten}, {"Halogen", wbpHalogen},       {"Fluorescent", wbpFluorescent},
               {"DayLight", wbpDayLight}, {"PhotoFlash", wbpPhotoFlash}, {"BlueSky", wbpBlueSky},
               {"User1", wbpUser1},       {"User2", wbpUser2},           {"User3", wbpUser3},
               {"User4", wbpUser4}};
    addEnum(ip, "WhiteBalance", wb, wbpUser1, "The white balance parameter set used", true, visLevel0);
    addEnum(ip, "WhiteBalanceCalibration", {{"Off", wbcmOff}, {"Calibrate Next Frame", wbcmNextFrame}}, wbcmOff,
            "Computes the white balance from the next frame", true, visLevel0);
    addEnum(ip, "Filter", {{"Off", ipfOff}, {"Sharpen", ipfSharpen}}, ipfOff, "A filter applied to every image", true,
            visLevel1);
    // Builds four parameter sets, WhiteBalanceSettings-1 to -4. buildSetting later collects their
    // gains and results by these names in the same order.
    for (int i = 1; i <= 4; ++i) {
        List* set =
            E().addList(ip, "WhiteBalanceSettings-" + std::to_string(i), "A white balance parameter set", visLevel1);
        addEnum(set, "WBAoiMode", {{"Centered", amCentered}, {"Full", amFull}, {"UseAoi", amUseAoi}}, amCentered,
                "The area used for calibration", true, visLevel1);
        List* wa = E().addList(set, "WBAoi", "The calibration area", visLevel1);
        // The calibration area's size may reach the full sensor, and it is not checked against X
        // and Y.
        addInt(wa, "H", 100, 1, m.sensorHeight, "Height", true, visLevel1);
        addInt(wa, "W", 100, 1, m.sensorWidth, "Width", true, visLevel1);
        addInt(wa, "X", 0, 0, m.sensorWidth, "Left", true, visLevel1);
        addInt(wa, "Y", 0, 0, m.sensorHeight, "Top", true, visLevel1);
        addFloat(set, "TotalGain", 1.0, 0.1, 5.0, "Gain applied to every colour", true, visLevel1);
        addFloat(set, "RedGain", 1.0, 0.1, 5.0, "Gain of red", true, visLevel1);
        addFloat(set, "GreenGain", 1.0, 0.1, 5.0, "Gain of green", true, visLevel1);
        addFloat(set, "BlueGain", 1.0, 0.1, 5.0, "Gain of blue", true, visLevel1);
        addEnum(set, "WBResult",
                {{"Unknown", bwbrUnknown},
                 {"OK", bwbrOK},
                 {"TooDark", bwbrErrorTooDark},
                 {"TooBright", bwbrErrorTooBright}},
                bwbrUnknown, "The outcome of the last calibration", false, visLevel1);
    }
    List* mir = E().addList(ip, "Mirror", "Mirroring", visLevel1);
    addEnum(mir, "MirrorOperationMode", {{"Global", momGlobal}, {"ChannelBased", momChannelBased}}, momGlobal,
            "Global or per channel", true, visLevel1);
    Dict mm = {{"Off", mmOff},
               {"TopDown", mmTopDown},
               {"LeftRight", mmLeftRight},
               {"TopDownAndLeftRight", mmTopDownAndLeftRight}};
    // Kept as s.hostMirror. The per-channel modes below are not kept in s.
    Property* mg = addEnum(mir, "MirrorModeGlobal", mm, mmOff, "The mirror mode", true, visLevel1);
    s.hostMirror = mg;
    List* mch = E().addList(mir, "MirrorChannels", "Per-channel mirroring", visLevel2);
    // Three mirror channels are built, while GainOffsetKnee below has four channels.
    for (int c = 0; c < 3; ++c) {
        List* ch = E().addList(mch, "Channel-" + std::to_string(c), "One channel", visLevel2);
        addEnum(ch, "MirrorMode", mm, mmOff, "The channel's mirror mode", true, visLevel2);
    }
    List* dpf = E().addList(ip, "DefectivePixelsFilter", "Defective pixel correction", visLevel2);
    addEnum(dpf, "Mode",
            {{"Off", dpfmOff},
             {"CalibrateLeakyPixel", dpfmCalibrateLeakyPixel},
             {"CalibrateColdPixel", dpfmCalibrateColdPixel},
             {"Replace3x3", dpfmReplaceDefectivePixelAfter3x3Filter}},
            dpfmOff, "The filter's mode", true, visLevel2);
    addInt(dpf, "LeakyPixelDeviation_ADCLimit", 50, 0, 4095, "Leaky pixel threshold", true, visLevel2);
    addInt(dpf, "ColdPixelDeviation_pc", 15, 0, 100, "Cold pixel threshold", true, visLevel2);
    ro(addInt(dpf, "DefectivePixelsFound", 0, 1, 0, "Defective pixels found", false, visLevel2));
    List* ff = E().addList(ip, "FlatFieldFilter", "Flat field correction", visLevel2);
    addEnum(ff, "Mode", {{"Off", fffmOff}, {"On", fffmOn}, {"Calibrate", fffmCalibrate}}, fffmOff, "The filter's mode",
            true, visLevel2);
    addEnum(ff, "CorrectionMode", {{"Default", fffcmDefault}, {"BrightPreserving", fffcmBrightPreserving}},
            fffcmDefault, "How the correction is applied", true, visLevel2);
    addInt(ff, "CalibrationImageCount", 5, 1, 100, "Frames averaged for calibration", true, visLevel2);
    List* dcf = E().addList(ip, "DarkCurrentFilter", "Dark current correction", visLevel2);
    addEnum(dcf, "Mode", {{"Off", dcfmOff}, {"On", dcfmOn}, {"Calibrate", dcfmCalibrateDarkCurrent}}, dcfmOff,
            "The filter's mode", true, visLevel2);
    addInt(dcf, "CalibrationImageCount", 5, 1, 100, "Frames averaged for calibration", true, visLevel2);
    List* gok = E().addList(ip, "GainOffsetKnee", "Gain and offset per channel", visLevel1);
    s.kneeList = gok;
    addBool(gok, "GainOffsetKneeEnable", false, "Applies gain and offset", true, visLevel1);
    addFloat(gok, "GainOffsetKneeMasterOffset_pc", 0.0, -24.0, 24.0, "Offset applied to every channel", true,
             visLevel1);
    List* gokc = E().addList(gok, "GainOffsetKneeChannels", "The channels", visLevel2);
    for (int c = 0; c < 4; ++c) {
        List* ch = E().addList(gokc, "Channel-" + std::to_string(c), "One channel", visLevel2);
        addFloat(ch, "Gain", 1.0, 0.0, 8.0, "The channel's gain", true, visLevel2);
        addFloat(ch, "Offset_pc", 0.0, -100.0, 100.0, "The channel's offset", true, visLevel2);
    }
    List* lo = E().addList(ip, "LUTOperations", "Host look-up tables", visLevel1);
    s.lutOps = lo;
    s.lutEnable = addBool(lo, "LUTEnable", false, "Applies the host look-up table", true, visLevel1);
    addEnum(lo, "LUTMode", {{"Interpolated", lutmInterpolated}, {"Gamma", lutmGamma}, {"Direct", lutmDirect}},
            lutmGamma, "How the table is defined", true, visLevel1);
    addEnum(lo, "LUTInterpolationMode", {{"Threshold", lutimThreshold}, {"Linear", lutimLinear}, {"Cubic", lutimCubic}},
            lutimLinear, "How values between points are found", true, visLevel2);
    addEnum(lo, "LUTImplementation", {{"Hardware", lutiHardware}, {"Software", lutiSoftware}}, lutiSoftware,
            "Where the table is applied", true, visLevel2);
    Dict maps = {{"8To8", lmap8To8},     {"10To8", lmap10To8},   {"10To10", lmap10To10}, {"12To8", lmap12To8},
                 {"12To10", lmap12To10}, {"12To12", lmap12To12}, {"14To14", lmap14To14}, {"16To16", lmap16To16}};
    addEnum(lo, "LUTMappingHardware", maps, lmap8To8, "The hardware table's mapping", true, visLevel2);
    addEnum(lo, "LUTMappingSoftware", maps, lmap8To8, "The software table's mapping", true, visLevel1);
    List* luts = E().addList(lo, "LUTs", "The tables", visLevel1);
    // Builds four tables. Each starts as an interpolated table with the two points 0 and 255, plus
    // a 256-entry identity direct table.
    for (int i = 0; i < 4; ++i) {
        List* lut = E().addList(luts, "LUT-" + std::to_string(i), "One table", visLevel1);
        addFloat(lut, "Gamma", 1.0, 0.1, 10.0, "The gamma value", true, visLevel1);
        addFloat(lut, "GammaAlpha", 0.0, 0.0, 1.0, "The gamma alpha", true, visLevel2);
        addEnum(lut, "GammaMode", {{"Standard", lutgmStandard}, {"LinearStart", lutgmLinearStart}}, lutgmStandard,
                "The gamma curve", true, visLevel1);
        addInt(lut, "GammaStartThreshold", 12, 0, 4095, "End of the linear start", true, visLevel2);
        addInt(lut, "ValueCount", 2, 2, 4096, "Points of the interpolated table", true, visLevel2);
        // Each vector starts as {0, 255} and may grow to 4096 entries, and the two-point value
        // becomes its default.
        for (const char* n : {"InputValues", "OutputValues"}) {
            Property* vec = addInt(lut, n, 0, 0, 4095, "Points of the interpolated table", true, visLevel2);
            vec->v.iv = {0, 255};
            vec->def = vec->v;
            vec->maxValCount = 4096;
            vec->flags |= cflDisplayAsList;
        }
        // DirectValues maps each k in 0..255 to itself, and may hold up to 4096 entries.
        Property* dv = addInt(lut, "DirectValues", 0, 0, 4095, "The direct table", true, visLevel2);
        dv->v.iv.resize(256);
        for (int k = 0; k < 256; ++k) {
            dv->v.iv[static_cast<size_t>(k)] = k;
        }
        dv->def = dv->v;
        dv->maxValCount = 4096;
        dv->flags |= cflDisplayAsList;
    }
    List* tw = E().addList(ip, "ColorTwist", "Colour correction matrices", visLevel1);
    // Adds a float row whose value is the given vector, whose default is that vector, and whose
    // size is fixed to its length. Rows created non-writeable are also kept out of stored
    // settings.
    auto row = [&](const std::string& n, std::vector<double> vals, bool writeable) {
        Property* p = addFloat(tw, n, 0.0, 1.0, 0.0, "A matrix row", writeable, visLevel1, "%.4f");
        p->v.fv = vals;
        p->def = p->v;
        p->maxValCount = static_cast<unsigned>(vals.size());
        p->flags |= cflFixedSize | cflDisplayAsList;
        if (!writeable) {
            p->persistent = false;
        }
        return p;
    };
    addBool(tw, "ColorTwistInputCorrectionMatrixEnable", false, "Applies the input correction", true, visLevel1);
    addEnum(tw, "ColorTwistInputCorrectionMatrixMode", {{"User", ctimmUser}, {"DeviceSpecific", ctimmDeviceSpecific}},
            ctimmUser, "The input correction matrix", true, visLevel1);
    // Row pointers for the four matrices, used by the recompute hook: input (3x3), twist (3x4),
    // output (3x3) and resulting (3x4).
    Property* in[3];
    Property* tws[3];
    Property* out[3];
    Property* res[3];
    // The input and output rows start as identity rows of 3 values. The twist and resulting rows
    // add a fourth column, an offset that starts at 0.
    for (int r = 0; r < 3; ++r) {
        std::vector<double> id3 = {r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0};
        in[r] = row("ColorTwistInputCorrectionMatrixRow" + std::to_string(r), id3, true);
    }
    Property* twEn = addBool(tw, "ColorTwistEnable", false, "Applies the colour twist", true, visLevel1);
    for (int r = 0; r < 3; ++r) {
        std::vector<double> id4 = {r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0, 0.0};
        tws[r] = row("ColorTwistRow" + std::to_string(r), id4, true);
    }
    addBool(tw, "ColorTwistOutputCorrectionMatrixEnable", false, "Applies the output correction", true, visLevel1);
    addEnum(tw, "ColorTwistOutputCorrectionMatrixMode",
            {{"User", ctommUser},
             {"XYZTosRGB_D50", ctommXYZTosRGB_D50},
             {"XYZTosRGB_D65", ctommXYZTosRGB_D65},
             {"XYZToAdobeRGB_D65", ctommXYZToAdobeRGB_D65}},
            ctommUser, "The output correction matrix", true, visLevel1);
    for (int r = 0; r < 3; ++r) {
        std::vector<double> id3 = {r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0};
        out[r] = row("ColorTwistOutputCorrectionMatrixRow" + std::to_string(r), id3, true);
    }
    // The resulting rows start as identity, which matches all stages disabled. The hook below only
    // runs on changes, so this start value must agree with the default enables.
    for (int r = 0; r < 3; ++r) {
        std::vector<double> id4 = {r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0, 0.0};
        res[r] = row("ColorTwistResultingMatrixRow" + std::to_string(r), id4, false);
    }
    // The resulting matrix: output x twist x input (a disabled stage counts as identity).
    Property* inEn = static_cast<Property*>(findComponent(tw, "ColorTwistInputCorrectionMatrixEnable", 0, 1));
    Property* outEn = static_cast<Property*>(findComponent(tw, "ColorTwistOutputCorrectionMatrixEnable", 0, 1));
    // A and C are padded to 3x4 with a zero offset column, and any disabled stage is replaced by
    // identity. BA is computed first, then R = C·BA. For example, with only the twist enabled and
    // twist row 0 = {2, 0, 0, 5}, R row 0 = {2, 0, 0, 5}. Enabling an output row 0 of {0.5, 0, 0}
    // turns that into {1, 0, 0, 2.5}.
    auto recompute = [=](Property&) {
        double A[3][4], B[3][4], C[3][4];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                const double idv = (r == c) ? 1.0 : 0.0;
                A[r][c] = c < 3 ? (getI(*inEn) ? getF(*in[r], c) : idv) : 0.0;
                B[r][c] = getI(*twEn) ? getF(*tws[r], c) : (c < 3 ? idv : 0.0);
                C[r][c] = c < 3 ? (getI(*outEn) ? getF(*out[r], c) : idv) : 0.0;
            }
        }
        double BA[3][4], R[3][4];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                // A's offset column is zero, so column 3 of BA is the twist's own offset: the k
                // loop adds nothing to it.
                double acc = c == 3 ? B[r][3] : 0.0;
                for (int k = 0; k < 3; ++k) {
                    acc += B[r][k] * A[k][c];
                }
                BA[r][c] = acc;
            }
        }
        // C has no offset, so R's offset column is C applied to BA's offset, and no constant is
        // added.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                double acc = 0.0;
                for (int k = 0; k < 3; ++k) {
                    acc += C[r][k] * BA[k][c];
                }
                R[r][c] = acc;
            }
            std::vector<double> vals(R[r], R[r] + 4);
            // Only a row whose values actually differ is written and touched, so unchanged rows
            // raise no notification.
            if (res[r]->v.fv != vals) {
                res[r]->v.fv = vals;
                Engine::get().touchValue(res[r]);
            }
        }
    };
    // All twelve inputs get the same hook, so any one change recomputes all three resulting rows.
    for (Property* p : {inEn, twEn, outEn, in[0], in[1], in[2], tws[0], tws[1], tws[2], out[0], out[1], out[2]}) {
        p->onChange.push_back(recompute);
    }
}

SettingNodes* buildSetting(Driver& drv, const std::string& name, const std::string& basedOn) {
    // The nodes are owned here until the final move into drv.settings. An early return frees them.
    auto nodes = std::make_unique<SettingNodes>();
    SettingNodes* s = nodes.get();
    s->list = E().addList(drv.settingRoot, name, "A capture setting");
    // addList returned no list (for example, when the name cannot be added), and the caller gets
    // nullptr with nothing built.
    if (s->list == nullptr) {
        return nullptr;
    }
    // BasedOn is read-only and not stored. linkInheritance also skips it by name.
    s->basedOn = addString(s->list, "BasedOn", basedOn, "The setting this one derives from", false, visLevel1);
    s->basedOn->persistent = false;
    List* cam = E().addList(s->list, "Camera", "The camera's features");
    // The timeout sits directly under Camera in both layouts.
    s->timeout = addInt(cam, "ImageRequestTimeout_ms", 2000, 0, 600000,
                        "Requests not filled within this time finish with a timeout (0: never)", true, visLevel1);
    // drv.layout chooses the camera tree. Any value other than dilGenICam builds the
    // device-specific features.
    if (drv.layout == dilGenICam) {
        buildGenICamCamera(drv, *s, cam);
    } else {
        buildDeviceSpecificCamera(drv, *s, cam);
    }
    buildImageDestinationAndProcessing(drv, *s, s->list);
    attachCameraControls(drv, *s);
    // Runs before the factory snapshot below, so RGBx888Packed becomes the factory default for
    // GenICam colour models.
    if (drv.layout == dilGenICam && drv.dev.model.colour) {
        setI(*s->destFormat, idpfRGBx888Packed); // the colour camera delivers colour images unless asked otherwise
    }
    // Looks up a path below the setting. A missing path, or one naming a list, gives nullptr.
    auto prop = [&](const std::string& path) -> Property* {
        Component* c = findComponent(s->list, path, smAnyComponent, 0);
        return c != nullptr && c->isProperty() ? static_cast<Property*>(c) : nullptr;
    };
    s->whiteBalance = prop("ImageProcessing/WhiteBalance");
    s->wbCalibration = prop("ImageProcessing/WhiteBalanceCalibration");
    s->bayerMode = prop("ImageProcessing/BayerConversionMode");
    s->colourProcessing = prop("ImageProcessing/ColorProcessing");
    s->twistEnables[0] = prop("ImageProcessing/ColorTwist/ColorTwistInputCorrectionMatrixEnable");
    s->twistEnables[1] = prop("ImageProcessing/ColorTwist/ColorTwistEnable");
    s->twistEnables[2] = prop("ImageProcessing/ColorTwist/ColorTwistOutputCorrectionMatrixEnable");
    for (int r = 0; r < 3; ++r) {
        s->twistResult[r] = prop("ImageProcessing/ColorTwist/ColorTwistResultingMatrixRow" + std::to_string(r));
    }
    // Each entry holds TotalGain, RedGain, GreenGain and BlueGain in that order, one entry per
    // WhiteBalanceSettings-1..-4, and the results follow the same order.
    for (int i = 1; i <= 4; ++i) {
        const std::string base = "ImageProcessing/WhiteBalanceSettings-" + std::to_string(i) + "/";
        s->wbSets.push_back(
            {prop(base + "TotalGain"), prop(base + "RedGain"), prop(base + "GreenGain"), prop(base + "BlueGain")});
        s->wbResults.push_back(prop(base + "WBResult"));
    }
    // Runs before the snapshot, so derived values and ranges set by the hooks end up in the
    // factory defaults.
    drv.updateDerived(*s);
    // Factory values are the values as built.
    std::vector<List*> stack{s->list};
    // Depth-first walk over the whole setting. For each property only the integer, float and
    // string vectors are copied into def, and the rest of def stays as the builders left it.
    while (!stack.empty()) {
        List* l = stack.back();
        stack.pop_back();
        for (auto& c : l->slots) {
            if (c && c->isList()) {
                stack.push_back(static_cast<List*>(c.get()));
            } else if (c && c->isProperty()) {
                auto* p = static_cast<Property*>(c.get());
                p->def.iv = p->v.iv;
                p->def.fv = p->v.fv;
                p->def.sv = p->v.sv;
            }
        }
    }
    drv.updateDerived(*s);
    // The heap object does not move when drv.settings grows, so the returned pointer stays valid
    // while the setting remains in that vector.
    drv.settings.push_back(std::move(nodes));
    return s;
}

void linkInheritance(List* child, List* parent) {
    // Matches each child slot to the first parent slot with the same name and kind. Lists are
    // matched recursively, and child slots with no match are left independent.
    for (auto& c : child->slots) {
        if (!c) {
            continue;
        }
        Component* pc = nullptr;
        for (auto& q : parent->slots) {
            if (q && q->name == c->name && q->kind == c->kind) {
                pc = q.get();
                break;
            }
        }
        if (pc == nullptr) {
            continue;
        }
        if (c->isList()) {
            linkInheritance(static_cast<List*>(c.get()), static_cast<List*>(pc));
        } else if (c->isProperty() && c->name != "BasedOn") {
            auto* p = static_cast<Property*>(c.get());
            auto* pp = static_cast<Property*>(pc);
            // Read-only properties never inherit. A property that already has a parent is skipped,
            // so a repeated call adds no duplicate followers.
            if (!(p->flags & cflWriteable) || p->inheritFrom != nullptr) {
                continue;
            }
            // The child starts as not overridden and is registered with the parent, so parent
            // changes can reach it.
            p->inheritFrom = pp;
            p->overridden = false;
            pp->followers.push_back(p);
            // When the values differ, the parent's integer, float and string vectors are copied
            // and each change hook runs once. The validate check is not called for this copy.
            if (p->v.iv != pp->v.iv || p->v.fv != pp->v.fv || p->v.sv != pp->v.sv) {
                p->v.iv = pp->v.iv;
                p->v.fv = pp->v.fv;
                p->v.sv = pp->v.sv;
                for (auto& hook : p->onChange) {
                    hook(*p);
                }
            }
        }
    }
}

void refreshSettingDictionary(Driver& drv) {
    // Lists each setting's name and handle in the order of drv.settings.
    std::vector<std::pair<std::string, int64_t>> dict;
    for (auto& s : drv.settings) {
        dict.emplace_back(s->list->name, s->list->handle);
    }
    // The dictionary is replaced and the attribute touched only when the list differs, so an
    // unchanged set of settings raises no notification.
    if (drv.rcSetting->idict != dict) {
        drv.rcSetting->idict = dict;
        Engine::get().touchAttr(drv.rcSetting);
    }
    // Checks whether the current value is still one of the listed handles.
    bool found = false;
    for (auto& e : dict) {
        found = found || e.second == getI(*drv.rcSetting);
    }
    // If the chosen setting no longer exists, the first setting is selected. For example, with
    // "Base" as the first entry and the current handle removed, the value becomes Base's handle.
    // With no settings the value is left as it is.
    if (!found && !dict.empty()) {
        setI(*drv.rcSetting, dict.front().second);
    }
}

} // namespace tzdm
