/*
 * Shows camera images in a scrollable, zoomable window and draws on top of them the areas of
 * interest that other canvases register, warning texts and a request-info overlay read from text
 * lines. An incoming image is stored and, under the draw mutex, converted into a 24-bit bitmap
 * using the selected bit shift, and a repaint is requested; while that repaint is pending, further
 * images are only counted as skipped. OnPaint composes the picture in an off-screen buffer through
 * Render and RenderLocked, which record the zoom and origin the mouse handlers later use to map
 * window positions to image pixels. Two canvases can be linked as feeder and monitor: the feeder
 * keeps an AOI on the monitor marking its visible part, and each side unlinks itself in its
 * destructor. Owners of AOIs are watched for destruction, so their entries go away with them.
 */
#include "ImageCanvas.h"

#include "CaptureEvents.h"
#include "DevData.h"
#include "PixelConvert.h"

#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/numdlg.h>
#include <wx/rawbmp.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace px = tellurix::pixel;

namespace {

// Images at least this large are converted by two threads side by side.
constexpr long long PARALLEL_CONVERSION_PIXELS = 1024 * 1024;

// Upper bound of the bit shift: ChangeShift clamps to 0..8, and the shift dialog offers the same
// range.
constexpr int MAX_SHIFT_VALUE = 8;

// Decimal number with everything after the digits ignored; unreadable text counts as 0.
long ReadInteger(const wxString& text) {
    // strtol stops at the first character that is not a digit, so "12px" reads as 12 and "abc" as
    // 0; values outside the range of long saturate.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::strtol(utf8.data(), nullptr, 10);
}

// Reads fractional values just as leniently: "2.5," reads as 2.5 and unreadable text as 0.
double ReadDouble(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::strtod(utf8.data(), nullptr);
}

// A colour component: the decimal number modulo 256.
unsigned char ReadColourComponent(const wxString& text) {
    // A C++ remainder keeps the sign of the dividend, so -1 % 256 is -1, and adding 256 turns it
    // into 255; 300 becomes 44.
    long value = ReadInteger(text) % 256;
    if (value < 0) {
        value += 256;
    }
    return static_cast<unsigned char>(value);
}

// Reads three consecutive components starting at `first`; callers check that args holds at least
// first + 3 entries before calling.
wxColour ReadColour(const std::vector<wxString>& args, size_t first) {
    return wxColour(ReadColourComponent(args[first]), ReadColourComponent(args[first + 1]),
                    ReadColourComponent(args[first + 2]));
}

// wxTOKEN_RET_EMPTY_ALL keeps empty fields, so "1,,3" gives three parts and later arguments keep
// their positions.
std::vector<wxString> SplitKeepEmpty(const wxString& text, wxChar separator) {
    std::vector<wxString> parts;
    wxStringTokenizer tokens(text, wxString(separator), wxTOKEN_RET_EMPTY_ALL);
    while (tokens.HasMoreTokens()) {
        parts.push_back(tokens.GetNextToken());
    }
    return parts;
}

} // namespace

// Private state: the hatch brush for areas without an image, the pixel format the bitmap was
// converted from (used by the warnings and by saving), the shift the user selected, the shift the
// last conversion actually applied, and the reused paint buffer.
struct ImageCanvas::Impl {
    wxBrush backgroundBrush{wxColour("GREY"), wxBRUSHSTYLE_CROSSDIAG_HATCH};
    int pixelFormat = px::ibpfMono8; // format of the image the bitmap was made from
    int selectedShift = 0;
    int appliedShift = 0;
    wxBitmap paintBuffer; // the window's picture, composed before it is copied to the window
};

// Routes paint, erase, mouse, key and menu events to the handlers. A pop-up menu id reaches
// OnPopupMenu only if it lies between miFitToScreen and miImageModificationWarnings.
wxBEGIN_EVENT_TABLE(ImageCanvas, DrawingCanvas) EVT_PAINT(ImageCanvas::OnPaint)
    EVT_ERASE_BACKGROUND(ImageCanvas::OnEraseBackground) EVT_LEFT_DOWN(ImageCanvas::OnLeftDown)
        EVT_RIGHT_DOWN(ImageCanvas::OnRightDown) EVT_RIGHT_UP(ImageCanvas::OnRightUp) EVT_MOTION(ImageCanvas::OnMotion)
            EVT_LEFT_DCLICK(ImageCanvas::OnLeftDoubleClick) EVT_MOUSEWHEEL(ImageCanvas::OnMouseWheel)
                EVT_CHAR(ImageCanvas::OnChar) EVT_MENU_RANGE(ImageCanvas::miFitToScreen,
                                                             ImageCanvas::miImageModificationWarnings,
                                                             ImageCanvas::OnPopupMenu) wxEND_EVENT_TABLE()

                    ImageCanvas::ImageCanvas(wxWindow* eventTarget, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                             const wxSize& size, long style, const wxString& name, bool active)
    : DrawingCanvas(parent, id, pos, size, style | wxWANTS_CHARS, name, active), impl_(std::make_unique<Impl>()),
      eventTarget_(eventTarget) {
    // With the paint background style, wx erases nothing itself; OnPaint covers every pixel from
    // its buffer.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // One scroll unit per pixel, so GetViewStart and Scroll work in logical pixels, which the drag
    // code and RefreshScrollbars rely on.
    SetScrollRate(1, 1);
    // Scrolling is driven by the virtual size set in RefreshScrollbars; the keyboard belongs to zoom and shift.
    DisableKeyboardScrolling();
}

ImageCanvas::~ImageCanvas() {
    // Either side of a monitor link may go first; the other forgets it.
    if (monitor_ != nullptr) {
        monitor_->RemoveAOI(this);
        monitor_->feeders_.erase(std::remove(monitor_->feeders_.begin(), monitor_->feeders_.end(), this),
                                 monitor_->feeders_.end());
        monitor_ = nullptr;
    }
    // Feeders of this canvas drop their monitor pointers, so they neither update nor unlink from
    // it later.
    for (ImageCanvas* feeder : feeders_) {
        feeder->monitor_ = nullptr;
        feeder->monitorAOI_ = nullptr;
    }
    // Unbinds from every owner still watched, so no later destroy event calls into this destroyed
    // canvas.
    for (DrawingCanvas* owner : watched_) {
        owner->Unbind(wxEVT_DESTROY, &ImageCanvas::OnWatchedDestroyed, this);
    }
}

// Binds at most once per owner, because the set insertion reports whether the owner is new. A null
// owner and this canvas itself are never watched.
void ImageCanvas::Watch(DrawingCanvas* owner) {
    if (owner != nullptr && owner != this && watched_.insert(owner).second) {
        owner->Bind(wxEVT_DESTROY, &ImageCanvas::OnWatchedDestroyed, this);
    }
}

// Stops watching only when neither an AOI nor the active-plot slot refers to the owner any more.
// The mutex covers only the reads of aois_ and activePlot_.
void ImageCanvas::UnwatchIfUnused(DrawingCanvas* owner) {
    bool unused = false;
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        unused = owner != nullptr && aois_.count(owner) == 0 && activePlot_ != owner;
    }
    if (unused && watched_.erase(owner) != 0) {
        owner->Unbind(wxEVT_DESTROY, &ImageCanvas::OnWatchedDestroyed, this);
    }
}

void ImageCanvas::OnWatchedDestroyed(wxWindowDestroyEvent& e) {
    // Skipping lets the other handlers of the destroy event still run.
    e.Skip();
    // Destroy events of the owner's children pass through the owner too; only the owner's own one counts.
    const wxWindow* window = e.GetWindow();
    auto it = std::find_if(watched_.begin(), watched_.end(),
                           [window](DrawingCanvas* owner) { return static_cast<wxWindow*>(owner) == window; });
    if (it == watched_.end()) {
        return;
    }
    DrawingCanvas* owner = *it;
    // Removing the set entry first keeps the destructor and UnwatchIfUnused from touching the
    // destroyed window later.
    watched_.erase(it);
    {
        // Clears every reference to the owner under the mutex: its AOI, either working copy taken
        // at a mouse press, and the active plot.
        std::lock_guard<std::mutex> lock(drawLock_);
        aois_.erase(owner);
        if (leftWorkingAOI_.owner == owner) {
            leftWorkingAOI_.Reset();
        }
        if (rightWorkingAOI_.owner == owner) {
            rightWorkingAOI_.Reset();
        }
        if (activePlot_ == owner) {
            activePlot_ = nullptr;
        }
    }
    Refresh(false);
}

