// What the image canvas, the monitor display and the analysis plots share about images: the description of an image
// buffer for the pixel readers and converters, and the zoom modes.
#ifndef TELLURIX_DISPLAY_IMAGECANVASCOMMON_H
#define TELLURIX_DISPLAY_IMAGECANVASCOMMON_H

#include <tzDeviceManager.h>

#include <wx/string.h>

#include "PixelFormat.h"

// How UpdateZoomFactor changes the zoom factor.
enum TZoomIncrementMode {
    zimMultiply = 0, // zoom in: multiply by the factor while below the maximum zoom factor
    zimDivide = 1,   // zoom out: divide by the factor while above 1/8
    zimReset = 2     // back to 1:1
};

// Smallest zoom factor reached by zooming out.
constexpr double MIN_ZOOM_FACTOR = 0.125;

// The description of a device manager image buffer for the pixel readers and converters: data, size, width, height,
// format; interleaved rows at channel 0's line pitch; the planes of the planar formats at their channels' offsets and
// line pitches. A null buffer gives an empty description (no data).
tellurix::pixel::ImageDesc DescribeImageBuffer(const ImageBuffer* buffer);

// Texts of the performance and modification warnings drawn over the image; empty when there is nothing to say.
// Why the display costs time: a format other than Mono8/RGBx888Packed needs a conversion, fit to screen or a zoom
// factor other than 1 needs scaling.
wxString FormatPerformanceLossMessage(int pixelFormat, bool fitToScreen, double zoomFactor);
// Images dropped by the capture engine and paints skipped because the previous image was not painted yet.
wxString FormatSkippedMessage(unsigned long skippedImages, unsigned long skippedPaints);
// Which bits of a sample wider than 8 bits the display shows, most significant first: "x" for a hidden bit, "D" for a
// displayed one. Empty for 8-bit formats and when the 8 most significant bits are shown.
wxString FormatDisplayedBitsMessage(int pixelFormat, int appliedShift, int selectedShift);

#endif
