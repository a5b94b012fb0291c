/* tzDeviceManager: the device manager library's public C interface.
 *
 * One header for the library and its users. C linkage, usable from C99 and C++.
 *
 * Conventions
 * - Every function returns an int code: 0 on success, component errors -2000 to -2038 (TPROPHANDLING_ERROR),
 *   library errors -2100 to -2142 (TDMR_ERROR). DMR_ErrorCodeToString() names any code.
 * - Handles (HOBJ, HDMR, HDEV, HDRV) are 32-bit signed integers in one handle space; -1 means "none". Handle 0 is the
 *   root list of the complete component tree. A component handle is (id of the parent list << 16) | index in the
 *   parent, so the low 16 bits of a request control's handle are its number.
 * - "Not found" answers of OBJ_GetHandleEx, OBJ_GetFirstChild, OBJ_GetNextSibling, OBJ_GetParent and
 *   DMR_GetDriverHandle (closed device) are successes: code 0 with handle -1.
 * - Texts are UTF-8. Three result forms:
 *   (a) fixed buffer (OBJ_GetFlagsS, OBJ_VisibilityToString, OBJ_GetTypeS, OBJ_GetVisibilityS, OBJ_GetRepresentationS,
 *       the text buffers of OBJ_Get*DictEntries): -2031 when the text with its terminator does not fit;
 *   (b) size by reference (OBJ_GetSFormattedEx, OBJ_GetSArrayFormattedEx): on -2031 *pSize holds the size needed
 *       including the terminator; a null buffer is a pure size query (also -2031 unless the text is empty and
 *       *pSize >= 1);
 *   (c) library-made (OBJ_GetSWithInplaceConstruction): the library calls the caller's allocator with the text and its
 *       size including the terminator and stores the allocator's result in *ppText; the caller frees it.
 * - Every function may be called from any thread. DMR_ImageRequestWaitFor blocks only its caller. Callbacks run on a
 *   thread of the library's own while no internal lock is held, so they may call any function.
 */
#ifndef TZ_DEVICE_MANAGER_H
#define TZ_DEVICE_MANAGER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TZDM_API __attribute__((visibility("default")))
#else
#define TZDM_API
#endif

#define TZDM_VERSION_MAJOR 1
#define TZDM_VERSION_MINOR 0
#define TZDM_VERSION_PATCH 0

/* ------------------------------------------------------------------------------------------------------------------ */
/* Handles                                                                                                            */
/* ------------------------------------------------------------------------------------------------------------------ */

typedef int32_t HOBJ; /* component: list, property or method */
typedef int32_t HDMR; /* the device manager (a list component) */
typedef int32_t HDEV; /* a device (a list component) */
typedef int32_t HDRV; /* the driver list of an open device (a list component) */
typedef void* CallbackHandle;

#define TZDM_INVALID_HANDLE (-1)

/* ------------------------------------------------------------------------------------------------------------------ */
/* Error codes                                                                                                        */
/* ------------------------------------------------------------------------------------------------------------------ */

/* Component (property handling) errors. */
typedef enum TPROPHANDLING_ERROR {
    PH_NO_ERROR = 0,
    PH_NOT_A_LIST = -2000,
    PH_NOT_A_PROPERTY = -2001,
    PH_NOT_A_METHOD = -2002,
    PH_NO_READ_RIGHTS = -2003,
    PH_NO_WRITE_RIGHTS = -2004,
    PH_NO_MODIFY_SIZE_RIGHTS = -2005,
    PH_INCOMPATIBLE_COMPONENTS = -2006,
    PH_UNSUPPORTED_PARAMETER = -2008,
    PH_SIZE_MISMATCH = -2009,
    PH_IMPLEMENTATION_MISSING = -2010,
    PH_INVALID_VALUE = -2012,
    PH_TRANSLATION_TABLE_CORRUPTED = -2013,
    PH_VAL_ID_OUT_OF_BOUNDS = -2014,
    PH_TRANSLATION_TABLE_NOT_DEFINED = -2015,
    PH_INVALID_VALUE_TYPE = -2016,
    PH_VAL_TOO_LARGE = -2017,
    PH_VAL_TOO_SMALL = -2018,
    PH_COMPONENT_NOT_FOUND = -2019,
    PH_INVALID_LIST_ID = -2020,
    PH_COMPONENT_ID_INVALID = -2021,
    PH_LIST_ENTRY_OCCUPIED = -2022,
    PH_CANT_ACCESS_DATA = -2025,
    PH_METHOD_PTR_INVALID = -2026,
    PH_INVALID_PARAMETER_LIST = -2027,
    PH_INVALID_INPUT_PARAMETER = -2029,
    PH_INPUT_BUFFER_TOO_SMALL = -2031,
    PH_WRONG_PARAM_COUNT = -2032,
    PH_UNSUPPORTED_OPERATION = -2033,
    PH_CANT_SERIALIZE_DATA = -2034,
    PH_INVALID_FILE_CONTENT = -2035,
    PH_CANT_ALLOCATE_NEW_LIST = -2036,
    PH_CANT_REGISTER_COMPONENT = -2037,
    PH_VALIDATION_FAILED = -2038
} TPROPHANDLING_ERROR;