// Recomputes the scroll bars for the new client size before the base class repaints with erase.
void ImageCanvas::HandleSizeEvent(wxSizeEvent& e) {
    RefreshScrollbars();
    DrawingCanvas::HandleSizeEvent(e);
}

// ---------------------------------------------------------------------------------------------------------------------
// Wiring
// ---------------------------------------------------------------------------------------------------------------------

bool ImageCanvas::RegisterMonitorDisplay(ImageCanvas* monitor) {
    // Links to a monitor only when none is linked yet. The INT_MAX-sized AOI covers any image
    // until the first paint of this canvas narrows it through UpdateMonitorAOI; until then
    // BlitAOIs clips it to the monitor's image.
    if (monitor != nullptr && monitor_ == nullptr) {
        // Registered before this canvas's mutex is taken, so the two mutexes are never held
        // together here.
        AOI* aoi = monitor->RegisterAOI(wxRect(0, 0, INT_MAX, INT_MAX), *wxRED, this);
        {
            std::lock_guard<std::mutex> lock(drawLock_);
            monitor_ = monitor;
            monitorAOI_ = aoi;
        }
        // The feeder list lets the monitor's destructor clear monitor_ on this canvas.
        monitor->feeders_.push_back(this);
        Refresh(false);
        return true;
    }
    // A null monitor unlinks. The monitor's AOI and feeder entry are removed only after this
    // canvas's mutex is released.
    if (monitor == nullptr && monitor_ != nullptr) {
        ImageCanvas* old = monitor_;
        {
            std::lock_guard<std::mutex> lock(drawLock_);
            monitor_ = nullptr;
            monitorAOI_ = nullptr;
        }
        old->RemoveAOI(this);
        old->feeders_.erase(std::remove(old->feeders_.begin(), old->feeders_.end(), this), old->feeders_.end());
        return true;
    }
    // Linking while already linked, or unlinking while not linked, changes nothing and returns
    // false.
    return false;
}

AOI* ImageCanvas::RegisterAOI(const wxRect& rect, const wxColour& colour, DrawingCanvas* owner) {
    // Each owner has one AOI, and registering again replaces and frees the previous one. The
    // description is the owner's window name; a null owner gets no text and is not watched.
    auto aoi = std::make_unique<AOI>(rect, colour, owner != nullptr ? owner->GetName() : wxString(), owner);
    // The returned pointer stays valid until RemoveAOI, a new registration for the same owner, or
    // the owner's destruction erases the entry.
    AOI* result = aoi.get();
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        aois_[owner] = std::move(aoi);
    }
    // Watching the owner makes its entry disappear when the owner window is destroyed.
    Watch(owner);
    Refresh(false);
    return result;
}

bool ImageCanvas::RemoveAOI(DrawingCanvas* owner) {
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        auto it = aois_.find(owner);
        if (it == aois_.end()) {
            return false;
        }
        aois_.erase(it);
        // Working copies belonging to this owner are reset, so a drag in progress stops editing
        // for it.
        if (leftWorkingAOI_.owner == owner) {
            leftWorkingAOI_.Reset();
        }
        if (rightWorkingAOI_.owner == owner) {
            rightWorkingAOI_.Reset();
        }
    }
    // Called after the mutex is released, because UnwatchIfUnused takes it again and the mutex is
    // not recursive.
    UnwatchIfUnused(owner);
    Refresh(false);
    return true;
}

bool ImageCanvas::GetAOIRect(const DrawingCanvas* owner, wxRect& rect) {
    // Copies the rectangle under the mutex; when the owner has no AOI, rect is left untouched.
    std::lock_guard<std::mutex> lock(drawLock_);
    auto it = aois_.find(owner);
    if (it == aois_.end()) {
        return false;
    }
    rect = it->second->rect;
    return true;
}

// A negative argument leaves that field as it was, so a caller can change only the position or
// only the size. For example, SetAOI(p, 10, -1, -1, 50) sets x to 10 and the height to 50.
bool ImageCanvas::SetAOI(DrawingCanvas* plot, int x, int y, int width, int height) {
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        auto it = aois_.find(plot);
        if (it == aois_.end()) {
            return false;
        }
        wxRect& r = it->second->rect;
        if (x >= 0) {
            r.x = x;
        }
        if (y >= 0) {
            r.y = y;
        }
        if (width >= 0) {
            r.width = width;
        }
        if (height >= 0) {
            r.height = height;
        }
    }
    Refresh(false);
    return true;
}

// Watches the new plot before releasing the old one. When plot equals previous, nothing is
// unwatched, and an old plot that still owns an AOI here stays watched.
void ImageCanvas::SetActiveAnalysisPlot(DrawingCanvas* plot) {
    DrawingCanvas* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        previous = activePlot_;
        activePlot_ = plot;
    }
    Watch(plot);
    if (previous != plot) {
        UnwatchIfUnused(previous);
    }
    Refresh(false);
}

void ImageCanvas::SetInfoOverlay(const std::vector<wxString>& lines) {
    // Stores the lines for BlitInfoStrings without repainting; the next paint shows them.
    std::lock_guard<std::mutex> lock(drawLock_);
    if (lines != overlayLines_) {
        overlayLines_ = lines;
    }
}

std::vector<wxString> ImageCanvas::GetInfoOverlay() {
    // Returns a copy, so callers never hold a reference into data the mutex guards.
    std::lock_guard<std::mutex> lock(drawLock_);
    return overlayLines_;
}

// ---------------------------------------------------------------------------------------------------------------------
// Image
// ---------------------------------------------------------------------------------------------------------------------

bool ImageCanvas::SetImage(const Ostara::acquire::ImageBufferDesc& image, bool updateDisplay) {
    // Both descriptor overloads keep a copy of the descriptor next to the raw buffer; the
    // raw-pointer overload clears any stored descriptor.
    return StoreAndShow(image.getBuffer(), &image, updateDisplay);
}

bool ImageCanvas::SetImage(const RequestData& data, bool updateDisplay) {
    return StoreAndShow(data.image.getBuffer(), &data.image, updateDisplay);
}

bool ImageCanvas::SetImage(const ImageBuffer* image, bool updateDisplay) {
    return StoreAndShow(image, nullptr, updateDisplay);
}

bool ImageCanvas::StoreAndShow(const ImageBuffer* image, const Ostara::acquire::ImageBufferDesc* handle,
                               bool updateDisplay) {
    // Returns true even when nothing is shown: for an inactive canvas, a null image, a store-only
    // call or a pending paint. Only a failed conversion returns false; the new image is then
    // stored while the bitmap still shows the old one.
    bool sizeChanged = false;
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        // An inactive canvas keeps neither the image nor its handle.
        if (!active_ || image == nullptr) {
            return true;
        }
        image_ = image;
        if (handle != nullptr) {
            imageHandle_ = *handle;
        } else {
            imageHandle_.reset();
        }
        if (!updateDisplay) {
            return true;
        }
        // While the previous conversion has not been painted, a new image is stored but not
        // converted, and it is counted in skippedPaints_ for the performance overlay. RenderLocked
        // and ResetRequestInProgressFlag clear the flag.
        if (paintPending_) {
            ++skippedPaints_;
            return true;
        }
        if (!ConvertLocked(image, sizeChanged)) {
            return false;
        }
        // No paint is awaited for an image that left no bitmap, so the next image is converted at
        // once.
        paintPending_ = bitmap_.IsOk();
    }
    // RefreshScrollbars reads bitmap_ under the mutex, so it runs only after the mutex is
    // released.
    if (sizeChanged) {
        RefreshScrollbars();
    }
    // A size change repaints with erase, clearing areas the new bitmap no longer covers.
    Refresh(sizeChanged);
    return true;
}

