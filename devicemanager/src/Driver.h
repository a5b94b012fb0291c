// The driver of an open device: its lists, capture settings, requests and acquisition engine.
#pragma once

#include "Library.h"

#include <chrono>
#include <condition_variable>
#include <array>
#include <deque>
#include <thread>

namespace tzdm {

struct ActingFeatures; // CameraControl.h
struct CameraLut;      // CameraControl.h

// What the camera itself does to one frame besides exposure and gain (part of the frame's snapshot).
struct CameraFrameParams {
    std::shared_ptr<const CameraLut> lut; // the enabled look-up tables (null: none)
    double irisFactor = 1.0;              // light let through by the lens iris
    double zoom = 1.0;                    // magnification about the image centre
    int blurRadius = 0;                   // defocus blur in pixels
    bool colourTransform = false;         // the camera's colour matrix on its RGB output
    double colourMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int measureX = 0, measureY = 0, measureW = 0, measureH = 0; // the controllers' area (0 size: none)
    int sequencerSet = -1;                                      // the sequencer set of the frame (-1: off)
};

// The camera features of one capture setting that the frame generator reads.
struct SettingNodes {
    List* list = nullptr;
    Property* basedOn = nullptr;
    Property* width = nullptr;
    Property* height = nullptr;
    Property* offsetX = nullptr;
    Property* offsetY = nullptr;
    Property* pixelFormat = nullptr; // GenICam: name dictionary; device specific: TImageBufferPixelFormat
    Property* exposure = nullptr;    // µs (F in GenICam, I in device specific)
    Property* gain = nullptr;        // dB (GenICam: banked by GainSelector 0 analog / 1 digital)
    Property* blackLevel = nullptr;
    Property* testPattern = nullptr;
    Property* timeout = nullptr;    // ImageRequestTimeout_ms
    Property* destFormat = nullptr; // ImageDestination/PixelFormat
    Property* binningH = nullptr;
    Property* frameRateEnable = nullptr;
    Property* frameRate = nullptr;
    Property* resultingFrameRate = nullptr;
    Property* payloadSize = nullptr;
    Property* acquisitionMode = nullptr;
    Property* frameCount = nullptr;
    Property* triggerMode = nullptr;
    Property* triggerSource = nullptr;
    Property* chunkActive = nullptr;
    Property* lutEnable = nullptr;  // host LUTOperations/LUTEnable
    Property* mirror = nullptr;     // the camera's ReverseX (GenICam)
    Property* reverseY = nullptr;   // the camera's ReverseY (GenICam)
    Property* hostMirror = nullptr; // ImageProcessing/Mirror/MirrorModeGlobal
    List* kneeList = nullptr;       // ImageProcessing/GainOffsetKnee
    List* lutOps = nullptr;         // ImageProcessing/LUTOperations
    // Host processing.
    Property* balanceRatio = nullptr;     // GenICam colour: banked by BalanceRatioSelector (0 red, 1 green, 2 blue)
    Property* whiteBalance = nullptr;     // ImageProcessing/WhiteBalance (User1..User4 select a settings list)
    Property* wbCalibration = nullptr;    // ImageProcessing/WhiteBalanceCalibration
    Property* bayerMode = nullptr;        // ImageProcessing/BayerConversionMode
    Property* colourProcessing = nullptr; // ImageProcessing/ColorProcessing
    Property* twistEnables[3] = {};       // input correction, twist, output correction
    Property* twistResult[3] = {};        // ColorTwistResultingMatrixRow0..2
    std::vector<std::array<Property*, 4>> wbSets; // per WhiteBalanceSettings-i: Total, Red, Green, Blue gain
    std::vector<Property*> wbResults;             // per WhiteBalanceSettings-i: WBResult
    std::vector<Property*> lockedWhileStreaming;
    std::shared_ptr<ActingFeatures> acting; // the features that act on the images (CameraControl.cpp)
    double modelRate = 30.0;                // the frame rate the camera reaches with this setting
};

// One host look-up table as the setting defines it ("LUTOperations/LUTs/LUT-i").
struct HostLutParams {
    int mode = 1;                // TLUTMode: 0 interpolated, 1 gamma, 2 direct
    int interpolation = 1;       // TLUTInterpolationMode: 0 threshold, 1 linear, 2 cubic (drawn linear)
    int inBits = 8, outBits = 8; // the software mapping ("12To8": the table's input and output depth)
    double gamma = 1.0;
    double gammaAlpha = 0.0;
    int gammaMode = 0; // TLUTGammaMode: 0 standard, 1 linear start
    int gammaStartThreshold = 0;
    std::vector<int64_t> inputValues, outputValues, directValues;
};

// What one frame is made from (a snapshot of the setting taken under the tree lock).
struct CaptureParams {
    int width = 640, height = 480, offsetX = 0, offsetY = 0;
    int sensorFormat = 1; // TImageBufferPixelFormat of the raw sensor data
    int outputFormat = 1; // delivered format
    int bayerParity = -1; // of the delivered image (-1 = none)
    bool debayer = false;
    double exposureUs = 10000;
    double gainDb = 0;
    double blackLevel = 0;
    int pattern = 0;
    int timeoutMs = 2000;
    HOBJ settingHandle = -1;
    bool chunks = false;
    bool mirrorLR = false, mirrorTD = false;
    // Sensor and host processing.
    int sensorWidth = 1280, sensorHeight = 960;
    bool colourSensor = false;
    int sensorParity = -1; // mosaic at sensor pixel (0, 0)
    int binning = 1;
    double wb[3] = {1.0, 1.0, 1.0};
    bool wbCalibrate = false;
    int wbSet = 0;
    int demosaicMode = 0;
    bool twist = false;
    double twistMatrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    bool skipProcessing = false; // deliver the sensor's data unprocessed ("process latest only" fell behind)
    // Host gain/offset knee and look-up tables, applied after the colour twist (white + 1 entries per channel in the
    // depth of the processed data; empty: the stage is off). Mono data and mosaics use table 0 for every site.
    bool knee = false;
    double kneeMasterOffsetPc = 0;
    double kneeGain[3] = {1.0, 1.0, 1.0};
    double kneeOffsetPc[3] = {0, 0, 0};
    bool hostLut = false;
    HostLutParams lut[3];
    bool hostMirrorLR = false, hostMirrorTD = false; // host mirror ("ImageProcessing/Mirror"), after everything else
    // The sensor's noise (simulation controls).
    bool temporalNoise = true;
    bool fixedPatternNoise = true;
    uint64_t noiseSeed = 1;
    CameraFrameParams camera;
};

// What rendering a frame found out besides the pixels.
struct FrameResult {
    double average = 0;
    int parity = -1; // of the delivered image
    bool debayered = false;
    bool twisted = false;
    bool converted = false;    // converted to the delivered format
    bool wbCalibrated = false; // gains computed from this frame
    bool wbFailed = false;
    double wbGains[3] = {1.0, 1.0, 1.0};
    double cameraMean = -1.0; // mean of the controllers' area in the sensor data, fraction of white (-1: not measured)
    bool kneeApplied = false;
    bool lutApplied = false;
    bool mirrored = false;
    bool wbApplied = false;
    // Where the time went (seconds): the sensor and the camera's own processing, the host processing, the conversion
    // to the delivered format.
    double sensorSeconds = 0;
    double processingSeconds = 0;
    double conversionSeconds = 0;
};
struct FrameSource; // the engine thread's sensor state (Frames.cpp)

struct RequestSlot {
    int number = 0;
    List* list = nullptr;
    Property* result = nullptr;
    Property* state = nullptr;
    Property* frameId = nullptr;
    Property* frameNr = nullptr;
    Property* exposeStart = nullptr;
    Property* exposeTime = nullptr;
    Property* gain = nullptr;
    Property* timeStamp = nullptr;
    Property* settingUsed = nullptr;
    Property* imageAverage = nullptr;
    Property* missingData = nullptr;
    Property* transferDelay = nullptr;
    Property* imgPixelFormat = nullptr;
    Property* imgData = nullptr;
    Property* imgSize = nullptr;
    Property* imgPixelPitch = nullptr;
    Property* imgChannelCount = nullptr;
    Property* imgChannelOffset = nullptr;
    Property* imgChannelBitDepth = nullptr;
    Property* imgLinePitch = nullptr;
    Property* imgChannelDesc = nullptr;
    Property* imgBytesPerPixel = nullptr;
    Property* imgOffsetX = nullptr;
    Property* imgOffsetY = nullptr;
    Property* imgWidth = nullptr;
    Property* imgWidthTotal = nullptr;
    Property* imgHeight = nullptr;
    Property* imgHeightTotal = nullptr;
    Property* imgBayer = nullptr;
    List* chunkData = nullptr;
    Property* chunkSeqSet = nullptr;
    Property* chunkCounter = nullptr;
    Property* chunkTimer = nullptr;
    Property* chunkWidth = nullptr;
    Property* chunkHeight = nullptr;
    Property* chunkExposure = nullptr;
    Property* chunkTimestamp = nullptr;
    Property* ipResultDebayer = nullptr;
    Property* ipResultFormat = nullptr;
    Property* ipResultTwist = nullptr;
    Property* ipResultWb = nullptr;
    Property* ipResultKnee = nullptr;
    Property* ipResultLut = nullptr;
    Property* ipResultMirror = nullptr;
    // Guarded by Driver::reqMutex.
    int rstate = rsIdle;
    HOBJ settingHandle = -1;
    std::chrono::steady_clock::time_point dueSince{};
    std::chrono::steady_clock::time_point queuedAt{}; // when DMR_ImageRequestSingle queued it
    bool due = false;
    int timeoutMs = 0;
    // Pixel memory: written only while the request is capturing (engine thread), read while locked.
    std::vector<uint8_t> memory;
    uint8_t* data = nullptr;
    ImageGeometry geom;
    bool hasImage = false;
};

// The open camera behind the driver of a real device (GenICamDriver.cpp).
class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    virtual SettingNodes* buildSetting(Driver& drv) = 0; // the capture setting "Base" (treeMutex held)
    virtual void runEngine(Driver& drv) = 0;             // body of the engine thread (no lock held)
    virtual void resetRequests(Driver& drv) = 0;         // DMR_ImageRequestReset (treeMutex held)
    virtual void close() = 0;                            // before the driver goes (no lock held)
    // DMR_SaveSetting / DMR_LoadSetting with treeMutex held; loading releases it while the camera is written.
    virtual int saveSetting(Driver& drv, const std::string& path) = 0;
    virtual int loadSetting(Driver& drv, const std::string& path) = 0;
};

