// The buffer health check: thresholds, report lines and read failures, with values supplied instead of read.
#include "HealthChecks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Answers each read from a fixed map of path to text, so the checks are exercised without touching
// the machine. A path that is not in the map fails with the same text the system gives for a
// missing file, which lets the tests compare the exact error lines the checks build around it.
class Values : public SystemValueReader {
public:
    explicit Values(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    bool ReadFirstLine(const std::string& path, std::string& line, std::string& error) const override {
        const auto it = values_.find(path);
        // On a missing path only the error is set and `line` stays as the caller left it.
        if (it == values_.end()) {
            error = "No such file or directory";
            return false;
        }
        line = it->second;
        return true;
    }

private:
    std::map<std::string, std::string> values_;
};

// The system control names map to files below /proc/sys.
std::map<std::string, std::string> Network(const char* receive, const char* send, const char* backlog) {
    // The dots of a control name become slashes, so net.core.rmem_max is served from
    // /proc/sys/net/core/rmem_max.
    return {{"/proc/sys/net/core/rmem_max", receive},
            {"/proc/sys/net/core/wmem_max", send},
            {"/proc/sys/net/core/netdev_max_backlog", backlog}};
}

} // namespace

// Each case sits on one side of a threshold: 12582912 bytes is 12582912 / 1048576 = 12.00MB and
// passes, while one byte less is LOW. 212992 bytes prints as 0.20MB. A backlog of 5000 passes and
// 4999 is LOW.
TEST(HealthChecksTest, NetworkBufferThresholds) {
    struct Case {
        const char* receive;
        const char* send;
        const char* backlog;
        bool low;
        const char* report;
    };
    const Case cases[] = {
        {"12582912", "12582912", "5000", false,
         "   Network Receive Buffer: \t12.00MB  \tOK! \n   Network Transmit Buffer: \t12.00MB  \tOK! \n"
         "   Network Queue Length: \t5000    \tOK! \n"},
        {"12582911", "16777216", "10000", true, "   Network Receive Buffer: \t12.00MB  \tLOW! \n"},
        {"16777216", "212992", "10000", true, "   Network Transmit Buffer: \t0.20MB  \tLOW! \n"},
        {"16777216", "16777216", "4999", true, "   Network Queue Length: \t4999    \tLOW! \n"},
    };
    for (const Case& c : cases) {
        // Failures inside the loop are labelled with the three inputs, so the failing case can be
        // told apart.
        SCOPED_TRACE(std::string(c.receive) + " " + c.send + " " + c.backlog);
        const BufferCheckResult r = CheckNetworkBuffers(Values(Network(c.receive, c.send, c.backlog)));
        EXPECT_FALSE(r.readFailed);
        EXPECT_EQ(r.low, c.low);
        // Containment, not equality: for a low case only the offending line is pinned down, and
        // the other lines may be anything.
        EXPECT_TRUE(r.report.Contains(c.report)) << r.report;
    }
}

// Each of the three values is removed in turn. The check must name that value, report no lines and
// leave `low` false, so a read failure is never counted as a low buffer.
TEST(HealthChecksTest, NetworkReadFailuresNameTheValueAndStopTheCheck) {
    struct Case {
        const char* missing;
        const char* text;
    };
    const Case cases[] = {
        {"/proc/sys/net/core/rmem_max", "Error reading network receive buffer size (No such file or directory).\n"},
        {"/proc/sys/net/core/wmem_max", "Error reading network send buffer size (No such file or directory).\n"},
        {"/proc/sys/net/core/netdev_max_backlog", "Error reading network queue length (No such file or directory).\n"},
    };
    for (const Case& c : cases) {
        // All values are "1", far below every threshold, so `low` staying false proves the failure
        // stopped the check before any comparison.
        std::map<std::string, std::string> values = Network("1", "1", "1");
        values.erase(c.missing);
        const BufferCheckResult r = CheckNetworkBuffers(Values(values));
        EXPECT_TRUE(r.readFailed);
        EXPECT_FALSE(r.low);
        EXPECT_EQ(r.errorText, c.text);
        EXPECT_TRUE(r.report.empty());
    }
    // A value that is not a number is a read failure too, not a zero.
    const BufferCheckResult garbage = CheckNetworkBuffers(Values(Network("lots", "1", "1")));
    EXPECT_TRUE(garbage.readFailed);
    // Only the start is fixed, because the text after "not a number" can include the offending
    // value.
    EXPECT_TRUE(garbage.errorText.StartsWith("Error reading network receive buffer size (not a number"));
}

// The USB limit is 256MB: 255 and 0 are LOW. A non-number fails with `low` false. On failure the
// error text is compared, otherwise the report, and both must match exactly.
TEST(HealthChecksTest, UsbFileSystemMemory) {
    struct Case {
        const char* value;
        bool failed;
        bool low;
        const char* text;
    };
    const Case cases[] = {
        {"256", false, false, "   Usbcore Usbfs Buffer:     \t256MB\t\tOK! \n"},
        {"255", false, true, "   Usbcore Usbfs Buffer:     \t255MB\t\tLOW! \n"},
        {"0", false, true, "   Usbcore Usbfs Buffer:     \t0MB\t\tLOW! \n"},
        {"x", true, false, "Error reading USB file system buffer size (not a number: 'x').\n"},
    };
    for (const Case& c : cases) {
        const BufferCheckResult r =
            CheckUsbBuffers(Values(std::map<std::string, std::string>{{USBFS_MEMORY_FILE, c.value}}));
        EXPECT_EQ(r.readFailed, c.failed) << c.value;
        EXPECT_EQ(r.low, c.low) << c.value;
        EXPECT_EQ(c.failed ? r.errorText : r.report, c.text);
    }
    // An empty map means the file is missing, which gives the system's own text inside the
    // message.
    const BufferCheckResult missing = CheckUsbBuffers(Values(std::map<std::string, std::string>()));
    EXPECT_TRUE(missing.readFailed);
    EXPECT_EQ(missing.errorText, "Error reading USB file system buffer size (No such file or directory).\n");
}

// Uses the real reader, so the outcome depends on the host. Either a positive number comes back,
// or an error text that is not empty.
TEST(HealthChecksTest, RealReaderReadsTheKernelOrSaysWhy) {
    // Whatever this machine has: a number, or a failure with the system's text.
    const SystemValueReader reader;
    long long value = -1;
    std::string error;
    if (reader.ReadSystemControlValue("net.core.rmem_max", value, error)) {
        EXPECT_GT(value, 0);
    } else {
        EXPECT_FALSE(error.empty());
    }
    // An unknown dotted name has no file below /proc/sys, so the read fails with the system's text
    // for a missing file.
    EXPECT_FALSE(reader.ReadSystemControlValue("net.core.no_such_value", value, error));
    EXPECT_EQ(error, "No such file or directory");
}
