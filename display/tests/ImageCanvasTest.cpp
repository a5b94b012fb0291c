// The image canvas in a real window: conversion when an image arrives, painting, zoom and fit, bit shift, areas of
// interest edited with the mouse, the events it posts, overlays read back from a rendering.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include <ostara/acquire/Acquire.h>

#include "CaptureEvents.h"
#include "DevData.h"
#include "ImageCanvas.h"
#include "MonitorDisplay.h"
#include "PixelConvert.h"

namespace px = tellurix::pixel;
using Ostara::acquire::ImageBufferDesc;

namespace {

// A stand-alone image of the device manager library filled with a pattern that differs from pixel to pixel; the
// samples of word formats stay within the format's bit depth.
ImageBufferDesc MakeImage(int format, int width, int height, unsigned seed = 1) {
    // The descriptor is built from format and size only; the loops below fill every byte of the
    // buffer it provides.
    ImageBufferDesc image(static_cast<TImageBufferPixelFormat>(format), width, height);
    auto* bytes = static_cast<unsigned char*>(image->data);
    // The seed scales the starting state, so seeds 1, 2 and 3 give three different images. A seed
    // of 0 leaves the state at zero, the xorshift steps keep it there and every byte becomes 0,
    // which is a uniform image.
    uint32_t state = 0x9E3779B9u * seed;
    for (int i = 0; i < image->size; ++i) {
        // These are three xorshift steps per byte. Byte i takes bits 11 to 18 of the state, so
        // neighbouring pixels differ and a conversion that mixes up pixels or channels changes the
        // result.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<unsigned char>(state >> 11);
    }
    const int bits = px::GetChannelBitDepth(format);
    // Word masking applies only to formats deeper than 8 bits whose samples are 16-bit words. The
    // three packed formats named here keep their raw pattern bytes unmasked.
    const bool wordSamples =
        bits > 8 && format != ibpfMono12Packed_V1 && format != ibpfMono12Packed_V2 && format != ibpfBGR101010Packed_V2;
    if (wordSamples) {
        auto* words = static_cast<uint16_t*>(image->data);
        // An odd byte count leaves the last byte out of the word loop, because it is not part of a
        // whole word.
        for (int i = 0; i < image->size / 2; ++i) {
            // Clearing the bits above the depth keeps each sample in range. For 12 bits the mask
            // is 0x0FFF, so a raw word 0xABCD becomes 0x0BCD.
            words[i] = static_cast<uint16_t>(words[i] & ((1u << bits) - 1));
        }
    }
    return image;
}

// A Mono8 image of one grey value.
ImageBufferDesc MakeUniformMono8(int width, int height, unsigned char value) {
    ImageBufferDesc image(ibpfMono8, width, height);
    // Every byte gets the same value, so the tests can check for exactly that grey in a rendering.
    std::memset(image->data, value, static_cast<size_t>(image->size));
    return image;
}

// The screen bytes the pixel library makes of an image.
std::vector<unsigned char> ReferenceConversion(const ImageBuffer* image, int shift) {
    // Rows are packed at 3 * width bytes with no padding, which is the layout BitmapBytes produces
    // from a wxImage. That lets the two vectors be compared with ==.
    std::vector<unsigned char> rgb(static_cast<size_t>(image->width) * image->height * 3);
    const px::ConvertResult result =
        px::ConvertToRGB(DescribeImageBuffer(image), rgb.data(), 3 * static_cast<std::ptrdiff_t>(image->width), shift);
    // A failed conversion is reported here but the zero-filled buffer is still returned, so the
    // caller's comparison fails as well.
    EXPECT_TRUE(result);
    return rgb;
}

std::vector<unsigned char> BitmapBytes(const wxBitmap& bitmap) {
    // wxImage data holds 3 bytes per pixel in RGB order with no row padding; any alpha sits in a
    // separate array and is not copied.
    const wxImage image = bitmap.ConvertToImage();
    const unsigned char* data = image.GetData();
    return std::vector<unsigned char>(data, data + static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3);
}

bool IsUniform(const std::vector<unsigned char>& bytes) {
    // Each byte is compared with the same channel of the first pixel. An empty vector or a single
    // pixel counts as uniform. Tests use this to rule out a result that matches only because both
    // sides are flat, for example all black.
    for (size_t i = 3; i < bytes.size(); ++i) {
        if (bytes[i] != bytes[i % 3]) {
            return false;
        }
    }
    return true;
}

// A plot stand-in: a drawing canvas that owns an AOI on the image canvas and may be in full-image mode.
class TestPlot : public DrawingCanvas {
public:
    // The name given here becomes the description of an AOI registered for this plot, as the AOI
    // tests check.
    TestPlot(wxWindow* parent, const wxString& name)
        : DrawingCanvas(parent, wxID_ANY, wxDefaultPosition, wxSize(10, 10), 0, name, true) {}
    // The public field lets a test switch full-image mode on, which must stop the canvas from
    // editing this plot's AOI.
    bool IsAOIFullModeActive() const override { return fullMode; }
    bool fullMode = false;
};

struct PostedEvent {
    // These three values are captured at delivery time, so tests can check the order of events as
    // well as their number.
    wxEventType type;
    int id;
    int value;
};

// The window the canvas reports to; records the canvas events it receives.
class TargetFrame : public wxFrame {
public:
    // The canvas posts its events with MAIN_WINDOW_ID as the id, so the frame must use that id for
    // the recorded events to match.
    TargetFrame() : wxFrame(nullptr, MAIN_WINDOW_ID, "canvas test") {
        // All four event types go through one recorder into one vector, which keeps their relative
        // order; the double-click test depends on that order.
        auto record = [this](wxCommandEvent& e) { events.push_back({e.GetEventType(), e.GetId(), e.GetInt()}); };
        Bind(toggleDisplayArea, record);
        Bind(imageCanvasSelected, record);
        Bind(refreshAOIControls, record);
        Bind(refreshCurrentPixelData, record);
    }
    // Counts the recorded events of one type. Events stay in the vector until a test clears it.
    size_t Count(wxEventType type) const {
        size_t n = 0;
        for (const PostedEvent& e : events) {
            n += e.type == type ? 1 : 0;
        }
        return n;
    }
    std::vector<PostedEvent> events;
};

class ImageCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new TargetFrame();
        // The frame is passed twice, as parent window and as the window that receives the canvas
        // events.
        canvas_ = new ImageCanvas(frame_, frame_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER, "Display 0");
        // The display index comes back as the integer of the posted events, which is why tests
        // expect the value 3.
        canvas_->SetDisplayIndex(3);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(canvas_, 1, wxEXPAND);
        frame_->SetSizer(sizer);
        // Several tests assume a client area larger than their images, for example more than 200 x
        // 150 or 240 x 200. The 480 x 400 client size is chosen to give that room.
        frame_->SetClientSize(480, 400);
        frame_->Show();
        // Showing and settling before any image arrives gives the canvas its real client size.
        // Centring and fitting are computed from that size.
        Settle();
    }
    void TearDown() override {
        // Destroy only schedules deletion, so Settle has to run before the next test creates a new
        // frame.
        frame_->Destroy();
        Settle();
    }
    // Lets the toolkit lay out, paint and deliver queued events.
    void Settle() {
        // Yielding several times gives events queued by earlier handlers a chance to run as well.
        // Events posted with AddPendingEvent are handled by the final ProcessPendingEvents.
        for (int i = 0; i < 5; ++i) {
            wxYield();
        }
        wxTheApp->ProcessPendingEvents();
    }
    // What the canvas shows, drawn into a memory bitmap of the client size exactly as the paint handler draws.
    wxImage Rendered() {
        const wxSize client = canvas_->GetClientSize();
        // The bitmap is 24 bits deep, so renderings have no alpha and colours can be compared
        // channel by channel.
        wxBitmap bitmap(client.x, client.y, 24);
        {
            wxMemoryDC dc(bitmap);
            // The white background shows where the canvas draws nothing. The inactive-canvas test
            // checks for it.
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            // DoPrepareDC applies the scroll position, so a zoomed and scrolled view is rendered
            // as the window would show it.
            canvas_->DoPrepareDC(dc);
            // Render also fixes the applied zoom and the origin offset that GetOriginOffset and
            // GetScaledMousePos use. That is why tests render before they read them or map the
            // mouse.
            canvas_->Render(dc);
        }
        // The memory DC is closed at the end of the inner block, which releases the bitmap before
        // ConvertToImage reads it.
        return bitmap.ConvertToImage();
    }
    void SendMouse(wxEventType type, const wxPoint& pos, bool leftDown = false, bool rightDown = false) {
        wxMouseEvent e(type);
        e.SetPosition(pos);
        e.SetEventObject(canvas_);
        // Button state is set by hand so that motion events count as drags. ProcessEvent handles
        // the event synchronously, while events the canvas posts only arrive after Settle.
        e.m_leftDown = leftDown;
        e.m_rightDown = rightDown;
        canvas_->GetEventHandler()->ProcessEvent(e);
    }
    void SendChar(int keyCode) {
        wxKeyEvent e(wxEVT_CHAR);
        // Only the key code is set, because the canvas's key handling in these tests depends on
        // the code alone.
        e.m_keyCode = keyCode;
        e.SetEventObject(canvas_);
        canvas_->GetEventHandler()->ProcessEvent(e);
    }
    void SendMenu(int id, bool checked = false) {
        wxCommandEvent e(wxEVT_MENU, id);
        // The integer carries the checked state, which is how the check items of the popup menu
        // read their new value.
        e.SetInt(checked ? 1 : 0);
        e.SetEventObject(canvas_);
        canvas_->GetEventHandler()->ProcessEvent(e);
    }

    TargetFrame* frame_ = nullptr;
    ImageCanvas* canvas_ = nullptr;
};

