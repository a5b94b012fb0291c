/*
 * Turns the program's arguments into a StartupOptions value. Each argument is split at its first
 * '=' into a name and a value. The name picks a field through a fixed chain of long and short
 * forms, and small helpers convert the value: a decimal integer clamped to int, a
 * locale-independent real, a 0/1 switch or a display count. Problems are collected as text and do
 * not stop the parse. GetCommandLineOptionTable lists the same names for the about box, and it is
 * a separate list from the chain here.
 */
#include "CommandLine.h"

#include <climits>
#include <cwchar>
#include <locale>
#include <sstream>

namespace {

// A decimal integer at the start of the text; a text that is no number gives 0.
long ToInt(const wxString& text) {
    const std::wstring s = text.ToStdWstring();
    wchar_t* end = nullptr;
    // wcstol skips leading blanks and stops at the first non-digit, so "12px" gives 12. An end
    // pointer left at the start means there were no digits, as for "abc".
    long value = std::wcstol(s.c_str(), &end, 10);
    if (end == s.c_str()) {
        return 0;
    }
    return value;
}

// wcstol can yield values beyond int where long is wider than int. The clamp turns, for example,
// 5000000000 into INT_MAX instead of letting the cast wrap.
int ClampToInt(long value) {
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// A real number at the start of the text, always with '.' as the decimal mark; no number gives 0.
double ToReal(const wxString& text) {
    std::wistringstream stream(text.ToStdWstring());
    // The classic locale fixes '.' as the decimal mark whatever the user's locale. So "0.75" gives
    // 0.75, while "0,75" stops at the comma and gives 0.
    stream.imbue(std::locale::classic());
    double value = 0.0;
    if (!(stream >> value)) {
        return 0.0;
    }
    return value;
}

bool ToOnOff(const wxString& text) {
    // Any nonzero integer counts as on: "1" and "2" turn a switch on, while "0", "off" and "" turn
    // it off.
    return ToInt(text) != 0;
}

// Displays in one direction: 1 to the maximum. A value above the maximum (negative values count as above, the
// comparison is unsigned) is reported and replaced by the maximum; 0 is reported and ignored.
void ParseDisplayCount(const wxString& arg, const wxString& value, const char* direction, int& count,
                       wxString& errorText) {
    // Example with the maximum of 5: "7" sets 5 and adds a message, and "3" sets 3. "0" or "x"
    // leave the count as it was and add a message.
    const unsigned long n = static_cast<unsigned long>(ToInt(value));
    if (n > static_cast<unsigned long>(MAX_DISPLAY_COUNT_PER_DIRECTION)) {
        errorText += wxString::Format("Too many displays in %s-direction: '%s'. %d is the current maximum.\n",
                                      direction, arg, MAX_DISPLAY_COUNT_PER_DIRECTION);
        count = MAX_DISPLAY_COUNT_PER_DIRECTION;
    } else if (n == 0) {
        errorText += wxString::Format("Invalid command line parameter: '%s'. Ignored.\n", arg);
    } else {
        count = static_cast<int>(n);
    }
}

} // namespace

StartupOptions ParseCommandLine(const std::vector<wxString>& args) {
    StartupOptions o;
    for (const wxString& arg : args) {
        // Without '=', BeforeFirst returns the whole argument, so "image.png" becomes the name
        // with an empty value and lands in imageFile below.
        const wxString name = arg.BeforeFirst('=');
        const wxString value = arg.Contains("=") ? arg.AfterFirst('=') : wxString();
        // Only an argument that starts with '=' or is empty has an empty name.
        if (name.empty()) {
            o.errorText += wxString::Format("Invalid command line parameter: '%s'. Ignored.\n", arg);
            continue;
        }
        // Any empty value is taken as an image file, so "w=" sets imageFile to "w=". A later image
        // argument replaces an earlier one.
        if (value.empty()) {
            o.imageFile = arg;
        } else if (name == "width" || name == "w") {
            o.width = ClampToInt(ToInt(value));
        } else if (name == "height" || name == "h") {
            o.height = ClampToInt(ToInt(value));
        } else if (name == "xpos" || name == "x") {
            o.xpos = ClampToInt(ToInt(value));
        } else if (name == "ypos" || name == "y") {
            o.ypos = ClampToInt(ToInt(value));
        } else if (name == "splitterRatio") {
            o.splitterRatio = ToReal(value);
            o.splitterRatioGiven = true;
        } else if (name == "propgridwidth" || name == "pgw") {
            o.propGridWidth = ClampToInt(ToInt(value));
        } else if (name == "debuginfo" || name == "di") {
            o.debugInfo = ToOnOff(value);
        } else if (name == "dic") {
            o.displayInvisibleComponents = ToOnOff(value);
        } else if (name == "fulltree" || name == "ft") {
            o.fullTree = ToOnOff(value);
        } else if (name == "device" || name == "d") {
            o.deviceSerial = value;
        } else if (name == "live") {
            o.live = ToOnOff(value);
        } else if (name == "qsw") {
            // The values 1 and 2 match StartupOptions::quickSetupOverride, whose 0 stays "not
            // given". "qsw=0" or any non-number gives 2.
            o.quickSetupOverride = ToOnOff(value) ? 1 : 2;
        } else if (name == "displayCountX" || name == "dcx") {
            ParseDisplayCount(arg, value, "X", o.displayCountX, o.errorText);
        } else if (name == "displayCountY" || name == "dcy") {
            ParseDisplayCount(arg, value, "Y", o.displayCountY, o.errorText);
        } else {
            o.errorText += wxString::Format("Invalid command line parameter: '%s'. Ignored.\n", arg);
        }
        // Reached for every argument except those with an empty name, including unknown names that
        // were just reported.
        o.processedParameters += arg + " ";
    }
    return o;
}

StartupOptions ParseCommandLine(int argc, const wxChar* const* argv) {
    std::vector<wxString> args;
    // Index 0 is the program path and is left out.
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return ParseCommandLine(args);
}

const std::vector<CommandLineOptionInfo>& GetCommandLineOptionTable() {
    // A function-local static, built once on the first call and then shared by reference.
    static const std::vector<CommandLineOptionInfo> table = {
        {"width", "w", "start-up window width"},
        {"height", "h", "start-up window height"},
        {"xpos", "x", "start-up window x position"},
        {"ypos", "y", "start-up window y position"},
        {"splitterRatio", "", "start-up ratio of the property grids' name/value splitter"},
        {"propgridwidth", "pgw", "start-up width of the property grid area"},
        {"debuginfo", "di", "0/1: property trees show debug information"},
        {"dic", "", "0/1: property trees show invisible (currently shadowed) components"},
        {"fulltree", "ft",
         "0/1: the device property grid additionally shows the complete component tree of the library"},
        {"device", "d", "serial number of a device to open directly after start"},
        {"live", "", "0/1: after opening the device given by 'device', start a continuous acquisition"},
        {"qsw", "",
         "0/1: 1 forces the quick setup window to show on device open, 0 forces it hidden, regardless of the "
         "stored setting"},
        {"displayCountX", "dcx", "1 to 5: number of image displays side by side"},
        {"displayCountY", "dcy", "1 to 5: number of image displays one above the other"},
    };
    return table;
}