// Turns `image` into the screen bitmap. An image without data or with an empty side leaves no bitmap. Returns false,
// keeping the previous bitmap, for a format without a display conversion or an image whose layout cannot be read.
bool ImageCanvas::ConvertLocked(const ImageBuffer* image, bool& sizeChanged) {
    // The zoom limit is recomputed only when the largest side changes. For a 1000 x 600 image, p
    // doubles up to 512 and stops because 1024 > 1000, so the zoom may reach 512. A current zoom
    // above 512, or a largest side below 2, sets the limit to 1, and the zoom drops to 1.
    const bool sameSize = bitmap_.IsOk() && bitmap_.GetWidth() == image->width && bitmap_.GetHeight() == image->height;
    if (!sameSize) {
        // -1 stands for no bitmap yet, so the limit is computed for the first image.
        const int previousMax = bitmap_.IsOk() ? std::max(bitmap_.GetWidth(), bitmap_.GetHeight()) : -1;
        // Same rule as SetMaxZoomFactor, which callers reach without the lock.
        const int m = std::max(image->width, image->height);
        if (m != previousMax) {
            maxZoomFactor_ = 1.0;
            if (m >= 2 && zoomFactor_ <= 512.0) {
                double p = 1.0;
                while (p * 2.0 <= m) {
                    p *= 2.0;
                }
                maxZoomFactor_ = p;
            }
            zoomFactor_ = std::min(zoomFactor_, maxZoomFactor_);
        }
        // Also set when only the aspect changes, for example 600 x 1000 after 1000 x 600, because
        // the scroll range depends on both sides.
        sizeChanged = true;
    }
    // Reset first, so an image without data reports no applied shift.
    impl_->appliedShift = 0;
    // An empty image releases the bitmap and returns true without any conversion.
    if (image->data == nullptr || image->width <= 0 || image->height <= 0) {
        bitmap_ = wxNullBitmap;
        return true;
    }
    const px::ImageDesc desc = DescribeImageBuffer(image);
    // An undisplayable format or an unreadable layout returns false, and bitmap_ keeps the
    // previous picture.
    if (!px::IsDisplayable(desc.format) || px::CheckImage(desc) != px::ImageCheck::ok) {
        return false;
    }
    // The conversion writes straight into the bitmap's own pixels; a bitmap still shared with a caller of GetBitmap
    // or of another size is replaced first.
    const bool reuse = bitmap_.IsOk() && bitmap_.GetWidth() == image->width && bitmap_.GetHeight() == image->height &&
                       bitmap_.GetDepth() == 24 && bitmap_.GetRefData()->GetRefCount() == 1;
    // Reusing the bitmap needs sole ownership. A reference count above 1 means a GetBitmap caller
    // shares it, and writing into it would change that caller's copy.
    wxBitmap target = reuse ? bitmap_ : wxBitmap(image->width, image->height, 24);
    // The product is taken in 64 bits. 1024 x 1024 = 1048576 pixels or more use two threads; 1024
    // x 1023 uses one.
    const bool parallel = static_cast<long long>(image->width) * image->height >= PARALLEL_CONVERSION_PIXELS;
    // Both paths write RGB rows with the given stride, apply the selected shift, and report
    // success together with the shift actually used.
    auto convert = [&](unsigned char* dst, std::ptrdiff_t stride) {
        return parallel ? px::ConvertToRGBParallel(desc, dst, stride, impl_->selectedShift, 2)
                        : px::ConvertToRGB(desc, dst, stride, impl_->selectedShift);
    };
    px::ConvertResult result;
    bool written = false;
    {
        // The pixel accessor lives in its own block, so its access to the bitmap ends before the
        // bitmap is used again.
        wxNativePixelData pixels(target);
        if (pixels) {
            wxNativePixelData::Iterator row(pixels);
            // Conversion starts at the iterator's first pixel and steps rows by the bitmap's own
            // stride, which may differ from 3 * width.
            result = convert(row.m_ptr, pixels.GetRowStride());
            written = true;
        }
    }
    if (!written) {
        // No direct access to the bitmap's pixels: convert into an image and make the bitmap from it.
        wxImage rgb(image->width, image->height, false);
        // A wxImage holds tightly packed RGB rows, so the stride is 3 bytes per pixel; a width of
        // 1920 gives 5760.
        result = convert(rgb.GetData(), 3 * static_cast<std::ptrdiff_t>(image->width));
        if (result) {
            target = wxBitmap(rgb);
        }
    }
    // Only a successful conversion replaces the bitmap and records its format, its applied shift
    // and the conversion count.
    if (!result) {
        return false;
    }
    impl_->appliedShift = result.appliedShift;
    bitmap_ = target;
    impl_->pixelFormat = image->pixelFormat;
    ++conversions_;
    return true;
}

void ImageCanvas::ReleaseImage() {
    // Drops the image and its handle but keeps the bitmap, so the picture stays on screen; later
    // shift changes find no image to convert again.
    std::lock_guard<std::mutex> lock(drawLock_);
    image_ = nullptr;
    imageHandle_.reset();
}

void ImageCanvas::ChangeShift(int value) {
    // Clamped first: ChangeShift(12) selects 8 and ChangeShift(-3) selects 0. An unchanged value
    // returns before any conversion.
    value = std::clamp(value, 0, MAX_SHIFT_VALUE);
    bool sizeChanged = false;
    bool converted = false;
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        if (impl_->selectedShift == value) {
            return;
        }
        impl_->selectedShift = value;
        // The stored image is converted again at once with the new shift. An inactive canvas, or
        // one without an image, only records the value.
        if (active_ && image_ != nullptr) {
            converted = ConvertLocked(image_, sizeChanged);
            paintPending_ = converted && bitmap_.IsOk();
        }
    }
    if (sizeChanged) {
        RefreshScrollbars();
    }
    // Repaints only after a successful conversion; a failed one leaves the previous bitmap on
    // screen.
    if (converted) {
        Refresh(sizeChanged);
    }
}

void ImageCanvas::SetShiftValue(int value) {
    ChangeShift(value);
}

void ImageCanvas::IncreaseShiftValue() {
    const int current = GetShiftValue();
    // Does nothing at the upper bound, so repeated calls at 8 change nothing.
    if (current < MAX_SHIFT_VALUE) {
        ChangeShift(current + 1);
    }
}

void ImageCanvas::DecreaseShiftValue() {
    const int current = GetShiftValue();
    // Does nothing at 0.
    if (current > 0) {
        ChangeShift(current - 1);
    }
}

int ImageCanvas::GetShiftValue() {
    std::lock_guard<std::mutex> lock(drawLock_);
    return impl_->selectedShift;
}

int ImageCanvas::GetAppliedShiftValue() {
    // The selected shift is the user's choice. The applied shift is what the last conversion used:
    // 0 before any conversion and for an empty image.
    std::lock_guard<std::mutex> lock(drawLock_);
    return impl_->appliedShift;
}

int ImageCanvas::GetChannelBitDepth(int pixelFormat) {
    return px::GetChannelBitDepth(pixelFormat);
}

wxBitmap ImageCanvas::GetBitmap() {
    // Hands out a reference-counted copy. While a caller holds it, ConvertLocked allocates a new
    // bitmap instead of writing into this one.
    std::lock_guard<std::mutex> lock(drawLock_);
    return bitmap_;
}

int ImageCanvas::SaveCurrentImage(const wxString& fileName, const wxString& extension) {
    // Returns 0 on success, 1 when there is no bitmap, and 2 for an unknown extension or a failed
    // write. The extension is compared in lower case, so "PNG" is accepted.
    std::lock_guard<std::mutex> lock(drawLock_);
    if (!bitmap_.IsOk()) {
        return 1;
    }
    const wxString ext = extension.Lower();
    wxBitmapType type;
    if (ext == "bmp") {
        type = wxBITMAP_TYPE_BMP;
    } else if (ext == "png") {
        type = wxBITMAP_TYPE_PNG;
        // The PNG handler is added to wxImage's global handler list on first use and stays there.
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
            wxImage::AddHandler(new wxPNGHandler());
        }
    } else {
        return 2;
    }
    wxImage image = bitmap_.ConvertToImage();
    // For a mono-8 source, the BMP is written with 8 bits per pixel taken from the red channel.
    if (type == wxBITMAP_TYPE_BMP && impl_->pixelFormat == px::ibpfMono8) {
        image.SetOption(wxIMAGE_OPTION_BMP_FORMAT, wxBMP_8BPP_RED);
    }
    // Suppresses wx error dialogs during the write; a failure shows only in the return value.
    wxLogNull noErrorBoxes;
    return image.SaveFile(fileName, type) ? 0 : 2;
}

wxString ImageCanvas::GetCurrentPixelDataAsString() {
    std::lock_guard<std::mutex> lock(drawLock_);
    // Returns "-" when no image data is held or no paint has fixed a zoom yet. Otherwise it
    // returns the pixel line at the last mouse position in image coordinates.
    if (image_ == nullptr || image_->data == nullptr || appliedZoom_ <= 0.0) {
        return "-";
    }
    const px::ImageDesc desc = DescribeImageBuffer(image_);
    return wxString::FromUTF8(px::GetPixelDataLine(&desc, currentMousePos_.x, currentMousePos_.y));
}

