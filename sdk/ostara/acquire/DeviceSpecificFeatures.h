// Feature binding classes of a capture setting's driver-side groups: image destination, image processing, the
// camera settings of the device-specific interface layout and their parameter groups.
//
// Every member binds the feature of its own name once, at construction; a feature the device does not offer leaves
// its member invalid (test isValid() before use).
#ifndef OSTARA_ACQUIRE_DEVICE_SPECIFIC_FEATURES_H
#define OSTARA_ACQUIRE_DEVICE_SPECIFIC_FEATURES_H

#include "ostara/acquire/Component.h"
#include "ostara/acquire/Device.h"

#include <memory>
#include <string>
#include <vector>

namespace Ostara {
namespace acquire {

/// Output format and scaler of a capture setting ("ImageDestination").
class ImageDestination : public ComponentCollection {
public:
    explicit ImageDestination(Device* pDev, const std::string& settingName = "Base");

    EnumPropertyI<TImageDestinationPixelFormat> PixelFormat;
    EnumPropertyI<TScalerMode> ScalerMode;
    EnumPropertyI<TScalerInterpolationMode> ScalerInterpolationMode;
    PropertyI ImageWidth;
    PropertyI ImageHeight;
};

/// The automatic exposure and gain controller of a device-specific camera (the group "AutoControlParameters" below a
/// given list). When the group is missing every member stays unbound and isAvailable() is false.
class AutoControlParameters : public ComponentCollection {
public:
    explicit AutoControlParameters(HOBJ hList);
    bool isAvailable() const { return available_; }

    // "Aoi"
    PropertyI H;
    PropertyI X;
    PropertyI Y;
    PropertyI W;
    EnumPropertyI<TAoiMode> AoiMode;
    PropertyI DesiredAverageGreyValue;
    EnumPropertyI<TAutoControlSpeed> ControllerSpeed;
    // "ControllerParameter"
    PropertyF ControllerGain;
    PropertyF IntegralTime_ms;
    PropertyF DerivativeTime_ms;
    PropertyI ControllerDelay_Images;
    PropertyF GainLowerLimit_dB;
    PropertyF GainUpperLimit_dB;
    PropertyI ExposeLowerLimit_us;
    PropertyI ExposeUpperLimit_us;

private:
    bool available_ = false;
};

/// One knee point of the HDR mode.
class HDRKneePoint : public ComponentCollection {
public:
    explicit HDRKneePoint(HOBJ hList);

    PropertyI HDRControlVoltage_mV;
    PropertyI HDRExposure_ppm;
};

/// The HDR mode of a device-specific camera (the group "HDRControl" below a given list) with its knee points. Copies
/// share the knee point objects.
class HDRControl : public ComponentCollection {
public:
    explicit HDRControl(HOBJ hList);
    bool isAvailable() const { return pRecord_->available; }
    unsigned int getHDRKneePointCount() const { return static_cast<unsigned int>(pRecord_->kneePoints.size()); }
    /// std::out_of_range past the end.
    HDRKneePoint& getHDRKneePoint(unsigned int index) const { return *pRecord_->kneePoints.at(index); }

    PropertyIBoolean HDREnable;
    EnumPropertyI<TCameraHDRMode> HDRMode;
    PropertyI HDRKneePointCount;

private:
    struct Record {
        bool available = false;
        std::vector<std::unique_ptr<HDRKneePoint>> kneePoints;
        HOBJ hRoot = TZDM_INVALID_HANDLE;
    };
    std::shared_ptr<Record> pRecord_;
};

/// One user white balance set ("WhiteBalanceSettings-n").
class WhiteBalanceSettings : public ComponentCollection {
public:
    explicit WhiteBalanceSettings(HOBJ hList);

    EnumPropertyI<TAoiMode> WBAoiMode;
    // "WBAoi"
    PropertyI H;
    PropertyI X;
    PropertyI Y;
    PropertyI W;
    PropertyF TotalGain;
    PropertyF RedGain;
    PropertyF GreenGain;
    PropertyF BlueGain;
    EnumPropertyI<TBayerWhiteBalanceResult> WBResult;
};

/// Gain and offset of one channel ("GainOffsetKneeChannels/Channel-n").
class GainOffsetKneeChannelParameters : public ComponentCollection {
public:
    explicit GainOffsetKneeChannelParameters(HOBJ hList);

    PropertyF Gain;
    PropertyF Offset_pc;
};

/// Mirroring of one channel ("MirrorChannels/Channel-n").
class MirrorParameters : public ComponentCollection {
public:
    explicit MirrorParameters(HOBJ hList);

    EnumPropertyI<TMirrorMode> MirrorMode;
};

/// One host look-up table ("LUTs/LUT-n").
class LUTParameters : public ComponentCollection {
public:
    explicit LUTParameters(HOBJ hList);