/* Library (device manager) errors. */
typedef enum TDMR_ERROR {
    DMR_NO_ERROR = 0,
    DMR_DEV_NOT_FOUND = -2100,                 /* no device matches the search */
    DMR_INIT_FAILED = -2101,                   /* the library could not be initialised */
    DMR_DEV_IN_USE = -2102,                    /* the device is open in another process */
    DMR_DEV_ALREADY_OPEN = -2103,              /* the device is already open in this process */
    DMR_DEV_NOT_OPEN = -2104,                  /* the operation needs an open device */
    DMR_DEV_ABSENT = -2105,                    /* the device is absent or unreachable */
    DMR_INVALID_DEVICE_HANDLE = -2106,         /* not a device handle */
    DMR_INVALID_DRIVER_HANDLE = -2107,         /* not the driver handle of an open device */
    DMR_NOT_INITIALIZED = -2108,               /* DMR_Init has not been called (or DMR_Close was) */
    DMR_INVALID_PARAMETER = -2109,             /* null pointer or argument out of range */
    DMR_FILE_ACCESS_ERROR = -2110,             /* a setting file or folder cannot be read or written */
    DMR_SETTING_NOT_FOUND = -2111,             /* no stored setting of that name / no such file */
    DMR_INVALID_REQUEST_NUMBER = -2112,        /* no request with that number */
    DMR_REQUEST_NOT_LOCKED = -2113,            /* the request is not locked by the application */
    DMR_INVALID_REQUEST_CONTROL = -2114,       /* no request control with that number */
    DMR_WAIT_TIMEOUT = -2115,                  /* DMR_ImageRequestWaitFor: nothing finished in time */
    DMR_INTERNAL_ERROR = -2116,                /* unexpected internal failure */
    DMR_NOT_IN_THIS_LAYOUT = -2117,            /* operation not available in the device's interface layout */
    DMR_NO_FREE_REQUEST_AVAILABLE = -2118,     /* no further request can be queued */
    DMR_INVALID_BUFFER = -2119,                /* an image buffer that the library did not allocate */
    DMR_DEV_OPEN_FAILED = -2120,               /* the device could not be opened / initialised */
    DMR_OUT_OF_MEMORY = -2121,                 /* memory could not be allocated */
    DMR_ACQUISITION_ENGINE_BUSY = -2122,       /* the operation is not possible while the acquisition runs */
    DMR_ACQUISITION_START_NOT_NEEDED = -2127,  /* the device needs no explicit acquisition start */
    DMR_IMPORT_EXPORT_NOT_POSSIBLE_NOW = -2128 /* settings cannot be imported or exported now (streaming) */
} TDMR_ERROR;

/* ------------------------------------------------------------------------------------------------------------------ */
/* Components                                                                                                         */
/* ------------------------------------------------------------------------------------------------------------------ */

typedef enum TComponentKind {
    ckProperty = 0x10000,
    ckIntProperty = 0x10001,
    ckFloatProperty = 0x10002,
    ckPointerProperty = 0x10003,
    ckStringProperty = 0x10004,
    ckInt64Property = 0x10005,
    ckList = 0x20000,
    ckMethod = 0x40000
} TComponentKind;

typedef enum TComponentFlag {
    cflNone = 0x0,
    cflReadable = 0x1,               /* the value may be read */
    cflWriteable = 0x2,              /* the value may be written now */
    cflFixedSize = 0x4,              /* the number of values may not change */
    cflHidden = 0x8,                 /* never shown (internal) */
    cflInvisible = 0x10,             /* currently not to be shown (shadowed by another setting) */
    cflValueCombinations = 0x20,     /* the value is any OR-combination of the dictionary values */
    cflDisplayAsList = 0x40,         /* a multi-value property whose values are shown as items of their own */
    cflAllowValueOutOfDict = 0x80,   /* values outside the dictionary are accepted */
    cflAutoUpdated = 0x100,          /* the library changes the value by itself */
    cflSelector = 0x200,             /* the value selects the values of other features */
    cflBinaryData = 0x800,           /* a string property carrying binary data */
    cflDisplayAsEnumeration = 0x1000 /* show as a choice even without dictionary entries */
} TComponentFlag;

typedef enum TComponentVisibility { visLevel0 = 0, visLevel1 = 1, visLevel2 = 2, visLevel3 = 3 } TComponentVisibility;

typedef enum TValueRepresentation {
    repDefault = 0,
    repLinear = 1,
    repLogarithmic = 2,
    repBoolean = 3,
    repPureNumber = 4,
    repHexNumber = 5,
    repIPv4Address = 6,
    repMACAddress = 7,
    repFileName = 8,
    repDirectoryName = 9
} TValueRepresentation;

typedef enum TOBJ_StringQuery {
    strName = 0,
    strDescription = 1,
    strContentDescriptor = 2,
    strValue = 3,
    strFormatString = 4,
    strParameterList = 5,
    strDisplayName = 6
} TOBJ_StringQuery;

typedef enum TPropertyLimits { limitMax = -1, limitMin = -2, limitStep = -3 } TPropertyLimits;

/* Search modes of OBJ_GetHandleEx (bits). */
typedef enum TSearchMode {
    smAnyComponent = 0,
    smIgnoreProperties = 4,
    smIgnoreMethods = 8,
    smListsOnly = 12 /* smIgnoreProperties | smIgnoreMethods */
} TSearchMode;

#define SEARCH_DEPTH_UNLIMITED 2147483647

typedef enum TCallbackType { ctOnChanged = 0 } TCallbackType;

typedef void (*OBJ_CallbackFunction)(HOBJ hChanged, void* pUserData);
typedef char* (*OBJ_StringAllocator)(const char* pText, size_t size);