// ---------------------------------------------------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------------------------------------------------

void ImageCanvas::SetScaling(bool fitToScreen) {
    // Returns at once when the mode is unchanged. Otherwise the scroll range is recomputed and the
    // window repainted with erase, since margins and size change.
    if (fitToScreen_ == fitToScreen) {
        return;
    }
    fitToScreen_ = fitToScreen;
    RefreshScrollbars();
    Refresh(true);
}

void ImageCanvas::SetInfoOverlayMode(bool on) {
    // These flags repaint only when they change; the paint code reads them to decide which texts
    // to draw.
    if (infoOverlay_ != on) {
        infoOverlay_ = on;
        Refresh(false);
    }
}

void ImageCanvas::SetPerformanceWarningOutput(bool on) {
    if (performanceWarnings_ != on) {
        performanceWarnings_ = on;
        Refresh(false);
    }
}

void ImageCanvas::SetImageModificationWarningOutput(bool on) {
    if (modificationWarnings_ != on) {
        modificationWarnings_ = on;
        Refresh(false);
    }
}

void ImageCanvas::SetInfoOverlayColour(const wxColour& colour) {
    // Invalid colours are ignored, such as the result of a cancelled colour dialog.
    if (!colour.IsOk()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        overlayColour_ = colour;
    }
    Refresh(false);
}

wxColour ImageCanvas::GetInfoOverlayColour() {
    std::lock_guard<std::mutex> lock(drawLock_);
    return overlayColour_;
}

void ImageCanvas::HandleMouseAndKeyboardEvents(bool on) {
    std::lock_guard<std::mutex> lock(drawLock_);
    // Gates the mouse and keyboard handlers; when off, they pass events on untouched.
    handleMouseAndKeyboard_ = on;
}

void ImageCanvas::DisableDoubleClickAndPrunePopupMenu(bool on) {
    std::lock_guard<std::mutex> lock(drawLock_);
    // Also removes full screen, scaling, shift and overlay items from the pop-up menu.
    disableDoubleClickAndPrunePopup_ = on;
}

void ImageCanvas::SetScalingMode(int mode) {
    // Only modes from smNearestNeighbour to smCubic are accepted; the pop-up menu selects its
    // radio item by the same offset.
    if (mode < smNearestNeighbour || mode > smCubic || mode == scalingMode_) {
        return;
    }
    scalingMode_ = mode;
    Refresh(false);
}

void ImageCanvas::IncreaseSkippedCounter(unsigned long count) {
    std::lock_guard<std::mutex> lock(drawLock_);
    skippedImages_ += count;
}

void ImageCanvas::ResetSkippedImagesCounter() {
    std::lock_guard<std::mutex> lock(drawLock_);
    skippedImages_ = 0;
}

void ImageCanvas::ResetRequestInProgressFlag() {
    std::lock_guard<std::mutex> lock(drawLock_);
    // Clears the pending-paint flag, so the next image is converted even if no paint arrived.
    paintPending_ = false;
}

// ---------------------------------------------------------------------------------------------------------------------
// Zoom and scroll bars
// ---------------------------------------------------------------------------------------------------------------------

void ImageCanvas::UpdateZoomFactor(int mode, double factor) {
    // Multiply and divide check the limit before the step. At 256 with a limit of 512, multiplying
    // by 2 gives 512, and a further step is refused. An unknown mode returns without touching the
    // scroll bars.
    const double before = zoomFactor_;
    switch (mode) {
    case zimMultiply:
        if (zoomFactor_ < maxZoomFactor_) {
            zoomFactor_ *= factor;
        }
        break;
    case zimDivide:
        if (zoomFactor_ > MIN_ZOOM_FACTOR) {
            zoomFactor_ /= factor;
        }
        break;
    case zimReset:
        zoomFactor_ = 1.0;
        break;
    default:
        return;
    }
    RefreshScrollbars();
    // At a fixed zoom, the new scale needs a repaint with erase.
    if (!fitToScreen_) {
        Refresh(true);
    } else if (zoomFactor_ != before) {
        // The user zoomed: the fixed zoom takes over; the next image or event repaints.
        fitToScreen_ = false;
        RefreshScrollbars();
    }
}

void ImageCanvas::SetMaxZoomFactor(const ImageBuffer* image, int previousMaxDimension) {
    // A null image sets the limit to 1 and returns without cutting down the current zoom.
    if (image == nullptr) {
        maxZoomFactor_ = 1.0;
        return;
    }
    const int m = std::max(image->width, image->height);
    // An unchanged largest side keeps the current limit.
    if (m == previousMaxDimension) {
        return;
    }
    maxZoomFactor_ = 1.0;
    if (m >= 2 && zoomFactor_ <= 512.0) {
        double p = 1.0;
        while (p * 2.0 <= m) {
            p *= 2.0;
        }
        maxZoomFactor_ = p;
    }
    zoomFactor_ = std::min(zoomFactor_, maxZoomFactor_);
}

