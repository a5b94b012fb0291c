// Image geometry per pixel format, image buffer descriptors and stand-alone images.
#include "Driver.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

namespace tzdm {

// Maps a pixel format code to its name. A nullptr result marks a code the library does not know,
// which is how computeGeometry refuses unknown formats. Code 19 has no case, so it counts as
// unknown.
const char* pixelFormatName(int format) {
    switch (format) {
    case 1:
        return "Mono8";
    case 2:
        return "Mono16";
    case 3:
        return "RGBx888Packed";
    case 4:
        return "YUV422Packed";
    case 5:
        return "RGBx888Planar";
    case 6:
        return "Mono10";
    case 7:
        return "Mono12";
    case 8:
        return "Mono14";
    case 9:
        return "RGB888Packed";
    case 10:
        return "YUV444Planar";
    case 11:
        return "Mono32";
    case 12:
        return "YUV422Planar";
    case 13:
        return "RGB101010Packed";
    case 14:
        return "RGB121212Packed";
    case 15:
        return "RGB141414Packed";
    case 16:
        return "RGB161616Packed";
    case 17:
        return "YUV422_UYVYPacked";
    case 18:
        return "Mono12Packed_V2";
    case 20:
        return "YUV422_10Packed";
    case 21:
        return "YUV422_UYVY_10Packed";
    case 22:
        return "BGR888Packed";
    case 23:
        return "BGR101010Packed_V2";
    case 24:
        return "YUV444_UYVPacked";
    case 25:
        return "YUV444_UYV_10Packed";
    case 26:
        return "YUV444Packed";
    case 27:
        return "YUV444_10Packed";
    case 28:
        return "Mono12Packed_V1";
    case 29:
        return "YUV411_UYYVYY_Packed";
    default:
        return nullptr;
    }
}

// Fills g with the memory layout of a w×h image in this format: bytes per pixel, line pitch, each
// channel's offset, pitch and name, and the total size. It returns false for negative sizes, sizes
// above 65536, unknown formats, widths the format's pixel grouping cannot split, or totals beyond
// 0x7FFFFFFF. g is reset first, so a failed call never leaves values from an earlier call behind.
// A 0×0 image is valid and gets size 0.
bool computeGeometry(int format, int w, int h, ImageGeometry& g) {
    g = ImageGeometry();
    if (w < 0 || h < 0 || w > 65536 || h > 65536 || pixelFormatName(format) == nullptr) {
        return false;
    }
    // The plane offsets of the planar formats are ints: refuse an image whose planes do not fit before computing them.
    const int64_t pixels = static_cast<int64_t>(w) * h;
    // For example, 65536×65536 RGBx888Planar has 4294967296 pixels, and three times that is far
    // above 0x7FFFFFFF. The check uses the 64-bit product, so it runs before the int plane offsets
    // w*h are formed below.
    if (((format == ibpfRGBx888Planar || format == ibpfYUV444Planar) && pixels * 3 > 0x7FFFFFFF) ||
        (format == ibpfYUV422Planar && pixels * 2 > 0x7FFFFFFF)) {
        return false;
    }
    g.format = format;
    g.width = w;
    g.height = h;
    // Single-channel layout: the pitch is bpp*w and the one channel sits at offset 0 with the full
    // line pitch. For example, Mono10 at 640 wide gives a linePitch of 1280 and a bitsPerChannel
    // of 10.
    auto mono = [&](int bpp, int bits) {
        g.bytesPerPixel = bpp;
        g.linePitch = bpp * w;
        g.channelCount = 1;
        g.channels[0] = {0, g.linePitch, bpp, "Mono"};
        g.bitsPerChannel = bits;
    };
    // Three interleaved channels that share one line pitch. Each ChannelGeom is offset, line pitch
    // (overwritten here with lp), pixel pitch and name. lp is passed separately because the YUV411
    // layout's pitch is not bpp*w.
    auto interleaved = [&](int bpp, int bits, int lp, ChannelGeom a, ChannelGeom b, ChannelGeom c) {
        g.bytesPerPixel = bpp;
        g.linePitch = lp;
        g.channelCount = 3;
        a.linePitch = b.linePitch = c.linePitch = lp;
        g.channels[0] = a;
        g.channels[1] = b;
        g.channels[2] = c;
        g.bitsPerChannel = bits;
    };
    // Stays 0 for formats whose size is linePitch*h. Only the planar and packed 12-bit cases set
    // it themselves.
    int64_t size = 0;
    switch (format) {
    case 1:
        mono(1, 8);
        break;
    case 2:
        mono(2, 16);
        break;
    case 6:
        mono(2, 10);
        break;
    case 7:
        mono(2, 12);
        break;
    case 8:
        mono(2, 14);
        break;
    case 11:
        mono(4, 32);
        break;
    case 3:
        // Four bytes per pixel with B at byte 0, G at byte 1 and R at byte 2. The fourth byte
        // belongs to no channel.
        interleaved(4, 8, 4 * w, {2, 0, 4, "R"}, {1, 0, 4, "G"}, {0, 0, 4, "B"});
        break;
    case 9:
        interleaved(3, 8, 3 * w, {2, 0, 3, "R"}, {1, 0, 3, "G"}, {0, 0, 3, "B"});
        break;
    case 22:
        // Uses the same byte offsets as RGB888Packed, but names byte 2 "B" and byte 0 "R".
        interleaved(3, 8, 3 * w, {2, 0, 3, "B"}, {1, 0, 3, "G"}, {0, 0, 3, "R"});
        break;
    case 13:
    case 14:
    case 15:
    case 16:
        // Six bytes per pixel, two per channel. Only the bit depth differs: 13 gives 10, 14 gives
        // 12, 15 gives 14 and 16 gives 16.
        interleaved(6,
                    format == 13   ? 10
                    : format == 14 ? 12
                    : format == 15 ? 14
                                   : 16,
                    6 * w, {4, 0, 6, "R"}, {2, 0, 6, "G"}, {0, 0, 6, "B"});
        break;
    case 23:
        interleaved(4, 10, 4 * w, {0, 0, 4, "B"}, {0, 0, 4, "G"}, {0, 0, 4, "R"});
        break;
    case 4:
        // Pixels come in pairs that share one U and one V sample, so an odd width cannot be laid
        // out. That is also why U and V have a pixel pitch of 4.
        if (w % 2 != 0) {
            return false;
        }
        interleaved(2, 8, 2 * w, {0, 0, 2, "Y"}, {1, 0, 4, "U"}, {3, 0, 4, "V"});
        break;
    case 17:
        if (w % 2 != 0) {
            return false;
        }
        interleaved(2, 8, 2 * w, {0, 0, 4, "U"}, {1, 0, 2, "Y"}, {2, 0, 4, "V"});
        break;
    case 20:
        if (w % 2 != 0) {
            return false;
        }
        interleaved(4, 10, 4 * w, {0, 0, 4, "Y"}, {2, 0, 8, "U"}, {6, 0, 8, "V"});
        break;
    case 21:
        if (w % 2 != 0) {
            return false;
        }
        interleaved(4, 10, 4 * w, {0, 0, 8, "U"}, {2, 0, 4, "Y"}, {4, 0, 8, "V"});
        break;
    case 24:
        interleaved(3, 8, 3 * w, {0, 0, 3, "U"}, {1, 0, 3, "Y"}, {2, 0, 3, "V"});
        break;
    case 25:
        interleaved(6, 10, 6 * w, {0, 0, 6, "U"}, {2, 0, 6, "Y"}, {4, 0, 6, "V"});
        break;
    case 26:
        interleaved(3, 8, 3 * w, {0, 0, 3, "Y"}, {1, 0, 3, "U"}, {2, 0, 3, "V"});
        break;
    case 27:
        interleaved(6, 10, 6 * w, {0, 0, 6, "Y"}, {2, 0, 6, "U"}, {4, 0, 6, "V"});
        break;
    case 29:
        // Four pixels share 6 bytes, so the width must be a multiple of 4 and the pitch is 3*w/2.
        // For example, w 640 gives 960 bytes per line.
        if (w % 4 != 0) {
            return false;
        }
        interleaved(2, 8, 3 * w / 2, {0, 0, 6, "U"}, {1, 0, 1, "Y"}, {3, 0, 6, "V"});
        break;
    // Planar layout: three full-size one-byte planes, one after another, with plane c starting at
    // c*w*h. For example, 4×2 gives offsets 0, 8 and 16 and a size of 24.
    case 5:
    case 10: {
        g.bytesPerPixel = 1;
        g.linePitch = w;
        g.channelCount = 3;
        const char* n0 = format == 5 ? "R" : "Y";
        const char* n1 = format == 5 ? "G" : "U";
        const char* n2 = format == 5 ? "B" : "V";
        g.channels[0] = {0, w, 1, n0};
        g.channels[1] = {w * h, w, 1, n1};
        g.channels[2] = {2 * w * h, w, 1, n2};
        size = 3LL * w * h;
        break;
    }
    // A full-size Y plane followed by U and V planes of half width. For example, 4×2 gives offsets
    // 0, 8 and 12 and a size of 16.
    case 12: {
        if (w % 2 != 0) {
            return false;
        }
        g.bytesPerPixel = 1;
        g.linePitch = w;
        g.channelCount = 3;
        g.channels[0] = {0, w, 1, "Y"};
        g.channels[1] = {w * h, w / 2, 1, "U"};
        g.channels[2] = {w * h + (w / 2) * h, w / 2, 1, "V"};
        size = 2LL * w * h;
        break;
    }
    // Two 12-bit pixels are packed into 3 bytes, and the line pitch rounds up. For example, w 5
    // gives (15+1)/2 = 8 bytes per line. The size is rounded over the whole image, so w 5 and h 2
    // give (30+1)/2 = 15.
    case 18:
    case 28:
        g.bytesPerPixel = 2;
        g.linePitch = (3 * w + 1) / 2;
        g.channelCount = 1;
        g.channels[0] = {0, g.linePitch, 2, "Mono"};
        g.bitsPerChannel = 12;
        size = (3LL * w * h + 1) / 2;
        break;
    default:
        return false;
    }
    if (size == 0) {
        size = static_cast<int64_t>(g.linePitch) * h;
    }
    // This is the only size check the interleaved and mono layouts get. For example, 65536×65536
    // Mono16 gives 8589934592 bytes and is refused.
    if (size > 0x7FFFFFFF) {
        return false;
    }
    g.size = static_cast<int>(size);
    return true;
}

namespace {

// Every buffer the library hands out lives in one of these blocks; the public ImageBuffer is the first member.
struct BufferBlock {
    // Callers receive &buf. gBlocks maps that address back to the whole block, which is how every
    // public function finds the capacity, kind and pixel memory of a buffer it is given.
    ImageBuffer buf;
    int capacity = 0;        // channel records allocated
    bool standalone = false; // owns its pixel memory
    // Pixel memory owned by the block and freed in freeBlock. It stays null for request
    // descriptors and for zero-size images.
    void* pixels = nullptr;
};

std::mutex gBufMutex; // guards gBlocks
// Every live block, keyed by the address of its buf. A pointer not found here is refused with
// DMR_INVALID_BUFFER by the release, copy and fill functions.
std::unordered_map<const ImageBuffer*, BufferBlock*> gBlocks;

// Looks up a block by its public pointer, with gBufMutex held by the caller. It returns null for
// any pointer the library never handed out or has already freed.
BufferBlock* blockOf(const ImageBuffer* b) {
    auto it = gBlocks.find(b);
    return it != gBlocks.end() ? it->second : nullptr;
}

// Only ever grows the channel array: asking for fewer records than are allocated keeps the old
// array. A new array is zeroed and the old records are not copied over, so callers rewrite all n
// records afterwards. If allocation fails, the old array and capacity stay as they were.
bool ensureChannels(BufferBlock& blk, int n) {
    if (n <= blk.capacity) {
        return true;
    }
    auto* ch = static_cast<ImageChannel*>(std::calloc(static_cast<size_t>(n), sizeof(ImageChannel)));
    if (ch == nullptr) {
        return false;
    }
    std::free(blk.buf.channels);
    blk.buf.channels = ch;
    blk.capacity = n;
    return true;
}

// Copies a geometry into a public descriptor. b.channels must already hold g.channelCount records.
// The size is reported as 0 when data is null, so a descriptor without pixel memory never claims
// bytes. Each name is zero-filled and then copied with one byte kept free, so it always ends with
// a NUL even when cut short.
void fillFromGeometry(ImageBuffer& b, const ImageGeometry& g, void* data) {
    b.bytesPerPixel = g.bytesPerPixel;
    b.width = g.width;
    b.height = g.height;
    b.pixelFormat = g.format;
    b.size = data != nullptr ? g.size : 0;
    b.data = data;
    b.channelCount = g.channelCount;
    for (int c = 0; c < g.channelCount; ++c) {
        ImageChannel& ch = b.channels[c];
        ch.channelOffset = g.channels[c].offset;
        ch.linePitch = g.channels[c].linePitch;
        ch.pixelPitch = g.channels[c].pixelPitch;
        std::memset(ch.description, 0, sizeof ch.description);
        std::strncpy(ch.description, g.channels[c].desc, sizeof ch.description - 1);
        ch.reserved = 0;
    }
}

// Creates and registers a block with a zeroed descriptor that reports Mono8 and the given channel
// count. A count of 0 leaves channels null. The caller holds gBufMutex. It returns null on any
// allocation failure, and in that case nothing is registered.
BufferBlock* newBlock(int channels) {
    auto* blk = new (std::nothrow) BufferBlock();
    if (blk == nullptr) {
        return nullptr;
    }
    std::memset(&blk->buf, 0, sizeof blk->buf);
    blk->buf.pixelFormat = ibpfMono8;
    if (channels > 0 && !ensureChannels(*blk, channels)) {
        delete blk;
        return nullptr;
    }
    blk->buf.channelCount = channels;
    gBlocks[&blk->buf] = blk;
    return blk;
}

// Unregisters the block, then frees its channel array, its owned pixels and the block itself. The
// caller holds gBufMutex, and blk must not be used afterwards.
void freeBlock(BufferBlock* blk) {
    gBlocks.erase(&blk->buf);
    std::free(blk->buf.channels);
    std::free(blk->pixels);
    delete blk;
}

} // namespace

} // namespace tzdm

