#include "MyApp.h"

#include "TellurixFrame.h"

#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/imagtiff.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Milliseconds since the process started, from the kernel's record of the start time (clock tick resolution).
double MillisecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return -1.0;
    }
    // The fields after the command name (which is in parentheses and may hold blanks); starttime is field 22.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return -1.0;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && (fields >> field); ++i) {
        if (i == 22) {
            startTicks = std::stoull(field);
        }
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1.0e6;
    return nowMs - static_cast<double>(startTicks) * 1000.0 / ticksPerSecond;
}

} // namespace

void MyApp::RegisterHandlers() {
    if (wxImage::FindHandler(wxBITMAP_TYPE_GIF) == nullptr) {
        wxImage::AddHandler(new wxGIFHandler);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) {
        wxImage::AddHandler(new wxJPEGHandler);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_TIFF) == nullptr) {
        wxImage::AddHandler(new wxTIFFHandler);
    }
}

bool MyApp::OnInit() {
    // TELLURIX_STARTUP_TIMING=1 prints the time from process start until the main window is shown and idle.
    const char* timing = std::getenv("TELLURIX_STARTUP_TIMING");
    reportStartupTime_ = timing != nullptr && *timing != '\0' && *timing != '0';
    if (reportStartupTime_) {
        toolkitReadyMs_ = MillisecondsSinceProcessStart();
    }
    RegisterHandlers();
    auto* frame = new TellurixFrame(wxString::Format("Tellurix(%s)", GetTellurixVersionString()), wxDefaultPosition,
                                    wxDefaultSize, argc, argv);
    frame_ = frame;
    if (reportStartupTime_) {
        windowBuiltMs_ = MillisecondsSinceProcessStart();
    }
    frame->Show(true);
    SetTopWindow(frame);
    frame->Refresh();
    if (reportStartupTime_) {
        Bind(wxEVT_IDLE, &MyApp::OnFirstIdle, this);
    }
    return true;
}

void MyApp::OnFirstIdle(wxIdleEvent& e) {
    Unbind(wxEVT_IDLE, &MyApp::OnFirstIdle, this);
    std::fprintf(stderr, "start-to-shown: %.0f ms (toolkit ready after %.0f ms, window built after %.0f ms)\n",
                 MillisecondsSinceProcessStart(), toolkitReadyMs_, windowBuiltMs_);
    e.Skip();
}

int MyApp::FilterEvent(wxEvent& event) {
    // Escape ends the full screen mode. Only then is the key consumed: otherwise dialogs and editors still get it.
    if (event.GetEventType() == wxEVT_KEY_DOWN && static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE &&
        frame_ != nullptr && frame_->IsInFullScreenMode()) {
        frame_->EndFullScreenMode();
        return 1;
    }
    return -1;
}