/* ------------------------------------------------------------------------------------------------------------------ */
/* Devices, lists, settings                                                                                           */
/* ------------------------------------------------------------------------------------------------------------------ */

typedef enum TDeviceListType {
    dmltSetting = 0,
    dmltRequest = 1,
    dmltRequestCtrl = 2,
    dmltInfo = 3,
    dmltStatistics = 4,
    dmltSystemSettings = 5,
    dmltIOSubSystem = 6,
    dmltCameraDescriptions = 8,
    dmltDeviceSpecificData = 9,
    dmltEventSubSystemSettings = 10,
    dmltEventSubSystemResults = 11,
    dmltImageMemoryManager = 12
} TDeviceListType;

typedef enum TDeviceSearchMode { dsmSerial = 1, dsmFamily = 2, dsmProduct = 3 } TDeviceSearchMode;

typedef enum TDeviceInfoType { diiDeviceIsInUse = 1, diiDeviceDriverFeatureList = 2 } TDeviceInfoType;

typedef enum TStorageFlag { sfFile = 0, sfNative = 1 } TStorageFlag;

typedef enum TScope { sGlobal = 0, sUser = 1 } TScope;

typedef enum TBoolean { bFalse = 0, bTrue = 1 } TBoolean; /* dictionary "Off", "On" */

typedef enum TDeviceState { dsAbsent = 0, dsPresent = 1, dsInitializing = 2, dsUnreachable = 3 } TDeviceState;

typedef enum TDeviceInterfaceLayout { dilDeviceSpecific = 1, dilGenICam = 2 } TDeviceInterfaceLayout;

typedef enum TDeviceAccessMode { damNone = 0, damExclusive = 1, damRead = 2, damControl = 3 } TDeviceAccessMode;

typedef enum TDeviceClass {
    dcGeneric = 0,
    dcCamera = 1,
    dcIntelligentCamera = 2,
    dcFrameGrabber = 3,
    dc3DCamera = 4
} TDeviceClass;

typedef enum TDeviceCapability {
    dcapNone = 0x0,
    dcapHardwareTrigger = 0x1,
    dcapSoftwareTrigger = 0x2,
    dcapColour = 0x4,
    dcapHDR = 0x8,
    dcapSequencer = 0x10,
    dcapFileAccess = 0x20,
    dcapLUT = 0x40,
    dcapLensControl = 0x80,
    dcapUserData = 0x100
} TDeviceCapability;

typedef enum TDeviceLoadSettings { dlsDefault = 0, dlsAuto = 1, dlsNoLoad = 2 } TDeviceLoadSettings;

typedef enum TAcquisitionStartStopBehaviour { assbDefault = 0, assbUser = 1 } TAcquisitionStartStopBehaviour;

typedef enum THWUpdateResult {
    urNoUpdatePerformed = 0,
    urUpdateFW = 1,
    urUpdateFWError = 2,
    urDevAlreadyInUse = 3,
    urUpdateFWOK = 4
} THWUpdateResult;

typedef enum TThreadPriority {
    tprIdle = 0,
    tprLowest = 1,
    tprBelowNormal = 2,
    tprNormal = 3,
    tprAboveNormal = 4,
    tprHighest = 5,
    tprTimeCritical = 6
} TThreadPriority;

/* System setting "AcquisitionMode" (not offered by the virtual devices). */
typedef enum TAcquisitionMode { acmContinuous = 1, acmMultiFrame = 2, acmSingleFrame = 3 } TAcquisitionMode;

typedef enum TImageProcessingMode { ipmDefault = 0, ipmProcessLatestOnly = 1 } TImageProcessingMode;

typedef enum TImageProcessingOptimization {
    ipoMaximizeSpeed = 0,
    ipoMinimizeMemoryUsage = 1
} TImageProcessingOptimization;

typedef enum TUserDataReconnectBehaviour {
    udrbKeepCachedData = 0,
    udrbUpdateFromDeviceData = 1
} TUserDataReconnectBehaviour;

typedef enum TUserDataAccessRight { udarRead = 0x1, udarWrite = 0x2, udarRW = 0x3 } TUserDataAccessRight;

/* ------------------------------------------------------------------------------------------------------------------ */
/* Requests and images                                                                                                */
/* ------------------------------------------------------------------------------------------------------------------ */

typedef enum TImageBufferPixelFormat {
    ibpfRaw = 0, /* "Auto" in camera pixel format dictionaries; never delivered */
    ibpfMono8 = 1,
    ibpfMono16 = 2,
    ibpfRGBx888Packed = 3,
    ibpfYUV422Packed = 4,
    ibpfRGBx888Planar = 5,
    ibpfMono10 = 6,
    ibpfMono12 = 7,
    ibpfMono14 = 8,
    ibpfRGB888Packed = 9,
    ibpfYUV444Planar = 10,
    ibpfMono32 = 11,
    ibpfYUV422Planar = 12,
    ibpfRGB101010Packed = 13,
    ibpfRGB121212Packed = 14,
    ibpfRGB141414Packed = 15,
    ibpfRGB161616Packed = 16,
    ibpfYUV422_UYVYPacked = 17,
    ibpfMono12Packed_V2 = 18,
    ibpfYUV422_10Packed = 20,
    ibpfYUV422_UYVY_10Packed = 21,
    ibpfBGR888Packed = 22,
    ibpfBGR101010Packed_V2 = 23,
    ibpfYUV444_UYVPacked = 24,
    ibpfYUV444_UYV_10Packed = 25,
    ibpfYUV444Packed = 26,
    ibpfYUV444_10Packed = 27,
    ibpfMono12Packed_V1 = 28,
    ibpfYUV411_UYYVYY_Packed = 29
} TImageBufferPixelFormat;

