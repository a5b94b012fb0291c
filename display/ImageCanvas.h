// The window that shows one image: conversion for the screen, zoom and fit, areas of interest, overlays, mouse and
// keyboard handling.
#ifndef TELLURIX_DISPLAY_IMAGECANVAS_H
#define TELLURIX_DISPLAY_IMAGECANVAS_H

#include "AOI.h"
#include "DrawingCanvas.h"
#include "ImageCanvasCommon.h"

#include <wx/bitmap.h>
#include <wx/dnd.h>
#include <wx/filename.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <ostara/acquire/Request.h>

class RequestData;
class wxMenu;

// Shows the latest image handed to it. The canvas keeps a pointer to that image buffer and never owns or copies its
// pixels. Handed over as a shared descriptor (ImageBufferDesc, RequestData) the canvas also holds the descriptor, so
// it stays valid; the pixels of a request stay valid only while the owner keeps the request locked, until it hands
// over the next image or calls ReleaseImage. Handed over as a plain pointer, the owner keeps the whole buffer alive
// for that time. The image is converted into an 8-bit RGB bitmap once, in SetImage; painting only blits that bitmap at
// the zoom factor. The canvas reports selection, AOI changes and the pixel under the mouse by queuing command events
// (`toggleDisplayArea`, `imageCanvasSelected`, `refreshAOIControls`, `refreshCurrentPixelData`) on its event target
// window, with the target's id and the display index as integer; it calls nothing in its owner directly.
//
// Window thread only. Every operation that reads or changes drawing data holds the canvas mutex.
class ImageCanvas : public DrawingCanvas {
public:
    // Pop-up menu item ids.
    enum {
        miFitToScreen = 1,
        miZoomReset = 2,
        miFullScreen = 3,
        miScalingNearestNeighbour = 4,
        miScalingLinear = 5,
        miScalingCubic = 6,
        miSetShiftValue = 7,
        miRequestInfoOverlay = 8,
        miSelectOverlayColour = 9,
        miPerformanceWarnings = 10,
        miImageModificationWarnings = 11
    };
    // Scaling modes: how a zoomed image is resampled on the screen.
    enum { smNearestNeighbour = 0, smLinear = 1, smCubic = 2 };

    // `eventTarget` receives every event of this canvas and must outlive it (the main window or the monitor frame).
    ImageCanvas(wxWindow* eventTarget, wxWindow* parent, wxWindowID id = wxID_ANY,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER, const wxString& name = "ImageCanvas",
                bool active = true);
    ~ImageCanvas() override;

    // Keeps the scroll bars in line with the new client size, then repaints with erase.
    void HandleSizeEvent(wxSizeEvent& e) override;

    // --- Wiring ---------------------------------------------------------------------------------------------------
    // The integer value of every event this canvas posts.
    void SetDisplayIndex(int index) { displayIndex_ = index; }
    int GetDisplayIndex() const { return displayIndex_; }
    wxWindow* GetEventTarget() const { return eventTarget_; }

    // With a canvas and no monitor linked: registers a red AOI spanning everything on the monitor, which this canvas
    // keeps at its visible part on every paint, and returns true. With nullptr and a monitor linked: removes that AOI
    // and forgets the monitor, true. Otherwise false. Whichever of the two canvases is destroyed first ends the link.
    bool RegisterMonitorDisplay(ImageCanvas* monitor);
    ImageCanvas* GetMonitorDisplay() const { return monitor_; }

    // Creates the AOI of `owner` (description: the owner's window name) and returns it; it stays valid until
    // RemoveAOI or the owner's destruction. Each owner has at most one AOI: an owner registering again replaces its
    // old one.
    AOI* RegisterAOI(const wxRect& rect, const wxColour& colour, DrawingCanvas* owner);
    // Deletes the owner's AOI; false if it had none.
    bool RemoveAOI(DrawingCanvas* owner);
    // Copies the rectangle of the owner's AOI into `rect`; false if it has none.
    bool GetAOIRect(const DrawingCanvas* owner, wxRect& rect);
    // Sets the fields of the plot's AOI that are >= 0 and repaints without erasing; false if the plot has none here.
    bool SetAOI(DrawingCanvas* plot, int x, int y, int width, int height);
    // The plot whose AOI the mouse edits (nullptr: none). A plot destroyed while selected is deselected.
    void SetActiveAnalysisPlot(DrawingCanvas* plot);
    DrawingCanvas* GetActiveAnalysisPlot() const { return activePlot_; }

    // Replaces the request info overlay lines unless they are the same as now.
    void SetInfoOverlay(const std::vector<wxString>& lines);
    std::vector<wxString> GetInfoOverlay();

    // --- Image ----------------------------------------------------------------------------------------------------
    // Stores the image as the current one and, with `updateDisplay`, converts it for the screen and requests a repaint.
    // While a converted image waits for its paint a new image is only stored and counted as a skipped paint. An
    // inactive canvas and a null buffer store nothing. Returns false only for a pixel format that cannot be displayed
    // (the previous picture stays).
    bool SetImage(const ImageBuffer* image, bool updateDisplay);
    bool SetImage(const Ostara::acquire::ImageBufferDesc& image, bool updateDisplay);
    bool SetImage(const RequestData& data, bool updateDisplay);
    // The current image (nullptr before the first one or after ReleaseImage).
    const ImageBuffer* GetImage() const { return image_; }
    // Forgets the current image buffer (the owner is about to free it); the picture on the screen stays.
    void ReleaseImage();

