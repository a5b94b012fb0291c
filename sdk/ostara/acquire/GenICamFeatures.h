// Feature binding classes of the GenICam interface layout: one class per standard feature category below
// "Camera/GenICam" of a capture setting, plus the transport layer's device module and the lens control.
//
// Every member binds the feature of its own name once, at construction; a feature the device does not offer leaves
// its member invalid (test isValid() before use). Where two names are given below, the second is bound when the
// device lacks the first. Methods are bound under their name followed by "@i".
#ifndef OSTARA_ACQUIRE_GENICAM_FEATURES_H
#define OSTARA_ACQUIRE_GENICAM_FEATURES_H

#include "ostara/acquire/Component.h"
#include "ostara/acquire/Device.h"

#include <string>

namespace Ostara {
namespace acquire {
namespace GenICam {

// The category classes raise when the capture setting or its "Camera/GenICam" list does not exist.

/// Device identification, links, streams, temperature, clocks and resets.
class DeviceControl {
public:
    // Every member looks up its feature only here, so a feature the device adds later is not seen
    // by an existing object; build a new DeviceControl to pick it up. settingName picks which
    // capture setting of pDev is read, and "Base" is used when none is given.
    explicit DeviceControl(Device* pDev, const std::string& settingName = "Base");

    PropertyI64 DeviceType;
    PropertyI64 DeviceScanType;
    PropertyS DeviceVendorName;
    PropertyS DeviceModelName;
    PropertyS DeviceFamilyName;
    PropertyS DeviceManufacturerInfo;
    PropertyS DeviceVersion;
    PropertyS DeviceFirmwareVersion;
    PropertyS tzDeviceFirmwareBuildDate;
    // When the device lacks DeviceSerialNumber, this member and DeviceID both end up bound to the
    // feature "DeviceID". A valid DeviceSerialNumber therefore does not prove the device offers a
    // serial number feature of its own.
    PropertyS DeviceSerialNumber; // else DeviceID
    PropertyS DeviceID;
    PropertyS DeviceUserID;
    PropertyI64 DeviceSFNCVersionMajor;
    PropertyI64 DeviceSFNCVersionMinor;
    PropertyI64 DeviceSFNCVersionSubMinor;
    // Following the GenICam SFNC selector pattern, the value written here chooses which manifest
    // entry the version and URL members below describe. Write it before reading them.
    PropertyI64 DeviceManifestEntrySelector;
    PropertyI64 DeviceManifestXMLMajorVersion;
    PropertyI64 DeviceManifestXMLMinorVersion;
    PropertyI64 DeviceManifestXMLSubMinorVersion;
    PropertyI64 DeviceManifestSchemaMajorVersion;
    PropertyI64 DeviceManifestSchemaMinorVersion;
    PropertyS DeviceManifestPrimaryURL;
    PropertyS DeviceManifestSecondaryURL;
    PropertyI64 DeviceTLType;
    PropertyI64 DeviceTLVersionMajor;
    PropertyI64 DeviceTLVersionMinor;
    PropertyI64 DeviceTLVersionSubMinor;
    PropertyI64 DeviceGenCPVersionMajor;
    PropertyI64 DeviceGenCPVersionMinor;
    PropertyI64 DeviceMaxThroughput;
    // Chooses which connection DeviceConnectionSpeed and DeviceConnectionStatus report. Each read
    // refers to whatever connection is selected at that moment.
    PropertyI64 DeviceConnectionSelector;
    PropertyI64 DeviceConnectionSpeed;
    PropertyI64 DeviceConnectionStatus;
    // Chooses the link that the DeviceLink speed, throughput, connection count, heartbeat and
    // timeout members refer to. Set it before using them.
    PropertyI64 DeviceLinkSelector;
    PropertyI64 DeviceLinkSpeed;
    PropertyI64 DeviceLinkThroughputLimitMode;
    PropertyI64 DeviceLinkThroughputLimit;
    PropertyI64 DeviceLinkConnectionCount;
    PropertyI64 DeviceLinkHeartbeatMode;
    PropertyF DeviceLinkHeartbeatTimeout;
    PropertyF DeviceLinkCommandTimeout;
    PropertyI64 DeviceStreamChannelCount;
    // Chooses the stream channel that DeviceStreamChannelType, Link, Endianness and PacketSize
    // describe.
    PropertyI64 DeviceStreamChannelSelector;
    PropertyI64 DeviceStreamChannelType;
    PropertyI64 DeviceStreamChannelLink;
    PropertyI64 DeviceStreamChannelEndianness;
    PropertyI64 DeviceStreamChannelPacketSize;
    PropertyI64 DeviceEventChannelCount;
    PropertyI64 DeviceMessageChannelCount;
    PropertyI64 DeviceCharacterSet;
    // Like every Method member in these classes, this one is bound under its name with "@i"
    // appended, here "DeviceReset@i". It stays invalid when no feature of that name exists.
    Method DeviceReset;
    PropertyI64 DeviceIndicatorMode;
    // Under SFNC these form a start/end pair that brackets a series of writes.
    // DeviceFeaturePersistenceEnd is meant to follow DeviceFeaturePersistenceStart.
    Method DeviceFeaturePersistenceStart;
    Method DeviceFeaturePersistenceEnd;
    // A second start/end pair, for register streaming. DeviceRegistersCheck then reports its
    // verdict through DeviceRegistersValid.
    Method DeviceRegistersStreamingStart;
    Method DeviceRegistersStreamingEnd;
    Method DeviceRegistersCheck;
    PropertyIBoolean DeviceRegistersValid;
    PropertyI64 DeviceRegistersEndianness;
    // Chooses the sensor that DeviceTemperature reads. The tzDeviceTemperature integer members
    // below are bound separately and are not tied to this selector by this class.
    PropertyI64 DeviceTemperatureSelector;
    PropertyF DeviceTemperature;
    // Chooses which clock DeviceClockFrequency reports.
    PropertyI64 DeviceClockSelector;
    PropertyF DeviceClockFrequency;
    // Chooses the serial port whose baud rate DeviceSerialPortBaudRate reads and writes.
    PropertyI64 DeviceSerialPortSelector;
    PropertyI64 DeviceSerialPortBaudRate;
    PropertyI64 Timestamp;
    Method TimestampReset;
    // In SFNC, executing TimestampLatch copies the running Timestamp into TimestampLatchValue.
    // Read the latched value only after the latch has executed.
    Method TimestampLatch;
    PropertyI64 TimestampLatchValue;
    PropertyI64 tzDeviceTemperatureRaw;
    PropertyI64 tzDeviceTemperatureUpperLimit;
    PropertyI64 tzDeviceTemperatureLowerLimit;
    PropertyI64 tzDeviceTemperatureLimitHysteresis;
    PropertyI64 tzDeviceClockFrequency;
    PropertyI64 tzDeviceClockGranularity;
    PropertyS tzDeviceSensorName;
    PropertyI64 tzDeviceSensorColorMode;
    PropertyI64 tzDeviceSensor;
    PropertyS tzDeviceFPGAVersion;
    // The fallback name "FirmwareSource" has no member of its own. On devices that only offer the
    // old name, this member is the only way to reach that feature.
    PropertyI64 tzDeviceFirmwareSource; // else FirmwareSource
    PropertyI64 tzDeviceProcessingUnitSelector;
    PropertyI64 tzDeviceProcessingUnit;
    PropertyI64 tzDevicePowerMode;
};

/// Acquisition modes, frame rate, triggers and exposure.
class AcquisitionControl {
public:
    // Binds the acquisition, trigger and exposure features of the capture setting named
    // settingName. It raises when that setting or its "Camera/GenICam" list is missing.
    explicit AcquisitionControl(Device* pDev, const std::string& settingName = "Base");

