#pragma once
// The buffer health check of an open device: the kernel's network buffers for GigE Vision devices and the USB file
// system memory for USB3 Vision devices. The values come through a small reader so that tests can supply them.

#include <wx/string.h>

#include <string>

class SystemValueReader {
public:
    virtual ~SystemValueReader() = default;
    // A kernel tunable by its system control name ("net.core.rmem_max"); false with the system's error text.
    virtual bool ReadSystemControlValue(const std::string& name, long long& value, std::string& error) const;
    // The first line of a text file; false with the system's error text.
    virtual bool ReadFirstLine(const std::string& path, std::string& line, std::string& error) const;
};

struct BufferCheckResult {
    // A value could not be read: errorText holds the log line and the check says nothing else.
    bool readFailed = false;
    bool low = false;
    wxString errorText;
    // The report lines of the message box.
    wxString report;
};

// Receive and send buffer below 12 MiB or a backlog below 5000 is low.
BufferCheckResult CheckNetworkBuffers(const SystemValueReader& reader);
// Less than 256 MB of USB file system memory is low.
BufferCheckResult CheckUsbBuffers(const SystemValueReader& reader);

// The file the USB file system memory limit is read from.
extern const char* const USBFS_MEMORY_FILE;