    // The user's bit shift, 0 to 8: how many bits the 8-bit window moves down from the most significant bits.
    // Changing it converts the current image again.
    void SetShiftValue(int value);
    void IncreaseShiftValue();
    void DecreaseShiftValue();
    int GetShiftValue();
    // The shift the last conversion applied to samples wider than 8 bits.
    int GetAppliedShiftValue();
    static int GetChannelBitDepth(int pixelFormat);

    // Writes what the display shows (8-bit RGB after shift and conversion) as "bmp" or "png": 0 saved, 1 no picture,
    // 2 failed or extension not supported.
    int SaveCurrentImage(const wxString& fileName, const wxString& extension);
    // The status bar's pixel line for the pixel under the mouse: "(x, y): value", "-" without an image.
    wxString GetCurrentPixelDataAsString();

    // --- Options (each repaints only when its value changes) ------------------------------------------------------
    void SetScaling(bool fitToScreen);
    bool IsScaleToClientSize() const { return fitToScreen_; }
    void SetInfoOverlayMode(bool on);
    bool GetInfoOverlayMode() const { return infoOverlay_; }
    void SetPerformanceWarningOutput(bool on);
    bool GetPerformanceWarningOutput() const { return performanceWarnings_; }
    void SetImageModificationWarningOutput(bool on);
    bool GetImageModificationWarningOutput() const { return modificationWarnings_; }
    void SetInfoOverlayColour(const wxColour& colour);
    wxColour GetInfoOverlayColour();
    void HandleMouseAndKeyboardEvents(bool on);
    bool IsHandlingMouseAndKeyboardEvents() const { return handleMouseAndKeyboard_; }
    void DisableDoubleClickAndPrunePopupMenu(bool on);
    // Resampling of a zoomed image (smNearestNeighbour, smLinear, smCubic); other values are ignored.
    void SetScalingMode(int mode);
    int GetScalingMode() const { return scalingMode_; }
    bool SupportsScalingModes() const { return true; }
    // This platform has no full screen display of a single canvas.
    void SetFullScreenMode(bool) {}
    bool IsFullScreen() const { return false; }

    // Images the capture engine dropped (shown by the performance warnings).
    void IncreaseSkippedCounter(unsigned long count);
    void ResetSkippedImagesCounter();
    unsigned long GetSkippedImagesCounter() const { return skippedImages_; }
    // Images that arrived while the previous one still waited for its paint.
    unsigned long GetSkippedPaintsCounter() const { return skippedPaints_; }
    // Clears the paint pending flag, so that the next image is converted even if no paint happened.
    void ResetRequestInProgressFlag();
    bool IsPaintPending() const { return paintPending_; }
    // Conversions made since construction (each turns one image into the screen bitmap).
    unsigned long GetConversionCount() const { return conversions_; }

    // --- Zoom -----------------------------------------------------------------------------------------------------
    // zimMultiply / zimDivide change the zoom factor by `factor` within the limits, zimReset sets 1.0, any other mode
    // does nothing. Afterwards the scroll bars follow; with fit to screen on a change switches fit to screen off.
    void UpdateZoomFactor(int mode, double factor);
    double GetZoomFactor() const { return zoomFactor_; }
    double GetMaxZoomFactor() const { return maxZoomFactor_; }
    // Recomputes the maximum zoom factor for an image whose larger side differs from `previousMaxDimension`.
    void SetMaxZoomFactor(const ImageBuffer* image, int previousMaxDimension);
    // Sets the virtual size for the scaled image, or removes the scroll bars when it fits or fit to screen is on.
    void RefreshScrollbars(bool refresh = false);

    // --- What the last paint did ----------------------------------------------------------------------------------
    // Image pixel at the window's left/top edge when scrolled, or minus the margin in image pixels; -1 when nothing
    // is shown.
    wxPoint GetOriginOffset() const { return originOffset_; }
    // Zoom applied by the last paint (the fit factor with fit to screen on); -1 when nothing is shown.
    double GetAppliedZoom() const { return appliedZoom_; }
    // Window position -> image pixel, with the last paint's zoom and origin.
    wxPoint GetScaledMousePos(const wxPoint& windowPos) const;
    // The image pixel under the mouse at the last mouse event.
    wxPoint GetCurrentMousePos() const { return currentMousePos_; }
    bool HasValidBitmap() const { return bitmap_.IsOk(); }
    // The converted picture (invalid before the first image).
    wxBitmap GetBitmap();

    // Draws everything the window shows, exactly as the paint handler does, into a device context prepared for the
    // scroll position (DoPrepareDC) whose area matches the client size.
    void Render(wxDC& dc);