    PropertyI64 AcquisitionMode;
    // Bound as "AcquisitionArm@i".
    Method AcquisitionArm;
    PropertyI64 AcquisitionFrameCount;
    PropertyI64 AcquisitionBurstFrameCount;
    PropertyI64 tzSensorRegister;
    PropertyI64 tzSensorRegisterValue;
    // The float member binds either "AcquisitionFrameRate" or "AcquisitionFrameRateAbs".
    // AcquisitionFrameRateRaw is looked up on its own, so the float and raw members can both be
    // valid at once.
    PropertyF AcquisitionFrameRate; // else AcquisitionFrameRateAbs
    PropertyI64 AcquisitionFrameRateRaw;
    // Same float/Abs fallback as AcquisitionFrameRate. The raw integer form is held in
    // AcquisitionLineRateRaw.
    PropertyF AcquisitionLineRate; // else AcquisitionLineRateAbs
    PropertyI64 AcquisitionLineRateRaw;
    PropertyI64 AcquisitionStatusSelector;
    PropertyIBoolean AcquisitionStatus;
    // Chooses which trigger the members from TriggerMode to TriggerMultiplier configure. Write it
    // first, because each later access applies to whichever trigger is selected at that moment.
    PropertyI64 TriggerSelector;
    PropertyI64 TriggerMode;
    // Bound as "TriggerSoftware@i"; it is only useful while TriggerSource selects software
    // triggering.
    Method TriggerSoftware;
    PropertyI64 TriggerSource;
    PropertyI64 TriggerActivation;
    PropertyI64 TriggerOverlap;
    // TriggerDelay binds "TriggerDelayAbs" when the device lacks "TriggerDelay". The integer form
    // is in the separate member TriggerDelayRaw.
    PropertyF TriggerDelay; // else TriggerDelayAbs
    PropertyI64 TriggerDelayRaw;
    PropertyI64 TriggerDivider;
    PropertyI64 TriggerMultiplier;
    PropertyI64 ExposureMode;
    PropertyI64 ExposureTimeMode;
    // Chooses which exposure time ExposureTime and ExposureTimeRaw address, on devices that offer
    // more than one.
    PropertyI64 ExposureTimeSelector;
    // Float member with the "ExposureTimeAbs" fallback. ExposureTimeRaw is bound separately.
    PropertyF ExposureTime; // else ExposureTimeAbs
    PropertyI64 ExposureTimeRaw;
    PropertyI64 ExposureAuto;
    PropertyI64 tzAcquisitionFrameRateLimitMode;
    PropertyI64 tzAcquisitionFrameRateEnable;
    PropertyF tzResultingFrameRate;
    PropertyI64 tzShutterMode;
    PropertyI64 tzCompressionKneepoint;
    PropertyIBoolean tzDefectivePixelEnable;
    PropertyF tzExposureAutoLowerLimit;
    PropertyF tzExposureAutoUpperLimit;
    PropertyI64 tzExposureAutoSpeed;
    PropertyI64 tzExposureAutoDelayImages;
    PropertyI64 tzExposureAutoAverageGrey;
    PropertyI64 tzExposureAutoHighlightAOI;
    PropertyI64 tzExposureAutoAOIMode;
    PropertyI64 tzExposureAutoOffsetX;
    PropertyI64 tzExposureAutoOffsetY;
    PropertyI64 tzExposureAutoWidth;
    PropertyI64 tzExposureAutoHeight;
    PropertyI64 tzExposureAutoMode;
    PropertyI64 tzSmearReduction;
    PropertyI64 tzAcquisitionMemoryMode;
    PropertyI64 tzPretriggerFrameCount;
    PropertyI64 tzAcquisitionMemoryMaxFrameCount;
    PropertyI64 tzAcquisitionMemoryFrameCount;
    PropertyI64 tzAcquisitionMemoryAOIParameterChanged;
};

/// Gain, black level, white clip, white balance ratios, gamma and their automatic controls.
class AnalogControl {
public:
    // Binds the analog features of the capture setting named settingName. It raises when that
    // setting or its "Camera/GenICam" list is missing.
    explicit AnalogControl(Device* pDev, const std::string& settingName = "Base");

