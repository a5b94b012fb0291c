/*
 * Adapts device manager image buffers for the pixel library and builds the warning texts the image
 * canvas draws over its picture. DescribeImageBuffer is meant to run once per image before
 * conversion; each Format function stands alone and returns an empty string when there is nothing
 * to report.
 */
#include "ImageCanvasCommon.h"

#include <algorithm>

namespace px = tellurix::pixel;

px::ImageDesc DescribeImageBuffer(const ImageBuffer* buffer) {
    px::ImageDesc desc;
    if (buffer == nullptr) {
        return desc;
    }
    desc.data = buffer->data;
    // A negative size is clamped to 0 rather than being cast to a huge size_t.
    desc.size = buffer->size > 0 ? static_cast<std::size_t>(buffer->size) : 0;
    desc.width = buffer->width;
    desc.height = buffer->height;
    desc.format = static_cast<px::TImageBufferPixelFormat>(buffer->pixelFormat);
    const bool haveChannels = buffer->channels != nullptr && buffer->channelCount > 0;
    if (haveChannels) {
        desc.linePitch = buffer->channels[0].linePitch;
    }
    // Planar formats take per-plane offsets and pitches from channels 0 to 2; with fewer than
    // three channels the description falls back to SetContiguousPlanes.
    if (desc.format == px::ibpfRGBx888Planar || desc.format == px::ibpfYUV422Planar) {
        if (haveChannels && buffer->channelCount >= 3) {
            for (int i = 0; i < 3; ++i) {
                desc.planes[i].offset = buffer->channels[i].channelOffset;
                desc.planes[i].linePitch = buffer->channels[i].linePitch;
            }
        } else {
            desc.SetContiguousPlanes();
        }
    }
    return desc;
}

wxString FormatPerformanceLossMessage(int pixelFormat, bool fitToScreen, double zoomFactor) {
    wxString reasons;
    if (pixelFormat != px::ibpfMono8 && pixelFormat != px::ibpfRGBx888Packed) {
        reasons += " pixel format conversion for display";
    }
    if (fitToScreen) {
        // Each reason begins with a space, so the joiner is " and"; a conversion plus fit to
        // screen reads " Performance loss because of pixel format conversion for display and
        // scaling to fit to client size".
        if (!reasons.empty()) {
            reasons += " and";
        }
        reasons += " scaling to fit to client size";
    } else if (zoomFactor != 1.0) {
        if (!reasons.empty()) {
            reasons += " and";
        }
        reasons += wxString::Format(" scaling (approx. zoom factor: %.3f)", zoomFactor);
    }
    return reasons.empty() ? wxString() : wxString::Format(" Performance loss because of%s", reasons);
}

wxString FormatSkippedMessage(unsigned long skippedImages, unsigned long skippedPaints) {
    wxString text;
    if (skippedImages != 0) {
        text = wxString::Format("%8lu image%s skipped because internal processing was too slow", skippedImages,
                                skippedImages == 1 ? "" : "s");
    }
    if (skippedPaints != 0) {
        text += wxString::Format("%s%8lu paint event%s skipped because the display engine was still busy",
                                 text.empty() ? "" : " and ", skippedPaints, skippedPaints == 1 ? "" : "s");
    }
    return text;
}

wxString FormatDisplayedBitsMessage(int pixelFormat, int appliedShift, int selectedShift) {
    // Formats outside 2 to 28 count as 8-bit. Example: a 12-bit sample has 4 extra bits, and
    // applied shift 2 hides 2 high and 2 low bits, giving xxDDDDDDDDxx.
    const int extraBits = (pixelFormat >= 2 && pixelFormat <= 28) ? px::GetChannelBitDepth(pixelFormat) - 8 : 0;
    if (extraBits == 0 || appliedShift == extraBits) {
        return wxString();
    }
    // The bits above the window were selected away; the applied shift drops the bits below it.
    const int hiddenHigh = std::max(0, extraBits - appliedShift);
    return wxString::Format(" Displayed bits: %sDDDDDDDD%s (shift value(>>): Applied: %d, selected: %d)",
                            wxString('x', hiddenHigh), wxString('x', appliedShift), appliedShift, selectedShift);
}