    // Builds the pop-up menu as it would open now (the caller owns it).
    wxMenu* CreatePopupMenu();

private:
    struct Impl;
    // Image pixel (x, y) -> logical position of its top-left corner in the last paint.
    wxPoint ImageToLogical(double x, double y) const;
    bool StoreAndShow(const ImageBuffer* image, const Ostara::acquire::ImageBufferDesc* handle, bool updateDisplay);
    bool ConvertLocked(const ImageBuffer* image, bool& sizeChanged);
    void ClipAOI(wxRect& rect, bool keepSize) const;
    void DragImageDisplay(const wxPoint& scrollTarget);
    void RenderLocked(wxDC& dc, const wxSize& client, const wxPoint& scrollPixels);
    void BlitAOIs(wxDC& dc, double zoom, const wxPoint& imageOrigin);
    void BlitPerformanceMessages(wxDC& dc, const wxPoint& corner);
    void BlitInfoStrings(wxDC& dc, const wxPoint& corner);
    void PostCanvasEvent(const wxEventType& type);
    void UpdateMonitorAOI(const wxSize& client, const wxPoint& scrollPixels, double zoom);
    void ChangeShift(int value);
    void Watch(DrawingCanvas* owner);
    void UnwatchIfUnused(DrawingCanvas* owner);
    void OnWatchedDestroyed(wxWindowDestroyEvent& e);

    void OnPaint(wxPaintEvent& e);
    void OnEraseBackground(wxEraseEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnRightDown(wxMouseEvent& e);
    void OnRightUp(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeftDoubleClick(wxMouseEvent& e);
    void OnMouseWheel(wxMouseEvent& e);
    void OnKeyDown(wxKeyEvent& e);
    void OnChar(wxKeyEvent& e);
    void OnPopupMenu(wxCommandEvent& e);

    std::unique_ptr<Impl> impl_; // bitmap, pixel format, shift values, background brush

    wxWindow* eventTarget_; // receives the canvas events; outlives the canvas
    int displayIndex_ = -1;
    const ImageBuffer* image_ = nullptr; // not owned; guarded by drawLock_
    // Shares the descriptor of image_ when it came as one; guarded by drawLock_.
    std::optional<Ostara::acquire::ImageBufferDesc> imageHandle_;
    bool paintPending_ = false;       // guarded by drawLock_
    unsigned long skippedImages_ = 0; // guarded by drawLock_
    unsigned long skippedPaints_ = 0; // guarded by drawLock_
    unsigned long conversions_ = 0;   // guarded by drawLock_
    wxBitmap bitmap_;                 // guarded by drawLock_

    std::map<const DrawingCanvas*, std::unique_ptr<AOI>> aois_; // guarded by drawLock_
    AOI leftWorkingAOI_;                                        // guarded by drawLock_
    AOI rightWorkingAOI_;                                       // guarded by drawLock_
    DrawingCanvas* activePlot_ = nullptr;                       // not owned; guarded by drawLock_

    bool handleMouseAndKeyboard_ = true;
    bool disableDoubleClickAndPrunePopup_ = false;
    bool fullScreenSupported_ = false;
    bool fitToScreen_ = false;
    bool infoOverlay_ = false;
    bool modificationWarnings_ = true;
    bool performanceWarnings_ = false;
    int scalingMode_ = smNearestNeighbour;
    wxColour overlayColour_{128, 128, 0};
    std::vector<wxString> overlayLines_; // guarded by drawLock_

    double zoomFactor_ = 1.0;
    double maxZoomFactor_ = 1.0;

    wxPoint leftPressImagePos_{0, 0};
    wxPoint leftPressScrollPos_{0, 0};
    wxPoint leftPressWindowPos_{0, 0};
    wxPoint rightPressImagePos_{0, 0};
    wxPoint rightPressWindowPos_{-1, -1};
    bool leftPressHitAOI_ = false;
    wxPoint currentMousePos_{0, 0};

    wxPoint originOffset_{-1, -1};
    double appliedZoom_ = -1.0;
    wxPoint lastImageOrigin_{0, 0}; // logical position of the image's top-left corner in the last paint

    ImageCanvas* monitor_ = nullptr;    // not owned; cleared by the monitor when it is destroyed first
    AOI* monitorAOI_ = nullptr;         // this canvas's AOI on the monitor, owned by the monitor's map
    std::vector<ImageCanvas*> feeders_; // canvases linked to this one as their monitor; they unlink or are told
    // Owners of AOIs and the active plot: when one of them is destroyed, its AOI and selection go with it.
    std::set<DrawingCanvas*> watched_;

    wxDECLARE_EVENT_TABLE();
};

// A file drop target for an image display: a drop hands the first file and the display's canvas to `load`, whose
// result is the result of the drop. Owned by the canvas once set with SetDropTarget.
class DnDImage : public wxFileDropTarget {
public:
    using LoadFunction = std::function<bool(const wxFileName& file, ImageCanvas* canvas)>;
    DnDImage(ImageCanvas* canvas, LoadFunction load) : canvas_(canvas), load_(std::move(load)) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    ImageCanvas* canvas_; // the canvas this target belongs to
    LoadFunction load_;
};

#endif