    PropertyI64 tzTapBalancingMode;
    // Chooses the channel that Gain, GainRaw, GainAuto and GainAutoBalance act on.
    PropertyI64 GainSelector;
    // Binds "GainAbs" when "Gain" is absent. The same pattern holds for BlackLevel, WhiteClip and
    // BalanceRatio below.
    PropertyF Gain; // else GainAbs
    PropertyI64 GainRaw;
    PropertyI64 GainAuto;
    PropertyI64 GainAutoBalance;
    // Chooses the channel for the BlackLevel members that follow.
    PropertyI64 BlackLevelSelector;
    PropertyF BlackLevel; // else BlackLevelAbs
    PropertyI64 BlackLevelRaw;
    PropertyI64 BlackLevelAuto;
    PropertyI64 BlackLevelAutoBalance;
    // Chooses the channel for WhiteClip and WhiteClipRaw.
    PropertyI64 WhiteClipSelector;
    PropertyF WhiteClip; // else WhiteClipAbs
    PropertyI64 WhiteClipRaw;
    // Chooses which colour component BalanceRatio reads and writes.
    PropertyI64 BalanceRatioSelector;
    PropertyF BalanceRatio; // else BalanceRatioAbs
    PropertyI64 BalanceWhiteAuto;
    PropertyF Gamma;
    PropertyI64 tzGainAutoDelayImages;
    PropertyF tzGainAutoUpperLimit;
    PropertyF tzGainAutoLowerLimit;
    PropertyI64 tzGainAutoSpeed;
    PropertyI64 tzGainAutoAverageGrey;
    PropertyI64 tzGainAutoHighlightAOI;
    PropertyI64 tzGainAutoAOIMode;
    PropertyI64 tzGainAutoOffsetX;
    PropertyI64 tzGainAutoOffsetY;
    PropertyI64 tzGainAutoWidth;
    PropertyI64 tzGainAutoHeight;
    PropertyI64 tzGainAutoMode;
    PropertyI64 tzBalanceWhiteAutoAOIMode;
    PropertyI64 tzBalanceWhiteAutoOffsetX;
    PropertyI64 tzBalanceWhiteAutoOffsetY;
    PropertyI64 tzBalanceWhiteAutoWidth;
    PropertyI64 tzBalanceWhiteAutoHeight;
    PropertyI64 tzVCAL;
    PropertyI64 tzVBLACK;
    PropertyI64 tzVOFFSET;
    PropertyI64 tzLowLight;
    PropertyI64 tzADCGain;
    PropertyI64 tzVRamp;
    PropertyI64 tzLinearLogarithmicMode;
    PropertyI64 tzDigitalGainOffset;
    // Bound as "tzSaveCalibrationData@i".
    Method tzSaveCalibrationData;
};

/// Sensor and image geometry, binning, decimation, pixel format and test patterns.
class ImageFormatControl {
public:
    // Binds the image format features of the capture setting named settingName. It raises when
    // that setting or its "Camera/GenICam" list is missing.
    explicit ImageFormatControl(Device* pDev, const std::string& settingName = "Base");

