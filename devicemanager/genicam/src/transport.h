// Opening cameras on their transport (internal).
#pragma once

#include "tzdm_genicam/discovery.h"

#include <arv.h>

#include <string>

namespace tzdm::genicam::detail {

/// Opens a GigE Vision camera at a known IPv4 address without any broadcast: the local interface is chosen by the
/// routing table and the camera is contacted directly. Needs transportMutex(). nullptr (and `failure`) on error.
ArvDevice* openGigEAtAddress(const std::string& address, std::string& failure);

/// Opens the camera described by `info` on its transport. Needs transportMutex(). nullptr (and `failure`) on error.
ArvDevice* openTransportDevice(const DeviceInfo& info, std::string& failure);

} // namespace tzdm::genicam::detail
