// Conversion of an image to another pixel format: the last stage of the host processing, which turns the processed
// image into the format the program asked for as the delivered format.
//
// Same conventions as processing.h: caller-owned memory, no state, thread-safe, line padding never touched, false
// (and nothing written) for bad arguments.
#pragma once

#include "tzdm_imaging/pixel_format.h"

namespace tzdm::imaging {

/// Converts `width` x `height` pixels of `src` (format `srcFormat`) into `dst` (format `dstFormat`). Every format for
/// which isSupportedFormat() is true works as source and as destination; `width` must suit both (even for YUV 4:2:2,
/// a multiple of 4 for YUV 4:1:1). A pitch of 0 means the format's minimum line pitch; a smaller non-zero pitch is
/// refused; the packed 12-bit formats have no lines and ignore their pitch. Planar channels lie where describeImage()
/// puts them for the given pitch. `src` and `dst` must not overlap.
///
/// Every format belongs to one colour model: grey (the mono formats), RGB (the RGB and BGR formats, planar included)
/// or YUV. The value of each destination sample is defined as follows:
/// 1. Each source sample is read at the source's bit depth; stray bits above that depth saturate to its white.
///    Samples of a 4:2:2 or 4:1:1 source carry the U and V of their pixel group.
/// 2. Every sample is shifted to the working depth D of the destination: its bits per channel, or 8 or 10 for the
///    YUV formats. A right shift rounds down (12 to 8 bits = value >> 4), a left shift pads with zeros.
/// 3. The colour model changes at depth D, with white W = 2^D - 1 and mid = 2^(D-1), in double precision; each
///    result is rounded half up and saturated to 0 .. W:
///    - grey to RGB: R = G = B = grey; grey to YUV: Y = grey, U = V = mid;
///    - RGB to grey: Y = 0.299 R + 0.587 G + 0.114 B; RGB to YUV: this Y, U = 0.492 (B - Y) + mid,
///      V = 0.877 (R - Y) + mid (Y unrounded inside U and V);
///    - YUV to grey: Y; YUV to RGB: R = Y + (V - mid) / 0.877, B = Y + (U - mid) / 0.492,
///      G = (Y - 0.299 R - 0.114 B) / 0.587 (R and B unrounded inside G).
/// 4. A 4:2:2 or 4:1:1 destination stores for each pixel group the mean of the group's U (and V), taken before
///    rounding, so the chroma of such a source survives a conversion between YUV formats unchanged.
/// A conversion to the same format copies the rows unchanged.
///
/// Rows [rowBegin, rowEnd) of the destination are written (rowEnd < 0 = all), so bands may run on several threads.
/// For a packed 12-bit destination a band owns the byte triplets whose first pixel lies in it (it also reads the
/// first pixel of row rowEnd).
bool convertPixelFormat(const void* src, int srcPitch, PixelFormat srcFormat, void* dst, int dstPitch,
                        PixelFormat dstFormat, int width, int height, int rowBegin = 0, int rowEnd = -1);

} // namespace tzdm::imaging
