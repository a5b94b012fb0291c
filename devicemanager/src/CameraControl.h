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

// Frame generator: the camera's processing of its raw sensor data in place. Samples of 1 byte (bits <= 8) or
// little-endian words; `parity` >= 0 for a mosaic.
//
// Zoom and defocus move samples between rows and need the whole frame; measuring for the controllers and the look-up
// tables treat each pixel on its own and run on bands of rows, right after the sensor wrote them.
bool cameraNeedsWholeFrame(const CameraFrameParams& p);
bool cameraProcessesRows(const CameraFrameParams& p);

// Sums of the controllers' measurement over the bands of one frame.
struct CameraMeasure {
    uint64_t sum = 0;
    uint64_t count = 0;
};
// Converts the look-up tables to the sample depth when they changed (engine thread, before any band of the frame).
void prepareCameraRows(CameraScratch& scratch, const CameraFrameParams& p, int bits);
// Measures (before the tables) and maps rows [y0, y1). After prepareCameraRows, threads may process disjoint bands
// of one frame at the same time, each with its own CameraMeasure.
void processCameraRows(const CameraScratch& scratch, const CameraFrameParams& p, uint8_t* data, int pitch, int width,
                       int height, int bits, int parity, int y0, int y1, CameraMeasure& m);
// The mean of the measuring area as a fraction of white (-1 when nothing was measured).
double cameraMeasuredMean(const CameraMeasure& m, int bits);

// The whole processing of a rendered frame: zoom and defocus, then the row processing on `threads` threads (1 or 2).
// Returns the measured mean (cameraMeasuredMean).
double applyCameraProcessing(CameraScratch& scratch, const CameraFrameParams& p, uint8_t* data, int pitch, int width,
                             int height, int bits, int parity, int threads);

} // namespace tzdm