// The virtual size follows the scaled bitmap only at a fixed zoom and only on a side wider than
// the window. Otherwise scrolling is turned off and the view returns to the origin.
void ImageCanvas::RefreshScrollbars(bool refresh) {
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        if (bitmap_.IsOk()) {
            width = bitmap_.GetWidth();
            height = bitmap_.GetHeight();
        }
    }
    const int scaledWidth = static_cast<int>(width * zoomFactor_);
    const int scaledHeight = static_cast<int>(height * zoomFactor_);
    // The width of any scroll bar now shown is added back, so the comparison uses the space
    // without bars. With an 800-wide client and a 17-pixel vertical bar the limit is 817, so an
    // 810-wide image gets no horizontal bar.
    wxSize client = GetClientSize();
    if (HasScrollbar(wxVERTICAL)) {
        client.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    }
    if (HasScrollbar(wxHORIZONTAL)) {
        client.y += wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    }
    // 0 on a side means no scrolling there: 1600 x 500 at zoom 1 in an 800 x 600 window gives a
    // virtual size of 1600 x 0.
    const int virtualWidth = scaledWidth > client.x ? scaledWidth : 0;
    const int virtualHeight = scaledHeight > client.y ? scaledHeight : 0;
    if (!fitToScreen_ && (virtualWidth != 0 || virtualHeight != 0)) {
        SetScrollRate(1, 1);
        SetVirtualSize(virtualWidth, virtualHeight);
    } else {
        SetScrollRate(1, 1);
        SetVirtualSize(0, 0);
        Scroll(0, 0);
    }
    if (refresh) {
        Refresh(true);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------------------------------

wxPoint ImageCanvas::GetScaledMousePos(const wxPoint& windowPos) const {
    // Divides the window position by the zoom and subtracts the origin offset from the last paint.
    // In fit mode with zoom 0.5 and a 75-pixel top margin the offset y is 150, so window (100,
    // 200) maps to image (200, 250). Before any image has been painted, the result is (-1, -1).
    if (appliedZoom_ <= 0.0) {
        return wxPoint(-1, -1);
    }
    return wxPoint(static_cast<int>(windowPos.x / appliedZoom_) - originOffset_.x,
                   static_cast<int>(windowPos.y / appliedZoom_) - originOffset_.y);
}

void ImageCanvas::OnEraseBackground(wxEraseEvent&) {
    // The paint handler covers the whole window.
}

void ImageCanvas::OnPaint(wxPaintEvent&) {
    // wx requires a wxPaintDC in a paint handler even when nothing is drawn.
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    // A window without area clears the pending flag, so images keep being converted.
    if (client.x <= 0 || client.y <= 0) {
        std::lock_guard<std::mutex> lock(drawLock_);
        paintPending_ = false;
        return;
    }
    // The picture is composed in memory and reaches the window as one client-sized copy: scaling a large image
    // straight onto the window would send the whole image to the display server on every paint.
    wxBitmap& buffer = impl_->paintBuffer;
    // The buffer is reallocated only when the client size changes.
    if (!buffer.IsOk() || buffer.GetSize() != client) {
        buffer = wxBitmap(client.x, client.y, 24);
    }
    {
        wxMemoryDC memory(buffer);
        // DoPrepareDC shifts the memory DC by the scroll position, so Render draws in logical
        // coordinates, as it would on a prepared window DC.
        DoPrepareDC(memory);
        Render(memory);
    }
    // The buffer already holds the visible part, so it is copied at device 0,0 without a mask.
    dc.DrawBitmap(buffer, 0, 0, false);
}

void ImageCanvas::Render(wxDC& dc) {
    // Client size and scroll position are read before the mutex is taken, and both are passed on
    // to RenderLocked.
    const wxSize client = GetClientSize();
    const wxPoint scroll = CalcUnscrolledPosition(wxPoint(0, 0));
    std::lock_guard<std::mutex> lock(drawLock_);
    RenderLocked(dc, client, scroll);
}

wxPoint ImageCanvas::ImageToLogical(double x, double y) const {
    // Maps image coordinates with the last paint's zoom and image origin, rounding down. At zoom 2
    // with origin (0, 75), point (3, 4) lands on (6, 83).
    return wxPoint(lastImageOrigin_.x + static_cast<int>(std::floor(x * appliedZoom_)),
                   lastImageOrigin_.y + static_cast<int>(std::floor(y * appliedZoom_)));
}

void ImageCanvas::RenderLocked(wxDC& dc, const wxSize& client, const wxPoint& scroll) {
    // Every exit clears paintPending_, so the next image can be converted. Without a bitmap, the
    // visible area gets the hatch, and zoom -1 marks the mapping as invalid for the mouse code and
    // the pixel line.
    if (!active_) {
        paintPending_ = false;
        return;
    }
    if (!bitmap_.IsOk()) {
        dc.SetBrush(impl_->backgroundBrush);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(scroll.x, scroll.y, client.x, client.y);
        dc.SetBrush(wxNullBrush);
        dc.SetPen(wxNullPen);
        originOffset_ = wxPoint(-1, -1);
        appliedZoom_ = -1.0;
        paintPending_ = false;
        return;
    }
    const int width = bitmap_.GetWidth();
    const int height = bitmap_.GetHeight();
    // Fit mode takes the smaller ratio so the whole image fits: 1600 x 900 in 800 x 600 gives
    // min(0.5, 0.667) = 0.5, that is 800 x 450.
    const double zoom = fitToScreen_
                            ? std::min(static_cast<double>(client.x) / width, static_cast<double>(client.y) / height)
                            : zoomFactor_;
    if (zoom <= 0.0) {
        // A window without area: nothing can be shown.
        originOffset_ = wxPoint(-1, -1);
        appliedZoom_ = -1.0;
        paintPending_ = false;
        return;
    }
    const int scaledWidth = static_cast<int>(width * zoom);
    const int scaledHeight = static_cast<int>(height * zoom);
    // Margins centre an image smaller than the window; in the example above, marginX is 0 and
    // marginY is (600 - 450) / 2 = 75.
    const int marginX = scaledWidth < client.x ? (client.x - scaledWidth) / 2 : 0;
    const int marginY = scaledHeight < client.y ? (client.y - scaledHeight) / 2 : 0;
    // Logical position of the image's top-left corner: centred in the visible area, or at the virtual origin when
    // the image is larger than the window in that direction (the scroll position moves it then).
    const wxPoint imageOrigin(marginX > 0 ? scroll.x + marginX : 0, marginY > 0 ? scroll.y + marginY : 0);

    // Only the margin strips get the hatch; the bitmap covers the rest.
    dc.SetBrush(impl_->backgroundBrush);
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (marginX > 0) {
        dc.DrawRectangle(scroll.x, scroll.y, marginX, client.y);
        dc.DrawRectangle(scroll.x + marginX + scaledWidth, scroll.y, client.x - marginX - scaledWidth, client.y);
    }
    if (marginY > 0) {
        dc.DrawRectangle(imageOrigin.x, scroll.y, scaledWidth, marginY);
        dc.DrawRectangle(imageOrigin.x, scroll.y + marginY + scaledHeight, scaledWidth,
                         client.y - marginY - scaledHeight);
    }

    // Offsets in image pixels for GetScaledMousePos. A margin gives a positive offset (75 / 0.5 =
    // 150); a scrolled side gives the negative scroll, so scroll.x 300 at zoom 2 gives -150 and
    // window x 100 maps to image x 50 + 150 = 200.
    originOffset_.x = marginX >= 1 ? static_cast<int>(marginX / zoom) : -static_cast<int>(scroll.x / zoom);
    originOffset_.y = marginY >= 1 ? static_cast<int>(marginY / zoom) : -static_cast<int>(scroll.y / zoom);
    appliedZoom_ = zoom;
    lastImageOrigin_ = imageOrigin;

    if (monitor_ != nullptr) {
        // Called on every paint, so the monitor's frame follows zoom and scrolling. It locks the
        // monitor while this canvas's mutex is held, in the documented order.
        UpdateMonitorAOI(client, scroll, zoom);
    }

    // The bitmap at the user scale: the device context scales, the bitmap stays as converted.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) {
        // Frames and overlay shapes mark image pixels: crisp lines, no blending.
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
        // Nearest neighbour turns interpolation off; linear and cubic map to the two better wx
        // qualities.
        gc->SetInterpolationQuality(scalingMode_ == smNearestNeighbour ? wxINTERPOLATION_NONE
                                    : scalingMode_ == smLinear         ? wxINTERPOLATION_GOOD
                                                                       : wxINTERPOLATION_BEST);
    }
    double oldScaleX = 1.0;
    double oldScaleY = 1.0;
    // Scale and origin are restored after the bitmap, so frames and texts are drawn unscaled in
    // logical pixels.
    dc.GetUserScale(&oldScaleX, &oldScaleY);
    dc.SetUserScale(zoom, zoom);
    const wxPoint deviceOrigin = dc.GetDeviceOrigin();
    // With the scale applied, logical L lands on device L * zoom + origin; place the bitmap so that its corner
    // lands on the image origin computed above.
    dc.SetDeviceOrigin(deviceOrigin.x + imageOrigin.x, deviceOrigin.y + imageOrigin.y);
    dc.DrawBitmap(bitmap_, 0, 0, false);
    dc.SetDeviceOrigin(deviceOrigin.x, deviceOrigin.y);
    dc.SetUserScale(oldScaleX, oldScaleY);

    // Frames, warnings and the overlay are drawn last, on top of the image. The corner is the
    // visible top-left of the image, or of the window where the image is scrolled.
    BlitAOIs(dc, zoom, imageOrigin);
    const wxPoint corner(scroll.x + marginX, scroll.y + marginY);
    BlitPerformanceMessages(dc, corner);
    BlitInfoStrings(dc, corner);
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
    paintPending_ = false;
}

void ImageCanvas::UpdateMonitorAOI(const wxSize& client, const wxPoint& scroll, double zoom) {
    // Computes the visible part in image pixels. On a side larger than the window it starts at
    // scroll / zoom and spans window / zoom; otherwise it covers the whole side. A 2000 x 1000
    // image at zoom 1 in an 800 x 600 window scrolled to (300, 100) gives (300, 100, 800, 600).
    const int width = bitmap_.GetWidth();
    const int height = bitmap_.GetHeight();
    const bool wider = static_cast<int>(width * zoom) > client.x;
    const bool taller = static_cast<int>(height * zoom) > client.y;
    const int x = wider ? static_cast<int>(scroll.x / zoom) : 0;
    const int y = taller ? static_cast<int>(scroll.y / zoom) : 0;
    const int w = wider ? static_cast<int>(client.x / zoom) : width;
    const int h = taller ? static_cast<int>(client.y / zoom) : height;
    // Lock order: this canvas, then the monitor.
    monitor_->SetAOI(this, x, y, w, h);
}

