// Starts the window toolkit (under Xvfb in the test runs) before the tests and gives the device manager library its
// own storage folders, so no test reads or writes the user's settings.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    char storageTemplate[] = "/tmp/tellurix-display-XXXXXX";
    const char* storage = mkdtemp(storageTemplate);
    if (storage) {
        const std::string user = std::string(storage) + "/user";
        const std::string global = std::string(storage) + "/global";
        setenv("XDG_DATA_HOME", user.c_str(), 1);
        setenv("TZDM_GLOBAL_DIR", global.c_str(), 1);
    }
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        return 1;
    }
    wxLog::SetActiveTarget(new wxLogStderr());
    wxInitAllImageHandlers();
    const int result = RUN_ALL_TESTS();
    if (storage) {
        wxFileName::Rmdir(wxString::FromUTF8(storage), wxPATH_RMDIR_RECURSIVE);
    }
    wxEntryCleanup();
    return result;
}