typedef enum TBayerMosaicParity {
    bmpUndefined = -1,
    bmpGR = 0, /* "Green-red":  G R / B G */
    bmpRG = 1, /* "Red-green":  R G / G B */
    bmpBG = 2, /* "Blue-green": B G / G R */
    bmpGB = 3  /* "Green-blue": G B / R G */
} TBayerMosaicParity;

typedef enum TRequestResult {
    rrOK = 0,
    rrTimeout = 1,
    rrNoImageData = 2,
    rrAborted = 3,
    rrFrameIncomplete = 4,
    rrError = -1,          /* capture failed */
    rrDeviceLost = -2,     /* the device vanished during the capture */
    rrProcessingError = -3 /* host processing failed */
} TRequestResult;

typedef enum TRequestState {
    rsIdle = 0,      /* free */
    rsQueued = 1,    /* in the capture queue */
    rsCapturing = 2, /* being filled */
    rsReady = 3,     /* finished, waiting in a result queue */
    rsLocked = 4     /* handed to the application */
} TRequestState;

typedef enum TImageProcessingResult {
    iprNotActive = 0,
    iprApplied = 1,
    iprFailure = 2,
    iprSkipped = 3,
    iprNotApplicable = 4
} TImageProcessingResult;

typedef enum TImageDestinationPixelFormat {
    idpfAuto = 0,
    idpfRaw = 1,
    idpfMono8 = 2,
    idpfRGBx888Packed = 3,
    /* Every further output format: idpfFormatBase + its TImageBufferPixelFormat value. */
    idpfFormatBase = 0x1000
} TImageDestinationPixelFormat;

typedef enum TRequestImageMemoryMode { rimmAuto = 0, rimmUser = 1 } TRequestImageMemoryMode;

typedef enum TCameraOutput { coUndefined = -1, coAuto = 0, coDigital = 1 } TCameraOutput;

/* Request control "Mode". */
typedef enum TImageRequestControlMode {
    ircmManual = 0,
    ircmLive = 1,
    ircmCounting = 2,
    ircmTrial = 3
} TImageRequestControlMode;

/* ------------------------------------------------------------------------------------------------------------------ */
/* Host image processing and device-specific camera features                                                         */
/* ------------------------------------------------------------------------------------------------------------------ */

typedef enum TLUTMapping {
    lmapInvalid = -1,
    lmap8To8 = 0x80008,
    lmap10To8 = 0xA0008,
    lmap10To10 = 0xA000A,
    lmap12To8 = 0xC0008,
    lmap12To10 = 0xC000A,
    lmap12To12 = 0xC000C,
    lmap14To14 = 0xE000E,
    lmap16To16 = 0x100010
} TLUTMapping;

typedef enum TLUTMode { lutmInterpolated = 0, lutmGamma = 1, lutmDirect = 2 } TLUTMode;

typedef enum TLUTGammaMode { lutgmStandard = 0, lutgmLinearStart = 1 } TLUTGammaMode;

typedef enum TLUTInterpolationMode { lutimThreshold = 0, lutimLinear = 1, lutimCubic = 2 } TLUTInterpolationMode;

typedef enum TLUTImplementation { lutiHardware = 0, lutiSoftware = 1 } TLUTImplementation;

typedef enum TWhiteBalanceParameter {
    wbpTungsten = 0,
    wbpHalogen = 1,
    wbpFluorescent = 2,
    wbpDayLight = 3,
    wbpPhotoFlash = 4,
    wbpBlueSky = 5,
    wbpUser1 = 6,
    wbpUser2 = 7,
    wbpUser3 = 8,
    wbpUser4 = 9
} TWhiteBalanceParameter;

typedef enum TWhiteBalanceCalibrationMode { wbcmOff = 0, wbcmNextFrame = 1 } TWhiteBalanceCalibrationMode;

typedef enum TBayerWhiteBalanceResult {
    bwbrUnknown = 0,
    bwbrOK = 1,
    bwbrErrorUnknown = 2,
    bwbrErrorTooDark = 3,
    bwbrErrorTooBright = 4
} TBayerWhiteBalanceResult;

typedef enum TColorProcessingMode {
    cpmAuto = 0,
    cpmRaw = 1,
    cpmBayer = 2,
    cpmBayerToMono = 3,
    cpmRawToPlanes = 4
} TColorProcessingMode;

typedef enum TBayerConversionMode { bcmLinearInterpolation = 0, bcmAdaptiveEdgeSensing = 1 } TBayerConversionMode;

typedef enum TImageProcessingFilter { ipfOff = 0, ipfSharpen = 1 } TImageProcessingFilter;

typedef enum TAoiMode { amCentered = 0, amFull = 1, amUseAoi = 2 } TAoiMode;

typedef enum TAutoExposureControl { aecOff = 0, aecOn = 1 } TAutoExposureControl;

typedef enum TAutoGainControl { agcOff = 0, agcOn = 1 } TAutoGainControl;

typedef enum TAutoControlMode { acmdStandard = 0, acmdDeviceController = 1 } TAutoControlMode;

