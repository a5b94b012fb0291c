// Starts the toolkit once for all window tests; each test builds and destroys its own windows. The device manager
// library gets storage folders of this process only: tests run in parallel, and a device setting one of them stores
// (an interface layout, say) must not reach another.
#include "MyApp.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    char storageTemplate[] = "/tmp/tellurix-app-XXXXXX";
    const char* storage = mkdtemp(storageTemplate);
    if (storage) {
        setenv("XDG_DATA_HOME", (std::string(storage) + "/user").c_str(), 1);
        setenv("TZDM_GLOBAL_DIR", (std::string(storage) + "/global").c_str(), 1);
    }
    wxApp::SetInstance(new wxApp());
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "The window toolkit could not be started (no display?)\n");
        return 1;
    }
    // Messages of the toolkit go to stderr instead of message boxes that would wait for a click.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxLog::SetLogLevel(wxLOG_Warning);
    wxTheApp->CallOnInit();
    MyApp::RegisterHandlers();
    int result = 0;
    {
        // An active event loop lets the tests yield to the toolkit and run modal dialogs.
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        result = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    if (storage) {
        wxFileName::Rmdir(wxString::FromUTF8(storage), wxPATH_RMDIR_RECURSIVE);
    }
    wxEntryCleanup();
    return result;
}