// "r,g,b" of a pixel, so that a failing comparison shows the colour found.
std::string Pixel(const wxImage& image, int x, int y) {
    // Coordinates outside the image give "outside", so a misplaced check fails with a readable
    // message instead of reading beyond the image.
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) {
        return "outside";
    }
    return std::to_string(image.GetRed(x, y)) + "," + std::to_string(image.GetGreen(x, y)) + "," +
           std::to_string(image.GetBlue(x, y));
}

bool IsColour(const wxImage& image, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    // Comparing the strings makes gtest print the colour actually found.
    return Pixel(image, x, y) == std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}

// Pixels in the rectangle whose red channel is high and the others low.
int CountRedPixels(const wxImage& image, const wxRect& area) {
    int count = 0;
    // The rectangle is clipped to the image. GetBottom and GetRight are inclusive, so the loops
    // run to them plus one.
    for (int y = std::max(0, area.y); y < std::min(image.GetHeight(), area.GetBottom() + 1); ++y) {
        for (int x = std::max(0, area.x); x < std::min(image.GetWidth(), area.GetRight() + 1); ++x) {
            // The thresholds also accept the blended edges of red text, not only pure red.
            if (image.GetRed(x, y) > 180 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

// --- Conversion ------------------------------------------------------------------------------------------------------

TEST_F(ImageCanvasTest, SetImageConvertsEveryDisplayableFamilyLikeThePixelLibrary) {
    struct Case {
        int format;
        int width;
        int height;
        int shift;
    };
    // The widths include odd sizes such as 33, 31 and 13, which exercise conversions whose rows do
    // not split evenly. Several cases use a nonzero shift.
    const Case cases[] = {
        {ibpfMono8, 33, 17, 0},
        {ibpfMono12, 31, 9, 0},
        {ibpfMono12, 31, 9, 3},
        {ibpfMono16, 20, 20, 4},
        {ibpfRGBx888Packed, 19, 7, 0},
        {ibpfRGB888Packed, 21, 5, 0},
        {ibpfBGR888Packed, 13, 11, 0},
        {ibpfYUV422Packed, 30, 6, 0},
        {ibpfYUV422_10Packed, 18, 4, 1},
        {ibpfRGB121212Packed, 9, 9, 2},
        {ibpfMono12Packed_V1, 15, 5, 0},
        {ibpfMono12Packed_V2, 16, 5, 0},
        {ibpfYUV411_UYYVYY_Packed, 24, 3, 0},
        {ibpfRGBx888Planar, 10, 10, 0},
        {ibpfYUV422Planar, 14, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(px::PixelFormatName(c.format));
        const ImageBufferDesc image = MakeImage(c.format, c.width, c.height);
        canvas_->SetShiftValue(c.shift);
        // Without this reset, an image arriving before a paint would only be stored and not
        // converted, as the skipped-paint test shows. The bitmap would then still hold the
        // previous case.
        canvas_->ResetRequestInProgressFlag();
        // true asks for the display to be updated, which is what converts the image into the
        // bitmap.
        ASSERT_TRUE(canvas_->SetImage(image, true));
        const wxBitmap bitmap = canvas_->GetBitmap();
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetWidth(), c.width);
        EXPECT_EQ(bitmap.GetHeight(), c.height);
        const std::vector<unsigned char> shown = BitmapBytes(bitmap);
        // The non-uniform check keeps the next comparison from passing when both conversions give
        // a flat image.
        EXPECT_FALSE(IsUniform(shown));
        EXPECT_EQ(shown, ReferenceConversion(image.getBuffer(), c.shift));
        // The applied shift depends on the format. For Mono12 with selected 0 it is 4, so the
        // eight most significant bits are shown.
        EXPECT_EQ(canvas_->GetAppliedShiftValue(), px::AppliedShift(c.format, c.shift));
    }
}

TEST_F(ImageCanvasTest, VirtualCameraFrameIsConvertedOnArrival) {
    Ostara::acquire::DeviceManager manager;
    // The test needs a device with this serial from the manager. It stops with a failed assertion
    // if the device is not found.
    Ostara::acquire::Device* device = manager.getDeviceBySerial("VX200001");
    ASSERT_NE(device, nullptr);
    device->open();
    {
        Ostara::acquire::FunctionInterface fi(device);
        // One request is queued before acquisition starts. The wait below gives up after 5000 and
        // writes the finished request's number into requestNr.
        ASSERT_EQ(fi.imageRequestSingle(), 0);
        fi.acquisitionStart();
        int requestNr = -1;
        ASSERT_EQ(fi.imageRequestWaitFor(5000, 0, requestNr), 0);
        ASSERT_GE(requestNr, 0);
        // The descriptor is taken from the driver's request. The canvas keeps the same buffer
        // pointer, as the GetImage check shows, so it must let go of it before the request is
        // unlocked.
        const ImageBufferDesc image = fi.getRequest(requestNr)->getImageBufferDesc();
        ASSERT_TRUE(image.hasData());

        ASSERT_TRUE(canvas_->SetImage(image, true));
        const std::vector<unsigned char> shown = BitmapBytes(canvas_->GetBitmap());
        EXPECT_FALSE(IsUniform(shown));
        // The bitmap is compared with the library's conversion of the camera frame, so real frames
        // take the same path as the synthetic images.
        EXPECT_EQ(shown, ReferenceConversion(image.getBuffer(), 0));
        EXPECT_EQ(canvas_->GetImage(), image.getBuffer());

        // The request goes back to the driver: the canvas must not keep reading it.
        canvas_->ReleaseImage();
        EXPECT_EQ(canvas_->GetImage(), nullptr);
        // With no image the pixel text is "-".
        EXPECT_EQ(canvas_->GetCurrentPixelDataAsString(), "-");
        // Unlocking returns the request to the driver, which is why ReleaseImage has to run first.
        EXPECT_EQ(fi.imageRequestUnlock(requestNr), 0);
        fi.acquisitionStop();
    }
    device->close();
}

TEST_F(ImageCanvasTest, PaintOnlyBlitsAndImagesBeforeThePaintAreCountedAsSkipped) {
    const ImageBufferDesc first = MakeImage(ibpfMono8, 64, 48, 1);
    const ImageBufferDesc second = MakeImage(ibpfMono8, 64, 48, 2);
    const ImageBufferDesc third = MakeImage(ibpfMono8, 64, 48, 3);

    ASSERT_TRUE(canvas_->SetImage(first, true));
    // Exactly one conversion has happened. The paint that the conversion requested is still
    // pending.
    EXPECT_EQ(canvas_->GetConversionCount(), 1u);
    EXPECT_TRUE(canvas_->IsPaintPending());

    // The second image arrives before the paint: stored, not converted, counted.
    ASSERT_TRUE(canvas_->SetImage(second, true));
    EXPECT_EQ(canvas_->GetConversionCount(), 1u);
    EXPECT_EQ(canvas_->GetSkippedPaintsCounter(), 1u);
    EXPECT_EQ(canvas_->GetImage(), second.getBuffer());
    EXPECT_EQ(BitmapBytes(canvas_->GetBitmap()), ReferenceConversion(first.getBuffer(), 0));

    // Real paints and renderings convert nothing.
    canvas_->Refresh();
    canvas_->Update();
    Settle();
    Rendered();
    Rendered();
    EXPECT_FALSE(canvas_->IsPaintPending());
    EXPECT_EQ(canvas_->GetConversionCount(), 1u);

    // After the paint the next image is converted again.
    ASSERT_TRUE(canvas_->SetImage(third, true));
    EXPECT_EQ(canvas_->GetConversionCount(), 2u);
    EXPECT_EQ(BitmapBytes(canvas_->GetBitmap()), ReferenceConversion(third.getBuffer(), 0));

    // Without the display update the image is only stored.
    canvas_->ResetRequestInProgressFlag();
    // With false the image is stored as the current one but not converted, so the count stays at
    // 2.
    ASSERT_TRUE(canvas_->SetImage(first, false));
    EXPECT_EQ(canvas_->GetConversionCount(), 2u);
    EXPECT_EQ(canvas_->GetImage(), first.getBuffer());
}

TEST_F(ImageCanvasTest, RefusedImagesKeepThePreviousPicture) {
    const ImageBufferDesc good = MakeImage(ibpfMono8, 16, 16);
    ASSERT_TRUE(canvas_->SetImage(good, true));
    const std::vector<unsigned char> before = BitmapBytes(canvas_->GetBitmap());

    // "Mono32" has no display conversion.
    std::vector<unsigned char> pixels(16 * 16 * 4, 0x55);
    // The channel description is zeroed before its pitches are set, so every other field has a
    // known value.
    auto channel = std::make_unique<ImageChannel>();
    std::memset(channel.get(), 0, sizeof(ImageChannel));
    // One line holds 16 pixels of 4 bytes, so the line pitch is 64 bytes.
    channel->linePitch = 16 * 4;
    channel->pixelPitch = 4;
    ImageBuffer mono32{};
    mono32.bytesPerPixel = 4;
    mono32.width = 16;
    mono32.height = 16;
    mono32.pixelFormat = 11;
    mono32.size = static_cast<int>(pixels.size());
    mono32.data = pixels.data();
    mono32.channelCount = 1;
    mono32.channels = channel.get();
    canvas_->ResetRequestInProgressFlag();
    // The format is refused with false, and the bitmap from the earlier image is kept byte for
    // byte.
    EXPECT_FALSE(canvas_->SetImage(&mono32, true));
    EXPECT_EQ(BitmapBytes(canvas_->GetBitmap()), before);

    // A buffer that claims more pixels than it holds is refused rather than read beyond its end.
    ImageBuffer truncated = *good.getBuffer();
    truncated.height = 64;
    EXPECT_FALSE(canvas_->SetImage(&truncated, true));
    EXPECT_EQ(BitmapBytes(canvas_->GetBitmap()), before);
    // The copies live on the stack, so the canvas must not keep a pointer to them after this
    // block.
    canvas_->ReleaseImage();

    // An image without pixels empties the display.
    ImageBuffer empty = *good.getBuffer();
    empty.data = nullptr;
    // A buffer without data is accepted, but it leaves the canvas without a valid bitmap.
    EXPECT_TRUE(canvas_->SetImage(&empty, true));
    EXPECT_FALSE(canvas_->HasValidBitmap());
    canvas_->ReleaseImage();
    const wxImage shown = Rendered();
    // Without a bitmap, the applied zoom and the origin read as the value -1.
    EXPECT_EQ(canvas_->GetAppliedZoom(), -1.0);
    EXPECT_EQ(canvas_->GetOriginOffset(), wxPoint(-1, -1));
    EXPECT_EQ(canvas_->GetCurrentPixelDataAsString(), "-");
    // The hatch shows through somewhere.
    EXPECT_FALSE(IsColour(shown, 0, 0, 255, 255, 255) && IsColour(shown, 1, 1, 255, 255, 255) &&
                 IsColour(shown, 2, 2, 255, 255, 255));
}

TEST_F(ImageCanvasTest, InactiveCanvasIgnoresImagesAndPaintsNothing) {
    canvas_->SetActive(false);
    const ImageBufferDesc image = MakeImage(ibpfMono8, 16, 16);
    // An inactive canvas still reports success but stores nothing and converts nothing. A null
    // image is accepted the same way.
    EXPECT_TRUE(canvas_->SetImage(image, true));
    EXPECT_EQ(canvas_->GetImage(), nullptr);
    EXPECT_EQ(canvas_->GetConversionCount(), 0u);
    const wxImage shown = Rendered();
    // A pixel well inside the client area stays white, because nothing is drawn over the
    // background.
    EXPECT_TRUE(IsColour(shown, 10, 10, 255, 255, 255));
    EXPECT_TRUE(canvas_->SetImage(static_cast<const ImageBuffer*>(nullptr), true));
}

// --- Zoom, fit and scroll bars ---------------------------------------------------------------------------------------

TEST_F(ImageCanvasTest, ZoomStepsStopAtTheLimits) {
    const ImageBufferDesc image = MakeImage(ibpfMono8, 640, 480);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    // The maximum zoom follows the image size. In this test 640 x 480 gives 512, 100 x 60 gives 64
    // and 1 x 1 gives 1.
    EXPECT_EQ(canvas_->GetMaxZoomFactor(), 512.0);

    std::vector<double> seen;
    for (int i = 0; i < 5; ++i) {
        canvas_->UpdateZoomFactor(zimDivide, 2.0);
        seen.push_back(canvas_->GetZoomFactor());
    }
    // Halving stops at 0.125. Further divide steps keep that value instead of going lower.
    EXPECT_EQ(seen, (std::vector<double>{0.5, 0.25, 0.125, 0.125, 0.125}));

    canvas_->UpdateZoomFactor(zimReset, 2.0);
    EXPECT_EQ(canvas_->GetZoomFactor(), 1.0);
    for (int i = 0; i < 12; ++i) {
        canvas_->UpdateZoomFactor(zimMultiply, 2.0);
    }
    EXPECT_EQ(canvas_->GetZoomFactor(), 512.0);

    // An unknown mode value leaves the zoom as it was.
    canvas_->UpdateZoomFactor(7, 2.0);
    EXPECT_EQ(canvas_->GetZoomFactor(), 512.0);

    // A smaller image lowers the maximum and the zoom with it; a 1 x 1 image allows no zoom at all.
    canvas_->ResetRequestInProgressFlag();
    const ImageBufferDesc small = MakeImage(ibpfMono8, 100, 60);
    ASSERT_TRUE(canvas_->SetImage(small, true));
    EXPECT_EQ(canvas_->GetMaxZoomFactor(), 64.0);
    // The new image lowers the maximum, and the current zoom of 512 is clamped down to 64 with it.
    EXPECT_EQ(canvas_->GetZoomFactor(), 64.0);
    canvas_->ResetRequestInProgressFlag();
    const ImageBufferDesc pixel = MakeImage(ibpfMono8, 1, 1);
    ASSERT_TRUE(canvas_->SetImage(pixel, true));
    EXPECT_EQ(canvas_->GetMaxZoomFactor(), 1.0);
    EXPECT_EQ(canvas_->GetZoomFactor(), 1.0);
}

TEST_F(ImageCanvasTest, KeysAndWheelZoomAndPlusEndsFitToScreen) {
    const ImageBufferDesc image = MakeImage(ibpfMono8, 64, 64);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    // '+' and the numpad plus both double the zoom. '-' and WXK_SUBTRACT both halve it, so two
    // halvings bring 4 back to 1.
    SendChar('+');
    EXPECT_EQ(canvas_->GetZoomFactor(), 2.0);
    SendChar(WXK_NUMPAD_ADD);
    EXPECT_EQ(canvas_->GetZoomFactor(), 4.0);
    SendChar('-');
    SendChar(WXK_SUBTRACT);
    EXPECT_EQ(canvas_->GetZoomFactor(), 1.0);

    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // One wheel notch of 120 up doubles the zoom, and one notch down halves it.
    wheel.m_wheelRotation = 120;
    canvas_->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(canvas_->GetZoomFactor(), 2.0);
    wheel.m_wheelRotation = -120;
    canvas_->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(canvas_->GetZoomFactor(), 1.0);

    canvas_->SetScaling(true);
    EXPECT_TRUE(canvas_->IsScaleToClientSize());
    // '+' leaves fit-to-screen and doubles the zoom factor that was stored before fitting. Here
    // that factor was 1, so the result is 2 and not a multiple of the fitted size.
    SendChar('+');
    EXPECT_FALSE(canvas_->IsScaleToClientSize());
    EXPECT_EQ(canvas_->GetZoomFactor(), 2.0);

    // With handling off the keys do nothing.
    canvas_->HandleMouseAndKeyboardEvents(false);
    SendChar('+');
    EXPECT_EQ(canvas_->GetZoomFactor(), 2.0);
}

TEST_F(ImageCanvasTest, PaintPlacesTheImageAndMapsTheMouse) {
    const wxSize client = canvas_->GetClientSize();
    ASSERT_GT(client.x, 200);
    ASSERT_GT(client.y, 150);
    const ImageBufferDesc image = MakeUniformMono8(100, 50, 200);
    ASSERT_TRUE(canvas_->SetImage(image, true));

    // 1:1, centred.
    wxImage shown = Rendered();
    // The image is centred at 1:1. With a 476-pixel-wide client, for example, the image starts at
    // (476 - 100) / 2 = 188.
    const int mx = (client.x - 100) / 2;
    const int my = (client.y - 50) / 2;
    EXPECT_EQ(canvas_->GetAppliedZoom(), 1.0);
    EXPECT_EQ(canvas_->GetOriginOffset(), wxPoint(mx, my));
    EXPECT_TRUE(IsColour(shown, mx, my, 200, 200, 200));
    EXPECT_TRUE(IsColour(shown, mx + 99, my + 49, 200, 200, 200));
    // One pixel left of the first column and one past the last column must not show the image's
    // grey, so the image ends exactly at its 100 pixels.
    EXPECT_FALSE(IsColour(shown, mx - 1, my, 200, 200, 200));
    EXPECT_FALSE(IsColour(shown, mx + 100, my + 49, 200, 200, 200));
    // The mouse maps to image pixels by subtracting the origin at zoom 1.
    EXPECT_EQ(canvas_->GetScaledMousePos(wxPoint(mx + 7, my + 3)), wxPoint(7, 3));

    // Fit to screen: the smaller of the two ratios.
    canvas_->SetScaling(true);
    shown = Rendered();
    // Fitting uses the smaller ratio, so the whole image stays visible. A 476 x 396 client gives
    // min(4.76, 7.92) = 4.76.
    const double fit = std::min(client.x / 100.0, client.y / 50.0);
    EXPECT_DOUBLE_EQ(canvas_->GetAppliedZoom(), fit);
    const int sw = static_cast<int>(100 * fit);
    const int sh = static_cast<int>(50 * fit);
    // The scaled size is truncated. It is centred only along an axis with room left; an axis it
    // fills starts at 0.
    const int fx = sw < client.x ? (client.x - sw) / 2 : 0;
    const int fy = sh < client.y ? (client.y - sh) / 2 : 0;
    // The corner checks stay 2 and 3 pixels inside the image, so rounding at the scaled edges
    // cannot make them fail.
    EXPECT_TRUE(IsColour(shown, fx + 2, fy + 2, 200, 200, 200));
    EXPECT_TRUE(IsColour(shown, fx + sw - 3, fy + sh - 3, 200, 200, 200));
    // The centre of the scaled picture maps back to image pixel (50, 25).
    EXPECT_EQ(canvas_->GetScaledMousePos(wxPoint(fx + sw / 2, fy + sh / 2)), wxPoint(50, 25));
    // In fit mode the virtual size equals the client size, so there are no scroll bars.
    EXPECT_EQ(canvas_->GetVirtualSize(), canvas_->GetClientSize());
}

TEST_F(ImageCanvasTest, ZoomedImageScrollsAndTheViewFollowsALeftDrag) {
    const ImageBufferDesc image = MakeImage(ibpfMono8, 200, 150);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    canvas_->UpdateZoomFactor(zimMultiply, 2.0);
    canvas_->UpdateZoomFactor(zimMultiply, 2.0);
    Settle();
    // Two doublings give zoom 4, so the 200 x 150 image needs a virtual area of 800 x 600.
    EXPECT_EQ(canvas_->GetVirtualSize(), wxSize(800, 600));

    Rendered();
    // The zoomed image is larger than the client, so it starts at the corner and is not centred.
    EXPECT_EQ(canvas_->GetOriginOffset(), wxPoint(0, 0));
    frame_->events.clear();
    SendMouse(wxEVT_LEFT_DOWN, wxPoint(150, 120), true);
    SendMouse(wxEVT_MOTION, wxPoint(100, 90), true);
    Settle();
    // The mouse moved by (-50, -30) and the view start moved by (+50, +30), one scroll unit per
    // pixel. The single motion posts one refreshAOIControls.
    EXPECT_EQ(canvas_->GetViewStart(), wxPoint(50, 30));
    EXPECT_EQ(frame_->Count(refreshAOIControls), 1u);
    // The view never scrolls beyond the image.
    SendMouse(wxEVT_MOTION, wxPoint(-2000, -2000), true);
    const wxSize client = canvas_->GetClientSize();
    // A drag far to the upper left is clamped, so the view ends at the last position that still
    // shows image.
    EXPECT_EQ(canvas_->GetViewStart(), wxPoint(800 - client.x, 600 - client.y));

    // After the paint the mouse maps through the scroll position.
    Rendered();
    // The origin is kept in image pixels: the scroll position divided by the zoom of 4, negated.
    // The overlay and warning tests multiply it by the zoom to get window pixels.
    EXPECT_EQ(canvas_->GetOriginOffset(), wxPoint(-(800 - client.x) / 4, -(600 - client.y) / 4));
    // Window point (8, 8) is image pixel 8 / 4 = 2 on each axis, plus the scrolled part divided by
    // 4.
    EXPECT_EQ(canvas_->GetScaledMousePos(wxPoint(8, 8)), wxPoint(2 + (800 - client.x) / 4, 2 + (600 - client.y) / 4));

    // Back to 1:1 the scroll bars go.
    SendMenu(ImageCanvas::miZoomReset);
    EXPECT_EQ(canvas_->GetZoomFactor(), 1.0);
    EXPECT_EQ(canvas_->GetVirtualSize(), canvas_->GetClientSize());
}

// --- Bit shift -------------------------------------------------------------------------------------------------------

TEST_F(ImageCanvasTest, ShiftKeysMoveTheEightBitWindowAndConvertAgain) {
    ImageBufferDesc image(ibpfMono12, 8, 2);
    auto* words = static_cast<uint16_t*>(image->data);
    for (int i = 0; i < 16; ++i) {
        // Row 0 holds 0x0FF and row 1 holds 0xFFF. Row 0 shows the effect of the window position,
        // and row 1 shows what happens when a value exceeds 8 bits.
        words[i] = static_cast<uint16_t>(i < 8 ? 0x0FF : 0xFFF);
    }
    ASSERT_TRUE(canvas_->SetImage(image, true));
    // The selected value starts at 0, so Mono12 applies 4, the top eight bits: 0x0FF >> 4 = 0x0F.
    EXPECT_EQ(canvas_->GetAppliedShiftValue(), 4);
    EXPECT_EQ(canvas_->GetBitmap().ConvertToImage().GetRed(0, 0), 0x0F);

    for (int i = 0; i < 4; ++i) {
        SendChar(WXK_LEFT);
    }
    // Each left key raises the selected value by one. For Mono12 the applied shift is 12 - 8 minus
    // the selected value, so 4 gives 0.
    EXPECT_EQ(canvas_->GetShiftValue(), 4);
    EXPECT_EQ(canvas_->GetAppliedShiftValue(), 0);
    // No paint happened in between: a shift change converts regardless.
    const wxImage lsb = canvas_->GetBitmap().ConvertToImage();
    // With shift 0, 0x0FF shows as 0xFF, and 0xFFF, which does not fit in 8 bits, is clamped to
    // 0xFF.
    EXPECT_EQ(lsb.GetRed(0, 0), 0xFF);
    EXPECT_EQ(lsb.GetRed(0, 1), 0xFF); // saturated

    for (int i = 0; i < 10; ++i) {
        canvas_->IncreaseShiftValue();
    }
    // The selected value stops at 8, even though the applied shift for Mono12 cannot go below 0.
    EXPECT_EQ(canvas_->GetShiftValue(), 8);
    SendChar(WXK_NUMPAD_RIGHT);
    // The right key lowers the selected value by one.
    EXPECT_EQ(canvas_->GetShiftValue(), 7);
    canvas_->SetShiftValue(2);
    EXPECT_EQ(canvas_->GetAppliedShiftValue(), 2);
    // Selected 2 gives applied 12 - 8 - 2 = 2, so row 0 shows 0x0FF >> 2 = 0x3F.
    EXPECT_EQ(canvas_->GetBitmap().ConvertToImage().GetRed(0, 0), 0x0FF >> 2);
    for (int i = 0; i < 10; ++i) {
        canvas_->DecreaseShiftValue();
    }
    // Decreasing stops at 0.
    EXPECT_EQ(canvas_->GetShiftValue(), 0);
}

// --- AOIs and the mouse ----------------------------------------------------------------------------------------------

class ImageCanvasAOITest : public ImageCanvasTest {
protected:
    void SetUp() override {
        ImageCanvasTest::SetUp();
        // The plot's name becomes the AOI description, and its AOI is registered with this canvas.
        plot_ = new TestPlot(frame_, "Pixel Histogram");
        image_ = MakeUniformMono8(100, 80, 0);
        ASSERT_TRUE(canvas_->SetImage(image_, true));
        aoi_ = canvas_->RegisterAOI(wxRect(20, 20, 30, 20), *wxBLUE, plot_);
        // Mouse edits reach an AOI only through the active analysis plot.
        canvas_->SetActiveAnalysisPlot(plot_);
        // Rendering here fixes the zoom at 1 and the origin that At adds, so mouse positions map
        // to exact image pixels.
        Rendered(); // establishes the zoom and origin the mouse maps through
        origin_ = canvas_->GetOriginOffset();
        frame_->events.clear();
    }
    // Window position of image pixel (x, y) at zoom 1.
    wxPoint At(int x, int y) const { return wxPoint(x, y) + origin_; }

    TestPlot* plot_ = nullptr;
    // The image is kept as a member so that its buffer outlives the canvas's pointer to it for the
    // whole test.
    ImageBufferDesc image_{1};
    AOI* aoi_ = nullptr;
    wxPoint origin_;
};

TEST_F(ImageCanvasAOITest, RegisteredAOIsCarryTheOwnersName) {
    EXPECT_EQ(aoi_->description, "Pixel Histogram");
    EXPECT_EQ(aoi_->owner, plot_);
    wxRect rect;
    ASSERT_TRUE(canvas_->GetAOIRect(plot_, rect));
    EXPECT_EQ(rect, wxRect(20, 20, 30, 20));
    // -1 keeps the current value. x becomes 5 and width 10, while y and height stay 20.
    EXPECT_TRUE(canvas_->SetAOI(plot_, 5, -1, 10, -1));
    ASSERT_TRUE(canvas_->GetAOIRect(plot_, rect));
    EXPECT_EQ(rect, wxRect(5, 20, 10, 20));
    // The first removal succeeds. After it, every call for this owner returns false, because the
    // AOI is gone.
    EXPECT_TRUE(canvas_->RemoveAOI(plot_));
    EXPECT_FALSE(canvas_->RemoveAOI(plot_));
    EXPECT_FALSE(canvas_->SetAOI(plot_, 1, 1, 1, 1));
    EXPECT_FALSE(canvas_->GetAOIRect(plot_, rect));
}

TEST_F(ImageCanvasAOITest, LeftDragInsideMovesTheAOIWithinTheImage) {
    SendMouse(wxEVT_LEFT_DOWN, At(25, 25), true);
    SendMouse(wxEVT_MOTION, At(35, 30), true);
    // The AOI moves by the mouse delta of (+10, +5), from (20, 20) to (30, 25), and keeps its
    // size.
    EXPECT_EQ(aoi_->rect, wxRect(30, 25, 30, 20));
    // Dragged far beyond the bottom right corner: the size stays, the AOI ends at the border.
    SendMouse(wxEVT_MOTION, At(99, 79), true);
    // The position is clamped so the AOI ends at the image border: 100 - 30 = 70 and 80 - 20 = 60.
    EXPECT_EQ(aoi_->rect, wxRect(70, 60, 30, 20));
    SendMouse(wxEVT_MOTION, At(0, 0), true);
    // Dragging toward the corner clamps the position at 0 on both axes.
    EXPECT_EQ(aoi_->rect, wxRect(0, 0, 30, 20));
    Settle();
    // The press posts one imageCanvasSelected. Each of the three motions posts one
    // refreshAOIControls and one refreshCurrentPixelData.
    EXPECT_EQ(frame_->Count(imageCanvasSelected), 1u);
    EXPECT_EQ(frame_->Count(refreshAOIControls), 3u);
    EXPECT_EQ(frame_->Count(refreshCurrentPixelData), 3u);
    for (const PostedEvent& e : frame_->events) {
        // Every event carries the main window id as its id and the display index 3 as its integer.
        EXPECT_EQ(e.id, MAIN_WINDOW_ID);
        EXPECT_EQ(e.value, 3);
    }
}

TEST_F(ImageCanvasAOITest, RightDragSpansANewAOI) {
    SendMouse(wxEVT_RIGHT_DOWN, At(10, 10), false, true);
    SendMouse(wxEVT_MOTION, At(5, 20), false, true);
    // The new AOI spans from the press pixel to the current pixel, both included. From (10, 10) to
    // (5, 20) that is x 5, width 6, y 10 and height 11.
    EXPECT_EQ(aoi_->rect, wxRect(5, 10, 6, 11));
    // The same pixel gives a one-pixel AOI; beyond the image it is cut at the border.
    SendMouse(wxEVT_MOTION, At(10, 10), false, true);
    EXPECT_EQ(aoi_->rect, wxRect(10, 10, 1, 1));
    SendMouse(wxEVT_MOTION, At(150, 90), false, true);
    // The point (150, 90) lies outside the image and is clamped to (99, 79), giving 90 x 70 from
    // (10, 10).
    EXPECT_EQ(aoi_->rect, wxRect(10, 10, 90, 70));
    Settle();
    EXPECT_EQ(frame_->Count(refreshAOIControls), 3u);
    // A right press posts no imageCanvasSelected, unlike a left press.
    EXPECT_EQ(frame_->Count(imageCanvasSelected), 0u);
}

TEST_F(ImageCanvasAOITest, AOIStaysWhenThePlotCannotBeEdited) {
    const wxRect before = aoi_->rect;
    struct Case {
        const char* what;
        bool fullMode;
        bool active;
        bool handling;
    };
    const Case cases[] = {
        {"full AOI mode", true, true, true},
        {"inactive plot", false, false, true},
        {"mouse handling off", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plot_->fullMode = c.fullMode;
        // Each case blocks editing in one way only: full-image mode, an inactive plot, or canvas
        // handling switched off.
        plot_->SetActive(c.active);
        canvas_->HandleMouseAndKeyboardEvents(c.handling);
        frame_->events.clear();
        SendMouse(wxEVT_LEFT_DOWN, At(25, 25), true);
        SendMouse(wxEVT_MOTION, At(40, 40), true);
        SendMouse(wxEVT_RIGHT_DOWN, At(10, 10), false, true);
        SendMouse(wxEVT_MOTION, At(60, 60), false, true);
        EXPECT_EQ(aoi_->rect, before);
        // The 100 x 80 image fits the window at zoom 1, so a left drag cannot scroll the view
        // either.
        EXPECT_EQ(canvas_->GetViewStart(), wxPoint(0, 0));
        Settle();
        // Without handling the canvas is silent; otherwise the left move counts as a drag of the view.
        EXPECT_EQ(frame_->Count(refreshAOIControls), c.handling ? 1u : 0u);
        EXPECT_EQ(frame_->Count(imageCanvasSelected), c.handling ? 1u : 0u);
    }
}

TEST_F(ImageCanvasAOITest, AOIsAreDrawnOnTheImageAndCutAtItsBorder) {
    // The rectangle reaches past the image. Its frame must still be drawn only up to column 99 and
    // row 79.
    canvas_->SetAOI(plot_, 70, 60, 100, 100); // reaches beyond the image
    auto* other = new TestPlot(frame_, "");
    // A second owner with an empty name shows that several AOIs are drawn, each in its own colour.
    canvas_->RegisterAOI(wxRect(10, 10, 5, 5), *wxRED, other);
    const wxImage shown = Rendered();
    auto at = [&](int x, int y) {
        const wxPoint p = At(x, y);
        return Pixel(shown, p.x, p.y);
    };
    EXPECT_EQ(at(70, 60), "0,0,255");
    EXPECT_EQ(at(99, 60), "0,0,255");
    EXPECT_EQ(at(70, 79), "0,0,255");
    EXPECT_EQ(at(99, 79), "0,0,255");
    EXPECT_NE(at(100, 60), "0,0,255"); // the frame ends at the image
    EXPECT_EQ(at(10, 10), "255,0,0");
    EXPECT_EQ(at(14, 14), "255,0,0");
    // The frame is only an outline, so inside it the black image shows through at (12, 12).
    EXPECT_EQ(at(12, 12), "0,0,0");
    // The AOI is removed before its owner window is destroyed.
    canvas_->RemoveAOI(other);
    other->Destroy();
}

// --- Events, pixel text, menu ----------------------------------------------------------------------------------------

TEST_F(ImageCanvasTest, DoubleClickAndPressesPostTheirEvents) {
    const ImageBufferDesc image = MakeImage(ibpfMono8, 16, 16);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    // A double click posts toggleDisplayArea. The left press after it posts imageCanvasSelected
    // with the display index, in that order.
    SendMouse(wxEVT_LEFT_DCLICK, wxPoint(5, 5));
    SendMouse(wxEVT_LEFT_DOWN, wxPoint(5, 5), true);
    Settle();
    ASSERT_EQ(frame_->events.size(), 2u);
    EXPECT_EQ(frame_->events[0].type, toggleDisplayArea);
    EXPECT_EQ(frame_->events[1].type, imageCanvasSelected);
    EXPECT_EQ(frame_->events[1].value, 3);

    frame_->events.clear();
    // With double clicks disabled, no toggleDisplayArea is posted.
    canvas_->DisableDoubleClickAndPrunePopupMenu(true);
    SendMouse(wxEVT_LEFT_DCLICK, wxPoint(5, 5));
    Settle();
    EXPECT_EQ(frame_->Count(toggleDisplayArea), 0u);
}

TEST_F(ImageCanvasTest, PixelTextFollowsTheMouse) {
    ImageBufferDesc image(ibpfMono12, 20, 10);
    auto* words = static_cast<uint16_t*>(image->data);
    for (int i = 0; i < 200; ++i) {
        // Pixel i holds i * 17. Pixel (3, 4) is index 4 * 20 + 3 = 83, which holds 1411.
        words[i] = static_cast<uint16_t>(i * 17);
    }
    EXPECT_EQ(canvas_->GetCurrentPixelDataAsString(), "-");
    ASSERT_TRUE(canvas_->SetImage(image, true));
    Rendered();
    const wxPoint origin = canvas_->GetOriginOffset();
    SendMouse(wxEVT_MOTION, origin + wxPoint(3, 4));
    EXPECT_EQ(canvas_->GetCurrentPixelDataAsString(), wxString::Format("(3, 4): %d", (4 * 20 + 3) * 17));
    SendMouse(wxEVT_MOTION, origin + wxPoint(-6, 5));
    // A coordinate outside the image is reported as -1 with the value "-". (20, 10) lies just past
    // the last pixel on both axes.
    EXPECT_EQ(canvas_->GetCurrentPixelDataAsString(), "(-1, 5): -");
    SendMouse(wxEVT_MOTION, origin + wxPoint(20, 10));
    EXPECT_EQ(canvas_->GetCurrentPixelDataAsString(), "(-1, -1): -");
    Settle();
    // Each of the three motions posts refreshCurrentPixelData, even when the mouse is outside the
    // image.
    EXPECT_EQ(frame_->Count(refreshCurrentPixelData), 3u);
}

TEST_F(ImageCanvasTest, PopupMenuShowsTheStateAndItsItemsSwitchIt) {
    std::unique_ptr<wxMenu> full(canvas_->CreatePopupMenu());
    EXPECT_NE(full->FindItem(ImageCanvas::miSetShiftValue), nullptr);
    EXPECT_NE(full->FindItem(ImageCanvas::miScalingLinear), nullptr);
    // This canvas's menu has no full-screen item. The defaults are: fit off, modification warnings
    // on and nearest-neighbour scaling.
    EXPECT_EQ(full->FindItem(ImageCanvas::miFullScreen), nullptr);
    EXPECT_FALSE(full->IsChecked(ImageCanvas::miFitToScreen));
    EXPECT_TRUE(full->IsChecked(ImageCanvas::miImageModificationWarnings));
    EXPECT_TRUE(full->IsChecked(ImageCanvas::miScalingNearestNeighbour));

    SendMenu(ImageCanvas::miFitToScreen, true);
    SendMenu(ImageCanvas::miRequestInfoOverlay, true);
    SendMenu(ImageCanvas::miPerformanceWarnings, true);
    SendMenu(ImageCanvas::miImageModificationWarnings, false);
    // The scaling items form a group: choosing cubic makes GetScalingMode report smCubic, and the
    // next menu shows cubic checked.
    SendMenu(ImageCanvas::miScalingCubic);
    EXPECT_TRUE(canvas_->IsScaleToClientSize());
    EXPECT_TRUE(canvas_->GetInfoOverlayMode());
    EXPECT_TRUE(canvas_->GetPerformanceWarningOutput());
    EXPECT_FALSE(canvas_->GetImageModificationWarningOutput());
    EXPECT_EQ(canvas_->GetScalingMode(), ImageCanvas::smCubic);
    std::unique_ptr<wxMenu> after(canvas_->CreatePopupMenu());
    EXPECT_TRUE(after->IsChecked(ImageCanvas::miFitToScreen));
    EXPECT_TRUE(after->IsChecked(ImageCanvas::miScalingCubic));

    canvas_->DisableDoubleClickAndPrunePopupMenu(true);
    std::unique_ptr<wxMenu> pruned(canvas_->CreatePopupMenu());
    // Disabling double clicks also cuts the popup menu down to two items.
    EXPECT_EQ(pruned->GetMenuItemCount(), 2u);
}

// --- Overlays --------------------------------------------------------------------------------------------------------

TEST_F(ImageCanvasTest, OverlayCommandsDrawAtTheirImagePixels) {
    const ImageBufferDesc image = MakeUniformMono8(120, 100, 0);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    // Modification warnings are switched off, so no red warning text overlaps the overlay pixels
    // being checked.
    canvas_->SetImageModificationWarningOutput(false);
    // Each line has _TXDI_ marks and semicolon-separated key=value commands, with the colour as
    // the last three numbers. The test expects RECT 10,20,... to have its corner at x 20, y 10,
    // and PT 100,90 to appear at x 100, y 90.
    canvas_->SetInfoOverlay({"Info:_TXDI_;_RECT_=10,20,30,40,255,0,0", "Pt:_TXDI_;_PT_=100,90,0,0,255",
                             "Ln:_TXDI_;_LN_=5,95,5,99,0,255,0"});
    wxImage shown = Rendered();
    const wxPoint o = canvas_->GetOriginOffset();
    // Nothing before the overlay is switched on.
    EXPECT_TRUE(IsColour(shown, o.x + 20, o.y + 10, 0, 0, 0));

    canvas_->SetInfoOverlayMode(true);
    shown = Rendered();
    // Rectangle: corner (20, 10), 20 x 20.
    EXPECT_TRUE(IsColour(shown, o.x + 20, o.y + 10, 255, 0, 0));
    EXPECT_TRUE(IsColour(shown, o.x + 39, o.y + 10, 255, 0, 0));
    EXPECT_TRUE(IsColour(shown, o.x + 20, o.y + 29, 255, 0, 0));
    // The red frame covers columns 20 to 39 and has ended by column 41. Its inside at (30, 20)
    // stays black.
    EXPECT_FALSE(IsColour(shown, o.x + 41, o.y + 10, 255, 0, 0));
    EXPECT_TRUE(IsColour(shown, o.x + 30, o.y + 20, 0, 0, 0));
    EXPECT_TRUE(IsColour(shown, o.x + 100, o.y + 90, 0, 0, 255));
    // The vertical green line runs at x 5 from y 95 to 99, so y 97 lies on it.
    EXPECT_TRUE(IsColour(shown, o.x + 5, o.y + 97, 0, 255, 0));

    // At zoom 2 the same image pixels are twice as far from the corner.
    canvas_->UpdateZoomFactor(zimMultiply, 2.0);
    shown = Rendered();
    const wxSize client = canvas_->GetClientSize();
    ASSERT_LT(240, client.x);
    ASSERT_LT(200, client.y);
    // At zoom 2 the 240 x 200 picture is centred, and image pixels map to twice their distance
    // from its corner.
    const wxPoint corner((client.x - 240) / 2, (client.y - 200) / 2);
    EXPECT_EQ(Pixel(shown, corner.x + 40, corner.y + 20), "255,0,0");
    EXPECT_EQ(Pixel(shown, corner.x + 79, corner.y + 20), "255,0,0");
    EXPECT_EQ(Pixel(shown, corner.x + 40, corner.y + 59), "255,0,0");
    EXPECT_EQ(Pixel(shown, corner.x + 60, corner.y + 40), "0,0,0");
}

TEST_F(ImageCanvasTest, MalformedOverlayLinesShowRedMessagesBelowTheirLine) {
    const ImageBufferDesc image = MakeUniformMono8(600, 600, 0);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    canvas_->SetImageModificationWarningOutput(false);
    canvas_->SetInfoOverlayMode(true);
    Settle();
    Rendered();
    // A 600 x 600 image at zoom 1 fills the 480 x 400 window, so the origin is 0 and window pixels
    // equal image pixels.
    ASSERT_EQ(canvas_->GetOriginOffset(), wxPoint(0, 0)) << "the image must fill the window for this test";
    // Line 0: a word without '=' ends the line before the rectangle.
    canvas_->SetInfoOverlay({"Info:_TXDI_;oops;_RECT_=10,20,30,40,255,0,0"});
    wxImage shown = Rendered();
    EXPECT_FALSE(IsColour(shown, 20, 10, 255, 0, 0));
    // A word without '=' ends the line, so the rectangle is not drawn. Its red message sits 220
    // below the line's text position of 80, and the band 240 below stays empty.
    EXPECT_GT(CountRedPixels(shown, wxRect(0, 80 + 220, 400, 20)), 20);
    EXPECT_EQ(CountRedPixels(shown, wxRect(0, 80 + 240, 400, 20)), 0);
    EXPECT_EQ(CountRedPixels(shown, wxRect(0, 0, 400, 300)), 0);

    // An unknown key and a short command show the token message 240 below; the line goes on.
    canvas_->SetInfoOverlay({"Info:_TXDI_;_FOO_=1;_LN_=1,2;_RECT_=10,20,30,40,255,0,0"});
    shown = Rendered();
    EXPECT_TRUE(IsColour(shown, 20, 10, 255, 0, 0));
    // An unknown key and a command with too few numbers give a message 240 below instead of 220.
    // The line is not ended, so the rectangle after them is still drawn.
    EXPECT_GT(CountRedPixels(shown, wxRect(0, 80 + 240, 400, 20)), 20);
    EXPECT_EQ(CountRedPixels(shown, wxRect(0, 80 + 220, 400, 20)), 0);

    // Plain lines are only text, in the overlay colour.
    canvas_->SetInfoOverlay({"FrameNr: 12"});
    // The colour is set after the text and still applies, because it is read when the overlay is
    // rendered.
    canvas_->SetInfoOverlayColour(wxColour(255, 0, 0));
    shown = Rendered();
    EXPECT_GT(CountRedPixels(shown, wxRect(0, 80, 200, 20)), 10);
    // The plain text occupies only its own line, with nothing red below it.
    EXPECT_EQ(CountRedPixels(shown, wxRect(0, 100, 400, 200)), 0);
}

TEST_F(ImageCanvasTest, WarningsAppearOnlyWhenSwitchedOn) {
    const ImageBufferDesc image = MakeUniformMono8(300, 300, 0);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    const ImageBufferDesc next = MakeUniformMono8(300, 300, 0);
    // A second image before any paint makes the skipped-paint counter 1, which gives the
    // performance warning something to report.
    ASSERT_TRUE(canvas_->SetImage(next, true)); // before the paint: one skipped paint
    ASSERT_EQ(canvas_->GetSkippedPaintsCounter(), 1u);
    wxImage shown = Rendered();
    // The texts start at the image's top-left corner.
    const wxPoint c = canvas_->GetOriginOffset();
    // The warning lines start at the image's corner. The test expects skipped paints 60 below it,
    // performance loss 40 below and displayed bits 20 below.
    auto band = [&c](int dy) { return wxRect(c.x, c.y + dy, 300, 20); };
    // All warnings are off at this point, so the black image shows no red.
    EXPECT_EQ(CountRedPixels(shown, wxRect(0, 0, 480, 400)), 0);

    canvas_->SetPerformanceWarningOutput(true);
    shown = Rendered();
    EXPECT_GT(CountRedPixels(shown, band(60)), 20); // skipped paints
    EXPECT_EQ(CountRedPixels(shown, band(40)), 0);  // Mono8 at 1:1 loses nothing
    canvas_->UpdateZoomFactor(zimDivide, 2.0);
    shown = Rendered();
    // At zoom 0.5 the origin, kept in image pixels, is halved to find the window corner where the
    // scaling text starts.
    const wxPoint half = canvas_->GetOriginOffset() * 0.5;
    EXPECT_GT(CountRedPixels(shown, wxRect(half.x, half.y + 40, 300, 20)), 20); // scaling
    canvas_->UpdateZoomFactor(zimReset, 1.0);

    // A 12-bit image shown at its least significant bits: the bit text.
    canvas_->SetPerformanceWarningOutput(false);
    ImageBufferDesc mono12(ibpfMono12, 300, 300);
    std::memset(mono12->data, 0, static_cast<size_t>(mono12->size));
    // The flag is reset so that the Mono12 image is converted and becomes the image the bit text
    // describes.
    canvas_->ResetRequestInProgressFlag();
    ASSERT_TRUE(canvas_->SetImage(mono12, true));
    shown = Rendered();
    EXPECT_EQ(CountRedPixels(shown, band(20)), 0); // 8 MSBs: nothing to say
    canvas_->SetShiftValue(4);
    shown = Rendered();
    EXPECT_GT(CountRedPixels(shown, band(20)), 20);
    EXPECT_EQ(CountRedPixels(shown, band(60)), 0);
}

// --- Monitor, saving, drop target ------------------------------------------------------------------------------------

TEST_F(ImageCanvasTest, MonitorShowsTheVisiblePartAsARedFrame) {
    auto* monitorFrame = new wxFrame(nullptr, wxID_ANY, "monitor");
    // The monitor fits its picture to the window and ignores mouse and keyboard, so what it shows
    // stays fixed for the checks.
    auto* monitor =
        new ImageCanvas(monitorFrame, monitorFrame, wxID_ANY, wxDefaultPosition, wxSize(200, 200), 0, "Monitor", true);
    monitor->SetScaling(true);
    monitor->HandleMouseAndKeyboardEvents(false);
    monitorFrame->SetClientSize(200, 200);
    monitorFrame->Show();
    Settle();

    const wxSize client = canvas_->GetClientSize();
    // The image is exactly the canvas's client size, so at zoom 1 the whole image is visible.
    const ImageBufferDesc image = MakeUniformMono8(client.x, client.y, 0);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    ASSERT_TRUE(monitor->SetImage(image, true));
    ASSERT_TRUE(canvas_->RegisterMonitorDisplay(monitor));
    // Registering the same monitor a second time is refused.
    EXPECT_FALSE(canvas_->RegisterMonitorDisplay(monitor));
    wxRect rect;
    ASSERT_TRUE(monitor->GetAOIRect(canvas_, rect));
    // While the whole image is visible, the monitor's AOI for the display is (0, 0, INT_MAX,
    // INT_MAX).
    EXPECT_EQ(rect, wxRect(0, 0, INT_MAX, INT_MAX));

    // Zoom 2 shows a quarter of the image (a little less once the scroll bars take their room).
    canvas_->UpdateZoomFactor(zimMultiply, 2.0);
    Settle();
    Rendered();
    const wxSize zoomedClient = canvas_->GetClientSize();
    ASSERT_TRUE(monitor->GetAOIRect(canvas_, rect));
    // At zoom 2 the AOI is the visible area in image pixels, half the client size on each axis.
    // The client size is read again because the scroll bars take space.
    EXPECT_EQ(rect, wxRect(0, 0, zoomedClient.x / 2, zoomedClient.y / 2));

    // The monitor draws that frame in red over the top-left quarter of its picture.
    wxBitmap bitmap(monitor->GetClientSize().x, monitor->GetClientSize().y, 24);
    {
        wxMemoryDC dc(bitmap);
        monitor->DoPrepareDC(dc);
        monitor->Render(dc);
    }
    const wxImage shown = bitmap.ConvertToImage();
    const wxPoint mo = monitor->GetOriginOffset();
    const double mz = monitor->GetAppliedZoom();
    // The monitor's origin is in image pixels, so it is multiplied by the monitor's zoom to find
    // the corner of its picture.
    const int halfX = static_cast<int>(client.x / 2 * mz);
    const int halfY = static_cast<int>(client.y / 2 * mz);
    const wxPoint monitorCorner(static_cast<int>(mo.x * mz), static_cast<int>(mo.y * mz));
    // The left edge of the frame is checked in a two-pixel-wide column, 3 pixels in from each end.
    // Almost every row of it must be red.
    EXPECT_GT(CountRedPixels(shown, wxRect(monitorCorner.x, monitorCorner.y + 3, 2, halfY - 6)), halfY - 10);
    EXPECT_EQ(CountRedPixels(shown, wxRect(monitorCorner.x + halfX + 5, monitorCorner.y + 5, 20, 20)), 0);

    // Registering null removes the monitor's AOI. A second null registration is refused, because
    // no monitor is left.
    ASSERT_TRUE(canvas_->RegisterMonitorDisplay(nullptr));
    EXPECT_FALSE(monitor->GetAOIRect(canvas_, rect));
    EXPECT_FALSE(canvas_->RegisterMonitorDisplay(nullptr));
    monitorFrame->Destroy();
}

TEST_F(ImageCanvasTest, SavingWritesWhatTheDisplayShows) {
    const wxString dir = wxFileName::CreateTempFileName("canvas");
    // CreateTempFileName creates a file. It is removed so that a directory of the same name can be
    // made.
    wxRemoveFile(dir);
    ASSERT_TRUE(wxFileName::Mkdir(dir));
    // With no image, saving returns 1.
    EXPECT_EQ(canvas_->SaveCurrentImage(dir + "/none.png", "png"), 1);

    ImageBufferDesc image(ibpfMono12, 12, 6);
    auto* words = static_cast<uint16_t*>(image->data);
    for (int i = 0; i < 72; ++i) {
        words[i] = static_cast<uint16_t>(i * 50);
    }
    ASSERT_TRUE(canvas_->SetImage(image, true));
    // Saving as jpg returns 2 and writes no file. Saving into a directory that does not exist also
    // returns 2.
    EXPECT_EQ(canvas_->SaveCurrentImage(dir + "/a.jpg", "jpg"), 2);
    EXPECT_FALSE(wxFileExists(dir + "/a.jpg"));
    EXPECT_EQ(canvas_->SaveCurrentImage(dir + "/missing/a.png", "png"), 2);

    ASSERT_EQ(canvas_->SaveCurrentImage(dir + "/a.png", "png"), 0);
    wxImage loaded;
    ASSERT_TRUE(loaded.LoadFile(dir + "/a.png", wxBITMAP_TYPE_PNG));
    const unsigned char* data = loaded.GetData();
    // The saved PNG holds the display conversion, the same bytes as ReferenceConversion, not the
    // raw 12-bit samples.
    EXPECT_EQ(std::vector<unsigned char>(data, data + 12 * 6 * 3), ReferenceConversion(image.getBuffer(), 0));

    // Mono8 as an 8-bit BMP.
    canvas_->ResetRequestInProgressFlag();
    const ImageBufferDesc mono8 = MakeImage(ibpfMono8, 12, 6);
    ASSERT_TRUE(canvas_->SetImage(mono8, true));
    ASSERT_EQ(canvas_->SaveCurrentImage(dir + "/m.bmp", "bmp"), 0);
    wxFile bmp(dir + "/m.bmp");
    unsigned char header[30] = {};
    ASSERT_EQ(bmp.Read(header, sizeof header), static_cast<ssize_t>(sizeof header));
    // Byte 28 of a BMP file is the bits-per-pixel field of its info header, so Mono8 is written
    // with 8 bits per pixel.
    EXPECT_EQ(header[28], 8); // bits per pixel
    ASSERT_TRUE(loaded.LoadFile(dir + "/m.bmp", wxBITMAP_TYPE_BMP));
    // The grey read back at (5, 3) equals the raw sample at row 3, column 5 of the 12-pixel-wide
    // image.
    EXPECT_EQ(loaded.GetRed(5, 3), static_cast<const unsigned char*>(mono8->data)[3 * 12 + 5]);
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
}

TEST_F(ImageCanvasTest, DroppedFilesGoToTheLoaderWithTheCanvas) {
    std::vector<wxString> loaded;
    ImageCanvas* target = nullptr;
    DnDImage drop(canvas_, [&](const wxFileName& file, ImageCanvas* canvas) {
        loaded.push_back(file.GetFullPath());
        target = canvas;
        return file.GetExt() == "png";
    });
    wxArrayString files;
    // An empty drop returns false without calling the loader.
    EXPECT_FALSE(drop.OnDropFiles(0, 0, files));
    EXPECT_TRUE(loaded.empty());
    files.Add("/tmp/first.png");
    files.Add("/tmp/second.bmp");
    // Only the first file is passed to the loader. It accepts the file, so the .bmp is never
    // offered, and the canvas is passed along with the file.
    EXPECT_TRUE(drop.OnDropFiles(1, 2, files));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], "/tmp/first.png");
    EXPECT_EQ(target, canvas_);
}

TEST_F(ImageCanvasTest, PopupMenuOpensOnlyForAReleaseWhereThePressWas) {
    int opened = 0;
    canvas_->Bind(wxEVT_MENU_OPEN, [&opened](wxMenuEvent& e) {
        ++opened;
        e.Skip();
    });
    // The menu runs its own loop until it closes; a key press from outside closes it.
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        wxUIActionSimulator keys;
        keys.Char(WXK_ESCAPE);
    });
    canvas_->SetFocus();
    Settle();

    SendMouse(wxEVT_RIGHT_DOWN, wxPoint(30, 30), false, true);
    // A release one pixel from the press opens no menu.
    SendMouse(wxEVT_RIGHT_UP, wxPoint(31, 30));
    EXPECT_EQ(opened, 0);

    closer.Start(300);
    SendMouse(wxEVT_RIGHT_DOWN, wxPoint(30, 30), false, true);
    SendMouse(wxEVT_RIGHT_UP, wxPoint(30, 30));
    // The timer is stopped so it cannot send Escape later, once no menu is open.
    closer.Stop();
    EXPECT_EQ(opened, 1);

    canvas_->HandleMouseAndKeyboardEvents(false);
    SendMouse(wxEVT_RIGHT_DOWN, wxPoint(30, 30), false, true);
    SendMouse(wxEVT_RIGHT_UP, wxPoint(30, 30));
    // With handling switched off, even a release on the press point opens nothing.
    EXPECT_EQ(opened, 1);
}

TEST_F(ImageCanvasTest, MonitorWindowHidesOnCloseAndKeepsItsRectangle) {
    size_t closedEvents = 0;
    int closedId = 0;
    frame_->Bind(monitorImageClosed, [&](wxCommandEvent& e) {
        ++closedEvents;
        closedId = e.GetId();
    });
    wxString loadedSection;
    wxRect defaultRect;
    wxString savedSection;
    auto* monitor = new MonitorDisplay(
        frame_,
        [&](const wxRect& fallback, const wxString& section) {
            loadedSection = section;
            defaultRect = fallback;
            return wxRect(20, 30, 240, 180);
        },
        [&](const wxWindow*, const wxString& section) { savedSection = section; });
    EXPECT_EQ(loadedSection, "MonitorDisplay");
    EXPECT_EQ(defaultRect, wxRect(0, 0, 150, 100));
    EXPECT_EQ(monitor->GetSize(), wxSize(240, 180));
    EXPECT_EQ(monitor->GetMinSize(), wxSize(100, 66));
    EXPECT_EQ(monitor->GetTitle(), "Monitor Display");
    ImageCanvas* display = monitor->GetDisplay();
    EXPECT_TRUE(display->IsScaleToClientSize());
    EXPECT_FALSE(display->IsHandlingMouseAndKeyboardEvents());
    EXPECT_EQ(display->GetEventTarget(), monitor);

    monitor->Show();
    Settle();
    // Closing hides the window and deactivates its display. It posts one monitorImageClosed with
    // the main window id.
    monitor->Close();
    Settle();
    EXPECT_FALSE(monitor->IsShown());
    EXPECT_FALSE(display->IsActive());
    EXPECT_EQ(closedEvents, 1u);
    EXPECT_EQ(closedId, MAIN_WINDOW_ID);

    // Shown again, it takes the current image at once.
    display->SetActive(true);
    monitor->Show();
    const ImageBufferDesc image = MakeImage(ibpfMono8, 64, 48);
    ASSERT_TRUE(display->SetImage(image, true));
    EXPECT_TRUE(display->HasValidBitmap());

    EXPECT_TRUE(savedSection.empty());
    monitor->Destroy();
    Settle();
    EXPECT_EQ(savedSection, "MonitorDisplay");
}

TEST_F(ImageCanvasTest, MonitorLinkEndsWithWhicheverCanvasGoesFirst) {
    const ImageBufferDesc image = MakeImage(ibpfMono8, 64, 48);
    // The monitor goes first: the display forgets it and paints on.
    auto* monitor = new ImageCanvas(frame_, frame_, wxID_ANY, wxDefaultPosition, wxSize(50, 50), 0, "Monitor");
    ASSERT_TRUE(canvas_->RegisterMonitorDisplay(monitor));
    // Deleting the monitor clears the display's link. The display keeps painting, and has no
    // monitor left to unregister.
    delete monitor;
    EXPECT_EQ(canvas_->GetMonitorDisplay(), nullptr);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    Rendered();
    EXPECT_FALSE(canvas_->RegisterMonitorDisplay(nullptr));

    // The display goes first: its AOI leaves the monitor.
    monitor = new ImageCanvas(frame_, frame_, wxID_ANY, wxDefaultPosition, wxSize(50, 50), 0, "Monitor");
    auto* display = new ImageCanvas(frame_, frame_, wxID_ANY, wxDefaultPosition, wxSize(50, 50), 0, "Display 1");
    ASSERT_TRUE(display->RegisterMonitorDisplay(monitor));
    wxRect rect;
    EXPECT_TRUE(monitor->GetAOIRect(display, rect));
    // Deleting the display removes its AOI from the monitor.
    delete display;
    EXPECT_FALSE(monitor->GetAOIRect(display, rect));
    delete monitor;
}

TEST_F(ImageCanvasTest, OverlayTextsMayBeQuotedAndCarryTheirColour) {
    const ImageBufferDesc image = MakeUniformMono8(600, 600, 0);
    ASSERT_TRUE(canvas_->SetImage(image, true));
    canvas_->SetImageModificationWarningOutput(false);
    canvas_->SetInfoOverlayMode(true);
    Settle();
    // A quoted text with a comma inside, in red at image pixel (20, 200); a command starting with a comma draws
    // nothing and is no error; a text with too few arguments is an invalid token.
    canvas_->SetInfoOverlay({"S:_TXDI_;_STR_=\"Hello, world\",20,200,255,0,0;_STR_=,5,5"});
    wxImage shown = Rendered();
    ASSERT_EQ(canvas_->GetOriginOffset(), wxPoint(0, 0));
    EXPECT_GT(CountRedPixels(shown, wxRect(20, 200, 120, 20)), 20);
    // No red appears above the text or below it, so neither message line, 220 or 240 below the
    // overlay's start, was drawn.
    EXPECT_EQ(CountRedPixels(shown, wxRect(0, 0, 400, 200)), 0);
    EXPECT_EQ(CountRedPixels(shown, wxRect(0, 222, 400, 150)), 0);

    canvas_->SetInfoOverlay({"S:_TXDI_;_STR_=lonely,20"});
    shown = Rendered();
    // A text with too few arguments is an invalid token, so its message appears 240 below the
    // line.
    EXPECT_GT(CountRedPixels(shown, wxRect(0, 80 + 240, 400, 20)), 20);
}

TEST_F(ImageCanvasAOITest, DestroyedPlotTakesItsAOIAndSelectionAlong) {
    auto* child = new wxWindow(plot_, wxID_ANY);
    child->Destroy(); // a child's destroy event passes the plot and must not count as the plot's
    Settle();
    wxRect rect;
    // After the child is destroyed, the plot's AOI is still registered.
    EXPECT_TRUE(canvas_->GetAOIRect(plot_, rect));

    const DrawingCanvas* gone = plot_;
    delete plot_;
    plot_ = nullptr;
    // Deleting the plot removes its AOI and clears the active analysis plot. The pointer is kept
    // only as a key for the lookup.
    EXPECT_FALSE(canvas_->GetAOIRect(gone, rect));
    EXPECT_EQ(canvas_->GetActiveAnalysisPlot(), nullptr);
    // The mouse no longer reaches the plot: a left drag only moves the view.
    SendMouse(wxEVT_LEFT_DOWN, At(25, 25), true);
    SendMouse(wxEVT_MOTION, At(35, 30), true);
    Rendered();
}
