/*
 * Binds each member of the GenICam category classes and of the GenTL device module to a device
 * feature, by name. Each constructor builds a detail::FeatureBinder, which finds the capture
 * setting list settingName on pDev and moves its search base to a fixed path below it, then calls
 * bind once per member with the feature name to look for. For members that may be published under
 * either of two names, the three-argument bind tries the second name only when the first finds
 * nothing. A missing setting list or path makes the binder raise before any member is bound. A
 * missing single feature only makes that bind call return false, and no constructor here checks
 * that result.
 */
#include "ostara/acquire/GenICamFeatures.h"

#include "FeatureBinder.h"

namespace Ostara {
namespace acquire {
namespace GenICam {

namespace {
/// Search base of the category classes below the capture setting.
const char* const GENICAM_ROOT = "Camera/GenICam";
} // namespace

// Every bind below searches the whole tree under Camera/GenICam, so the order of the calls does
// not matter. The result of each call is discarded, so a feature this device lacks does not stop
// the following members from being bound.
DeviceControl::DeviceControl(Device* pDev, const std::string& settingName) {
    // Constructing the binder may raise, either when the setting list settingName cannot be found
    // or opened, or when Camera/GenICam is missing below it. In that case the constructor exits
    // before any member is bound. The binder is const because only its const bind overloads are
    // used, and it is dropped when the constructor returns.
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(DeviceType, "DeviceType");
    b.bind(DeviceScanType, "DeviceScanType");
    b.bind(DeviceVendorName, "DeviceVendorName");
    b.bind(DeviceModelName, "DeviceModelName");
    b.bind(DeviceFamilyName, "DeviceFamilyName");
    b.bind(DeviceManufacturerInfo, "DeviceManufacturerInfo");
    b.bind(DeviceVersion, "DeviceVersion");
    b.bind(DeviceFirmwareVersion, "DeviceFirmwareVersion");
    b.bind(tzDeviceFirmwareBuildDate, "tzDeviceFirmwareBuildDate");
    // The serial number member falls back to the "DeviceID" feature when "DeviceSerialNumber" is
    // not found. Because the || in bind short-circuits, "DeviceID" is never tried when the first
    // name binds.
    b.bind(DeviceSerialNumber, "DeviceSerialNumber", "DeviceID");
    // This is bound on its own, whatever happened on the line above. So on a device without
    // "DeviceSerialNumber", both DeviceSerialNumber and DeviceID end up bound to the same
    // "DeviceID" feature.
    b.bind(DeviceID, "DeviceID");
    b.bind(DeviceUserID, "DeviceUserID");
    b.bind(DeviceSFNCVersionMajor, "DeviceSFNCVersionMajor");
    b.bind(DeviceSFNCVersionMinor, "DeviceSFNCVersionMinor");
    b.bind(DeviceSFNCVersionSubMinor, "DeviceSFNCVersionSubMinor");
    b.bind(DeviceManifestEntrySelector, "DeviceManifestEntrySelector");
    b.bind(DeviceManifestXMLMajorVersion, "DeviceManifestXMLMajorVersion");
    b.bind(DeviceManifestXMLMinorVersion, "DeviceManifestXMLMinorVersion");
    b.bind(DeviceManifestXMLSubMinorVersion, "DeviceManifestXMLSubMinorVersion");
    b.bind(DeviceManifestSchemaMajorVersion, "DeviceManifestSchemaMajorVersion");
    b.bind(DeviceManifestSchemaMinorVersion, "DeviceManifestSchemaMinorVersion");
    b.bind(DeviceManifestPrimaryURL, "DeviceManifestPrimaryURL");
    b.bind(DeviceManifestSecondaryURL, "DeviceManifestSecondaryURL");
    b.bind(DeviceTLType, "DeviceTLType");
    b.bind(DeviceTLVersionMajor, "DeviceTLVersionMajor");
    b.bind(DeviceTLVersionMinor, "DeviceTLVersionMinor");
    b.bind(DeviceTLVersionSubMinor, "DeviceTLVersionSubMinor");
    b.bind(DeviceGenCPVersionMajor, "DeviceGenCPVersionMajor");
    b.bind(DeviceGenCPVersionMinor, "DeviceGenCPVersionMinor");
    b.bind(DeviceMaxThroughput, "DeviceMaxThroughput");
    b.bind(DeviceConnectionSelector, "DeviceConnectionSelector");
    b.bind(DeviceConnectionSpeed, "DeviceConnectionSpeed");
    b.bind(DeviceConnectionStatus, "DeviceConnectionStatus");
    b.bind(DeviceLinkSelector, "DeviceLinkSelector");
    b.bind(DeviceLinkSpeed, "DeviceLinkSpeed");
    b.bind(DeviceLinkThroughputLimitMode, "DeviceLinkThroughputLimitMode");
    b.bind(DeviceLinkThroughputLimit, "DeviceLinkThroughputLimit");
    b.bind(DeviceLinkConnectionCount, "DeviceLinkConnectionCount");
    b.bind(DeviceLinkHeartbeatMode, "DeviceLinkHeartbeatMode");
    b.bind(DeviceLinkHeartbeatTimeout, "DeviceLinkHeartbeatTimeout");
    b.bind(DeviceLinkCommandTimeout, "DeviceLinkCommandTimeout");
    b.bind(DeviceStreamChannelCount, "DeviceStreamChannelCount");
    b.bind(DeviceStreamChannelSelector, "DeviceStreamChannelSelector");
    b.bind(DeviceStreamChannelType, "DeviceStreamChannelType");
    b.bind(DeviceStreamChannelLink, "DeviceStreamChannelLink");
    b.bind(DeviceStreamChannelEndianness, "DeviceStreamChannelEndianness");
    b.bind(DeviceStreamChannelPacketSize, "DeviceStreamChannelPacketSize");
    b.bind(DeviceEventChannelCount, "DeviceEventChannelCount");
    b.bind(DeviceMessageChannelCount, "DeviceMessageChannelCount");
    b.bind(DeviceCharacterSet, "DeviceCharacterSet");
    // The "@i" suffix is handed to the locator as part of the name, unchanged. The same form is
    // used for every name bound in these constructors that ends in "@i".
    b.bind(DeviceReset, "DeviceReset@i");
    b.bind(DeviceIndicatorMode, "DeviceIndicatorMode");
    b.bind(DeviceFeaturePersistenceStart, "DeviceFeaturePersistenceStart@i");
    b.bind(DeviceFeaturePersistenceEnd, "DeviceFeaturePersistenceEnd@i");
    b.bind(DeviceRegistersStreamingStart, "DeviceRegistersStreamingStart@i");
    b.bind(DeviceRegistersStreamingEnd, "DeviceRegistersStreamingEnd@i");
    b.bind(DeviceRegistersCheck, "DeviceRegistersCheck@i");
    b.bind(DeviceRegistersValid, "DeviceRegistersValid");
    b.bind(DeviceRegistersEndianness, "DeviceRegistersEndianness");
    b.bind(DeviceTemperatureSelector, "DeviceTemperatureSelector");
    b.bind(DeviceTemperature, "DeviceTemperature");
    b.bind(DeviceClockSelector, "DeviceClockSelector");
    b.bind(DeviceClockFrequency, "DeviceClockFrequency");
    b.bind(DeviceSerialPortSelector, "DeviceSerialPortSelector");
    b.bind(DeviceSerialPortBaudRate, "DeviceSerialPortBaudRate");
    b.bind(Timestamp, "Timestamp");
    b.bind(TimestampReset, "TimestampReset@i");
    b.bind(TimestampLatch, "TimestampLatch@i");
    b.bind(TimestampLatchValue, "TimestampLatchValue");
    b.bind(tzDeviceTemperatureRaw, "tzDeviceTemperatureRaw");
    b.bind(tzDeviceTemperatureUpperLimit, "tzDeviceTemperatureUpperLimit");
    b.bind(tzDeviceTemperatureLowerLimit, "tzDeviceTemperatureLowerLimit");
    b.bind(tzDeviceTemperatureLimitHysteresis, "tzDeviceTemperatureLimitHysteresis");
    b.bind(tzDeviceClockFrequency, "tzDeviceClockFrequency");
    b.bind(tzDeviceClockGranularity, "tzDeviceClockGranularity");
    b.bind(tzDeviceSensorName, "tzDeviceSensorName");
    b.bind(tzDeviceSensorColorMode, "tzDeviceSensorColorMode");
    b.bind(tzDeviceSensor, "tzDeviceSensor");
    b.bind(tzDeviceFPGAVersion, "tzDeviceFPGAVersion");
    // This member falls back to the unprefixed "FirmwareSource" only when "tzDeviceFirmwareSource"
    // is not found below the search base.
    b.bind(tzDeviceFirmwareSource, "tzDeviceFirmwareSource", "FirmwareSource");
    b.bind(tzDeviceProcessingUnitSelector, "tzDeviceProcessingUnitSelector");
    b.bind(tzDeviceProcessingUnit, "tzDeviceProcessingUnit");
    b.bind(tzDevicePowerMode, "tzDevicePowerMode");
}

// This uses the same Camera/GenICam search base as DeviceControl. The split into category classes
// comes only from which members each constructor binds, not from separate sublists in the device
// tree.
AcquisitionControl::AcquisitionControl(Device* pDev, const std::string& settingName) {
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(AcquisitionMode, "AcquisitionMode");
    b.bind(AcquisitionArm, "AcquisitionArm@i");
    b.bind(AcquisitionFrameCount, "AcquisitionFrameCount");
    b.bind(AcquisitionBurstFrameCount, "AcquisitionBurstFrameCount");
    b.bind(tzSensorRegister, "tzSensorRegister");
    b.bind(tzSensorRegisterValue, "tzSensorRegisterValue");
    // This is a worked case of the fallback. Take a device that offers "AcquisitionFrameRateAbs"
    // but no "AcquisitionFrameRate". The first lookup returns false, the second one succeeds, and
    // AcquisitionFrameRate is bound to the Abs feature. If both names exist, only
    // "AcquisitionFrameRate" is used.
    b.bind(AcquisitionFrameRate, "AcquisitionFrameRate", "AcquisitionFrameRateAbs");
    // The Raw feature is looked up on its own name with no fallback. A device can therefore have
    // the rate member bound, through either name, and this member bound as well, or neither of
    // them.
    b.bind(AcquisitionFrameRateRaw, "AcquisitionFrameRateRaw");
    b.bind(AcquisitionLineRate, "AcquisitionLineRate", "AcquisitionLineRateAbs");
    b.bind(AcquisitionLineRateRaw, "AcquisitionLineRateRaw");
    b.bind(AcquisitionStatusSelector, "AcquisitionStatusSelector");
    b.bind(AcquisitionStatus, "AcquisitionStatus");
    b.bind(TriggerSelector, "TriggerSelector");
    b.bind(TriggerMode, "TriggerMode");
    b.bind(TriggerSoftware, "TriggerSoftware@i");
    b.bind(TriggerSource, "TriggerSource");
    b.bind(TriggerActivation, "TriggerActivation");
    b.bind(TriggerOverlap, "TriggerOverlap");
    b.bind(TriggerDelay, "TriggerDelay", "TriggerDelayAbs");
    b.bind(TriggerDelayRaw, "TriggerDelayRaw");
    b.bind(TriggerDivider, "TriggerDivider");
    b.bind(TriggerMultiplier, "TriggerMultiplier");
    b.bind(ExposureMode, "ExposureMode");
    b.bind(ExposureTimeMode, "ExposureTimeMode");
    b.bind(ExposureTimeSelector, "ExposureTimeSelector");
    // This follows the same pattern as the frame rate: "ExposureTime" first, then
    // "ExposureTimeAbs" only when the first name finds nothing. ExposureTimeRaw on the next line
    // is bound separately and does not depend on which name matched here.
    b.bind(ExposureTime, "ExposureTime", "ExposureTimeAbs");
    b.bind(ExposureTimeRaw, "ExposureTimeRaw");
    b.bind(ExposureAuto, "ExposureAuto");
    b.bind(tzAcquisitionFrameRateLimitMode, "tzAcquisitionFrameRateLimitMode");
    b.bind(tzAcquisitionFrameRateEnable, "tzAcquisitionFrameRateEnable");
    b.bind(tzResultingFrameRate, "tzResultingFrameRate");
    b.bind(tzShutterMode, "tzShutterMode");
    b.bind(tzCompressionKneepoint, "tzCompressionKneepoint");
    b.bind(tzDefectivePixelEnable, "tzDefectivePixelEnable");
    b.bind(tzExposureAutoLowerLimit, "tzExposureAutoLowerLimit");
    b.bind(tzExposureAutoUpperLimit, "tzExposureAutoUpperLimit");
    b.bind(tzExposureAutoSpeed, "tzExposureAutoSpeed");
    b.bind(tzExposureAutoDelayImages, "tzExposureAutoDelayImages");
    b.bind(tzExposureAutoAverageGrey, "tzExposureAutoAverageGrey");
    b.bind(tzExposureAutoHighlightAOI, "tzExposureAutoHighlightAOI");
    b.bind(tzExposureAutoAOIMode, "tzExposureAutoAOIMode");
    b.bind(tzExposureAutoOffsetX, "tzExposureAutoOffsetX");
    b.bind(tzExposureAutoOffsetY, "tzExposureAutoOffsetY");
    b.bind(tzExposureAutoWidth, "tzExposureAutoWidth");
    b.bind(tzExposureAutoHeight, "tzExposureAutoHeight");
    b.bind(tzExposureAutoMode, "tzExposureAutoMode");
    b.bind(tzSmearReduction, "tzSmearReduction");
    b.bind(tzAcquisitionMemoryMode, "tzAcquisitionMemoryMode");
    b.bind(tzPretriggerFrameCount, "tzPretriggerFrameCount");
    b.bind(tzAcquisitionMemoryMaxFrameCount, "tzAcquisitionMemoryMaxFrameCount");
    b.bind(tzAcquisitionMemoryFrameCount, "tzAcquisitionMemoryFrameCount");
    b.bind(tzAcquisitionMemoryAOIParameterChanged, "tzAcquisitionMemoryAOIParameterChanged");
}

// This constructor uses the same root and the same discard-the-result binding as the other
// category constructors.
AnalogControl::AnalogControl(Device* pDev, const std::string& settingName) {
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(tzTapBalancingMode, "tzTapBalancingMode");
    b.bind(GainSelector, "GainSelector");
    // Gain, BlackLevel, WhiteClip and BalanceRatio each try their plain name before the "Abs"
    // name. Their Raw members are bound independently.
    b.bind(Gain, "Gain", "GainAbs");
    b.bind(GainRaw, "GainRaw");
    b.bind(GainAuto, "GainAuto");
    b.bind(GainAutoBalance, "GainAutoBalance");
    b.bind(BlackLevelSelector, "BlackLevelSelector");
    b.bind(BlackLevel, "BlackLevel", "BlackLevelAbs");
    b.bind(BlackLevelRaw, "BlackLevelRaw");
    b.bind(BlackLevelAuto, "BlackLevelAuto");
    b.bind(BlackLevelAutoBalance, "BlackLevelAutoBalance");
    b.bind(WhiteClipSelector, "WhiteClipSelector");
    b.bind(WhiteClip, "WhiteClip", "WhiteClipAbs");
    b.bind(WhiteClipRaw, "WhiteClipRaw");
    b.bind(BalanceRatioSelector, "BalanceRatioSelector");
    b.bind(BalanceRatio, "BalanceRatio", "BalanceRatioAbs");
    b.bind(BalanceWhiteAuto, "BalanceWhiteAuto");
    b.bind(Gamma, "Gamma");
    b.bind(tzGainAutoDelayImages, "tzGainAutoDelayImages");
    b.bind(tzGainAutoUpperLimit, "tzGainAutoUpperLimit");
    b.bind(tzGainAutoLowerLimit, "tzGainAutoLowerLimit");
    b.bind(tzGainAutoSpeed, "tzGainAutoSpeed");
    b.bind(tzGainAutoAverageGrey, "tzGainAutoAverageGrey");
    b.bind(tzGainAutoHighlightAOI, "tzGainAutoHighlightAOI");
    b.bind(tzGainAutoAOIMode, "tzGainAutoAOIMode");
    b.bind(tzGainAutoOffsetX, "tzGainAutoOffsetX");
    b.bind(tzGainAutoOffsetY, "tzGainAutoOffsetY");
    b.bind(tzGainAutoWidth, "tzGainAutoWidth");
    b.bind(tzGainAutoHeight, "tzGainAutoHeight");
    b.bind(tzGainAutoMode, "tzGainAutoMode");
    b.bind(tzBalanceWhiteAutoAOIMode, "tzBalanceWhiteAutoAOIMode");
    b.bind(tzBalanceWhiteAutoOffsetX, "tzBalanceWhiteAutoOffsetX");
    b.bind(tzBalanceWhiteAutoOffsetY, "tzBalanceWhiteAutoOffsetY");
    b.bind(tzBalanceWhiteAutoWidth, "tzBalanceWhiteAutoWidth");
    b.bind(tzBalanceWhiteAutoHeight, "tzBalanceWhiteAutoHeight");
    b.bind(tzVCAL, "tzVCAL");
    b.bind(tzVBLACK, "tzVBLACK");
    b.bind(tzVOFFSET, "tzVOFFSET");
    b.bind(tzLowLight, "tzLowLight");
    b.bind(tzADCGain, "tzADCGain");
    b.bind(tzVRamp, "tzVRamp");
    b.bind(tzLinearLogarithmicMode, "tzLinearLogarithmicMode");
    b.bind(tzDigitalGainOffset, "tzDigitalGainOffset");
    // A name with the "@i" suffix, passed as written, like the other suffixed names in this file.
    b.bind(tzSaveCalibrationData, "tzSaveCalibrationData@i");
}

// Binds the image size, region, binning, decimation, pixel format, test pattern and compression
// members under the shared Camera/GenICam base.
ImageFormatControl::ImageFormatControl(Device* pDev, const std::string& settingName) {
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(SensorWidth, "SensorWidth");
    b.bind(SensorHeight, "SensorHeight");
    b.bind(SensorShutterMode, "SensorShutterMode");
    b.bind(SensorTaps, "SensorTaps");
    b.bind(SensorDigitizationTaps, "SensorDigitizationTaps");
    b.bind(WidthMax, "WidthMax");
    b.bind(HeightMax, "HeightMax");
    b.bind(RegionSelector, "RegionSelector");
    b.bind(RegionMode, "RegionMode");
    b.bind(RegionDestination, "RegionDestination");
    b.bind(ImageComponentSelector, "ImageComponentSelector");
    b.bind(ImageComponentEnable, "ImageComponentEnable");
    b.bind(Width, "Width");
    b.bind(Height, "Height");
    b.bind(OffsetX, "OffsetX");
    b.bind(OffsetY, "OffsetY");
    b.bind(LinePitch, "LinePitch");
    b.bind(BinningSelector, "BinningSelector");
    b.bind(BinningHorizontalMode, "BinningHorizontalMode");
    b.bind(BinningHorizontal, "BinningHorizontal");
    b.bind(BinningVerticalMode, "BinningVerticalMode");
    b.bind(BinningVertical, "BinningVertical");
    b.bind(DecimationHorizontalMode, "DecimationHorizontalMode");
    b.bind(DecimationHorizontal, "DecimationHorizontal");
    b.bind(DecimationVerticalMode, "DecimationVerticalMode");
    b.bind(DecimationVertical, "DecimationVertical");
    b.bind(ReverseX, "ReverseX");
    b.bind(ReverseY, "ReverseY");
    b.bind(PixelFormat, "PixelFormat");
    b.bind(PixelFormatInfoSelector, "PixelFormatInfoSelector");
    b.bind(PixelFormatInfoID, "PixelFormatInfoID");
    b.bind(PixelCoding, "PixelCoding");
    b.bind(PixelSize, "PixelSize");
    b.bind(PixelColorFilter, "PixelColorFilter");
    b.bind(PixelDynamicRangeMin, "PixelDynamicRangeMin");
    b.bind(PixelDynamicRangeMax, "PixelDynamicRangeMax");
    b.bind(TestPatternGeneratorSelector, "TestPatternGeneratorSelector");
    // TestPattern falls back to the "TestImageSelector" feature. The next line also binds
    // TestImageSelector to that name, so on a device without "TestPattern" the two members refer
    // to the same feature.
    b.bind(TestPattern, "TestPattern", "TestImageSelector");
    b.bind(TestImageSelector, "TestImageSelector");
    b.bind(Deinterlacing, "Deinterlacing");
    b.bind(ImageCompressionMode, "ImageCompressionMode");
    b.bind(ImageCompressionRateOption, "ImageCompressionRateOption");
    b.bind(ImageCompressionQuality, "ImageCompressionQuality");
    b.bind(ImageCompressionBitrate, "ImageCompressionBitrate");
    b.bind(ImageCompressionJPEGFormatOption, "ImageCompressionJPEGFormatOption");
    b.bind(tzSensorDigitizationBitDepth, "tzSensorDigitizationBitDepth");
    b.bind(tzDebayerAlgorithm, "tzDebayerAlgorithm");
    b.bind(tzOffsetYSensorB, "tzOffsetYSensorB");
    b.bind(tzSensorLineOffsetSelector, "tzSensorLineOffsetSelector");
    b.bind(tzSensorLineOffset, "tzSensorLineOffset");
    b.bind(tzSensorLinePeriod, "tzSensorLinePeriod");
}

// Names for several transport families are all bound from the one search base. On a given device,
// the names its transport does not offer simply return false and the constructor continues.
TransportLayerControl::TransportLayerControl(Device* pDev, const std::string& settingName) {
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(PayloadSize, "PayloadSize");
    b.bind(DeviceTapGeometry, "DeviceTapGeometry");
    b.bind(GevVersionMajor, "GevVersionMajor");
    b.bind(GevVersionMinor, "GevVersionMinor");
    b.bind(GevDeviceModeIsBigEndian, "GevDeviceModeIsBigEndian");
    b.bind(GevDeviceClass, "GevDeviceClass");
    b.bind(GevDeviceModeCharacterSet, "GevDeviceModeCharacterSet");
    b.bind(GevPhysicalLinkConfiguration, "GevPhysicalLinkConfiguration");
    b.bind(GevCurrentPhysicalLinkConfiguration, "GevCurrentPhysicalLinkConfiguration");
    b.bind(GevActiveLinkCount, "GevActiveLinkCount");
    b.bind(GevInterfaceSelector, "GevInterfaceSelector");
    b.bind(GevLinkSpeed, "GevLinkSpeed");
    b.bind(GevMACAddress, "GevMACAddress");
    b.bind(GevSupportedOptionSelector, "GevSupportedOptionSelector");
    b.bind(GevSupportedOption, "GevSupportedOption");
    b.bind(GevSupportedIPConfigurationLLA, "GevSupportedIPConfigurationLLA");
    b.bind(GevSupportedIPConfigurationDHCP, "GevSupportedIPConfigurationDHCP");
    b.bind(GevSupportedIPConfigurationPersistentIP, "GevSupportedIPConfigurationPersistentIP");
    b.bind(GevPAUSEFrameReception, "GevPAUSEFrameReception");
    b.bind(GevPAUSEFrameTransmission, "GevPAUSEFrameTransmission");
    b.bind(GevCurrentIPConfiguration, "GevCurrentIPConfiguration");
    b.bind(GevCurrentIPConfigurationLLA, "GevCurrentIPConfigurationLLA");
    b.bind(GevCurrentIPConfigurationDHCP, "GevCurrentIPConfigurationDHCP");
    b.bind(GevCurrentIPConfigurationPersistentIP, "GevCurrentIPConfigurationPersistentIP");
    b.bind(GevCurrentIPAddress, "GevCurrentIPAddress");
    b.bind(GevCurrentSubnetMask, "GevCurrentSubnetMask");
    b.bind(GevCurrentDefaultGateway, "GevCurrentDefaultGateway");
    b.bind(GevIPConfigurationStatus, "GevIPConfigurationStatus");
    b.bind(GevFirstURL, "GevFirstURL");
    b.bind(GevSecondURL, "GevSecondURL");
    b.bind(GevNumberOfInterfaces, "GevNumberOfInterfaces");
    b.bind(GevPersistentIPAddress, "GevPersistentIPAddress");
    b.bind(GevPersistentSubnetMask, "GevPersistentSubnetMask");
    b.bind(GevPersistentDefaultGateway, "GevPersistentDefaultGateway");
    b.bind(GevMessageChannelCount, "GevMessageChannelCount");
    b.bind(GevStreamChannelCount, "GevStreamChannelCount");
    b.bind(GevSupportedOptionalCommandsUserDefinedName, "GevSupportedOptionalCommandsUserDefinedName");
    b.bind(GevSupportedOptionalCommandsSerialNumber, "GevSupportedOptionalCommandsSerialNumber");
    b.bind(GevSupportedOptionalCommandsEVENTDATA, "GevSupportedOptionalCommandsEVENTDATA");
    b.bind(GevSupportedOptionalCommandsEVENT, "GevSupportedOptionalCommandsEVENT");
    b.bind(GevSupportedOptionalCommandsPACKETRESEND, "GevSupportedOptionalCommandsPACKETRESEND");
    b.bind(GevSupportedOptionalCommandsWRITEMEM, "GevSupportedOptionalCommandsWRITEMEM");
    b.bind(GevSupportedOptionalCommandsConcatenation, "GevSupportedOptionalCommandsConcatenation");
    b.bind(GevHeartbeatTimeout, "GevHeartbeatTimeout");
    b.bind(GevTimestampTickFrequency, "GevTimestampTickFrequency");
    // Both timestamp control names carry the "@i" suffix, like the timestamp names in
    // DeviceControl.
    b.bind(GevTimestampControlLatch, "GevTimestampControlLatch@i");
    b.bind(GevTimestampControlReset, "GevTimestampControlReset@i");
    b.bind(GevTimestampValue, "GevTimestampValue");
    b.bind(GevDiscoveryAckDelay, "GevDiscoveryAckDelay");
    b.bind(GevIEEE1588, "GevIEEE1588");
    b.bind(GevIEEE1588ClockAccuracy, "GevIEEE1588ClockAccuracy");
    b.bind(GevIEEE1588Status, "GevIEEE1588Status");
    b.bind(GevGVCPExtendedStatusCodesSelector, "GevGVCPExtendedStatusCodesSelector");
    b.bind(GevGVCPExtendedStatusCodes, "GevGVCPExtendedStatusCodes");
    b.bind(GevGVCPPendingAck, "GevGVCPPendingAck");
    b.bind(GevGVCPHeartbeatDisable, "GevGVCPHeartbeatDisable");
    b.bind(GevGVCPPendingTimeout, "GevGVCPPendingTimeout");
    b.bind(GevPrimaryApplicationSwitchoverKey, "GevPrimaryApplicationSwitchoverKey");
    b.bind(GevGVSPExtendedIDMode, "GevGVSPExtendedIDMode");
    b.bind(GevCCP, "GevCCP");
    b.bind(GevPrimaryApplicationSocket, "GevPrimaryApplicationSocket");
    b.bind(GevPrimaryApplicationIPAddress, "GevPrimaryApplicationIPAddress");
    b.bind(GevMCPHostPort, "GevMCPHostPort");
    b.bind(GevMCDA, "GevMCDA");
    b.bind(GevMCTT, "GevMCTT");
    b.bind(GevMCRC, "GevMCRC");
    b.bind(GevMCSP, "GevMCSP");
    b.bind(GevStreamChannelSelector, "GevStreamChannelSelector");
    b.bind(GevSCCFGPacketResendDestination, "GevSCCFGPacketResendDestination");
    b.bind(GevSCCFGAllInTransmission, "GevSCCFGAllInTransmission");
    b.bind(GevSCCFGUnconditionalStreaming, "GevSCCFGUnconditionalStreaming");
    b.bind(GevSCCFGExtendedChunkData, "GevSCCFGExtendedChunkData");
    b.bind(GevSCPDirection, "GevSCPDirection");
    b.bind(GevSCPInterfaceIndex, "GevSCPInterfaceIndex");
    b.bind(GevSCPHostPort, "GevSCPHostPort");
    b.bind(GevSCPSFireTestPacket, "GevSCPSFireTestPacket");
    b.bind(GevSCPSDoNotFragment, "GevSCPSDoNotFragment");
    b.bind(GevSCPSBigEndian, "GevSCPSBigEndian");
    b.bind(GevSCPSPacketSize, "GevSCPSPacketSize");
    b.bind(GevSCPD, "GevSCPD");
    b.bind(GevSCDA, "GevSCDA");
    b.bind(GevSCSP, "GevSCSP");
    b.bind(GevSCZoneCount, "GevSCZoneCount");
    b.bind(GevSCZoneDirectionAll, "GevSCZoneDirectionAll");
    b.bind(GevSCZoneConfigurationLock, "GevSCZoneConfigurationLock");
    b.bind(GevManifestEntrySelector, "GevManifestEntrySelector");
    b.bind(GevManifestXMLMajorVersion, "GevManifestXMLMajorVersion");
    b.bind(GevManifestXMLMinorVersion, "GevManifestXMLMinorVersion");
    b.bind(GevManifestXMLSubMinorVersion, "GevManifestXMLSubMinorVersion");
    b.bind(GevManifestSchemaMajorVersion, "GevManifestSchemaMajorVersion");
    b.bind(GevManifestSchemaMinorVersion, "GevManifestSchemaMinorVersion");
    b.bind(GevManifestPrimaryURL, "GevManifestPrimaryURL");
    b.bind(GevManifestSecondaryURL, "GevManifestSecondaryURL");
    // These two names start with a lower-case "a" and are bound exactly as written, like every
    // other name here.
    b.bind(aPAUSEMACCtrlFramesTransmitted, "aPAUSEMACCtrlFramesTransmitted");
    b.bind(aPAUSEMACCtrlFramesReceived, "aPAUSEMACCtrlFramesReceived");
    b.bind(ClConfiguration, "ClConfiguration");
    b.bind(ClTimeSlotsCount, "ClTimeSlotsCount");
    b.bind(CxpLinkConfigurationStatus, "CxpLinkConfigurationStatus");
    b.bind(CxpLinkConfigurationPreferred, "CxpLinkConfigurationPreferred");
    b.bind(CxpLinkConfiguration, "CxpLinkConfiguration");
    b.bind(CxpConnectionSelector, "CxpConnectionSelector");
    b.bind(CxpConnectionTestMode, "CxpConnectionTestMode");
    b.bind(CxpConnectionTestErrorCount, "CxpConnectionTestErrorCount");
    b.bind(CxpConnectionTestPacketCount, "CxpConnectionTestPacketCount");
    b.bind(CxpPoCxpAuto, "CxpPoCxpAuto@i");
    b.bind(CxpPoCxpTurnOff, "CxpPoCxpTurnOff@i");
    b.bind(CxpPoCxpTripReset, "CxpPoCxpTripReset@i");
    b.bind(CxpPoCxpStatus, "CxpPoCxpStatus");
    b.bind(tzGevSCBWControl, "tzGevSCBWControl");
    b.bind(tzGevSCBW, "tzGevSCBW");
}

// "UserSetLoad@i" and "UserSetSave@i" keep the suffix as part of the looked-up name.
UserSetControl::UserSetControl(Device* pDev, const std::string& settingName) {
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(UserSetSelector, "UserSetSelector");
    b.bind(UserSetLoad, "UserSetLoad@i");
    b.bind(UserSetSave, "UserSetSave@i");
    // UserSetDefault falls back to "UserSetDefaultSelector", which the next line also binds to
    // UserSetDefaultSelector. On a device without "UserSetDefault", the two members share that one
    // feature.
    b.bind(UserSetDefault, "UserSetDefault", "UserSetDefaultSelector");
    b.bind(UserSetDefaultSelector, "UserSetDefaultSelector");
    b.bind(UserSetFeatureSelector, "UserSetFeatureSelector");
    b.bind(UserSetFeatureEnable, "UserSetFeatureEnable");
    b.bind(tzUserData, "tzUserData");
}

// None of these members has a fallback name. Only FileOperationExecute is looked up with the "@i"
// suffix.
FileAccessControl::FileAccessControl(Device* pDev, const std::string& settingName) {
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(FileSelector, "FileSelector");
    b.bind(FileOperationSelector, "FileOperationSelector");
    b.bind(FileOperationExecute, "FileOperationExecute@i");
    b.bind(FileOpenMode, "FileOpenMode");
    b.bind(FileAccessBuffer, "FileAccessBuffer");
    b.bind(FileAccessOffset, "FileAccessOffset");
    b.bind(FileAccessLength, "FileAccessLength");
    b.bind(FileOperationStatus, "FileOperationStatus");
    b.bind(FileOperationResult, "FileOperationResult");
    b.bind(FileSize, "FileSize");
}

// Binds five members, each on its own name, below Camera/GenICam.
LUTControl::LUTControl(Device* pDev, const std::string& settingName) {
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(LUTSelector, "LUTSelector");
    b.bind(LUTEnable, "LUTEnable");
    b.bind(LUTIndex, "LUTIndex");
    b.bind(LUTValue, "LUTValue");
    b.bind(LUTValueAll, "LUTValueAll");
}

// Save and load are looked up with the "@i" suffix, and the remaining sequencer members by their
// plain names.
SequencerControl::SequencerControl(Device* pDev, const std::string& settingName) {
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(SequencerMode, "SequencerMode");
    b.bind(SequencerConfigurationMode, "SequencerConfigurationMode");
    b.bind(SequencerFeatureSelector, "SequencerFeatureSelector");
    b.bind(SequencerFeatureEnable, "SequencerFeatureEnable");
    b.bind(SequencerSetSelector, "SequencerSetSelector");
    b.bind(SequencerSetSave, "SequencerSetSave@i");
    b.bind(SequencerSetLoad, "SequencerSetLoad@i");
    b.bind(SequencerSetActive, "SequencerSetActive");
    b.bind(SequencerSetStart, "SequencerSetStart");
    b.bind(SequencerPathSelector, "SequencerPathSelector");
    b.bind(SequencerSetNext, "SequencerSetNext");
    b.bind(SequencerTriggerSource, "SequencerTriggerSource");
    b.bind(SequencerTriggerActivation, "SequencerTriggerActivation");
}

// Four members, each bound on its own name below the shared base.
ColorTransformationControl::ColorTransformationControl(Device* pDev, const std::string& settingName) {
    const detail::FeatureBinder b(pDev, settingName, GENICAM_ROOT);
    b.bind(ColorTransformationSelector, "ColorTransformationSelector");
    b.bind(ColorTransformationEnable, "ColorTransformationEnable");
    b.bind(ColorTransformationValueSelector, "ColorTransformationValueSelector");
    b.bind(ColorTransformationValue, "ColorTransformationValue");
}

// The ComponentCollection base is built from pDev before the body runs. This constructor then uses
// Camera/GenTL/Device, not the GenICam root, so only features below that list can be found.
DeviceModule::DeviceModule(Device* pDev, const std::string& settingName) : ComponentCollection(pDev) {
    // The binder raises when settingName or Camera/GenTL/Device is missing, in which case hRoot_
    // is not assigned and no member is bound.
    detail::FeatureBinder b(pDev, settingName, "Camera/GenTL/Device");
    // The handle is read right after the binder is built, so hRoot_ holds the Camera/GenTL/Device
    // list below the setting, not the setting list itself.
    hRoot_ = b.searchBase();
    b.bind(DeviceID, "DeviceID");
    b.bind(DeviceVendorName, "DeviceVendorName");
    b.bind(DeviceModelName, "DeviceModelName");
    b.bind(DeviceType, "DeviceType");
    b.bind(DeviceLinkSpeed, "DeviceLinkSpeed");
    // Version members for the Gev, GenCP and U3v families are all attempted. Those the transport
    // does not offer only make their bind call return false.
    b.bind(GevVersionMajor, "GevVersionMajor");
    b.bind(GevVersionMinor, "GevVersionMinor");
    b.bind(GenCPVersionMajor, "GenCPVersionMajor");
    b.bind(GenCPVersionMinor, "GenCPVersionMinor");
    b.bind(U3vVersionMajor, "U3vVersionMajor");
    b.bind(U3vVersionMinor, "U3vVersionMinor");
    b.bind(GevDeviceIPAddress, "GevDeviceIPAddress");
    b.bind(GevDeviceSubnetMask, "GevDeviceSubnetMask");
    b.bind(GevDeviceMACAddress, "GevDeviceMACAddress");
    b.bind(GevDeviceGateway, "GevDeviceGateway");
    b.bind(DeviceEndianessMechanism, "DeviceEndianessMechanism");
    b.bind(StreamSelector, "StreamSelector");
    b.bind(StreamID, "StreamID");
}

// This constructor has the same structure as DeviceModule, but its path points one level deeper,
// at the tzLensControl list under Camera/GenICam.
tzLensControl::tzLensControl(Device* pDev, const std::string& settingName) : ComponentCollection(pDev) {
    // Because the search base is the tzLensControl list itself, a name that exists elsewhere under
    // Camera/GenICam but not in this list is not found.
    detail::FeatureBinder b(pDev, settingName, "Camera/GenICam/tzLensControl");
    // hRoot_ keeps the tzLensControl list handle for the ComponentCollection base, as in
    // DeviceModule.
    hRoot_ = b.searchBase();
    b.bind(tzIrisType, "tzIrisType");
    b.bind(tzIrisMode, "tzIrisMode");
    b.bind(tzIrisSignalLevelMin, "tzIrisSignalLevelMin");
    b.bind(tzIrisSignalLevelMax, "tzIrisSignalLevelMax");
    b.bind(tzDriveSelector, "tzDriveSelector");
    // The forward and backward drive names carry the "@i" suffix, while the duration and level
    // names do not.
    b.bind(tzDriveForward, "tzDriveForward@i");
    b.bind(tzDriveBackward, "tzDriveBackward@i");
    b.bind(tzDriveDuration, "tzDriveDuration");
    b.bind(tzDriveLevel, "tzDriveLevel");
}

} // namespace GenICam
} // namespace acquire
} // namespace Ostara
