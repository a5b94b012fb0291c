// The base of every drawing window: the image canvas and the analysis plots.
#ifndef TELLURIX_DISPLAY_DRAWINGCANVAS_H
#define TELLURIX_DISPLAY_DRAWINGCANVAS_H

#include <wx/scrolwin.h>

#include <cstdint>
#include <mutex>

// A scrolled window with an active flag and a mutex that guards its drawing data. Every operation of a derived class
// that reads or changes drawing data holds the mutex; all of them run on the window thread. The mutex is not
// recursive: code holding it never calls back into an operation that takes it again.
class DrawingCanvas : public wxScrolledWindow {
public:
    DrawingCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                  const wxString& name, bool active);
    ~DrawingCanvas() override = default;

    // Size events: by default repaint with erase and pass the event on.
    virtual void HandleSizeEvent(wxSizeEvent& e);
    // Stores the flag and repaints, erasing when deactivated.
    virtual void SetActive(bool active);
    bool IsActive() const { return active_; }

    // Whether the area of interest this canvas keeps on an image canvas currently spans the whole image, so that the
    // mouse may not move or resize it. Plots with such a mode answer it; other canvases never do.
    virtual bool IsAOIFullModeActive() const { return false; }

    // The packed 12-bit mono readers, with the (data, index) shape the analysis plots take as a parameter.
    static std::uint16_t GetMono12Packed_V1Pixel(const std::uint8_t* data, std::int64_t index);
    static std::uint16_t GetMonoPacked_V2Pixel(const std::uint8_t* data, std::int64_t index, int n);
    static std::uint16_t GetMono12Packed_V2Pixel(const std::uint8_t* data, std::int64_t index);

protected:
    // Guards the drawing data of the derived classes. Lock order: a plot's mutex before an image canvas's mutex; an
    // image canvas's mutex before the mutex of the monitor canvas it feeds.
    std::mutex drawLock_;
    // Written on the window thread only; read without the lock (no other thread touches canvases).
    bool active_;

private:
    void OnSize(wxSizeEvent& e) { HandleSizeEvent(e); }
    wxDECLARE_EVENT_TABLE();
};

#endif