    PropertyF Gamma;
    PropertyF GammaAlpha;
    EnumPropertyI<TLUTGammaMode> GammaMode;
    PropertyI GammaStartThreshold;
    PropertyI ValueCount;
    PropertyI InputValues;
    PropertyI OutputValues;
    PropertyI DirectValues;
};

/// The host image processing of a capture setting ("ImageProcessing") with its per-set and per-channel parameter
/// objects. Copies share those objects.
class ImageProcessing : public ComponentCollection {
public:
    explicit ImageProcessing(Device* pDev, const std::string& settingName = "Base");

    unsigned int getWBUserSettingsCount() const { return count(pRecord_->whiteBalanceSettings); }
    /// The white balance set "WhiteBalanceSettings-(index + 1)"; std::out_of_range past the end.
    WhiteBalanceSettings& getWBUserSetting(unsigned int index) const {
        return *pRecord_->whiteBalanceSettings.at(index);
    }
    unsigned int getGainOffsetKneeChannelCount() const { return count(pRecord_->gainOffsetKneeChannels); }
    GainOffsetKneeChannelParameters& getGainOffsetKneeChannelParameter(unsigned int index) const {
        return *pRecord_->gainOffsetKneeChannels.at(index);
    }
    unsigned int getMirrorParameterCount() const { return count(pRecord_->mirrorChannels); }
    MirrorParameters& getMirrorParameter(unsigned int index) const { return *pRecord_->mirrorChannels.at(index); }
    unsigned int getLUTParameterCount() const { return count(pRecord_->luts); }
    LUTParameters& getLUTParameter(unsigned int index) const { return *pRecord_->luts.at(index); }

    /// Writes the colour twist rows of a saturation change: 1.0 leaves colours unchanged, 0.0 gives grey.
    void setSaturation(double K) const;

    // Root of the group.
    EnumPropertyI<TColorProcessingMode> ColorProcessing;
    EnumPropertyI<TBayerConversionMode> BayerConversionMode;
    EnumPropertyI<TWhiteBalanceParameter> WhiteBalance;
    EnumPropertyI<TWhiteBalanceCalibrationMode> WhiteBalanceCalibration;
    EnumPropertyI<TImageProcessingFilter> Filter;
    // "Mirror"
    EnumPropertyI<TMirrorOperationMode> MirrorOperationMode;
    EnumPropertyI<TMirrorMode> MirrorModeGlobal;
    // "DefectivePixelsFilter"
    EnumPropertyI<TDefectivePixelsFilterMode> DefectivePixelsFilterMode; // "Mode"
    PropertyI LeakyPixelDeviation_ADCLimit;
    PropertyI ColdPixelDeviation_pc;
    PropertyI DefectivePixelsFound;
    // "FlatFieldFilter"
    EnumPropertyI<TFlatFieldFilterCorrectionMode> FlatFieldFilterCorrectionMode; // "CorrectionMode"
    EnumPropertyI<TFlatFieldFilterMode> FlatFieldFilterMode;                     // "Mode"
    PropertyI FlatFieldFilterCalibrationImageCount;                              // "CalibrationImageCount"
    // "DarkCurrentFilter"
    EnumPropertyI<TDarkCurrentFilterMode> DarkCurrentFilterMode; // "Mode"
    PropertyI DarkCurrentFilterCalibrationImageCount;            // "CalibrationImageCount"
    // "GainOffsetKnee"
    PropertyIBoolean GainOffsetKneeEnable;
    PropertyF GainOffsetKneeMasterOffset_pc;
    // "LUTOperations"
    PropertyIBoolean LUTEnable;
    EnumPropertyI<TLUTMode> LUTMode;
    EnumPropertyI<TLUTInterpolationMode> LUTInterpolationMode;
    EnumPropertyI<TLUTImplementation> LUTImplementation;
    EnumPropertyI<TLUTMapping> LUTMappingHardware;
    EnumPropertyI<TLUTMapping> LUTMappingSoftware;
    // "TapSort"
    PropertyIBoolean TapSortEnable;
    // "ChannelSplit"
    PropertyIBoolean ChannelSplitEnable;
    EnumPropertyI<TChannelSplitMode> ChannelSplitMode;
    PropertyI ChannelSplitChannelIndex;
    PropertyIBoolean ChannelSplitDeinterlaceEnable;
    // "ColorTwist"
    PropertyIBoolean ColorTwistInputCorrectionMatrixEnable;
    EnumPropertyI<TColorTwistInputCorrectionMatrixMode> ColorTwistInputCorrectionMatrixMode;
    PropertyF ColorTwistInputCorrectionMatrixRow0;
    PropertyF ColorTwistInputCorrectionMatrixRow1;
    PropertyF ColorTwistInputCorrectionMatrixRow2;
    PropertyIBoolean ColorTwistEnable;
    PropertyF ColorTwistRow0;
    PropertyF ColorTwistRow1;
    PropertyF ColorTwistRow2;
    PropertyIBoolean ColorTwistOutputCorrectionMatrixEnable;
    EnumPropertyI<TColorTwistOutputCorrectionMatrixMode> ColorTwistOutputCorrectionMatrixMode;
    PropertyF ColorTwistOutputCorrectionMatrixRow0;
    PropertyF ColorTwistOutputCorrectionMatrixRow1;
    PropertyF ColorTwistOutputCorrectionMatrixRow2;
    PropertyF ColorTwistResultingMatrixRow0;
    PropertyF ColorTwistResultingMatrixRow1;
    PropertyF ColorTwistResultingMatrixRow2;
    // "FormatReinterpreter"
    PropertyIBoolean FormatReinterpreterEnable;
    EnumPropertyI<TImageBufferFormatReinterpreterMode> FormatReinterpreterMode;
    // "Rotation"
    PropertyIBoolean RotationEnable;
    PropertyF RotationAngle;

private:
    struct Record {
        std::vector<std::unique_ptr<GainOffsetKneeChannelParameters>> gainOffsetKneeChannels;
        std::vector<std::unique_ptr<LUTParameters>> luts;
        std::vector<std::unique_ptr<MirrorParameters>> mirrorChannels;
        std::vector<std::unique_ptr<WhiteBalanceSettings>> whiteBalanceSettings;
    };
    template <typename T> static unsigned int count(const std::vector<T>& v) {
        return static_cast<unsigned int>(v.size());
    }
    std::shared_ptr<Record> pRecord_;
};

/// The features every capture setting of the device-specific layout has: its parent and the request timeout.
class BasicDeviceSettings : public ComponentCollection {
public:
    explicit BasicDeviceSettings(Device* pDev, const std::string& settingName = "Base");

