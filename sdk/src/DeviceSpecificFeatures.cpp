/*
 * Binds device-specific feature groups to their components in the driver's property tree. Each
 * constructor uses a detail::FeatureBinder that resolves names under a current search base and
 * binds members to them. The binder moves down into a sub-list by name and back up to the group
 * root between groups. Optional groups are probed with find before the binder moves into them.
 * Nested or repeated lists become separate parameter objects, held in a shared Record or as
 * members. The camera-settings classes build on one another through their constructors, each
 * adding its bindings under the "Camera" list that BasicDeviceSettings sets as hRoot_.
 */
#include "ostara/acquire/DeviceSpecificFeatures.h"

#include "FeatureBinder.h"

namespace Ostara {
namespace acquire {

// ---------------------------------------------------------------------------------------------------------------------
// ImageDestination
// ---------------------------------------------------------------------------------------------------------------------

ImageDestination::ImageDestination(Device* pDev, const std::string& settingName) : ComponentCollection(pDev) {
    // The binder starts at the "ImageDestination" part of the named setting for this device, and
    // hRoot_ takes that base.
    const detail::FeatureBinder b(pDev, settingName, "ImageDestination");
    hRoot_ = b.searchBase();
    b.bind(PixelFormat, "PixelFormat");
    b.bind(ScalerMode, "ScalerMode");
    b.bind(ScalerInterpolationMode, "ScalerInterpolationMode");
    b.bind(ImageWidth, "ImageWidth");
    b.bind(ImageHeight, "ImageHeight");
}

// ---------------------------------------------------------------------------------------------------------------------
// List-bound parameter groups
// ---------------------------------------------------------------------------------------------------------------------

AutoControlParameters::AutoControlParameters(HOBJ hList) : ComponentCollection(TZDM_INVALID_HANDLE) {
    // hRoot_ starts invalid and is set only when the group is found, so an absent group leaves
    // both hRoot_ and available_ unchanged.
    detail::FeatureBinder b(hList);
    const HOBJ hGroup = b.find("AutoControlParameters");
    if (hGroup == TZDM_INVALID_HANDLE) {
        return;
    }
    hRoot_ = hGroup;
    b.moveTo(hGroup);
    b.bind(AoiMode, "AoiMode");
    b.bind(DesiredAverageGreyValue, "DesiredAverageGreyValue");
    b.bind(ControllerSpeed, "ControllerSpeed");
    b.bind(ControllerDelay_Images, "ControllerDelay_Images");
    b.bind(GainLowerLimit_dB, "GainLowerLimit_dB");
    b.bind(GainUpperLimit_dB, "GainUpperLimit_dB");
    b.bind(ExposeLowerLimit_us, "ExposeLowerLimit_us");
    b.bind(ExposeUpperLimit_us, "ExposeUpperLimit_us");
    // find looks in the current base, which is hGroup here, so the sub-list must be a direct child
    // of AutoControlParameters.
    if (b.find("ControllerParameter") != TZDM_INVALID_HANDLE) {
        b.moveTo(hGroup, "ControllerParameter");
        b.bind(ControllerGain, "ControllerGain");
        b.bind(IntegralTime_ms, "IntegralTime_ms");
        b.bind(DerivativeTime_ms, "DerivativeTime_ms");
    }
    // Returns the base to the group, so the "Aoi" lookup that follows searches
    // AutoControlParameters rather than ControllerParameter.
    b.moveTo(hGroup);
    if (b.find("Aoi") != TZDM_INVALID_HANDLE) {
        b.moveTo(hGroup, "Aoi");
        b.bind(H, "H");
        b.bind(X, "X");
        b.bind(Y, "Y");
        b.bind(W, "W");
    }
    // Set even when one or both optional sub-lists were missing.
    available_ = true;
}

HDRKneePoint::HDRKneePoint(HOBJ hList) : ComponentCollection(hList) {
    const detail::FeatureBinder b(hList);
    b.bind(HDRControlVoltage_mV, "HDRControlVoltage_mV");
    b.bind(HDRExposure_ppm, "HDRExposure_ppm");
}

// pRecord_ is created before the group is looked up, so even an absent HDRControl has a Record,
// with available left at its default.
HDRControl::HDRControl(HOBJ hList) : ComponentCollection(TZDM_INVALID_HANDLE), pRecord_(std::make_shared<Record>()) {
    detail::FeatureBinder b(hList);
    const HOBJ hGroup = b.find("HDRControl");
    if (hGroup == TZDM_INVALID_HANDLE) {
        return;
    }
    hRoot_ = hGroup;
    pRecord_->hRoot = hGroup;
    b.moveTo(hGroup);
    b.bind(HDREnable, "HDREnable");
    b.bind(HDRMode, "HDRMode");
    b.bind(HDRKneePointCount, "HDRKneePointCount");
    const HOBJ hKneePoints = b.find("HDRKneePoints");
    // Knee points are read only when OBJ_CheckHandle returns 0 for the found handle; otherwise the
    // Record holds no knee points but is still marked available.
    if (OBJ_CheckHandle(hKneePoints, 2) == 0) {
        // One HDRKneePoint for each child of the knee-point list, in child order; each child is
        // itself the list its two properties are bound in.
        for (Component kneePoint = ComponentList(hKneePoints).firstChild(); kneePoint.isValid(); ++kneePoint) {
            pRecord_->kneePoints.push_back(std::make_unique<HDRKneePoint>(kneePoint.hObj()));
        }
    }
    pRecord_->available = true;
}

WhiteBalanceSettings::WhiteBalanceSettings(HOBJ hList) : ComponentCollection(hList) {
    detail::FeatureBinder b(hList);
    b.bind(WBAoiMode, "WBAoiMode");
    b.bind(TotalGain, "TotalGain");
    b.bind(RedGain, "RedGain");
    b.bind(GreenGain, "GreenGain");
    b.bind(BlueGain, "BlueGain");
    b.bind(WBResult, "WBResult");
    // Unlike "Aoi" elsewhere, "WBAoi" is not probed with find first, so a missing sub-list reaches
    // moveTo's error path.
    b.moveTo(hList, "WBAoi");
    b.bind(H, "H");
    b.bind(X, "X");
    b.bind(Y, "Y");
    b.bind(W, "W");
}

GainOffsetKneeChannelParameters::GainOffsetKneeChannelParameters(HOBJ hList) : ComponentCollection(hList) {
    const detail::FeatureBinder b(hList);
    b.bind(Gain, "Gain");
    b.bind(Offset_pc, "Offset_pc");
}

MirrorParameters::MirrorParameters(HOBJ hList) : ComponentCollection(hList) {
    const detail::FeatureBinder b(hList);
    b.bind(MirrorMode, "MirrorMode");
}

LUTParameters::LUTParameters(HOBJ hList) : ComponentCollection(hList) {
    const detail::FeatureBinder b(hList);
    b.bind(Gamma, "Gamma");
    b.bind(GammaAlpha, "GammaAlpha");
    b.bind(GammaMode, "GammaMode");
    b.bind(GammaStartThreshold, "GammaStartThreshold");
    b.bind(ValueCount, "ValueCount");
    b.bind(InputValues, "InputValues");
    b.bind(OutputValues, "OutputValues");
    b.bind(DirectValues, "DirectValues");
}

// ---------------------------------------------------------------------------------------------------------------------
// ImageProcessing
// ---------------------------------------------------------------------------------------------------------------------

namespace {

/// Appends one object per numbered list prefix + n, n = first, first + 1, ... until the first number without list.
template <typename T>
void collectNumbered(detail::FeatureBinder& b, const std::string& prefix, int first,
                     std::vector<std::unique_ptr<T>>& objects) {
    for (int i = first;; ++i) {
        // find resolves against the binder's current base, so the caller must move the binder to
        // the list holding the numbered entries.
        const HOBJ h = b.find(prefix + std::to_string(i));
        if (h == TZDM_INVALID_HANDLE) {
            return;
        }
        objects.push_back(std::make_unique<T>(h));
    }
}

} // namespace

ImageProcessing::ImageProcessing(Device* pDev, const std::string& settingName)
    : ComponentCollection(pDev), pRecord_(std::make_shared<Record>()) {
    detail::FeatureBinder b(pDev, settingName, "ImageProcessing");
    const HOBJ hRoot = b.searchBase();
    hRoot_ = hRoot;
    // Binds a group's members inside its sub-list when the group exists; the search base returns to the root.
    auto group = [&](const char* name, auto&& bindMembers) {
        if (b.find(name) != TZDM_INVALID_HANDLE) {
            b.moveTo(hRoot, name);
            bindMembers();
            b.moveTo(hRoot);
        }
    };

    // Top-level members bound directly at the ImageProcessing root, before any group changes the
    // base.
    b.bind(ColorProcessing, "ColorProcessing");
    b.bind(BayerConversionMode, "BayerConversionMode");
    b.bind(WhiteBalance, "WhiteBalance");
    b.bind(WhiteBalanceCalibration, "WhiteBalanceCalibration");
    b.bind(Filter, "Filter");
    group("Mirror", [&] {
        b.bind(MirrorOperationMode, "MirrorOperationMode");
        b.bind(MirrorModeGlobal, "MirrorModeGlobal");
    });
    group("DefectivePixelsFilter", [&] {
        // "Mode" resolves inside DefectivePixelsFilter because the base was moved there;
        // FlatFieldFilter and DarkCurrentFilter get their own "Mode" the same way.
        b.bind(DefectivePixelsFilterMode, "Mode");
        b.bind(LeakyPixelDeviation_ADCLimit, "LeakyPixelDeviation_ADCLimit");
        b.bind(ColdPixelDeviation_pc, "ColdPixelDeviation_pc");
        b.bind(DefectivePixelsFound, "DefectivePixelsFound");
    });
    group("FlatFieldFilter", [&] {
        b.bind(FlatFieldFilterMode, "Mode");
        b.bind(FlatFieldFilterCorrectionMode, "CorrectionMode");
        b.bind(FlatFieldFilterCalibrationImageCount, "CalibrationImageCount");
    });
    group("DarkCurrentFilter", [&] {
        b.bind(DarkCurrentFilterMode, "Mode");
        b.bind(DarkCurrentFilterCalibrationImageCount, "CalibrationImageCount");
    });
    group("GainOffsetKnee", [&] {
        b.bind(GainOffsetKneeEnable, "GainOffsetKneeEnable");
        b.bind(GainOffsetKneeMasterOffset_pc, "GainOffsetKneeMasterOffset_pc");
    });
    group("LUTOperations", [&] {
        b.bind(LUTEnable, "LUTEnable");
        b.bind(LUTMode, "LUTMode");
        b.bind(LUTInterpolationMode, "LUTInterpolationMode");
        b.bind(LUTImplementation, "LUTImplementation");
        b.bind(LUTMappingHardware, "LUTMappingHardware");
        b.bind(LUTMappingSoftware, "LUTMappingSoftware");
    });
    group("TapSort", [&] { b.bind(TapSortEnable, "TapSortEnable"); });
    group("ChannelSplit", [&] {
        b.bind(ChannelSplitEnable, "ChannelSplitEnable");
        b.bind(ChannelSplitMode, "ChannelSplitMode");
        b.bind(ChannelSplitChannelIndex, "ChannelSplitChannelIndex");
        b.bind(ChannelSplitDeinterlaceEnable, "ChannelSplitDeinterlaceEnable");
    });
    group("ColorTwist", [&] {
        b.bind(ColorTwistInputCorrectionMatrixEnable, "ColorTwistInputCorrectionMatrixEnable");
        b.bind(ColorTwistInputCorrectionMatrixMode, "ColorTwistInputCorrectionMatrixMode");
        b.bind(ColorTwistInputCorrectionMatrixRow0, "ColorTwistInputCorrectionMatrixRow0");
        b.bind(ColorTwistInputCorrectionMatrixRow1, "ColorTwistInputCorrectionMatrixRow1");
        b.bind(ColorTwistInputCorrectionMatrixRow2, "ColorTwistInputCorrectionMatrixRow2");
        b.bind(ColorTwistEnable, "ColorTwistEnable");
        b.bind(ColorTwistRow0, "ColorTwistRow0");
        b.bind(ColorTwistRow1, "ColorTwistRow1");
        b.bind(ColorTwistRow2, "ColorTwistRow2");
        b.bind(ColorTwistOutputCorrectionMatrixEnable, "ColorTwistOutputCorrectionMatrixEnable");
        b.bind(ColorTwistOutputCorrectionMatrixMode, "ColorTwistOutputCorrectionMatrixMode");
        b.bind(ColorTwistOutputCorrectionMatrixRow0, "ColorTwistOutputCorrectionMatrixRow0");
        b.bind(ColorTwistOutputCorrectionMatrixRow1, "ColorTwistOutputCorrectionMatrixRow1");
        b.bind(ColorTwistOutputCorrectionMatrixRow2, "ColorTwistOutputCorrectionMatrixRow2");
        b.bind(ColorTwistResultingMatrixRow0, "ColorTwistResultingMatrixRow0");
        b.bind(ColorTwistResultingMatrixRow1, "ColorTwistResultingMatrixRow1");
        b.bind(ColorTwistResultingMatrixRow2, "ColorTwistResultingMatrixRow2");
    });
    group("FormatReinterpreter", [&] {
        b.bind(FormatReinterpreterEnable, "FormatReinterpreterEnable");
        b.bind(FormatReinterpreterMode, "FormatReinterpreterMode");
    });
    group("Rotation", [&] {
        b.bind(RotationEnable, "RotationEnable");
        b.bind(RotationAngle, "RotationAngle");
    });

    // Numbered from 1 at the root, so an entry "WhiteBalanceSettings-0" would not be collected.
    collectNumbered(b, "WhiteBalanceSettings-", 1, pRecord_->whiteBalanceSettings);
    // The per-channel lists below an existing group are mandatory: moveTo raises when they are missing.
    group("GainOffsetKnee", [&] {
        b.moveTo(b.searchBase(), "GainOffsetKneeChannels");
        // Channels are numbered from 0 and stop at the first missing index.
        collectNumbered(b, "Channel-", 0, pRecord_->gainOffsetKneeChannels);
    });
    group("Mirror", [&] {
        b.moveTo(b.searchBase(), "MirrorChannels");
        collectNumbered(b, "Channel-", 0, pRecord_->mirrorChannels);
    });
    group("LUTOperations", [&] {
        b.moveTo(b.searchBase(), "LUTs");
        // Mirror channels and LUTs follow the same pattern: the sub-list is entered and the
        // numbered entries under it are collected, with LUTs using the prefix "LUT-".
        collectNumbered(b, "LUT-", 0, pRecord_->luts);
    });
}

// Builds the colour-twist matrix for saturation K. Each row sums to 1 for any K, because the
// off-diagonal terms add up to what the diagonal drops. Example: K = 1 gives the identity matrix,
// and K = 0 gives three identical rows {0.299, 0.587, 0.114}, the same weighted sum in every
// channel, which is grey.
void ImageProcessing::setSaturation(double K) const {
    const double L = 1.0 - K;
    ColorTwistRow0.write(std::vector<double>{0.299 + 0.701 * K, 0.587 * L, 0.114 * L}, true, 0);
    ColorTwistRow1.write(std::vector<double>{0.299 * L, 0.587 + 0.413 * K, 0.114 * L}, true, 0);
    ColorTwistRow2.write(std::vector<double>{0.299 * L, 0.587 * L, 0.114 + 0.886 * K}, true, 0);
}

// ---------------------------------------------------------------------------------------------------------------------
// Camera settings of the device-specific layout
// ---------------------------------------------------------------------------------------------------------------------

BasicDeviceSettings::BasicDeviceSettings(Device* pDev, const std::string& settingName) : ComponentCollection(pDev) {
    // An empty group name leaves the base at the setting itself, where "BasedOn" lives. The
    // "Camera" list is then entered, which is mandatory, and it becomes hRoot_ for the derived
    // classes.
    detail::FeatureBinder b(pDev, settingName, "");
    b.bind(BasedOn, "BasedOn");
    b.moveTo(b.searchBase(), "Camera");
    hRoot_ = b.searchBase();
    b.bind(ImageRequestTimeout_ms, "ImageRequestTimeout_ms");
}

CameraSettingsBase::CameraSettingsBase(Device* pDev, const std::string& settingName)
    : BasicDeviceSettings(pDev, settingName) {
    // The base constructor has already run, so hRoot_ is the "Camera" list and every name here
    // resolves inside it.
    detail::FeatureBinder b(hRoot_);
    b.bind(PixelFormat, "PixelFormat");
    // "Aoi" is optional here; cameras without it keep H, X, Y and W unbound.
    if (b.find("Aoi") != TZDM_INVALID_HANDLE) {
        b.moveTo(hRoot_, "Aoi");
        b.bind(H, "H");
        b.bind(X, "X");
        b.bind(Y, "Y");
        b.bind(W, "W");
    }
}

CameraSettingsAviaryDevice::CameraSettingsAviaryDevice(Device* pDev, const std::string& settingName)
    : CameraSettingsBase(pDev, settingName), autoControlParameters(hRoot_) {
    const detail::FeatureBinder b(hRoot_);
    b.bind(AutoControlMode, "AutoControlMode");
    b.bind(AutoGainControl, "AutoGainControl");
    b.bind(AutoExposeControl, "AutoExposeControl");
    b.bind(Gain_dB, "Gain_dB");
    b.bind(Offset_pc, "Offset_pc");
    b.bind(PixelClock_KHz, "PixelClock_KHz");
    b.bind(ExposeMode, "ExposeMode");
    b.bind(Expose_us, "Expose_us");
    b.bind(BinningMode, "BinningMode");
    b.bind(TestMode, "TestMode");
    b.bind(TriggerMode, "TriggerMode");
    b.bind(FrameDelay_us, "FrameDelay_us");
}

CameraSettingsKestrel::CameraSettingsKestrel(Device* pDev, const std::string& settingName)
    : CameraSettingsAviaryDevice(pDev, settingName), hdrControl(hRoot_) {
    const detail::FeatureBinder b(hRoot_);
    b.bind(OffsetAutoCalibration, "OffsetAutoCalibration");
    b.bind(OffsetCorrection_pc, "OffsetCorrection_pc");
    b.bind(OffsetAutoBlackLevel, "OffsetAutoBlackLevel");
    b.bind(OffsetAutoBlackSpeed, "OffsetAutoBlackSpeed");
    b.bind(LineDelay_clk, "LineDelay_clk");
    b.bind(AdvancedOptions, "AdvancedOptions");
    b.bind(FlashToExposeDelay_us, "FlashToExposeDelay_us");
    b.bind(FlashMode, "FlashMode");
    b.bind(FlashType, "FlashType");
    b.bind(ShutterMode, "ShutterMode");
    b.bind(TriggerSource, "TriggerSource");
    b.bind(SensorTimingMode, "SensorTimingMode");
}

} // namespace acquire
} // namespace Ostara
