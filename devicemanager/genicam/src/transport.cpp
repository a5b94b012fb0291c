/*
 * Opens an Aravis device for a discovered or addressed camera. A GigE Vision camera with an IPv4
 * address is contacted directly. The local interface address is found by connecting a UDP socket
 * towards the camera and reading back the socket's own address, so no broadcast is needed. Every
 * other camera is opened through the Aravis interface for its protocol. On failure each path
 * returns nullptr and writes a readable reason into `failure`.
 */
#include "transport.h"

#include "aravis_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tzdm::genicam::detail {

namespace {

constexpr unsigned short kGvcpPort = 3956;

// The local address the kernel would use to reach `address`. Connecting a datagram socket sends nothing.
std::string localAddressFor(const std::string& address) {
    // The result is empty if the socket cannot be made, the address does not parse, the kernel has
    // no route, or the local address cannot be read. The caller treats an empty result as "no
    // route".
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return {};
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(kGvcpPort);
    std::string local;
    if (::inet_pton(AF_INET, address.c_str(), &remote.sin_addr) == 1 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
        sockaddr_in mine{};
        socklen_t length = sizeof mine;
        char text[INET_ADDRSTRLEN] = {};
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &length) == 0 &&
            ::inet_ntop(AF_INET, &mine.sin_addr, text, sizeof text)) {
            local = text;
        }
    }
    ::close(fd);
    return local;
}

} // namespace

// The address is checked for IPv4 before the route lookup, so a malformed address reports as such
// and not as a missing route.
ArvDevice* openGigEAtAddress(const std::string& address, std::string& failure) {
    if (!parseIPv4(address)) {
        failure = "not an IPv4 address: " + address;
        return nullptr;
    }
    const std::string local = localAddressFor(address);
    if (local.empty()) {
        failure = "no route to " + address;
        return nullptr;
    }
    GInetAddress* interfaceAddress = g_inet_address_new_from_string(local.c_str());
    GInetAddress* deviceAddress = g_inet_address_new_from_string(address.c_str());
    Error error;
    ArvDevice* device = nullptr;
    if (interfaceAddress && deviceAddress) {
        device = arv_gv_device_new(interfaceAddress, deviceAddress, error.out());
    }
    // Both GLib addresses are released on every path, whether or not the device opened.
    if (interfaceAddress) {
        g_object_unref(interfaceAddress);
    }
    if (deviceAddress) {
        g_object_unref(deviceAddress);
    }
    if (!device) {
        // The Aravis error text is preferred; the generic message covers a null address object
        // that never reached Aravis.
        failure = error ? error.message() : "cannot open " + address;
    }
    return device;
}

ArvDevice* openTransportDevice(const DeviceInfo& info, std::string& failure) {
    // A GigE camera without a valid IPv4 address falls through to the interface path below.
    if (info.type == DeviceType::GEV && parseIPv4(info.ipAddress)) {
        return openGigEAtAddress(info.ipAddress, failure);
    }
    ArvInterface* iface = interfaceForProtocol(info.protocol);
    if (!iface) {
        failure = "unknown transport " + info.protocol;
        return nullptr;
    }
    Error error;
    ArvDevice* device = arv_interface_open_device(iface, info.transportId.c_str(), error.out());
    if (!device && info.type != DeviceType::GEV) {
        // The interface may not have listed the camera yet in this process. (Never for GigE Vision: its list update
        // is a broadcast.)
        arv_interface_update_device_list(iface);
        device = arv_interface_open_device(iface, info.transportId.c_str(), error.out());
    }
    if (!device) {
        failure = error ? error.message() : "cannot open " + info.transportId;
    }
    return device;
}

} // namespace tzdm::genicam::detail
