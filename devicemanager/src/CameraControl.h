// The camera features that act on the images: automatic exposure and gain, the camera's look-up tables, the
// sequencer, the motorised lens, the colour transformation, white balance automation and the frame rate model.
#pragma once

#include "Driver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tzdm {

// The camera's look-up tables as one frame uses them: 10-bit input, 12-bit output. Immutable once built; a new one
// is built only when a table or an enable changes.
struct CameraLut {
    static constexpr int kEntries = 1024;
    static constexpr int kMaxValue = 4095;
    uint64_t version = 0;
    bool perChannel = false;                     // colour: tables of the red, green and blue sites
    std::array<std::vector<uint16_t>, 3> tables; // [0] mono (or red), [1] green, [2] blue
};

// Scratch memory of the frame generator for the camera's own processing (engine thread; reused frame after frame).
struct CameraScratch {
    std::vector<uint8_t> copy;
    std::vector<int> map;
    std::vector<uint32_t> acc;
    // The look-up tables converted to the sensor format's depth.
    uint64_t lutVersion = 0;
    int lutBits = 0;
    std::array<std::vector<uint16_t>, 3> lut16;
    bool lutSameChannels = true;
    std::vector<uint8_t> lut8; // 8-bit samples: 256 entries per table
};

// Tree builders of the GenICam layout (treeMutex held). Each adds its category below `gc`.
void buildCameraLut(Driver& drv, SettingNodes& s, List* gc);
void buildSequencer(Driver& drv, SettingNodes& s, List* gc);
void buildColourTransformation(Driver& drv, SettingNodes& s, List* gc);
void buildLensControl(Driver& drv, SettingNodes& s, List* gc);
// After a setting's camera tree is complete (both layouts): binds the automatic controls and the frame rate inputs.
void attachCameraControls(Driver& drv, SettingNodes& s);

// Frame rate model: the rate the camera reaches with the setting (updates "AcquisitionFrameRate" limits and
// "tzResultingFrameRate"; stores SettingNodes::modelRate). treeMutex held.
void updateFrameRateModel(Driver& drv, SettingNodes& s, const CaptureParams& cp, int payloadBytes);

// Acquisition engine hooks (engine thread, treeMutex held).
// Before a frame: the sequencer's set, the lens, the look-up tables, the colour transformation, the measuring area.
void prepareCameraFrame(Driver& drv, SettingNodes& s, CaptureParams& cp);
// After a frame: the controllers follow the measurement; the request reports the sequencer set.
void finishCameraFrame(Driver& drv, SettingNodes& s, const CaptureParams& cp, const FrameResult& fr, RequestSlot& r);

// Frame generator: the camera's processing of its raw sensor data in place (lens zoom and defocus, measuring for the
// controllers, look-up tables). Samples of 1 byte (bits <= 8) or little-endian words; `parity` >= 0 for a mosaic.
// Returns the mean of the measuring area as a fraction of white (-1 when there is none).
double applyCameraProcessing(CameraScratch& scratch, const CameraFrameParams& p, uint8_t* data, int pitch, int width,
                             int height, int bits, int parity);

} // namespace tzdm