    PropertyI64 SensorWidth;
    PropertyI64 SensorHeight;
    PropertyI64 SensorShutterMode;
    PropertyI64 SensorTaps;
    PropertyI64 SensorDigitizationTaps;
    PropertyI64 WidthMax;
    PropertyI64 HeightMax;
    // Chooses the region that RegionMode and RegionDestination address.
    PropertyI64 RegionSelector;
    PropertyI64 RegionMode;
    PropertyI64 RegionDestination;
    // Chooses the image component that ImageComponentEnable switches on or off.
    PropertyI64 ImageComponentSelector;
    PropertyIBoolean ImageComponentEnable;
    PropertyI64 Width;
    PropertyI64 Height;
    PropertyI64 OffsetX;
    PropertyI64 OffsetY;
    PropertyI64 LinePitch;
    // Chooses the binning engine that the horizontal and vertical binning members configure.
    PropertyI64 BinningSelector;
    PropertyI64 BinningHorizontalMode;
    PropertyI64 BinningHorizontal;
    PropertyI64 BinningVerticalMode;
    PropertyI64 BinningVertical;
    PropertyI64 DecimationHorizontalMode;
    PropertyI64 DecimationHorizontal;
    PropertyI64 DecimationVerticalMode;
    PropertyI64 DecimationVertical;
    PropertyIBoolean ReverseX;
    PropertyIBoolean ReverseY;
    PropertyI64 PixelFormat;
    // Chooses the pixel format that PixelFormatInfoID describes.
    PropertyI64 PixelFormatInfoSelector;
    PropertyI64 PixelFormatInfoID;
    PropertyI64 PixelCoding;
    PropertyI64 PixelSize;
    PropertyI64 PixelColorFilter;
    PropertyI64 PixelDynamicRangeMin;
    PropertyI64 PixelDynamicRangeMax;
    // Chooses the generator that TestPattern configures.
    PropertyI64 TestPatternGeneratorSelector;
    // When "TestPattern" is absent, this member and TestImageSelector both bind
    // "TestImageSelector".
    PropertyI64 TestPattern; // else TestImageSelector
    PropertyI64 TestImageSelector;
    PropertyI64 Deinterlacing;
    PropertyI64 ImageCompressionMode;
    PropertyI64 ImageCompressionRateOption;
    PropertyI64 ImageCompressionQuality;
    PropertyF ImageCompressionBitrate;
    PropertyI64 ImageCompressionJPEGFormatOption;
    PropertyI64 tzSensorDigitizationBitDepth;
    PropertyI64 tzDebayerAlgorithm;
    PropertyI64 tzOffsetYSensorB;
    PropertyI64 tzSensorLineOffsetSelector;
    PropertyI64 tzSensorLineOffset;
    PropertyI64 tzSensorLinePeriod;
};

/// Payload, GigE Vision, Camera Link and CoaXPress transport features.
class TransportLayerControl {
public:
    // Binds the payload, GigE Vision, Camera Link and CoaXPress features of the capture setting
    // named settingName. Features of a transport the device does not use stay invalid.
    explicit TransportLayerControl(Device* pDev, const std::string& settingName = "Base");

