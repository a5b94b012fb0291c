// The demonstration features of the colour Kestrel camera's device-specific data: one component of every kind, flag,
// representation, visibility and method signature that a property browser has to show and edit.
#include "CameraFeatures.h"

#include <cerrno>
#include <cstdlib>

namespace tzdm {

namespace {

// Shorthand for the engine singleton; every tree change below assumes the caller already holds
// Engine::treeMutex.
Engine& E() {
    return Engine::get();
}

// The memory "UserBuffer" points at until a method hands it another address.
char gDemoBuffer[64] = "demonstration buffer";

// Passes no overflow pointer, so callers learn only whether the text parsed, not in which
// direction a too-large number overflowed.
bool parseInt(const std::string& s, int64_t& out) {
    return parseInt64(s, out);
}

// Writes one value with every check an application write gets; returns the library code.
int writeI(Property& p, int index, int64_t v) {
    ValueSet vs;
    vs.iv = {v};
    // The single value goes through writeValues with its default checks, so rights, limits and
    // validators apply exactly as for an application write.
    return writeValues(p, index, vs);
}

} // namespace

void buildFeatureZoo(Driver& drv, List* parent) {
    // The list sits at visibility level 1, so a browser showing only level 0 hides it together
    // with everything inside it.
    List* z = E().addList(parent, "DemoFeatures", "Examples of every kind of feature", visLevel1);
    z->contentDescriptor = "every component kind, flag and representation";

    // Integers shown as a check box, as a choice without dictionary, as addresses.
    Property* led = addInt(z, "IndicatorLEDEnable", 1, 0, 1, "Lights the status LED while the camera runs");
    // Because the range is 0 to 1, the check box maps its two states exactly onto the two allowed
    // values.
    led->representation = repBoolean;
    Property* slot = addInt(z, "FilterWheelSlot", 0, 0, 5, "The filter in front of the sensor (slots 0 to 5)");
    // Displayed as a choice with no dictionary, so the choices are the integers of the range, 0
    // through 5.
    slot->flags |= cflDisplayAsEnumeration;
    // The first octet sits in the top byte; as a 32-bit property the maximum 0x7FFFFFFF keeps the
    // value positive.
    Property* ip32 = addInt(z, "HostIPAddress", (10LL << 24) | 42, 0, 0x7FFFFFFF, "The host that receives events");
    ip32->representation = repIPv4Address;
    // is64 is set because the upper limit 0xFFFFFFFF does not fit a positive 32-bit value.
    Property* ip64 = addInt(z, "GatewayIPAddress", (192LL << 24) | (168LL << 16) | (1LL << 8) | 1, 0, 0xFFFFFFFFLL,
                            "The gateway of the event host", true, visLevel0, true);
    ip64->representation = repIPv4Address;
    Property* mac = addInt(z, "HostMACAddress", 0x000c8d010203LL, 0, 0xFFFFFFFFFFFFLL, "The event host's MAC address",
                           true, visLevel1, true);
    mac->representation = repMACAddress;

    // Strings: pickers by representation and by name, binary data with several values.
    Property* file = addString(z, "ExportFile", "", "The file statistics are exported to", true);
    file->representation = repFileName;
    Property* folder = addString(z, "ExportFolder", "", "The folder snapshots are written to", true);
    folder->representation = repDirectoryName;
    Property* imageDir = addString(z, "ImageDirectory", "", "The folder of recorded images", true);
    addString(z, "LogFilename", "", "The name of the camera's log file", true, visLevel1);
    Property* blob = addString(z, "CalibrationData", "", "Calibration tables as raw bytes", true, visLevel1);
    blob->flags |= cflBinaryData;
    blob->binaryMaxSize = 32768;
    // Allows up to four binary values; two are filled in below.
    blob->maxValCount = 4;
    // Each value is built with an explicit length, so a zero byte inside it is kept instead of
    // ending the string.
    blob->v.sv = {std::string("\x01\x02\x03\x04TZ", 6), std::string("\x00\xff\x10\x20", 4)};
    // The factory values are copied only after v is filled, so restoreDefault brings back these
    // two blobs rather than the empty string addString set.
    blob->def = blob->v;
    Property* ptr = addPointer(z, "UserBuffer", "The application buffer the camera writes its log into", visLevel1);
    // The pointer value starts at the static buffer; AttachUserBuffer replaces it later.
    ptr->pv = {static_cast<void*>(gDemoBuffer)};

    // Doubles: a choice of values, a logarithmic slider.
    Property* scale = addFloat(z, "ScaleFactor", 1.0, 1.0, 0.0, "The output scaling", true, visLevel0, "%.2f");
    // The dictionary lets a browser offer named choices for the floating-point value.
    scale->fdict = {{"Quarter", 0.25}, {"Half", 0.5}, {"Unity", 1.0}, {"Double", 2.0}};
    Property* att =
        addFloat(z, "Attenuation", 1.0, 0.001, 1000.0, "Attenuation of the analog front end", true, visLevel0, "%.3f");
    att->representation = repLogarithmic;
    // A step that does not divide the range: the highest setting lies below the maximum.
    Property* cooler = addFloat(z, "CoolerSetPoint", 19.8, -15.0, 30.0, "The sensor temperature the cooler holds (°C)",
                                true, visLevel1, "%.1f");
    // With step 0.4 from -15, the range of 45 holds 112.5 steps, so the highest setting is -15 +
    // 112 × 0.4 = 29.8; the start value 19.8 is step 87.
    cooler->v.hasStep = true;
    cooler->v.fstep = 0.4;
    cooler->def = cooler->v;

    // A bit set: "Off" is the empty choice.
    Property* events = addEnum(z, "EventNotifications",
                               {{"Off", 0}, {"FrameStart", 1}, {"FrameEnd", 2}, {"ExposureEnd", 4}, {"Error", 8}}, 0,
                               "The events the camera reports");
    // Values are sums of the flags, so FrameStart plus Error is 9 and "Off" (0) means none is set.
    events->flags |= cflValueCombinations;

    // Vectors: variable size with limits, variable size restricted to a dictionary, fixed size; a multi-value string.
    Property* points = addInt(z, "SamplePoints", 0, 0, 1000, "Positions sampled along a line", true, visLevel1);
    // The vector starts with three values; the def copy below makes them the factory state and
    // maxValCount 64 lets it grow.
    points->v.iv = {10, 20, 30};
    points->def = points->v;
    points->maxValCount = 64;
    points->flags |= cflDisplayAsList;
    Property* modes = addEnum(z, "ChannelModes", {{"Off", 0}, {"Low", 1}, {"High", 2}}, 0, "The mode of every channel",
                              true, visLevel1);
    // Each channel's mode must be one of the dictionary values; sixteen channels at most.
    modes->v.iv = {0, 1, 2};
    modes->def = modes->v;
    modes->maxValCount = 16;
    modes->flags |= cflDisplayAsList;
    Property* coeff =
        addFloat(z, "Coefficients", 0.0, -10.0, 10.0, "Polynomial correction coefficients", true, visLevel1, "%.4f");
    coeff->v.fv = {0.0, 1.0, 0.0, 0.0};
    coeff->def = coeff->v;
    coeff->maxValCount = 4;
    // cflFixedSize keeps exactly four coefficients, which is what RunSelfTest checks.
    coeff->flags |= cflFixedSize | cflDisplayAsList;
    Property* tags = addString(z, "Tags", "", "Tags written into every image's header", true, visLevel1);
    tags->v.sv = {"alpha", "beta", "gamma"};
    tags->def = tags->v;
    tags->maxValCount = 8;

    // Read-only, visibility levels, shadowing, no description, a display name of its own.
    Property* sensor = addString(z, "SensorSerial", "S-" + drv.dev.model.serial, "The serial number of the sensor");
    // Derived from the device's serial number, so it is kept out of stored settings.
    sensor->persistent = false;
    addInt(z, "FrameTag", 0, 0, 65535, "A number written into every image", true, visLevel0);
    addInt(z, "NoiseFloor", 12, 0, 255, "The sensor's noise floor in grey levels", true, visLevel1);
    addInt(z, "ADCTrim", 0, -16, 16, "Trims the converter's reference", true, visLevel2);
    Property* crc =
        addInt(z, "FactoryCalibrationCRC", 0x5a17, 1, 0, "Check sum of the factory calibration", false, visLevel3);
    crc->persistent = false;
    Property* autoWhite = addBool(z, "AutoWhiteLevel", false, "Finds the white level from the image");
    Property* manualWhite =
        addInt(z, "ManualWhiteLevel", 240, 128, 255, "The white level (hidden while it is found automatically)");
    // Each time AutoWhiteLevel changes, ManualWhiteLevel is hidden while the automatic value is
    // non-zero and shown again when it is zero.
    autoWhite->onChange.push_back(
        [manualWhite](Property& p) { Engine::get().setFlag(manualWhite, cflInvisible, getI(p) != 0); });
    addInt(z, "SpareRegister", 0, 0, 255, "", true, visLevel2);
    Property* raw = addInt(z, "ExpTimeRaw", 100, 1, 65535, "The exposure in sensor lines", true, visLevel1);
    // The browser shows this text while the name stays "ExpTimeRaw" for lookups.
    raw->displayName = "Raw exposure time";

    // A selector with the features it switches.
    Property* chSel = addEnum(z, "ChannelSelector", {{"Red", 0}, {"Green", 1}, {"Blue", 2}}, 0,
                              "Selects the channel whose gain and offset are shown");
    Property* chGain =
        addFloat(z, "ChannelGain", 1.0, 0.0, 4.0, "The selected channel's gain", true, visLevel0, "%.3f");
    Property* chOffset = addInt(z, "ChannelOffset", 0, -64, 64, "The selected channel's offset");
    // ChannelGain and ChannelOffset follow the channel chosen by ChannelSelector.
    bindSelector(*chSel, {chGain, chOffset});

    // The limit 2^40 exceeds 32 bits, hence is64.
    Property* seq = addInt(z, "SequenceId", 0, 0, (int64_t{1} << 40), "The identifier of the current image sequence",
                           true, visLevel1, true);

    // Methods of every signature. They parse their parameters and return 0 or a library code.
    std::vector<Property*> all;
    // Collects the properties present at this point, which is why the methods are added only after
    // every property above.
    for (auto& c : z->slots) {
        if (c && c->isProperty()) {
            all.push_back(static_cast<Property*>(c.get()));
        }
    }
    // "@v" means no return value and no parameters; the captured list resets every collected
    // property.
    E().addMethod(z, "RestoreDemoDefaults@v", "Gives every feature of this list its initial value",
                  [all](const std::vector<std::string>&) {
                      for (Property* p : all) {
                          restoreDefault(*p);
                      }
                      return 0;
                  });
    E().addMethod(z, "RunSelfTest@i", "Checks the demonstration features; returns 0 when they are consistent",
                  [points, coeff](const std::vector<std::string>&) {
                      // Returns PH_SIZE_MISMATCH when SamplePoints holds more values than it may
                      // or Coefficients does not hold exactly four.
                      return points->count() <= points->maxValCount && coeff->count() == 4
                                 ? 0
                                 : static_cast<int>(PH_SIZE_MISMATCH);
                  });
    E().addMethod(z, "SetImageDirectory@is", "Sets \"ImageDirectory\" to the given folder",
                  [imageDir](const std::vector<std::string>& a) {
                      ValueSet vs;
                      vs.sv = {a.at(0)};
                      // Folder names longer than 4096 characters are refused before writeValues
                      // sees them.
                      return a.at(0).size() > 4096 ? static_cast<int>(PH_VAL_TOO_LARGE) : writeValues(*imageDir, 0, vs);
                  });
    E().addMethod(z, "SetSequenceId@iI", "Sets \"SequenceId\" (a 64-bit number)",
                  [seq](const std::vector<std::string>& a) {
                      int64_t v = 0;
                      // Accepts decimal or "0x" hexadecimal text; unparsable text gives
                      // PH_INVALID_PARAMETER_LIST, and writeValues checks the range.
                      return parseInt(a.at(0), v) ? writeI(*seq, 0, v) : static_cast<int>(PH_INVALID_PARAMETER_LIST);
                  });
    E().addMethod(z, "SetAttenuation@if", "Sets \"Attenuation\"; values outside its range are refused",
                  [att](const std::vector<std::string>& a) {
                      char* end = nullptr;
                      const double v = std::strtod(a.at(0).c_str(), &end);
                      // The whole parameter must be a number: "1.5x" stops strtod at "x" and is
                      // refused; the range check is left to writeValues.
                      if (end == a.at(0).c_str() || *end != '\0') {
                          return static_cast<int>(PH_INVALID_PARAMETER_LIST);
                      }
                      ValueSet vs;
                      vs.fv = {v};
                      return writeValues(*att, 0, vs);
                  });
    E().addMethod(z, "AttachUserBuffer@ip", "Points \"UserBuffer\" at the given address (not null)",
                  [ptr](const std::vector<std::string>& a) {
                      char* end = nullptr;
                      // errno is cleared so that only a range error from this strtoull call is
                      // seen.
                      errno = 0;
                      // Base 0 accepts decimal, "0x" hexadecimal and leading-zero octal addresses.
                      const unsigned long long v = std::strtoull(a.at(0).c_str(), &end, 0);
                      if (end == a.at(0).c_str() || *end != '\0' || errno != 0) {
                          return static_cast<int>(PH_INVALID_PARAMETER_LIST);
                      }
                      if (v == 0) {
                          return static_cast<int>(PH_INVALID_INPUT_PARAMETER);
                      }
                      void* address = reinterpret_cast<void*>(static_cast<uintptr_t>(v));
                      // The pointer is set directly, not through writeValues, and the change
                      // counter moves only when the address really differs.
                      if (ptr->pv.at(0) != address) {
                          ptr->pv = {address};
                          Engine::get().touchValue(ptr);
                      }
                      return 0;
                  });
    E().addMethod(z, "SetSamplePoint@vii", "Sets the sample point at an index (the index may append one point)",
                  [points](const std::vector<std::string>& a) {
                      int64_t index = 0, value = 0;
                      if (!parseInt(a.at(0), index) || !parseInt(a.at(1), value)) {
                          return static_cast<int>(PH_INVALID_PARAMETER_LIST);
                      }
                      // The index may equal the current count, which appends: with three points,
                      // index 3 adds a fourth and index 4 is refused.
                      if (index < 0 || index > static_cast<int64_t>(points->count())) {
                          return static_cast<int>(PH_VAL_ID_OUT_OF_BOUNDS);
                      }
                      return writeI(*points, static_cast<int>(index), value);
                  });
}

} // namespace tzdm
