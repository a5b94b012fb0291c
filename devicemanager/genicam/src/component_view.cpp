/*
 * Converts one feature's fixed description and its last snapshot state into the device manager's
 * ComponentView: the component kind, access and visibility flags, the current value, and the
 * limits or dictionary that apply to its kind. It reads only the FeatureInfo and FeatureState it
 * is given and never touches the camera.
 */
#include "tzdm_genicam/component_view.h"

#include "tzDeviceManager.h"

namespace tzdm::genicam {

ComponentView componentView(const FeatureInfo& info, const FeatureState& state, bool lost) {
    ComponentView view;
    view.name = info.name;
    view.displayName = info.displayName;
    // Falls back to the tooltip when the camera gives no description.
    view.description = info.description.empty() ? info.tooltip : info.description;
    view.visibility = info.visibility;
    view.representation = info.representation;

    switch (info.kind) {
    case FeatureKind::Category:
        view.kind = ckList;
        break;
    case FeatureKind::Integer:
    case FeatureKind::Enumeration:
        view.kind = ckInt64Property;
        break;
    case FeatureKind::Boolean:
        view.kind = ckIntProperty;
        break;
    case FeatureKind::Float:
        view.kind = ckFloatProperty;
        break;
    case FeatureKind::String:
    case FeatureKind::Register:
        view.kind = ckStringProperty;
        break;
    case FeatureKind::Command:
        view.kind = ckMethod;
        // Command names get the "@i" suffix.
        view.name += "@i";
        break;
    }

    // Categories get no access or size flags. Commands may still be readable or writable but are
    // not fixed-size.
    if (info.kind != FeatureKind::Category) {
        if (isReadable(info)) {
            view.flags |= cflReadable;
        }
        // A lost camera clears only the writeable flag, so the last snapshot value is still shown
        // as readable.
        if (!lost && isWritable(info, state)) {
            view.flags |= cflWriteable;
        }
        if (info.kind != FeatureKind::Command) {
            view.flags |= cflFixedSize; // one value
        }
    }
    // This applies to categories too.
    if (!state.available || !state.implemented) {
        view.flags |= cflInvisible;
    }
    if (info.selector) {
        view.flags |= cflSelector;
    }

    switch (info.kind) {
    case FeatureKind::Integer:
        view.intValue = state.intValue;
        view.hasMin = state.intMin.has_value();
        view.hasMax = state.intMax.has_value();
        view.hasStep = state.intInc.has_value();
        // A missing limit reads as 0 with its has-flag false, so consumers must check
        // hasMin/hasMax/hasStep first.
        view.intMin = state.intMin.value_or(0);
        view.intMax = state.intMax.value_or(0);
        view.intStep = state.intInc.value_or(0);
        break;
    case FeatureKind::Enumeration:
        view.intValue = state.intValue;
        // Only currently available entries are listed, in XML order, and out-of-range indices are
        // skipped. Example: availableEntries {0, 2} over three entries yields entries 0 and 2.
        for (std::uint16_t k : state.availableEntries) {
            if (k < info.entries.size()) {
                view.dictionary.emplace_back(info.entries[k].name, info.entries[k].value);
            }
        }
        break;
    case FeatureKind::Boolean:
        view.intValue = state.intValue;
        view.dictionary = {{"Off", 0}, {"On", 1}};
        break;
    case FeatureKind::Float:
        view.floatValue = state.floatValue;
        view.hasMin = state.floatMin.has_value();
        view.hasMax = state.floatMax.has_value();
        view.hasStep = state.floatInc.has_value();
        view.floatMin = state.floatMin.value_or(0.0);
        view.floatMax = state.floatMax.value_or(0.0);
        view.floatStep = state.floatInc.value_or(0.0);
        break;
    case FeatureKind::String:
        view.stringValue = state.stringValue;
        break;
    case FeatureKind::Register:
        view.stringValue = state.stringValue;
        view.flags |= cflBinaryData;
        // A non-positive maxLength gives a size of 0.
        view.maxBinarySize = state.maxLength > 0 ? static_cast<unsigned>(state.maxLength) : 0u;
        break;
    case FeatureKind::Category:
    case FeatureKind::Command:
        break;
    }
    return view;
}

} // namespace tzdm::genicam