    PropertyI64 PayloadSize;
    PropertyI64 DeviceTapGeometry;
    PropertyI64 GevVersionMajor;
    PropertyI64 GevVersionMinor;
    PropertyIBoolean GevDeviceModeIsBigEndian;
    PropertyI64 GevDeviceClass;
    PropertyI64 GevDeviceModeCharacterSet;
    PropertyI64 GevPhysicalLinkConfiguration;
    PropertyI64 GevCurrentPhysicalLinkConfiguration;
    PropertyI64 GevActiveLinkCount;
    // Chooses the network interface that the interface-level Gev members address, such as
    // GevLinkSpeed, GevMACAddress and the IP configuration members.
    PropertyI64 GevInterfaceSelector;
    PropertyI64 GevLinkSpeed;
    PropertyI64 GevMACAddress;
    // Chooses the option that GevSupportedOption reports.
    PropertyI64 GevSupportedOptionSelector;
    PropertyIBoolean GevSupportedOption;
    PropertyIBoolean GevSupportedIPConfigurationLLA;
    PropertyIBoolean GevSupportedIPConfigurationDHCP;
    PropertyIBoolean GevSupportedIPConfigurationPersistentIP;
    PropertyIBoolean GevPAUSEFrameReception;
    PropertyIBoolean GevPAUSEFrameTransmission;
    PropertyI64 GevCurrentIPConfiguration;
    PropertyIBoolean GevCurrentIPConfigurationLLA;
    PropertyIBoolean GevCurrentIPConfigurationDHCP;
    PropertyIBoolean GevCurrentIPConfigurationPersistentIP;
    // The address, mask and gateway members are exposed as 64-bit integers (PropertyI64), not as
    // strings.
    PropertyI64 GevCurrentIPAddress;
    PropertyI64 GevCurrentSubnetMask;
    PropertyI64 GevCurrentDefaultGateway;
    PropertyI64 GevIPConfigurationStatus;
    PropertyS GevFirstURL;
    PropertyS GevSecondURL;
    PropertyI64 GevNumberOfInterfaces;
    PropertyI64 GevPersistentIPAddress;
    PropertyI64 GevPersistentSubnetMask;
    PropertyI64 GevPersistentDefaultGateway;
    PropertyI64 GevMessageChannelCount;
    PropertyI64 GevStreamChannelCount;
    PropertyIBoolean GevSupportedOptionalCommandsUserDefinedName;
    PropertyIBoolean GevSupportedOptionalCommandsSerialNumber;
    PropertyIBoolean GevSupportedOptionalCommandsEVENTDATA;
    PropertyIBoolean GevSupportedOptionalCommandsEVENT;
    PropertyIBoolean GevSupportedOptionalCommandsPACKETRESEND;
    PropertyIBoolean GevSupportedOptionalCommandsWRITEMEM;
    PropertyIBoolean GevSupportedOptionalCommandsConcatenation;
    PropertyI64 GevHeartbeatTimeout;
    PropertyI64 GevTimestampTickFrequency;
    // Bound as "GevTimestampControlLatch@i". In GigE Vision the latch fills GevTimestampValue, and
    // GevTimestampTickFrequency converts ticks to seconds.
    Method GevTimestampControlLatch;
    Method GevTimestampControlReset;
    PropertyI64 GevTimestampValue;
    PropertyI64 GevDiscoveryAckDelay;
    PropertyIBoolean GevIEEE1588;
    PropertyI64 GevIEEE1588ClockAccuracy;
    PropertyI64 GevIEEE1588Status;
    PropertyIBoolean GevGVCPExtendedStatusCodesSelector;
    PropertyIBoolean GevGVCPExtendedStatusCodes;
    PropertyIBoolean GevGVCPPendingAck;
    PropertyIBoolean GevGVCPHeartbeatDisable;
    PropertyI64 GevGVCPPendingTimeout;
    PropertyI64 GevPrimaryApplicationSwitchoverKey;
    PropertyI64 GevGVSPExtendedIDMode;
    PropertyI64 GevCCP;
    PropertyI64 GevPrimaryApplicationSocket;
    PropertyI64 GevPrimaryApplicationIPAddress;
    PropertyI64 GevMCPHostPort;
    PropertyI64 GevMCDA;
    PropertyI64 GevMCTT;
    PropertyI64 GevMCRC;
    PropertyI64 GevMCSP;
    // Chooses the stream channel that the GevSCCFG, GevSCP, GevSCDA, GevSCSP and GevSCZone members
    // configure.
    PropertyI64 GevStreamChannelSelector;
    PropertyIBoolean GevSCCFGPacketResendDestination;
    PropertyIBoolean GevSCCFGAllInTransmission;
    PropertyIBoolean GevSCCFGUnconditionalStreaming;
    PropertyIBoolean GevSCCFGExtendedChunkData;
    PropertyI64 GevSCPDirection;
    PropertyI64 GevSCPInterfaceIndex;
    PropertyI64 GevSCPHostPort;
    PropertyIBoolean GevSCPSFireTestPacket;
    PropertyIBoolean GevSCPSDoNotFragment;
    PropertyIBoolean GevSCPSBigEndian;
    PropertyI64 GevSCPSPacketSize;
    PropertyI64 GevSCPD;
    PropertyI64 GevSCDA;
    PropertyI64 GevSCSP;
    PropertyI64 GevSCZoneCount;
    PropertyI64 GevSCZoneDirectionAll;
    PropertyIBoolean GevSCZoneConfigurationLock;
    // Chooses the manifest entry that the GevManifest version and URL members describe.
    PropertyI64 GevManifestEntrySelector;
    PropertyI64 GevManifestXMLMajorVersion;
    PropertyI64 GevManifestXMLMinorVersion;
    PropertyI64 GevManifestXMLSubMinorVersion;
    PropertyI64 GevManifestSchemaMajorVersion;
    PropertyI64 GevManifestSchemaMinorVersion;
    PropertyS GevManifestPrimaryURL;
    PropertyS GevManifestSecondaryURL;
    PropertyI64 aPAUSEMACCtrlFramesTransmitted;
    PropertyI64 aPAUSEMACCtrlFramesReceived;
    PropertyI64 ClConfiguration;
    PropertyI64 ClTimeSlotsCount;
    PropertyI64 CxpLinkConfigurationStatus;
    PropertyI64 CxpLinkConfigurationPreferred;
    PropertyI64 CxpLinkConfiguration;
    // Chooses the connection that the CxpConnectionTest members address.
    PropertyI64 CxpConnectionSelector;
    PropertyI64 CxpConnectionTestMode;
    PropertyI64 CxpConnectionTestErrorCount;
    PropertyI64 CxpConnectionTestPacketCount;
    // These three are bound as "CxpPoCxpAuto@i", "CxpPoCxpTurnOff@i" and "CxpPoCxpTripReset@i".
    // CxpPoCxpStatus reports the outcome.
    Method CxpPoCxpAuto;
    Method CxpPoCxpTurnOff;
    Method CxpPoCxpTripReset;
    PropertyI64 CxpPoCxpStatus;
    PropertyI64 tzGevSCBWControl;
    PropertyI64 tzGevSCBW;
};

/// Loading and storing user sets.
class UserSetControl {
public:
    // Binds the user set features of the capture setting named settingName. It raises when that
    // setting or its "Camera/GenICam" list is missing.
    explicit UserSetControl(Device* pDev, const std::string& settingName = "Base");

