// The small floating window that always shows the whole image of the selected display.
#ifndef TELLURIX_DISPLAY_MONITORDISPLAY_H
#define TELLURIX_DISPLAY_MONITORDISPLAY_H

#include <wx/frame.h>

#include <functional>

class ImageCanvas;

// Shows the selected display's image fitted to the window; the selected display marks the part it shows with a red
// AOI on this canvas (ImageCanvas::RegisterMonitorDisplay). The user cannot zoom, drag or edit AOIs here. Closing the
// window only hides it and tells the parent with a `monitorImageClosed` event. The window's rectangle is restored at
// construction and stored at destruction through the two functions given (the program's window position store).
class MonitorDisplay : public wxFrame {
public:
    // Returns the stored rectangle of `section`, each field defaulting to `defaultRect`.
    using LoadRect = std::function<wxRect(const wxRect& defaultRect, const wxString& section)>;
    // Stores the window's rectangle under `section`.
    using SaveRect = std::function<void(const wxWindow* window, const wxString& section)>;

    explicit MonitorDisplay(wxWindow* parent, LoadRect load = LoadRect(), SaveRect save = SaveRect());
    ~MonitorDisplay() override;

    // The canvas the main window feeds (owned by this frame).
    ImageCanvas* GetDisplay() const { return canvas_; }

    static constexpr const char* CONFIG_SECTION_ = "MonitorDisplay";

private:
    void OnClose(wxCloseEvent& e);

    ImageCanvas* canvas_ = nullptr; // child window
    SaveRect save_;
};

#endif
