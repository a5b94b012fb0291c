/*
 * Implements the behaviour every drawing canvas shares. A size event repaints with erase and
 * passes the event on. Changing the active flag stores it and repaints. Three static packed mono
 * readers forward their arguments unchanged to the pixel module.
 */
#include "DrawingCanvas.h"

#include "PixelFormat.h"

wxBEGIN_EVENT_TABLE(DrawingCanvas, wxScrolledWindow) EVT_SIZE(DrawingCanvas::OnSize) wxEND_EVENT_TABLE()

    DrawingCanvas::DrawingCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                                 const wxString& name, bool active)
    : wxScrolledWindow(parent, id, pos, size, style, name), active_(active) {}

void DrawingCanvas::HandleSizeEvent(wxSizeEvent& e) {
    Refresh(true);
    e.Skip();
}

void DrawingCanvas::SetActive(bool active) {
    active_ = active;
    // Erasing only on deactivation wipes the old picture; on activation the next paint draws over
    // it without an erase.
    Refresh(!active);
}

std::uint16_t DrawingCanvas::GetMono12Packed_V1Pixel(const std::uint8_t* data, std::int64_t index) {
    return tellurix::pixel::GetMono12Packed_V1Pixel(data, index);
}

std::uint16_t DrawingCanvas::GetMonoPacked_V2Pixel(const std::uint8_t* data, std::int64_t index, int n) {
    return tellurix::pixel::GetMonoPacked_V2Pixel(data, index, n);
}

std::uint16_t DrawingCanvas::GetMono12Packed_V2Pixel(const std::uint8_t* data, std::int64_t index) {
    return tellurix::pixel::GetMono12Packed_V2Pixel(data, index);
}
