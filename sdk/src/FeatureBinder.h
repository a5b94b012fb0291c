// Internal helper of the feature binding classes.
#ifndef OSTARA_ACQUIRE_FEATURE_BINDER_H
#define OSTARA_ACQUIRE_FEATURE_BINDER_H

#include "ostara/acquire/Device.h"

#include <string>

namespace Ostara {
namespace acquire {
namespace detail {

/// Binds the members of one feature binding class by name below a search base.
class FeatureBinder {
public:
    /// Locates the capture setting list settingName of the device (opening it when needed) and, when path is not
    /// empty, moves the search base to the list path names below it. Both steps raise when the list is missing.
    FeatureBinder(Device* pDev, const std::string& settingName, const std::string& path) {
        locator_.bindSearchBaseList(pDev, dmltSetting, settingName);
        if (!path.empty()) {
            locator_.bindSearchBase(locator_.hObj(), path);
        }
    }
    /// A binder on a given list.
    explicit FeatureBinder(HOBJ hList) { locator_.bindSearchBase(hList); }

    /// Binds the feature name found anywhere below the search base; -1 when there is none.
    bool bind(Component& member, const char* name) const { return locator_.bindComponent(member, name); }
    /// Binds name, or elseName when the device has no feature name.
    bool bind(Component& member, const char* name, const char* elseName) const {
        return locator_.bindComponent(member, name) || locator_.bindComponent(member, elseName);
    }
    /// The handle of name below the search base, -1 when there is none.
    HOBJ find(const std::string& name) const { return locator_.findComponent(name); }
    /// Moves the search base to the list path names below base (empty path: to base itself); raises when missing.
    void moveTo(HOBJ base, const std::string& path = "") { locator_.bindSearchBase(base, path); }
    HOBJ searchBase() const { return locator_.searchbase_id(); }

private:
    /// A device locator also serves plain lists: its search base is all the binding needs.
    DeviceComponentLocator locator_;
};

} // namespace detail
} // namespace acquire
} // namespace Ostara

#endif
