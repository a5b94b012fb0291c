#pragma once
#include <wx/string.h>

#include <vector>

// What the command line asks of the start. Every member starts with the value meaning "not given".
struct StartupOptions {
    int width = -1;
    int height = -1;
    int xpos = -1;
    int ypos = -1;
    double splitterRatio = 0.0;
    bool splitterRatioGiven = false;
    int propGridWidth = -1;
    bool debugInfo = false;
    bool displayInvisibleComponents = false;
    bool fullTree = false;
    bool live = false;
    wxString deviceSerial;
    wxString imageFile;
    int displayCountX = 1;
    int displayCountY = 1;
    // 0 = not given, 1 = force showing the quick setup on device open, 2 = force hiding it.
    int quickSetupOverride = 0;
    // Every accepted argument followed by one blank.
    wxString processedParameters;
    // Messages about bad arguments, one after another, each ending with a line feed.
    wxString errorText;
};

// The largest number of displays in either direction.
constexpr int MAX_DISPLAY_COUNT_PER_DIRECTION = 5;

// Parses the arguments that follow the program name. Bad arguments never fail the parse: they are reported in
// errorText and ignored.
StartupOptions ParseCommandLine(const std::vector<wxString>& args);
// Same, for the process's argument vector (argv[0] is the program and is skipped).
StartupOptions ParseCommandLine(int argc, const wxChar* const* argv);

// One row of the option table, for the about box.
struct CommandLineOptionInfo {
    const char* longForm;
    const char* shortForm; // empty when there is none
    const char* description;
};
const std::vector<CommandLineOptionInfo>& GetCommandLineOptionTable();
