/*
 * Reads kernel limits through SystemValueReader and grades them against fixed minimums. The reader
 * maps a dotted system control name to its file under /proc/sys and parses the first line as a
 * decimal integer. The network check reads three such values, and the USB check reads one file.
 * Each check stops with an error text on the first failed read; otherwise it builds one report
 * line per value and sets the low flag.
 */
#include "HealthChecks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

const char* const USBFS_MEMORY_FILE = "/sys/module/usbcore/parameters/usbfs_memory_mb";

namespace {

const long long MIN_SOCKET_BUFFER = 12582912; // 12 MiB
const long long MIN_BACKLOG = 5000;
const long long MIN_USBFS_MB = 256;

bool ParseInteger(const std::string& text, long long& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll reports overflow only through errno, so errno is cleared first. An out-of-range text
    // is then refused instead of being accepted as the clamped LLONG_MAX.
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    // Text after the digits is accepted, so "4096 kB" parses as 4096.
    if (end == begin || errno != 0) {
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

bool SystemValueReader::ReadFirstLine(const std::string& path, std::string& line, std::string& error) const {
    std::ifstream file(path);
    if (!file) {
        // The reason for the failed open is taken from errno.
        error = std::strerror(errno);
        return false;
    }
    if (!std::getline(file, line)) {
        error = "the file is empty";
        return false;
    }
    return true;
}

bool SystemValueReader::ReadSystemControlValue(const std::string& name, long long& value, std::string& error) const {
    // A system control name maps to a file below /proc/sys with the dots as folder separators.
    std::string path = "/proc/sys/" + name;
    // The loop starts after the prefix, so only the dots of the name change: "net.core.rmem_max"
    // becomes "/proc/sys/net/core/rmem_max".
    for (size_t i = std::strlen("/proc/sys/"); i < path.size(); ++i) {
        if (path[i] == '.') {
            path[i] = '/';
        }
    }
    std::string line;
    if (!ReadFirstLine(path, line, error)) {
        return false;
    }
    if (!ParseInteger(line, value)) {
        error = "not a number: '" + line + "'";
        return false;
    }
    return true;
}

BufferCheckResult CheckNetworkBuffers(const SystemValueReader& reader) {
    BufferCheckResult result;
    struct Value {
        const char* name;
        const char* failure;
        long long value;
    };
    Value values[] = {{"net.core.rmem_max", "Error reading network receive buffer size (%s).\n", 0},
                      {"net.core.wmem_max", "Error reading network send buffer size (%s).\n", 0},
                      {"net.core.netdev_max_backlog", "Error reading network queue length (%s).\n", 0}};
    // The values are read in table order. The first failure ends the check with an empty report,
    // and later values are not read.
    for (Value& v : values) {
        std::string error;
        if (!reader.ReadSystemControlValue(v.name, v.value, error)) {
            result.readFailed = true;
            result.errorText = wxString::Format(v.failure, wxString::FromUTF8(error.c_str()));
            return result;
        }
    }
    const long long receive = values[0].value;
    const long long send = values[1].value;
    const long long backlog = values[2].value;
    // Bytes are shown in MiB with two decimals, so 212992 bytes prints as 0.20MB with LOW!. The
    // test "> MIN - 1" is the same as ">= MIN", which matches the low flag below.
    result.report += wxString::Format("   Network Receive Buffer: \t%.2fMB  \t%s \n", receive / 1048576.0,
                                      receive > MIN_SOCKET_BUFFER - 1 ? "OK!" : "LOW!");
    result.report += wxString::Format("   Network Transmit Buffer: \t%.2fMB  \t%s \n", send / 1048576.0,
                                      send > MIN_SOCKET_BUFFER - 1 ? "OK!" : "LOW!");
    result.report += wxString::Format("   Network Queue Length: \t%d    \t%s \n", static_cast<int>(backlog),
                                      backlog > MIN_BACKLOG - 1 ? "OK!" : "LOW!");
    // Any one value under its minimum marks the whole check low.
    result.low = receive < MIN_SOCKET_BUFFER || send < MIN_SOCKET_BUFFER || backlog < MIN_BACKLOG;
    return result;
}

BufferCheckResult CheckUsbBuffers(const SystemValueReader& reader) {
    BufferCheckResult result;
    std::string line;
    std::string error;
    long long megabytes = 0;
    if (!reader.ReadFirstLine(USBFS_MEMORY_FILE, line, error)) {
        result.readFailed = true;
        result.errorText = wxString::Format("Error reading USB file system buffer size (%s).\n", wxString(error));
        return result;
    }
    if (!ParseInteger(line, megabytes)) {
        result.readFailed = true;
        result.errorText = wxString::Format("Error reading USB file system buffer size (not a number: '%s').\n",
                                            wxString::FromUTF8(line.c_str()));
        return result;
    }
    // Example: a limit of 16 prints "16MB" with LOW! and sets low; 256 or more is OK.
    result.report += wxString::Format("   Usbcore Usbfs Buffer:     \t%dMB\t\t%s \n", static_cast<int>(megabytes),
                                      megabytes > MIN_USBFS_MB - 1 ? "OK!" : "LOW!");
    result.low = megabytes < MIN_USBFS_MB;
    return result;
}