    // Chooses the set that UserSetLoad and UserSetSave act on. Write it before executing either of
    // them.
    PropertyI64 UserSetSelector;
    Method UserSetLoad;
    Method UserSetSave;
    // When "UserSetDefault" is absent, this member and UserSetDefaultSelector both bind
    // "UserSetDefaultSelector".
    PropertyI64 UserSetDefault; // else UserSetDefaultSelector
    PropertyI64 UserSetDefaultSelector;
    // Chooses the feature whose inclusion in a user set UserSetFeatureEnable reads and writes.
    PropertyI64 UserSetFeatureSelector;
    PropertyIBoolean UserSetFeatureEnable;
    PropertyS tzUserData;
};

/// Reading and writing the files of the device.
class FileAccessControl {
public:
    // Binds the file access features of the capture setting named settingName. It raises when that
    // setting or its "Camera/GenICam" list is missing.
    explicit FileAccessControl(Device* pDev, const std::string& settingName = "Base");

    // Under SFNC, an access runs in this order: choose the file, choose the operation, set the
    // open mode, offset and length, execute FileOperationExecute, then read FileOperationStatus
    // and FileOperationResult.
    PropertyI64 FileSelector;
    PropertyI64 FileOperationSelector;
    Method FileOperationExecute;
    PropertyI64 FileOpenMode;
    // The data moved by a read or write is exposed as a string property (PropertyS).
    PropertyS FileAccessBuffer;
    PropertyI64 FileAccessOffset;
    PropertyI64 FileAccessLength;
    PropertyI64 FileOperationStatus;
    PropertyI64 FileOperationResult;
    PropertyI64 FileSize;
};

/// The device's look-up tables.
class LUTControl {
public:
    // Binds the device look-up table features of the capture setting named settingName. It raises
    // when that setting or its "Camera/GenICam" list is missing.
    explicit LUTControl(Device* pDev, const std::string& settingName = "Base");