using namespace tzdm;

extern "C" {

// Allocates a descriptor without pixel memory, to be filled by DMR_GetImageRequestBuffer.
// channelCount must be 0 to 64. The block is not standalone, so only
// DMR_ReleaseImageRequestBufferDesc frees it.
TZDM_API int DMR_AllocImageRequestBufferDesc(ImageBuffer** ppBuf, int channelCount) {
    if (ppBuf == nullptr || channelCount < 0 || channelCount > 64) {
        return DMR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lk(gBufMutex);
    BufferBlock* blk = newBlock(channelCount);
    if (blk == nullptr) {
        return DMR_OUT_OF_MEMORY;
    }
    *ppBuf = &blk->buf;
    return 0;
}

TZDM_API int DMR_ReleaseImageRequestBufferDesc(ImageBuffer** ppBuf) {
    if (ppBuf == nullptr || *ppBuf == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lk(gBufMutex);
    BufferBlock* blk = blockOf(*ppBuf);
    // Standalone images are refused here and descriptors are refused in DMR_ReleaseImageBuffer, so
    // each kind is freed only by its own release function.
    if (blk == nullptr || blk->standalone) {
        return DMR_INVALID_BUFFER;
    }
    freeBlock(blk);
    *ppBuf = nullptr;
    return 0;
}

// Allocates a zero-filled standalone image. The geometry is checked before the lock is taken. A
// zero-size image, such as 0×0, gets no pixel memory, and its data stays null.
TZDM_API int DMR_AllocImageBuffer(ImageBuffer** ppBuf, int pixelFormat, int width, int height) {
    if (ppBuf == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    ImageGeometry g;
    if (!computeGeometry(pixelFormat, width, height, g)) {
        return DMR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lk(gBufMutex);
    BufferBlock* blk = newBlock(g.channelCount);
    if (blk == nullptr) {
        return DMR_OUT_OF_MEMORY;
    }
    blk->standalone = true;
    if (g.size > 0) {
        blk->pixels = std::calloc(static_cast<size_t>(g.size), 1);
        if (blk->pixels == nullptr) {
            freeBlock(blk);
            return DMR_OUT_OF_MEMORY;
        }
    }
    fillFromGeometry(blk->buf, g, blk->pixels);
    *ppBuf = &blk->buf;
    return 0;
}

TZDM_API int DMR_ReleaseImageBuffer(ImageBuffer** ppBuf) {
    if (ppBuf == nullptr || *ppBuf == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lk(gBufMutex);
    BufferBlock* blk = blockOf(*ppBuf);
    if (blk == nullptr || !blk->standalone) {
        return DMR_INVALID_BUFFER;
    }
    freeBlock(blk);
    *ppBuf = nullptr;
    return 0;
}

// Deep-copies pSrc's descriptor, channel records and pixels into a standalone image. The target is
// *ppDst when that points to an existing standalone image; otherwise a new image is made. flags is
// ignored. On failure, an existing destination keeps its old contents and a newly made one is
// freed.
TZDM_API int DMR_CopyImageBuffer(const ImageBuffer* pSrc, ImageBuffer** ppDst, unsigned int flags) {
    (void)flags;
    if (pSrc == nullptr || ppDst == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    if (pSrc->size < 0 || pSrc->channelCount < 0 || pSrc->channelCount > 64 ||
        (pSrc->channelCount > 0 && pSrc->channels == nullptr) || (pSrc->size > 0 && pSrc->data == nullptr)) {
        return DMR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lk(gBufMutex);
    BufferBlock* dst = nullptr;
    if (*ppDst != nullptr) {
        dst = blockOf(*ppDst);
        // The destination is refused when it is unknown, when it is a request descriptor, or when
        // it is the source itself.
        if (dst == nullptr || !dst->standalone || dst == blockOf(pSrc)) {
            return DMR_INVALID_BUFFER;
        }
    } else {
        dst = newBlock(0);
        if (dst == nullptr) {
            return DMR_OUT_OF_MEMORY;
        }
        dst->standalone = true;
    }
    // The new pixels are prepared before the destination's old ones are freed, so every failure
    // path below leaves the destination as it was.
    void* pixels = nullptr;
    if (pSrc->size > 0) {
        pixels = std::malloc(static_cast<size_t>(pSrc->size));
        if (pixels == nullptr || !ensureChannels(*dst, pSrc->channelCount)) {
            std::free(pixels);
            if (*ppDst == nullptr) {
                freeBlock(dst);
            }
            return DMR_OUT_OF_MEMORY;
        }
        std::memcpy(pixels, pSrc->data, static_cast<size_t>(pSrc->size));
    } else if (!ensureChannels(*dst, pSrc->channelCount)) {
        if (*ppDst == nullptr) {
            freeBlock(dst);
        }
        return DMR_OUT_OF_MEMORY;
    }
    std::free(dst->pixels);
    dst->pixels = pixels;
    // Keeps the destination's own channel array across the struct copy. Without this, its channels
    // and data pointers would point into the source's memory.
    ImageChannel* ch = dst->buf.channels;
    dst->buf = *pSrc;
    dst->buf.channels = ch;
    dst->buf.data = pixels;
    if (pSrc->channelCount > 0) {
        std::memcpy(ch, pSrc->channels, sizeof(ImageChannel) * static_cast<size_t>(pSrc->channelCount));
    }
    *ppDst = &dst->buf;
    return 0;
}

// Takes the tree lock to find the driver, then reqMutex to snapshot the request's geometry and
// data pointer. It does this only while the request holds an image and is locked or ready;
// otherwise it reports an empty 0×0 Mono8 image. gBufMutex is taken only after reqMutex is
// released. The descriptor's data points into the request's memory rather than into a copy.
TZDM_API int DMR_GetImageRequestBuffer(HDRV hDrv, int requestNr, ImageBuffer* pBuf) {
    if (pBuf == nullptr) {
        return DMR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> tl(Engine::get().treeMutex);
    DeviceRecord* d = Library::get().deviceByDriver(hDrv);
    if (d == nullptr) {
        return DMR_INVALID_DRIVER_HANDLE;
    }
    Driver& drv = *d->driver;
    ImageGeometry g;
    void* data = nullptr;
    {
        std::lock_guard<std::mutex> rl(drv.reqMutex);
        if (requestNr < 0 || static_cast<size_t>(requestNr) >= drv.requests.size()) {
            return DMR_INVALID_REQUEST_NUMBER;
        }
        RequestSlot& r = *drv.requests[static_cast<size_t>(requestNr)];
        if (r.hasImage && (r.rstate == rsLocked || r.rstate == rsReady)) {
            g = r.geom;
            data = r.data;
        } else {
            // A 0×0 Mono8 image gives a channelCount of 1, a size of 0 and a null data pointer.
            computeGeometry(ibpfMono8, 0, 0, g);
        }
    }
    std::lock_guard<std::mutex> lk(gBufMutex);
    BufferBlock* blk = blockOf(pBuf);
    if (blk == nullptr || blk->standalone) {
        return DMR_INVALID_BUFFER;
    }
    // A descriptor allocated with fewer channel records than the request's format needs gets a
    // larger array here.
    if (!ensureChannels(*blk, g.channelCount)) {
        return DMR_OUT_OF_MEMORY;
    }
    fillFromGeometry(blk->buf, g, data);
    return 0;
}

} // extern "C"