typedef enum TAutoControlSpeed { acsUserDefined = 0, acsSlow = 1, acsMedium = 2, acsFast = 3 } TAutoControlSpeed;

typedef enum TCameraExposeMode { cemStandard = 0, cemOverlapped = 1 } TCameraExposeMode;

/* Pixel clocks in kHz. */
typedef enum TCameraPixelClock {
    cpc6000KHz = 6000,
    cpc12000KHz = 12000,
    cpc24000KHz = 24000,
    cpc40000KHz = 40000,
    cpc50000KHz = 50000
} TCameraPixelClock;

typedef enum TCameraHDRMode { chmFixed0 = 0, chmFixed1 = 1, chmFixed2 = 2, chmFixed3 = 3, chmUser = 7 } TCameraHDRMode;

typedef enum TCameraBinningMode { cbmOff = 0, cbmBinningH = 1, cbmBinningV = 2, cbmBinningHV = 3 } TCameraBinningMode;

typedef enum TCameraTestMode {
    ctmOff = 0,
    ctmMovingChart = 1,
    ctmHorizontalRamp = 2,
    ctmVerticalRamp = 3,
    ctmFrameCounter = 4,
    ctmFlatField = 5
} TCameraTestMode;

typedef enum TCameraTriggerMode {
    ctrmContinuous = 0,
    ctrmOnDemand = 1,
    ctrmOnHighLevel = 2,
    ctrmOnLowLevel = 3
} TCameraTriggerMode;

typedef enum TCameraFlashMode { cfmOff = 0, cfmDigout0 = 1, cfmDigout1 = 2 } TCameraFlashMode;

typedef enum TCameraShutterMode { csmGlobal = 0, csmRolling = 1 } TCameraShutterMode;

typedef enum TCameraOffsetAutoCalibration { coacOff = 0, coacOn = 1 } TCameraOffsetAutoCalibration;
typedef TCameraOffsetAutoCalibration TAutoOffsetCalibration;

typedef enum TKestrelOffsetAutoBlackSpeed {
    koabsSlow = 0,
    koabsMedium = 1,
    koabsFast = 2
} TKestrelOffsetAutoBlackSpeed;

/* "AdvancedOptions": a bit set (value combinations). */
typedef enum TDeviceAdvancedOptions { daoOff = 0x0, daoEnableNoiseReduction = 0x1 } TDeviceAdvancedOptions;

typedef enum TCameraFlashType { cftStandard = 0, cftExtended = 1 } TCameraFlashType;

typedef enum TCameraTriggerSource { ctsDigIn0 = 0, ctsDigIn1 = 1, ctsSoftware = 2 } TCameraTriggerSource;

typedef enum TKestrelSensorTiming { kstStandard = 0, kstHighSpeed = 1 } TKestrelSensorTiming;

typedef enum TScalerMode { smOff = 0, smOn = 1 } TScalerMode;

typedef enum TScalerInterpolationMode { simNearestNeighbor = 0, simLinear = 1, simCubic = 2 } TScalerInterpolationMode;

typedef enum TMirrorMode { mmOff = 0, mmTopDown = 1, mmLeftRight = 2, mmTopDownAndLeftRight = 3 } TMirrorMode;

typedef enum TMirrorOperationMode { momGlobal = 0, momChannelBased = 1 } TMirrorOperationMode;

typedef enum TDefectivePixelsFilterMode {
    dpfmOff = 0,
    dpfmCalibrateLeakyPixel = 1,
    dpfmCalibrateColdPixel = 2,
    dpfmReplaceDefectivePixelAfter3x3Filter = 3,
    dpfmResetCalibration = 4
} TDefectivePixelsFilterMode;

typedef enum TFlatFieldFilterMode { fffmOff = 0, fffmOn = 1, fffmCalibrate = 2 } TFlatFieldFilterMode;

typedef enum TFlatFieldFilterCorrectionMode {
    fffcmDefault = 0,
    fffcmBrightPreserving = 1
} TFlatFieldFilterCorrectionMode;

typedef enum TDarkCurrentFilterMode { dcfmOff = 0, dcfmOn = 1, dcfmCalibrateDarkCurrent = 2 } TDarkCurrentFilterMode;

typedef enum TImageBufferFormatReinterpreterMode {
    ibfrmMono8_To_Mono8 = 0,
    ibfrmMono8_To_RGB888Packed = 1
} TImageBufferFormatReinterpreterMode;

typedef enum TChannelSplitMode { csmVertical = 0, csmHorizontal = 1, csmExtractSingle = 2 } TChannelSplitMode;

typedef enum TColorTwistInputCorrectionMatrixMode {
    ctimmUser = 0x10000,
    ctimmDeviceSpecific = 0x12000
} TColorTwistInputCorrectionMatrixMode;

typedef enum TColorTwistOutputCorrectionMatrixMode {
    ctommUser = 0,
    ctommXYZTosRGB_D50 = 1,
    ctommXYZTosRGB_D65 = 2,
    ctommXYZToAdobeRGB_D65 = 3
} TColorTwistOutputCorrectionMatrixMode;

/* ------------------------------------------------------------------------------------------------------------------ */
/* Image buffers: packed, byte-exact layout on x86-64                                                                 */
/* ------------------------------------------------------------------------------------------------------------------ */

#define IMAGE_CHANNEL_DESC_SIZE 8192

