// What an image costs the window thread on its way to the screen, next to the bare pixel conversion that any display
// must do: taking the image (conversion into the canvas's bitmap), the first paint of a new image and further paints
// of the same one, at 1:1 and fitted to the window. Run under Xvfb: the canvas is a real window.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include "ImageCanvas.h"
#include "PixelConvert.h"

namespace px = tellurix::pixel;
using Ostara::acquire::ImageBufferDesc;

namespace {

constexpr int WIDTH = 2448;
constexpr int HEIGHT = 2048;
// The colour virtual camera's sensor, as the live display gets it.
constexpr int CAMERA_WIDTH = 1936;
constexpr int CAMERA_HEIGHT = 1216;

struct Window {
    Window() {
        frame = new wxFrame(nullptr, wxID_ANY, "canvas bench");
        canvas = new ImageCanvas(frame, frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(canvas, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(1024, 768);
        frame->Show();
        for (int i = 0; i < 10; ++i) {
            wxYield();
        }
    }
    ~Window() { frame->Destroy(); }
    wxFrame* frame;
    ImageCanvas* canvas;
};

ImageBufferDesc MakeImage(int format, int width = WIDTH, int height = HEIGHT) {
    ImageBufferDesc image(static_cast<TImageBufferPixelFormat>(format), width, height);
    auto* bytes = static_cast<unsigned char*>(image->data);
    for (int i = 0; i < image->size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    }
    if (format == ibpfMono12) {
        auto* words = static_cast<uint16_t*>(image->data);
        for (int i = 0; i < image->size / 2; ++i) {
            words[i] &= 0x0FFF;
        }
    }
    return image;
}

// The floor: the pixel library's conversion into a plain buffer, as the canvas calls it.
void BM_ConversionOnly(benchmark::State& state, int format) {
    const ImageBufferDesc image = MakeImage(format);
    std::vector<unsigned char> rgb(static_cast<size_t>(WIDTH) * HEIGHT * 3);
    const px::ImageDesc desc = DescribeImageBuffer(image.getBuffer());
    for (auto _ : state) {
        benchmark::DoNotOptimize(px::ConvertToRGBParallel(desc, rgb.data(), WIDTH * 3, 0, 2));
    }
}

// Taking an image: conversion into the canvas's bitmap, no paint.
void BM_SetImage(benchmark::State& state, int format) {
    Window window;
    const ImageBufferDesc image = MakeImage(format);
    for (auto _ : state) {
        window.canvas->ResetRequestInProgressFlag();
        window.canvas->SetImage(image, true);
    }
}

// The way the bitmap used to be made: conversion into an image, then a bitmap made from it.
void BM_SetImageThroughImage(benchmark::State& state, int format) {
    const ImageBufferDesc image = MakeImage(format);
    const px::ImageDesc desc = DescribeImageBuffer(image.getBuffer());
    wxImage rgb(WIDTH, HEIGHT, false);
    for (auto _ : state) {
        px::ConvertToRGBParallel(desc, rgb.GetData(), WIDTH * 3, 0, 2);
        wxBitmap bitmap(rgb);
        benchmark::DoNotOptimize(bitmap.IsOk());
    }
}

// A new image and its paint, as every display update does.
void BM_SetImageAndPaint(benchmark::State& state, bool fit) {
    Window window;
    window.canvas->SetScaling(fit);
    const ImageBufferDesc image = MakeImage(ibpfMono8);
    for (auto _ : state) {
        window.canvas->SetImage(image, true);
        window.canvas->Update();
    }
}

// The live display of the colour camera: an RGB image of its sensor size taken and painted.
void BM_CameraImageAndPaint(benchmark::State& state, bool fit) {
    Window window;
    window.canvas->SetScaling(fit);
    const ImageBufferDesc image = MakeImage(ibpfRGB888Packed, CAMERA_WIDTH, CAMERA_HEIGHT);
    for (auto _ : state) {
        window.canvas->SetImage(image, true);
        window.canvas->Update();
    }
}

// Repainting the same image (window exposed, AOI moved).
void BM_PaintOnly(benchmark::State& state, bool fit) {
    Window window;
    window.canvas->SetScaling(fit);
    const ImageBufferDesc image = MakeImage(ibpfMono8);
    window.canvas->SetImage(image, true);
    window.canvas->Update();
    for (auto _ : state) {
        window.canvas->Refresh(false);
        window.canvas->Update();
    }
}

BENCHMARK_CAPTURE(BM_ConversionOnly, Mono8, static_cast<int>(ibpfMono8))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetImage, Mono8, static_cast<int>(ibpfMono8))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetImageThroughImage, Mono8, static_cast<int>(ibpfMono8))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConversionOnly, Mono12, static_cast<int>(ibpfMono12))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetImage, Mono12, static_cast<int>(ibpfMono12))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetImageAndPaint, OneToOne, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetImageAndPaint, Fit, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CameraImageAndPaint, OneToOne, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CameraImageAndPaint, Fit, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintOnly, OneToOne, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintOnly, Fit, true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int wxArgc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(wxArgc, argv)) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