class Driver {
public:
    explicit Driver(DeviceRecord& d) : dev(d) {}
    ~Driver();
    DeviceRecord& dev;
    int layout = dilGenICam;
    List* driverList = nullptr; // HDRV
    List* settingRoot = nullptr;
    List* requestList = nullptr;
    List* requestCtrlList = nullptr;
    List* infoList = nullptr;
    List* statsList = nullptr;
    List* sysList = nullptr;
    List* ioList = nullptr;
    List* camDescList = nullptr;
    List* devSpecList = nullptr;
    List* eventList = nullptr;
    List* eventSettings = nullptr;
    List* eventResults = nullptr;
    List* imageMemList = nullptr;
    List* requestCtrlBase = nullptr;
    List* currentLayout = nullptr;
    Property* rcSetting = nullptr;
    Property* rcRequestToUse = nullptr;
    Property* requestCount = nullptr;
    Property* ipMode = nullptr;
    Property* loadedSettings = nullptr;
    // Statistics.
    Property* stFps = nullptr;
    Property* stFrameCount = nullptr;
    Property* stErrors = nullptr;
    Property* stTimeouts = nullptr;
    Property* stAborted = nullptr;
    Property* stLost = nullptr;
    Property* stIncomplete = nullptr;
    Property* stBandwidth = nullptr;
    Property* stCaptureTime = nullptr;
    Property* stProcTime = nullptr;
    Property* stQueueTime = nullptr;
    Property* stMissingAvg = nullptr;
    Property* stFormatTime = nullptr;
    // What the rate statistics are measured over (treeMutex; cleared by "ResetStatistics@i" and when an acquisition
    // stops).
    struct StatsWindow {
        // The frames of the last second (at least the one before the latest): start time and bytes.
        std::deque<std::pair<std::chrono::steady_clock::time_point, int64_t>> recent;
        int64_t recentBytes = 0; // their bytes together
        double missingSum = 0;   // "Info/MissingData_pc" summed over the frames since the last reset
        int64_t missingFrames = 0;
    } statsWindow;
    const std::chrono::steady_clock::time_point openedAt = std::chrono::steady_clock::now(); // the device clock's zero
    // Simulation controls.
    Property* simIncompletePc = nullptr;
    Property* simFailAfter = nullptr;
    Property* simSkipEvery = nullptr; // every n-th frame finds a newer one waiting ("process latest only" skips)
    Property* simFrameRate = nullptr;
    Property* simLockWhileStreaming = nullptr;           // off: nothing is locked while acquiring
    Property* simTemporalNoise = nullptr;                // shot and read noise of the virtual sensor
    Property* simFixedPatternNoise = nullptr;            // per-pixel offset and gain of the virtual sensor
    Property* simNoiseSeed = nullptr;                    // seed of both
    std::vector<std::unique_ptr<SettingNodes>> settings; // "Base" first