void ImageCanvas::BlitAOIs(wxDC& dc, double zoom, const wxPoint& imageOrigin) {
    // Each rectangle is clipped on the right and bottom to the bitmap in 64-bit arithmetic, so the
    // monitor's INT_MAX-wide AOI does not overflow and shrinks to the image width. Rectangles
    // clipped away entirely are skipped.
    const long long imageWidth = bitmap_.GetWidth();
    const long long imageHeight = bitmap_.GetHeight();
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const auto& entry : aois_) {
        const AOI& aoi = *entry.second;
        long long x = aoi.rect.x;
        long long y = aoi.rect.y;
        long long w = aoi.rect.width;
        long long h = aoi.rect.height;
        if (x + w > imageWidth) {
            w = imageWidth - x;
        }
        if (y + h > imageHeight) {
            h = imageHeight - y;
        }
        if (w <= 0 || h <= 0) {
            continue;
        }
        // Both corners are scaled and rounded down, and the size is at least 1, so a one-pixel AOI
        // at zoom 0.25 still shows as a 1 x 1 frame.
        const wxPoint topLeft(imageOrigin.x + static_cast<int>(std::floor(x * zoom)),
                              imageOrigin.y + static_cast<int>(std::floor(y * zoom)));
        const wxPoint bottomRight(imageOrigin.x + static_cast<int>(std::floor((x + w) * zoom)),
                                  imageOrigin.y + static_cast<int>(std::floor((y + h) * zoom)));
        const wxSize size(std::max(1, bottomRight.x - topLeft.x), std::max(1, bottomRight.y - topLeft.y));
        dc.SetPen(wxPen(aoi.colour, 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(topLeft, size);
        if (!aoi.description.empty()) {
            const wxSize text = dc.GetTextExtent(aoi.description);
            dc.SetTextForeground(aoi.colour);
            // The description is centred on the frame and may extend beyond a small one.
            dc.DrawText(aoi.description, topLeft.x + (size.x - text.x) / 2, topLeft.y + (size.y - text.y) / 2);
        }
    }
    dc.SetBrush(wxNullBrush);
}

void ImageCanvas::BlitPerformanceMessages(wxDC& dc, const wxPoint& corner) {
    // Text rows below the corner: the modification warning at +20, the performance loss at +40 and
    // the skipped counts at +60, with the overlay lines starting at +80. A warning is drawn only
    // when its formatter returns text.
    const wxColour previous = dc.GetTextForeground();
    dc.SetTextForeground(*wxRED);
    if (performanceWarnings_) {
        const wxString loss = FormatPerformanceLossMessage(impl_->pixelFormat, fitToScreen_, zoomFactor_);
        if (!loss.empty()) {
            dc.DrawText(loss, corner.x, corner.y + 40);
        }
        const wxString skipped = FormatSkippedMessage(skippedImages_, skippedPaints_);
        if (!skipped.empty()) {
            dc.DrawText(skipped, corner.x, corner.y + 60);
        }
    }
    if (modificationWarnings_) {
        const wxString bits = FormatDisplayedBitsMessage(impl_->pixelFormat, impl_->appliedShift, impl_->selectedShift);
        if (!bits.empty()) {
            dc.DrawText(bits, corner.x, corner.y + 20);
        }
    }
    // Restores the text colour, so later drawing starts as before.
    dc.SetTextForeground(previous);
}

void ImageCanvas::BlitInfoStrings(wxDC& dc, const wxPoint& corner) {
    // A line without both the _TXDI_ marker and a colon is drawn as plain text, one row per line,
    // 20 pixels apart from +80. A marked line is read after its first colon as ';'-separated
    // key=value items, each drawn in image coordinates mapped through ImageToLogical.
    if (!infoOverlay_) {
        return;
    }
    const wxColour previousText = dc.GetTextForeground();
    const int imageWidth = bitmap_.GetWidth();
    const int imageHeight = bitmap_.GetHeight();
    auto toScreen = [this](double x, double y) { return ImageToLogical(x, y); };
    const wxPen defaultPen(*wxGREEN, 1, wxPENSTYLE_SOLID);
    for (size_t i = 0; i < overlayLines_.size(); ++i) {
        const wxString& line = overlayLines_[i];
        const wxPoint linePos(corner.x, corner.y + 80 + 20 * static_cast<int>(i));
        dc.SetTextForeground(overlayColour_);
        dc.SetPen(defaultPen);
        if (!line.Contains("_TXDI_") || !line.Contains(":")) {
            dc.DrawText(line, linePos);
            continue;
        }
        wxString parameterText = line.AfterFirst(':');
        parameterText.Trim(true).Trim(false);
        // For example, "_TXDI_: _RECT_=10,20,50,80,255,0,0" draws a red frame from column 20 row
        // 10 to column 80 row 50.
        for (wxString parameter : SplitKeepEmpty(parameterText, ';')) {
            parameter.Trim(true).Trim(false);
            if (parameter.empty()) {
                continue;
            }
            // An item without '=', other than the bare marker, ends the line with an error text
            // 220 pixels below it.
            if (!parameter.Contains("=")) {
                if (parameter == "_TXDI_") {
                    continue;
                }
                dc.SetTextForeground(*wxRED);
                dc.DrawText(wxString::Format("Invalid parameter string: %s", line), linePos.x, linePos.y + 220);
                break;
            }
            wxString key = parameter.BeforeFirst('=');
            key.Trim(true).Trim(false);
            const wxString value = parameter.AfterFirst('=');
            // A _TXDI_=... item is only a marker and is skipped.
            if (key == "_TXDI_") {
                continue;
            }
            dc.SetPen(defaultPen);
            dc.SetTextForeground(*wxGREEN);
            std::vector<wxString> args;
            bool valid = true;
            // _STR_ text may be quoted so it can contain commas. The value "a,b",5,7 with its
            // quotes gives the text a,b at column 5 row 7, because Mid(1, ...) drops the first
            // character and the numbers are split from two characters past the last quote.
            if (key == "_STR_") {
                // A value starting with a comma carries no text and is skipped without an error.
                if (value.StartsWith(",")) {
                    continue;
                }
                const int lastQuote = value.Find('"', true);
                if (lastQuote != wxNOT_FOUND) {
                    args.push_back(lastQuote > 1 ? value.Mid(1, lastQuote - 1) : wxString());
                    if (static_cast<size_t>(lastQuote) + 2 <= value.length()) {
                        for (const wxString& rest : SplitKeepEmpty(value.Mid(lastQuote + 2), ',')) {
                            args.push_back(rest);
                        }
                    }
                } else {
                    args = SplitKeepEmpty(value, ',');
                }
                // Text, x and y are required; three further numbers from index 3 set the text
                // colour.
                if (args.size() < 3) {
                    valid = false;
                } else {
                    if (args.size() >= 6) {
                        dc.SetTextForeground(ReadColour(args, 3));
                    }
                    dc.DrawText(args[0], toScreen(ReadInteger(args[1]), ReadInteger(args[2])));
                }
            } else {
                args = SplitKeepEmpty(value, ',');
                if (key == "_RECT_" && args.size() >= 4) {
                    const long top = ReadInteger(args[0]);
                    const long left = ReadInteger(args[1]);
                    const long bottom = ReadInteger(args[2]);
                    const long right = ReadInteger(args[3]);
                    if (args.size() >= 7) {
                        dc.SetPen(wxPen(ReadColour(args, 4), 1, wxPENSTYLE_SOLID));
                    }
                    // Only right and bottom are clipped to the image; top and left are used as
                    // given.
                    const long w = std::min<long>(right, imageWidth) - left;
                    const long h = std::min<long>(bottom, imageHeight) - top;
                    const wxPoint p0 = toScreen(left, top);
                    const wxPoint p1 = toScreen(left + w, top + h);
                    dc.SetBrush(*wxTRANSPARENT_BRUSH);
                    dc.DrawRectangle(p0.x, p0.y, p1.x - p0.x, p1.y - p0.y);
                } else if (key == "_ELLI_" && args.size() >= 4) {
                    const long x = ReadInteger(args[0]);
                    const long y = ReadInteger(args[1]);
                    long w = ReadInteger(args[2]);
                    long h = ReadInteger(args[3]);
                    // Width and height are cut so the ellipse ends at the image's right and bottom
                    // edges, as BlitAOIs does for frames.
                    if (x + w > imageWidth) {
                        w = imageWidth - x;
                    }
                    if (y + h > imageHeight) {
                        h = imageHeight - y;
                    }
                    if (args.size() >= 7) {
                        dc.SetPen(wxPen(ReadColour(args, 4), 1, wxPENSTYLE_SOLID));
                    }
                    const wxPoint p0 = toScreen(x, y);
                    const wxPoint p1 = toScreen(x + w, y + h);
                    dc.SetBrush(*wxTRANSPARENT_BRUSH);
                    dc.DrawEllipse(p0.x, p0.y, p1.x - p0.x, p1.y - p0.y);
                } else if (key == "_LN_" && args.size() >= 4) {
                    if (args.size() >= 7) {
                        dc.SetPen(wxPen(ReadColour(args, 4), 1, wxPENSTYLE_SOLID));
                    }
                    dc.DrawLine(toScreen(ReadInteger(args[0]), ReadInteger(args[1])),
                                toScreen(ReadInteger(args[2]), ReadInteger(args[3])));
                } else if ((key == "_PT_" || key == "_DPT_") && args.size() >= 2) {
                    if (args.size() >= 5) {
                        dc.SetPen(wxPen(ReadColour(args, 2), 1, wxPENSTYLE_SOLID));
                    }
                    // _PT_ reads whole numbers and _DPT_ fractional ones; both take their colour
                    // from index 2 on. _3DPT_ draws at its first two values and takes its colour
                    // from index 3 on.
                    const double x = key == "_PT_" ? ReadInteger(args[0]) : ReadDouble(args[0]);
                    const double y = key == "_PT_" ? ReadInteger(args[1]) : ReadDouble(args[1]);
                    dc.DrawPoint(toScreen(x, y));
                } else if (key == "_3DPT_" && args.size() >= 2) {
                    if (args.size() >= 6) {
                        dc.SetPen(wxPen(ReadColour(args, 3), 1, wxPENSTYLE_SOLID));
                    }
                    dc.DrawPoint(toScreen(ReadDouble(args[0]), ReadDouble(args[1])));
                } else {
                    valid = false;
                }
            }
            // An unknown key, or an item with too few values, puts an error text 240 pixels below
            // the line; later items are still processed.
            if (!valid) {
                dc.SetTextForeground(*wxRED);
                dc.DrawText(wxString::Format("Invalid token: %s", parameter), linePos.x, linePos.y + 240);
            }
        }
    }
    dc.SetBrush(wxNullBrush);
    dc.SetTextForeground(previousText);
}

// ---------------------------------------------------------------------------------------------------------------------
// Mouse and keyboard
// ---------------------------------------------------------------------------------------------------------------------

void ImageCanvas::PostCanvasEvent(const wxEventType& type) {
    // Events are queued rather than processed, so the target handles them after the current
    // handler returns. displayIndex_ tells the target which display sent the event.
    if (eventTarget_ == nullptr) {
        return;
    }
    auto* event = new wxCommandEvent(type, eventTarget_->GetId());
    event->SetInt(displayIndex_);
    wxQueueEvent(eventTarget_->GetEventHandler(), event);
}

void ImageCanvas::ClipAOI(wxRect& rect, bool keepSize) const {
    // Negative corners move to 0. With keepSize, the rectangle first slides back inside, so a
    // moved AOI keeps its size: width 100 at x 950 in a 1000-wide image moves to x 900. Any
    // remaining overflow then shrinks the size. Without a bitmap, the size becomes 1 x 1.
    rect.x = std::max(rect.x, 0);
    rect.y = std::max(rect.y, 0);
    if (!bitmap_.IsOk()) {
        rect.width = 1;
        rect.height = 1;
        return;
    }
    const long long imageWidth = bitmap_.GetWidth();
    const long long imageHeight = bitmap_.GetHeight();
    if (keepSize) {
        if (rect.x + static_cast<long long>(rect.width) > imageWidth) {
            rect.x = static_cast<int>(std::max<long long>(0, imageWidth - rect.width));
        }
        if (rect.y + static_cast<long long>(rect.height) > imageHeight) {
            rect.y = static_cast<int>(std::max<long long>(0, imageHeight - rect.height));
        }
    }
    if (rect.x + static_cast<long long>(rect.width) > imageWidth) {
        rect.width = static_cast<int>(imageWidth - rect.x);
    }
    if (rect.y + static_cast<long long>(rect.height) > imageHeight) {
        rect.height = static_cast<int>(imageHeight - rect.y);
    }
}

void ImageCanvas::OnLeftDown(wxMouseEvent& e) {
    // Skipped first, so the default handling still happens even on the early return.
    e.Skip();
    bool handle = false;
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        handle = handleMouseAndKeyboard_;
        if (!handle) {
            return;
        }
        // Records the image, window and scroll positions of the press for OnMotion. When the
        // active plot accepts mouse edits, its AOI is copied; leftPressHitAOI_ records whether the
        // press fell inside it, which later chooses between moving the AOI and dragging the view.
        leftWorkingAOI_.Reset();
        leftPressHitAOI_ = false;
        if (active_) {
            leftPressImagePos_ = GetScaledMousePos(e.GetPosition());
            leftPressWindowPos_ = e.GetPosition();
            leftPressScrollPos_ = GetViewStart();
            if (activePlot_ != nullptr && activePlot_->IsActive() && !activePlot_->IsAOIFullModeActive()) {
                leftWorkingAOI_.owner = activePlot_;
                auto it = aois_.find(activePlot_);
                if (it != aois_.end()) {
                    leftWorkingAOI_ = *it->second;
                    leftPressHitAOI_ = leftWorkingAOI_.rect.Contains(leftPressImagePos_);
                }
            }
        }
    }
    // Focus and the selection event follow once the mutex is released.
    SetFocus();
    PostCanvasEvent(imageCanvasSelected);
}