#pragma pack(push, 1)
/* One channel of an image. Consecutive records are 8208 bytes apart. */
typedef struct ImageChannel {
    int channelOffset;                         /* offset 0: byte offset of the channel from the data start */
    int linePitch;                             /* offset 4: bytes from one row to the next */
    int pixelPitch;                            /* offset 8: bytes from one pixel to the next */
    char description[IMAGE_CHANNEL_DESC_SIZE]; /* offset 12: NUL-terminated UTF-8 channel name */
    int reserved;                              /* offset 8204: always 0 */
} ImageChannel;

/* An image: a request's image described by DMR_GetImageRequestBuffer, or a stand-alone image. 40 bytes. */
typedef struct ImageBuffer {
    int bytesPerPixel;      /* offset 0 */
    int height;             /* offset 4 */
    int width;              /* offset 8 */
    int pixelFormat;        /* offset 12: TImageBufferPixelFormat */
    int size;               /* offset 16: bytes of pixel data from the data pointer */
    void* data;             /* offset 20: null when the buffer holds no pixels */
    int channelCount;       /* offset 28 */
    ImageChannel* channels; /* offset 32: channelCount records, owned by the library */
} ImageBuffer;
#pragma pack(pop)

#if defined(__cplusplus)
#define TZDM_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define TZDM_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
TZDM_STATIC_ASSERT(sizeof(int) == 4 && sizeof(void*) == 8, "tzDeviceManager needs an LP64 platform");
TZDM_STATIC_ASSERT(sizeof(ImageChannel) == 8208, "ImageChannel must be 8208 bytes");
TZDM_STATIC_ASSERT(offsetof(ImageChannel, linePitch) == 4, "ImageChannel layout");
TZDM_STATIC_ASSERT(offsetof(ImageChannel, pixelPitch) == 8, "ImageChannel layout");
TZDM_STATIC_ASSERT(offsetof(ImageChannel, description) == 12, "ImageChannel layout");
TZDM_STATIC_ASSERT(sizeof(ImageBuffer) == 40, "ImageBuffer must be 40 bytes");
TZDM_STATIC_ASSERT(offsetof(ImageBuffer, pixelFormat) == 12, "ImageBuffer layout");
TZDM_STATIC_ASSERT(offsetof(ImageBuffer, size) == 16, "ImageBuffer layout");
TZDM_STATIC_ASSERT(offsetof(ImageBuffer, data) == 20, "ImageBuffer layout");
TZDM_STATIC_ASSERT(offsetof(ImageBuffer, channelCount) == 28, "ImageBuffer layout");
TZDM_STATIC_ASSERT(offsetof(ImageBuffer, channels) == 32, "ImageBuffer layout");

/* ------------------------------------------------------------------------------------------------------------------ */
/* Library and devices                                                                                                */
/* ------------------------------------------------------------------------------------------------------------------ */

/* Initialises the library (creates the virtual devices, starts the callback thread); *pHDmr = the manager list.
 * Further calls while initialised return the same handle. */
TZDM_API int DMR_Init(HDMR* pHDmr);
/* Closes every open device, stops the library's threads and frees everything. */
TZDM_API int DMR_Close(void);
/* Searches for new devices (appended; indices never change). systemSearchMode 0 = everything. */
TZDM_API int DMR_UpdateDeviceList(unsigned int systemSearchMode, int reserved);
TZDM_API int DMR_GetDeviceCount(unsigned int* pDevCount);
/* The devNr-th device (0-based, index order) whose key (searchMode: TDeviceSearchMode) matches pSearchString, in
 * which `wildcard` matches any run of characters. No match: DMR_DEV_NOT_FOUND and *pHDev = -1. */
TZDM_API int DMR_GetDevice(HDEV* pHDev, int searchMode, const char* pSearchString, unsigned int devNr, char wildcard);
/* infoType 1 (int, 4 bytes): nonzero when the device is open in another process; infoType 2 (HOBJ, 4 bytes): the
 * device driver feature list. *pSize in: buffer size, out: bytes written (or needed). Open and closed devices. */
TZDM_API int DMR_GetDeviceInfoEx(HDEV hDev, int infoType, void* pData, size_t* pSize);
TZDM_API int DMR_OpenDevice(HDEV hDev, HDRV* pHDrv);
TZDM_API int DMR_CloseDevice(HDRV hDrv, HDEV hDev);
/* 0 and the driver handle of an open device; 0 and -1 for a closed device. */
TZDM_API int DMR_GetDriverHandle(HDEV hDev, HDRV* pHDrv);
/* pName null or empty: the root list of listType; otherwise the list of that name below that root (breadth first).
 * Not found: PH_COMPONENT_NOT_FOUND. */
TZDM_API int DMR_FindList(HDRV hDrv, const char* pName, int listType, int reserved, HOBJ* pHList);
/* A short symbolic name for every code (also 0 and unknown codes). The text lives as long as the library. */
TZDM_API const char* DMR_ErrorCodeToString(int errorCode);

/* ------------------------------------------------------------------------------------------------------------------ */
/* Setting storage and capture settings                                                                               */
/* ------------------------------------------------------------------------------------------------------------------ */