    // Request engine. Lock order: Engine::treeMutex -> reqMutex.
    std::mutex reqMutex;
    std::condition_variable resultCv;                   // results available
    std::condition_variable engineCv;                   // work for the engine thread
    std::vector<std::unique_ptr<RequestSlot>> requests; // shape guarded by treeMutex and reqMutex
    std::deque<int> queue;                              // reqMutex
    std::deque<int> results;                            // reqMutex
    bool acquiring = false;                             // reqMutex
    bool stopEngine = false;                            // reqMutex
    int framesLeft = -1;                                // reqMutex: MultiFrame countdown (-1 = unlimited)
    int pendingTriggers = 0;                            // reqMutex
    bool pendingTriggersBlocked = false;                // engine thread
    int64_t frameNr = 0;                                // engine thread
    bool idleRestart = false;                           // engine thread: the first frame after a stopped acquisition

    // Closing: DMR_CloseDevice has begun (written with treeMutex and reqMutex held, read under either); no call finds
    // the driver any more and the waits end.
    bool closing = false;
    // treeMutex: calls using the driver with treeMutex released (waits for requests); the close waits until none is.
    int users = 0;

    std::thread engineThread;
    std::shared_ptr<FrameSource> frames; // engine thread only
    int sequencerNext = -1;              // engine thread only: the sequencer's set for the next frame (-1: restart)