    // Chooses the table; LUTIndex then picks the entry that LUTValue reads or writes. LUTValueAll
    // exposes the whole selected table as one string.
    PropertyI64 LUTSelector;
    PropertyIBoolean LUTEnable;
    PropertyI64 LUTIndex;
    PropertyI64 LUTValue;
    PropertyS LUTValueAll;
};

/// The sequencer: sets of feature values the device runs through.
class SequencerControl {
public:
    // Binds the sequencer features of the capture setting named settingName. It raises when that
    // setting or its "Camera/GenICam" list is missing.
    explicit SequencerControl(Device* pDev, const std::string& settingName = "Base");

    PropertyI64 SequencerMode;
    PropertyI64 SequencerConfigurationMode;
    PropertyI64 SequencerFeatureSelector;
    PropertyIBoolean SequencerFeatureEnable;
    // Chooses the set that SequencerSetSave and SequencerSetLoad act on.
    PropertyI64 SequencerSetSelector;
    Method SequencerSetSave;
    Method SequencerSetLoad;
    PropertyI64 SequencerSetActive;
    PropertyI64 SequencerSetStart;
    // Chooses the path that SequencerSetNext, SequencerTriggerSource and
    // SequencerTriggerActivation configure for the selected set.
    PropertyI64 SequencerPathSelector;
    PropertyI64 SequencerSetNext;
    PropertyI64 SequencerTriggerSource;
    PropertyI64 SequencerTriggerActivation;
};

/// The device's colour transformation matrix.
class ColorTransformationControl {
public:
    // Binds the colour transformation features of the capture setting named settingName. It raises
    // when that setting or its "Camera/GenICam" list is missing.
    explicit ColorTransformationControl(Device* pDev, const std::string& settingName = "Base");