TZDM_API int DMR_SaveSetting(HDRV hDrv, const char* pName, int storageFlag, int scope);
TZDM_API int DMR_LoadSetting(HDRV hDrv, const char* pName, int storageFlag, int scope);
TZDM_API int DMR_SaveSettingToDefault(HDRV hDrv, int scope);
TZDM_API int DMR_LoadSettingFromDefault(HDRV hDrv, int scope);
/* 0 when a stored setting of that name exists in that scope, nonzero otherwise. */
TZDM_API int OBJ_IsSettingAvailable(const char* pName, int storageFlag, int scope);
TZDM_API int OBJ_DeleteSetting(const char* pName, int storageFlag, int scope);
/* Creates a capture setting derived from pParentName ("" or null: "Base"); *pHList = the new list or -1. */
TZDM_API int DMR_CreateSetting(HDRV hDrv, const char* pName, const char* pParentName, HOBJ* pHList);

/* ------------------------------------------------------------------------------------------------------------------ */
/* Requests, acquisition and image buffers                                                                            */
/* ------------------------------------------------------------------------------------------------------------------ */

/* Queues one free request configured by request control requestCtrlNr (low 16 bits of its handle).
 * DMR_NO_FREE_REQUEST_AVAILABLE when none is free. *pRequestUsed (may be null) = the request number. */
TZDM_API int DMR_ImageRequestSingle(HDRV hDrv, int requestCtrlNr, int* pRequestUsed);
/* Waits up to timeout_ms (0 = poll) for a finished request of result queue queueNr; 0 and *pRequestNr on success (the
 * request is then locked for the caller), DMR_WAIT_TIMEOUT when nothing finished in time. */
TZDM_API int DMR_ImageRequestWaitFor(HDRV hDrv, int timeout_ms, int queueNr, int* pRequestNr);
/* Hands a locked request back (a request that is not locked: 0, nothing happens). */
TZDM_API int DMR_ImageRequestUnlock(HDRV hDrv, int requestNr);
/* Every queued request that is not being filled finishes with rrAborted into its result queue. */
TZDM_API int DMR_ImageRequestReset(HDRV hDrv, int requestCtrlNr, int mode);
/* DMR_ACQUISITION_START_NOT_NEEDED for devices that capture whenever requests are queued; 0 when already running. */
TZDM_API int DMR_AcquisitionStart(HDRV hDrv);
TZDM_API int DMR_AcquisitionStop(HDRV hDrv);
/* Describes the request's image in *pBuffer (a descriptor from DMR_AllocImageRequestBufferDesc); the data pointer
 * points into the request's memory (valid while the request is locked). The channel array grows when needed. */
TZDM_API int DMR_GetImageRequestBuffer(HDRV hDrv, int requestNr, ImageBuffer* pBuffer);
/* An empty descriptor: "Mono8", 0 x 0, no data, channelCount channel records. */
TZDM_API int DMR_AllocImageRequestBufferDesc(ImageBuffer** ppBuffer, int channelCount);
TZDM_API int DMR_ReleaseImageRequestBufferDesc(ImageBuffer** ppBuffer);
/* A stand-alone image with pixel memory (zeroed); width or height 0: no data, size 0. */
TZDM_API int DMR_AllocImageBuffer(ImageBuffer** ppBuffer, int pixelFormat, int width, int height);
TZDM_API int DMR_ReleaseImageBuffer(ImageBuffer** ppBuffer);
/* Deep copy into a stand-alone image. *ppDst null: a new image; otherwise a stand-alone image that is overwritten. */
TZDM_API int DMR_CopyImageBuffer(const ImageBuffer* pSrc, ImageBuffer** ppDst, unsigned int flags);

/* ------------------------------------------------------------------------------------------------------------------ */
/* Components                                                                                                         */
/* ------------------------------------------------------------------------------------------------------------------ */

/* 0 when h names a live component (modes 1 and 2 test the same). */
TZDM_API int OBJ_CheckHandle(HOBJ h, int mode);
TZDM_API int OBJ_GetType(HOBJ h, int* pKind);
TZDM_API int OBJ_GetFlags(HOBJ h, unsigned int* pFlags);
TZDM_API int OBJ_GetVisibility(HOBJ h, int* pLevel);
TZDM_API int OBJ_GetRepresentation(HOBJ h, int* pRepresentation);
TZDM_API int OBJ_GetChangedCounter(HOBJ h, unsigned int* pCounter);
TZDM_API int OBJ_GetChangedCounterAttr(HOBJ h, unsigned int* pCounter);
TZDM_API int OBJ_GetFirstChild(HOBJ hList, HOBJ* pHChild);
TZDM_API int OBJ_GetNextSibling(HOBJ h, HOBJ* pHSibling);
TZDM_API int OBJ_GetParent(HOBJ h, HOBJ* pHParent);
TZDM_API int OBJ_GetElementCount(HOBJ hList, unsigned int* pCount);
/* Finds pName (a name or a "/"-separated path of direct children) below hBase; breadth first, at most maxDepth
 * levels (0 = the path only). searchMode: TSearchMode. Not found: 0 and *pH = -1. */
TZDM_API int OBJ_GetHandleEx(HOBJ hBase, const char* pName, HOBJ* pH, int searchMode, int maxDepth);
TZDM_API int OBJ_IsDefault(HOBJ h, int* pIsDefault);
TZDM_API int OBJ_RestoreDefault(HOBJ h);

TZDM_API int OBJ_GetValCount(HOBJ h, unsigned int* pCount);
TZDM_API int OBJ_GetMaxValCount(HOBJ h, unsigned int* pCount);
TZDM_API int OBJ_SetValCount(HOBJ h, unsigned int count);
TZDM_API int OBJ_RemoveVal(HOBJ h, int index);
/* Value getters and setters; index -1/-2/-3 reads the limits (TPropertyLimits). Integer getters and setters accept
 * both integer kinds (range-checked). */