void ImageCanvas::OnRightDown(wxMouseEvent& e) {
    e.Skip();
    std::lock_guard<std::mutex> lock(drawLock_);
    if (!handleMouseAndKeyboard_) {
        return;
    }
    // The right button captures the same state; a right drag spans a new AOI from the press point.
    rightWorkingAOI_.Reset();
    rightPressWindowPos_ = e.GetPosition();
    if (active_) {
        rightPressImagePos_ = GetScaledMousePos(e.GetPosition());
        if (activePlot_ != nullptr && activePlot_->IsActive() && !activePlot_->IsAOIFullModeActive()) {
            rightWorkingAOI_.owner = activePlot_;
            auto it = aois_.find(activePlot_);
            if (it != aois_.end()) {
                rightWorkingAOI_ = *it->second;
            }
        }
    }
}

void ImageCanvas::OnRightUp(wxMouseEvent& e) {
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        // The menu opens only when the button is released where it was pressed, so a right drag
        // that spans an AOI opens no menu. It never opens in full screen.
        open = handleMouseAndKeyboard_ && !IsFullScreen() && e.GetPosition() == rightPressWindowPos_;
    }
    if (!open) {
        e.Skip();
        return;
    }
    // PopupMenu returns after the menu closes, so the unique_ptr frees it afterwards; a chosen
    // item arrives through OnPopupMenu.
    std::unique_ptr<wxMenu> menu(CreatePopupMenu());
    PopupMenu(menu.get(), e.GetPosition());
}

void ImageCanvas::OnMotion(wxMouseEvent& e) {
    bool aoiChanged = false;
    bool onImage = false;
    bool drag = false;
    wxPoint scrollTarget;
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        if (!handleMouseAndKeyboard_) {
            e.Skip();
            return;
        }
        // The left button wins when both are down. After a left press inside the AOI, the copy
        // taken at the press moves by the mouse offset and is clipped keeping its size. A left
        // press elsewhere drags the view. The right button spans a rectangle from the press point
        // to here. A full-image AOI blocks both editing and dragging.
        if (active_ && image_ != nullptr && bitmap_.IsOk() && appliedZoom_ > 0.0) {
            onImage = true;
            currentMousePos_ = GetScaledMousePos(e.GetPosition());
            const bool left = e.LeftIsDown();
            const bool right = !left && e.RightIsDown();
            if (left || right) {
                const AOI& working = left ? leftWorkingAOI_ : rightWorkingAOI_;
                DrawingCanvas* owner = working.owner;
                if (owner != nullptr && owner->IsAOIFullModeActive()) {
                    // A full-image AOI is not edited and the view is not dragged.
                } else if (owner == nullptr || !owner->IsActive()) {
                    // Without an owner that accepts edits, the left button drags the view unless
                    // the press hit the copied AOI.
                    drag = left && !leftPressHitAOI_;
                } else {
                    auto it = aois_.find(owner);
                    if (it != aois_.end()) {
                        if (left && leftPressHitAOI_) {
                            wxRect moved = working.rect;
                            moved.Offset(currentMousePos_ - leftPressImagePos_);
                            ClipAOI(moved, true);
                            it->second->rect = moved;
                            aoiChanged = true;
                        } else if (left) {
                            drag = true;
                        } else {
                            // The +1 includes both end pixels: pressing at (10, 10) and moving to
                            // (12, 15) gives a 3 x 6 pixel AOI.
                            wxRect spanned(std::min(rightPressImagePos_.x, currentMousePos_.x),
                                           std::min(rightPressImagePos_.y, currentMousePos_.y),
                                           std::abs(currentMousePos_.x - rightPressImagePos_.x) + 1,
                                           std::abs(currentMousePos_.y - rightPressImagePos_.y) + 1);
                            ClipAOI(spanned, false);
                            it->second->rect = spanned;
                            aoiChanged = true;
                        }
                    }
                }
                if (drag) {
                    // The scroll target is the scroll position at the press plus the mouse's
                    // movement back: moving 30 pixels left of the press scrolls 30 pixels further
                    // right.
                    scrollTarget = leftPressScrollPos_ + (leftPressWindowPos_ - e.GetPosition());
                }
            }
        }
    }
    // Scrolling, repainting and posting all happen after the mutex is released, so none of them
    // runs under it.
    if (drag) {
        DragImageDisplay(scrollTarget);
    }
    if (aoiChanged) {
        Refresh(false);
    }
    if (aoiChanged || drag) {
        PostCanvasEvent(refreshAOIControls);
    }
    if (onImage) {
        PostCanvasEvent(refreshCurrentPixelData);
    }
    e.Skip();
}