    PropertyI64 ColorTransformationSelector;
    PropertyIBoolean ColorTransformationEnable;
    // Chooses the matrix entry that ColorTransformationValue reads or writes, within the
    // transformation chosen by ColorTransformationSelector.
    PropertyI64 ColorTransformationValueSelector;
    PropertyF ColorTransformationValue;
};

/// The transport layer's device module ("Camera/GenTL/Device").
class DeviceModule : public ComponentCollection {
public:
    // Unlike the category classes above, this derives from ComponentCollection and reads the list
    // "Camera/GenTL/Device". Its DeviceID and vendor and model names are therefore bound
    // separately from the like-named members of DeviceControl.
    explicit DeviceModule(Device* pDev, const std::string& settingName = "Base");

    PropertyS DeviceID;
    PropertyS DeviceVendorName;
    PropertyS DeviceModelName;
    PropertyI64 DeviceType;
    PropertyI64 DeviceLinkSpeed;
    PropertyI64 GevVersionMajor;
    PropertyI64 GevVersionMinor;
    PropertyI64 GenCPVersionMajor;
    PropertyI64 GenCPVersionMinor;
    PropertyI64 U3vVersionMajor;
    PropertyI64 U3vVersionMinor;
    PropertyI64 GevDeviceIPAddress;
    PropertyI64 GevDeviceSubnetMask;
    PropertyI64 GevDeviceMACAddress;
    PropertyI64 GevDeviceGateway;
    PropertyI64 DeviceEndianessMechanism;
    // Chooses the stream whose identifier StreamID reports.
    PropertyI64 StreamSelector;
    PropertyS StreamID;
};

/// Motorised lens: iris and drives ("Camera/GenICam/tzLensControl").
class tzLensControl : public ComponentCollection {
public:
    // A ComponentCollection over "Camera/GenICam/tzLensControl" of the capture setting named
    // settingName.
    explicit tzLensControl(Device* pDev, const std::string& settingName = "Base");

    PropertyI64 tzIrisType;
    PropertyI64 tzIrisMode;
    PropertyI64 tzIrisSignalLevelMin;
    PropertyI64 tzIrisSignalLevelMax;
    // Chooses the drive that tzDriveForward, tzDriveBackward, tzDriveDuration and tzDriveLevel act
    // on.
    PropertyI64 tzDriveSelector;
    // Bound as "tzDriveForward@i", and tzDriveBackward likewise as "tzDriveBackward@i".
    Method tzDriveForward;
    Method tzDriveBackward;
    PropertyI64 tzDriveDuration;
    PropertyI64 tzDriveLevel;
};

} // namespace GenICam
} // namespace acquire
} // namespace Ostara

#endif