TZDM_API int OBJ_GetI(HOBJ h, int* pValue, int index);
TZDM_API int OBJ_SetI(HOBJ h, int value, int index);
TZDM_API int OBJ_GetI64(HOBJ h, int64_t* pValue, int index);
TZDM_API int OBJ_SetI64(HOBJ h, int64_t value, int index);
TZDM_API int OBJ_GetF(HOBJ h, double* pValue, int index);
TZDM_API int OBJ_SetF(HOBJ h, double value, int index);
/* Atomic writes of count values from index start (all or nothing). */
TZDM_API int OBJ_SetIArray(HOBJ h, const int* pValues, int count, int start);
TZDM_API int OBJ_SetI64Array(HOBJ h, const int64_t* pValues, int count, int start);
TZDM_API int OBJ_SetFArray(HOBJ h, const double* pValues, int count, int start);
TZDM_API int OBJ_GetP(HOBJ h, void** pValue, int index);
/* Writes a value given as text, for every property kind. */
TZDM_API int OBJ_SetS(HOBJ h, const char* pText, int index);
/* The value (or limit) at index as text; pFormat null = the library's own format, otherwise a printf-style format
 * for the value ("%s" receives the library's text). Buffer form (b). */
TZDM_API int OBJ_GetSFormattedEx(HOBJ h, char* pBuf, size_t* pBufSize, const char* pFormat, int index);
/* Values start..end (end clipped to count - 1) joined by pDelimiter. Buffer form (b). */
TZDM_API int OBJ_GetSArrayFormattedEx(HOBJ h, char* pBuf, size_t* pBufSize, const char* pFormat, const char* pDelimiter,
                                      int start, int end, int mode);
/* String query (TOBJ_StringQuery); buffer form (c). */
TZDM_API int OBJ_GetSWithInplaceConstruction(HOBJ h, int query, char** ppText, OBJ_StringAllocator allocator, int mode,
                                             int index);

TZDM_API int OBJ_GetDictSize(HOBJ h, unsigned int* pSize);
/* Fills count entries in the dictionary's order: ppTexts = count caller buffers of textBufSize bytes each (null:
 * values only), pValues (null: texts only). -2031 when a text does not fit; -2009 when count exceeds the size. */
TZDM_API int OBJ_GetIDictEntries(HOBJ h, char** ppTexts, size_t textBufSize, int* pValues, size_t count);
TZDM_API int OBJ_GetI64DictEntries(HOBJ h, char** ppTexts, size_t textBufSize, int64_t* pValues, size_t count);
TZDM_API int OBJ_GetFDictEntries(HOBJ h, char** ppTexts, size_t textBufSize, double* pValues, size_t count);
TZDM_API int OBJ_IsConstantDefined(HOBJ h, int limit, int* pDefined);

/* Texts describing a component; buffer form (a). */
TZDM_API int OBJ_GetFlagsS(HOBJ h, const char* pSeparator, char* pBuf, size_t bufSize);
TZDM_API int OBJ_VisibilityToString(int level, char* pBuf, size_t bufSize);
TZDM_API int OBJ_GetTypeS(HOBJ h, char* pBuf, size_t bufSize);
TZDM_API int OBJ_GetVisibilityS(HOBJ h, char* pBuf, size_t bufSize);
TZDM_API int OBJ_GetRepresentationS(HOBJ h, char* pBuf, size_t bufSize);

/* Binary data (string properties with cflBinaryData). */
TZDM_API int OBJ_GetBinaryBufferSize(HOBJ h, unsigned int* pSize, int index);
TZDM_API int OBJ_GetBinaryBufferMaxSize(HOBJ h, unsigned int* pSize);
TZDM_API int OBJ_GetBinary(HOBJ h, char* pBuf, unsigned int bufSize, int index);
TZDM_API int OBJ_SetBinary(HOBJ h, const char* pData, unsigned int length, int index);

/* Executes a method; pParams fields are separated by any character of pDelimiters. *pResult = the method's own
 * result (a library code: 0 success). */
TZDM_API int OBJ_Execute(HOBJ h, const char* pParams, const char* pDelimiters, int* pResult);
/* Selector relations. pArray null: *pCount = the number; otherwise *pCount in: capacity, out: number written. */
TZDM_API int OBJ_GetSelectedFeatures(HOBJ h, HOBJ* pArray, unsigned int* pCount);
TZDM_API int OBJ_GetSelectingFeatures(HOBJ h, HOBJ* pArray, unsigned int* pCount);

/* Callbacks: fn(changed handle, user data) runs on the library's callback thread after every change of an attached
 * component (for a list: anything below it). OBJ_DeleteCallback waits for a running call and guarantees no later
 * call. */
TZDM_API int OBJ_CreateCallback(int type, OBJ_CallbackFunction fn, void* pUserData, CallbackHandle* pCallback);
TZDM_API int OBJ_AttachCallback(HOBJ h, CallbackHandle callback);
TZDM_API int OBJ_DetachCallback(HOBJ h, CallbackHandle callback);
TZDM_API int OBJ_DeleteCallback(CallbackHandle callback);

#ifdef __cplusplus
}
#endif

#endif /* TZ_DEVICE_MANAGER_H */