void ImageCanvas::DragImageDisplay(const wxPoint& target) {
    // Clamps the target to 0 up to the virtual size minus the client size on each side, so
    // dragging stops at the image edges. No Scroll call is made when the position stays the same.
    const wxSize virtualSize = GetVirtualSize();
    const wxSize client = GetClientSize();
    const int x = std::clamp(target.x, 0, std::max(0, virtualSize.x - client.x));
    const int y = std::clamp(target.y, 0, std::max(0, virtualSize.y - client.y));
    if (wxPoint(x, y) != GetViewStart()) {
        Scroll(x, y);
    }
}

void ImageCanvas::OnLeftDoubleClick(wxMouseEvent& e) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(drawLock_);
        // The display area is toggled through an event unless double-clicks are disabled, in which
        // case the event is passed on.
        post = handleMouseAndKeyboard_ && !disableDoubleClickAndPrunePopup_;
    }
    if (post) {
        PostCanvasEvent(toggleDisplayArea);
    } else {
        e.Skip();
    }
}

void ImageCanvas::OnMouseWheel(wxMouseEvent& e) {
    if (!handleMouseAndKeyboard_) {
        e.Skip();
        return;
    }
    // Each wheel notch up doubles the zoom and each notch down halves it; UpdateZoomFactor
    // enforces the limits.
    if (e.GetWheelRotation() > 0) {
        UpdateZoomFactor(zimMultiply, 2.0);
    } else if (e.GetWheelRotation() < 0) {
        UpdateZoomFactor(zimDivide, 2.0);
    }
}

void ImageCanvas::OnChar(wxKeyEvent& e) {
    if (handleMouseAndKeyboard_) {
        // Left arrow raises the shift and right arrow lowers it; plus and minus zoom. The event is
        // always skipped afterwards.
        switch (e.GetKeyCode()) {
        case '+':
        case WXK_ADD:
        case WXK_NUMPAD_ADD:
            UpdateZoomFactor(zimMultiply, 2.0);
            break;
        case '-':
        case WXK_SUBTRACT:
        case WXK_NUMPAD_SUBTRACT:
            UpdateZoomFactor(zimDivide, 2.0);
            break;
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            IncreaseShiftValue();
            break;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            DecreaseShiftValue();
            break;
        default:
            break;
        }
    }
    e.Skip();
}

// ---------------------------------------------------------------------------------------------------------------------
// Pop-up menu
// ---------------------------------------------------------------------------------------------------------------------

wxMenu* ImageCanvas::CreatePopupMenu() {
    // A pruned menu keeps only fit-to-screen and the zoom reset.
    const bool pruned = disableDoubleClickAndPrunePopup_;
    auto* menu = new wxMenu();
    menu->AppendCheckItem(miFitToScreen, "Fit To Screen",
                          "If active the captured image will be scaled to fit into the main display area(slower)");
    menu->Check(miFitToScreen, fitToScreen_);
    menu->Append(miZoomReset, "1:1 Display (Zoom 100%)", "Will restore the zoom factor back to 1");
    if (!pruned && fullScreenSupported_) {
        menu->AppendCheckItem(miFullScreen, "Full Screen (Press 'ESC' to exit full screen mode afterwards)");
        menu->Check(miFullScreen, IsFullScreen());
    }
    if (!pruned && SupportsScalingModes()) {
        auto* scaling = new wxMenu();
        scaling->AppendRadioItem(miScalingNearestNeighbour, "Nearest Neighbour");
        scaling->AppendRadioItem(miScalingLinear, "Linear");
        scaling->AppendRadioItem(miScalingCubic, "Cubic");
        // The radio item is chosen by its offset from the first scaling id, which requires the
        // three ids to be consecutive in mode order.
        scaling->Check(miScalingNearestNeighbour + scalingMode_, true);
        menu->AppendSubMenu(scaling, "Scaling Mode");
    }
    if (!pruned) {
        menu->Append(miSetShiftValue, "Set Bit Shift Value",
                     "Allows to define a custom shift value for the display of multi-byte pixel data. This defines "
                     "which 8 bits from a multi-byte pixel will be displayed");
        menu->AppendSeparator();
        menu->AppendCheckItem(miRequestInfoOverlay, "Request Info Overlay",
                              "If active the various information returned together with the image will be displayed "
                              "as an overlay in the main display area(This will cost some additional CPU time)");
        menu->Check(miRequestInfoOverlay, infoOverlay_);
        menu->Append(miSelectOverlayColour, "Select Request Info Overlay Color", "Select Request Info Overlay Color");
        menu->AppendCheckItem(miPerformanceWarnings, "Performance Warning Overlay",
                              "If active various information will be drawn on top of the image in the main display "
                              "area to inform e.g. about possible performance losses");
        menu->Check(miPerformanceWarnings, performanceWarnings_);
        menu->AppendCheckItem(miImageModificationWarnings,
                              "Warn On Modifications Applied To The Image By The Display (By An Overlay)",
                              "If active a message will be drawn on top of the image in the main display area to "
                              "inform e.g. about data modifications applied to the image by the display module");
        menu->Check(miImageModificationWarnings, modificationWarnings_);
    }
    return menu;
}

void ImageCanvas::OnPopupMenu(wxCommandEvent& e) {
    switch (e.GetId()) {
    case miFitToScreen:
        SetScaling(e.IsChecked());
        break;
    case miZoomReset:
        UpdateZoomFactor(zimReset, 1.0);
        break;
    case miFullScreen:
        break;
    case miScalingNearestNeighbour:
    case miScalingLinear:
    case miScalingCubic:
        // The id's offset, 0, 1 or 2, is passed as the scaling mode.
        SetScalingMode(e.GetId() - miScalingNearestNeighbour);
        Refresh(false);
        break;
    case miSetShiftValue: {
        // wxGetNumberFromUser returns -1 on cancel, so a cancelled dialog changes nothing.
        const long answer = wxGetNumberFromUser(
            "By default only the 8 MSBs of multi-byte pixel data will be displayed.\nThis dialog can be used to "
            "define which 8 bits of multi-byte image shall be displayed.\nThe value defined here will be subtracted "
            "from the value that would\nbe needed to display the 8 MSBs of a pixel, thus e.g. to see the 8 LSBs\nof "
            "a 12 bit mono format enter 4 here.\n\nThe shift values can be displayed by enabling the 'Performance "
            "Warning Overlay'\nand the shift value can also be adjusted by clicking on a display and then\npressing "
            "the left/right arrow keys on the keyboard",
            "Bit Shift Value:", "Set Custom Bit Shift Value", GetShiftValue(), 0, MAX_SHIFT_VALUE, this);
        if (answer >= 0) {
            // Steps one value at a time through the shift methods, each of which converts the
            // stored image again.
            while (GetShiftValue() < answer) {
                IncreaseShiftValue();
            }
            while (GetShiftValue() > answer) {
                DecreaseShiftValue();
            }
        }
        break;
    }
    case miRequestInfoOverlay:
        SetInfoOverlayMode(e.IsChecked());
        break;
    case miSelectOverlayColour: {
        // A cancelled dialog returns no valid colour and leaves the overlay colour as it was.
        const wxColour colour = wxGetColourFromUser(this, wxNullColour, wxEmptyString);
        SetInfoOverlayColour(colour);
        break;
    }
    case miPerformanceWarnings:
        SetPerformanceWarningOutput(e.IsChecked());
        break;
    case miImageModificationWarnings:
        SetImageModificationWarningOutput(e.IsChecked());
        break;
    default:
        e.Skip();
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Drop target
// ---------------------------------------------------------------------------------------------------------------------

bool DnDImage::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
    // Only the first dropped file is loaded; a drop without files or without a loader is refused.
    if (files.IsEmpty() || !load_) {
        return false;
    }
    return load_(wxFileName(files[0]), canvas_);
}
