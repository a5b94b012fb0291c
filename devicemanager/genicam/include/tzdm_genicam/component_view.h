// How a camera feature looks as a component of the device manager: kind, name, flags, dictionary, limits and value,
// in the device manager's own codes. The component engine copies these fields into its component; after a change
// report it asks again and copies what differs.
#pragma once

#include "tzdm_genicam/feature_model.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tzdm::genicam {

struct ComponentView {
    int kind = 0;     ///< TComponentKind: ckList, ckInt64Property (integers, enumerations), ckIntProperty (booleans),
                      ///< ckFloatProperty, ckStringProperty (strings; registers with cflBinaryData), ckMethod
    std::string name; ///< the feature name; commands carry their signature: "TriggerSoftware@i"
    std::string displayName;
    std::string description; ///< the camera's description, else its tool tip
    unsigned flags = 0;      ///< cflReadable, cflWriteable, cflInvisible, cflBinaryData, cflFixedSize, cflSelector
    int visibility = 0;      ///< TComponentVisibility
    int representation = 0;  ///< TValueRepresentation
    std::vector<std::pair<std::string, std::int64_t>> dictionary; ///< available entries in the camera's order
    bool hasMin = false, hasMax = false, hasStep = false;
    std::int64_t intMin = 0, intMax = 0, intStep = 0;
    double floatMin = 0.0, floatMax = 0.0, floatStep = 0.0;
    std::int64_t intValue = 0;
    double floatValue = 0.0;
    std::string stringValue;    ///< strings and register bytes
    unsigned maxBinarySize = 0; ///< registers: the register length
};

/// The component of `info` in state `state`. `lost`: the camera is gone (nothing is writable).
ComponentView componentView(const FeatureInfo& info, const FeatureState& state, bool lost = false);

} // namespace tzdm::genicam