    bool needsExplicitStart() const { return layout == dilGenICam; }
    SettingNodes* settingByHandle(HOBJ h);
    void buildRequests(int count); // treeMutex held, no request in use
    void startEngine();
    void stopEngineThread();
    void engineLoop();
    void snapshot(const SettingNodes& s, CaptureParams& cp); // treeMutex held
    void updateDerived(SettingNodes& s);                     // payload, frame rate (treeMutex held)
    void setStreamingLocks(bool streaming);                  // treeMutex held
    double frameRate();                                      // treeMutex held
    void finishWithoutImage(RequestSlot& r, int result);     // aborted requests (treeMutex held)
    void resetStatistics();                                  // treeMutex held
};

// Tree builders (VirtualDevices.cpp), treeMutex held.
void buildDeviceProperties(DeviceRecord& dev);
void buildGenICamCamera(Driver& drv, SettingNodes& s, List* camera);
void buildDeviceSpecificCamera(Driver& drv, SettingNodes& s, List* camera);
void buildImageDestinationAndProcessing(Driver& drv, SettingNodes& s, List* setting);
SettingNodes* buildSetting(Driver& drv, const std::string& name, const std::string& basedOn);
void linkInheritance(List* child, List* parent);
void refreshSettingDictionary(Driver& drv);

// Frame generation (Frames.cpp): renders the sensor scene into the request's memory in cp.outputFormat.
bool renderFrame(std::shared_ptr<FrameSource>& src, const CaptureParams& cp, int64_t frameNr, const ImageGeometry& g,
                 uint8_t* data, FrameResult& out);

} // namespace tzdm