    PropertyS BasedOn;                // below the capture setting itself
    PropertyI ImageRequestTimeout_ms; // below "Camera"
};

/// The camera settings every device-specific camera has ("Camera").
class CameraSettingsBase : public BasicDeviceSettings {
public:
    explicit CameraSettingsBase(Device* pDev, const std::string& settingName = "Base");

    // "Aoi"
    PropertyI H;
    PropertyI X;
    PropertyI Y;
    PropertyI W;
    EnumPropertyI<TImageBufferPixelFormat> PixelFormat;
};

/// The camera settings of the Aviary device family.
class CameraSettingsAviaryDevice : public CameraSettingsBase {
public:
    explicit CameraSettingsAviaryDevice(Device* pDev, const std::string& settingName = "Base");

    EnumPropertyI<TAutoControlMode> AutoControlMode;
    EnumPropertyI<TAutoGainControl> AutoGainControl;
    EnumPropertyI<TAutoExposureControl> AutoExposeControl;
    PropertyF Gain_dB;
    PropertyF Offset_pc;
    EnumPropertyI<TCameraPixelClock> PixelClock_KHz;
    EnumPropertyI<TCameraExposeMode> ExposeMode;
    PropertyI Expose_us;
    EnumPropertyI<TCameraBinningMode> BinningMode;
    EnumPropertyI<TCameraTestMode> TestMode;
    EnumPropertyI<TCameraTriggerMode> TriggerMode;
    PropertyI FrameDelay_us;
    AutoControlParameters autoControlParameters;
};

/// The camera settings of the Kestrel family.
class CameraSettingsKestrel : public CameraSettingsAviaryDevice {
public:
    explicit CameraSettingsKestrel(Device* pDev, const std::string& settingName = "Base");

    HDRControl hdrControl;
    EnumPropertyI<TAutoOffsetCalibration> OffsetAutoCalibration;
    PropertyF OffsetCorrection_pc;
    PropertyI OffsetAutoBlackLevel;
    EnumPropertyI<TKestrelOffsetAutoBlackSpeed> OffsetAutoBlackSpeed;
    PropertyI LineDelay_clk;
    EnumPropertyI<TDeviceAdvancedOptions> AdvancedOptions;
    PropertyI FlashToExposeDelay_us;
    EnumPropertyI<TCameraFlashMode> FlashMode;
    EnumPropertyI<TCameraFlashType> FlashType;
    EnumPropertyI<TCameraShutterMode> ShutterMode;
    EnumPropertyI<TCameraTriggerSource> TriggerSource;
    EnumPropertyI<TKestrelSensorTiming> SensorTimingMode;
};

} // namespace acquire
} // namespace Ostara

#endif
