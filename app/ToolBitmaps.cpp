/*
 * Draws the tool bar pictures and the window icon at run time and returns them as wxBitmaps.
 * CreateToolBitmap makes a 32 x 16 image whose alpha is all zero and opens a wxGraphicsContext on
 * it. It then lets Draw paint the picture for one ToolPicture value. Draw starts every picture
 * from a dark 1-pixel pen and no fill, and each case changes pen and brush only for its own
 * strokes. Triangle and Letter are helpers Draw uses for filled triangles and centred text.
 * CreateAppIconBitmap paints its own 32 x 32 picture the same way.
 */
#include "ToolBitmaps.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/image.h>

#include <cmath>
#include <memory>

namespace {

constexpr double PI = 3.14159265358979323846;
// Every coordinate in Draw assumes this fixed 32 x 16 size; most are offsets from the horizontal
// centre cx = 16.
constexpr int TOOL_WIDTH = 32;
constexpr int TOOL_HEIGHT = 16;

// Returns an image of the given size with an alpha channel set to 0 everywhere, so only what is
// drawn later becomes visible.
wxImage TransparentImage(int width, int height) {
    wxImage image(width, height);
    // InitAlpha adds the alpha plane the loop below clears; without it GetAlpha would have no
    // buffer to write.
    image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    for (int i = 0; i < width * height; ++i) {
        alpha[i] = 0;
    }
    return image;
}

// Uses whatever pen and brush the caller set last, filling first and stroking second so the
// outline stays on top of the fill.
void Triangle(wxGraphicsContext& gc, double x0, double y0, double x1, double y1, double x2, double y2) {
    wxGraphicsPath path = gc.CreatePath();
    path.MoveToPoint(x0, y0);
    path.AddLineToPoint(x1, y1);
    path.AddLineToPoint(x2, y2);
    path.CloseSubpath();
    gc.FillPath(path);
    gc.StrokePath(path);
}

// Centres the text in the whole tool area, not in the shape drawn before it; for a 5-pixel-wide
// glyph the left edge is (32 - 5) / 2 = 13.5.
void Letter(wxGraphicsContext& gc, const wxString& text, const wxColour& colour) {
    wxFont font(wxFontInfo(9).Bold());
    gc.SetFont(font, colour);
    double w = 0, h = 0;
    gc.GetTextExtent(text, &w, &h);
    gc.DrawText(text, (TOOL_WIDTH - w) / 2.0, (TOOL_HEIGHT - h) / 2.0);
}

void Draw(wxGraphicsContext& gc, ToolPicture picture) {
    // The pen and brush set below are the defaults for every case; a case that only sets a brush
    // still gets the dark 1-pixel outline.
    const wxColour dark(40, 40, 40), green(30, 150, 60), red(200, 40, 40), blue(40, 90, 190), grey(120, 120, 120);
    const double cx = TOOL_WIDTH / 2.0;
    gc.SetPen(wxPen(dark, 1));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    switch (picture) {
    case ToolPicture::Use: // power symbol
        gc.SetPen(wxPen(green, 2));
        gc.StrokeLine(cx, 1.5, cx, 7.5);
        {
            wxGraphicsPath arc = gc.CreatePath();
            // The arc leaves a 1.4 radian gap centred straight above the middle (y grows
            // downwards), where the stem drawn just before passes through.
            arc.AddArc(cx, 8.5, 6, -PI / 2 + 0.7, 3 * PI / 2 - 0.7, true);
            gc.StrokePath(arc);
        }
        break;
    case ToolPicture::Update: { // circular arrow
        gc.SetPen(wxPen(blue, 2));
        wxGraphicsPath arc = gc.CreatePath();
        // The arc stops 0.9 radians before and starts 0.3 radians after angle 0, leaving an
        // opening on the right where the filled arrowhead sits.
        arc.AddArc(cx, 8, 5.5, 0.3, 2 * PI - 0.9, true);
        gc.StrokePath(arc);
        gc.SetPen(wxPen(blue, 1));
        gc.SetBrush(wxBrush(blue));
        Triangle(gc, cx + 2.5, 1.0, cx + 7.5, 3.5, cx + 3.5, 7.0);
        break;
    }
    case ToolPicture::QuickSetup:
    case ToolPicture::Wizard: { // star
        // QuickSetup and Wizard share the star shape and differ only in fill colour.
        gc.SetBrush(wxBrush(picture == ToolPicture::Wizard ? wxColour(230, 170, 20) : blue));
        wxGraphicsPath path = gc.CreatePath();
        // Ten points alternate between the outer radius 7.5 and the inner radius 3.2, stepping 36
        // degrees from the top: point 0 is (16, 1), point 1 is about (17.9, 5.9).
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 == 0) ? 7.5 : 3.2;
            const double a = -PI / 2 + i * PI / 5;
            const double x = cx + r * std::cos(a), y = 8.5 + r * std::sin(a);
            // The first point starts the subpath; CloseSubpath then joins the tenth point back to
            // it.
            if (i == 0) {
                path.MoveToPoint(x, y);
            } else {
                path.AddLineToPoint(x, y);
            }
        }
        path.CloseSubpath();
        gc.FillPath(path);
        gc.StrokePath(path);
        break;
    }
    case ToolPicture::Acquire:
        gc.SetBrush(wxBrush(green));
        Triangle(gc, cx - 5, 1.5, cx + 6, 8, cx - 5, 14.5);
        break;
    case ToolPicture::Abort:
        gc.SetBrush(wxBrush(red));
        gc.DrawRectangle(cx - 6, 2, 12, 12);
        // The white 2-pixel cross is stroked after the square so it lies on top of the red fill.
        gc.SetPen(wxPen(*wxWHITE, 2));
        gc.StrokeLine(cx - 3, 5, cx + 3, 11);
        gc.StrokeLine(cx + 3, 5, cx - 3, 11);
        break;
    case ToolPicture::Unlock:
        gc.SetBrush(wxBrush(wxColour(210, 170, 40)));
        gc.DrawRectangle(cx - 6, 7, 12, 8);
        gc.SetPen(wxPen(dark, 2));
        {
            wxGraphicsPath arc = gc.CreatePath();
            // Upper half circle centred 3 pixels right of the body, so its ends fall at x = cx -
            // 0.5 and cx + 6.5.
            arc.AddArc(cx + 3, 6, 3.5, PI, 2 * PI, true);
            gc.StrokePath(arc);
        }
        break;
    case ToolPicture::Record:
        gc.SetBrush(wxBrush(red));
        gc.DrawEllipse(cx - 6, 2, 12, 12);
        break;
    case ToolPicture::Previous:
        gc.SetBrush(wxBrush(blue));
        // Previous and Next are the same triangle mirrored: the apex is on the left for Previous
        // and on the right for Next.
        Triangle(gc, cx + 5, 2, cx - 5, 8, cx + 5, 14);
        break;
    case ToolPicture::Next:
        gc.SetBrush(wxBrush(blue));
        Triangle(gc, cx - 5, 2, cx + 5, 8, cx - 5, 14);
        break;
    case ToolPicture::Hierarchy:
        gc.SetBrush(wxBrush(blue));
        gc.DrawRectangle(cx - 2.5, 1, 5, 4);
        // The two lower boxes are centred at cx - 5.5 and cx + 5.5, which is where the vertical
        // connector lines below end.
        gc.DrawRectangle(cx - 8, 11, 5, 4);
        gc.DrawRectangle(cx + 3, 11, 5, 4);
        // The connectors run from the top box's lower edge (y = 5) to a bar at y = 8 and then down
        // to the lower boxes' top edge (y = 11).
        gc.StrokeLine(cx, 5, cx, 8);
        gc.StrokeLine(cx - 5.5, 8, cx + 5.5, 8);
        gc.StrokeLine(cx - 5.5, 8, cx - 5.5, 11);
        gc.StrokeLine(cx + 5.5, 8, cx + 5.5, 11);
        break;
    case ToolPicture::Grid:
        gc.SetBrush(*wxWHITE_BRUSH);
        gc.DrawRectangle(cx - 7, 1.5, 14, 13);
        for (int i = 1; i < 4; ++i) {
            // Lines at y = 4.75, 8.0 and 11.25 split the 13-pixel-high box into four equal rows.
            gc.StrokeLine(cx - 7, 1.5 + i * 3.25, cx + 7, 1.5 + i * 3.25);
        }
        gc.StrokeLine(cx - 1, 1.5, cx - 1, 14.5);
        break;
    case ToolPicture::Selector:
        gc.SetPen(wxPen(blue, 2));
        // Two offset horizontal bars with arrowheads pointing in opposite directions: the upper
        // one right, the lower one left.
        gc.StrokeLine(cx - 7, 5, cx + 5, 5);
        gc.StrokeLine(cx - 5, 11, cx + 7, 11);
        gc.SetPen(wxPen(blue, 1));
        gc.SetBrush(wxBrush(blue));
        Triangle(gc, cx + 4, 2, cx + 8, 5, cx + 4, 8);
        Triangle(gc, cx - 4, 8, cx - 8, 11, cx - 4, 14);
        break;
    case ToolPicture::Display:
        gc.SetBrush(wxBrush(wxColour(90, 140, 210)));
        gc.DrawRectangle(cx - 7, 1.5, 14, 10);
        gc.StrokeLine(cx, 11.5, cx, 14);
        gc.StrokeLine(cx - 4, 14.5, cx + 4, 14.5);
        break;
    case ToolPicture::Incomplete:
        gc.SetBrush(*wxWHITE_BRUSH);
        // The white box is drawn first and its upper half is then painted over in blue, leaving
        // the lower half white.
        gc.DrawRectangle(cx - 7, 2, 14, 12);
        gc.SetBrush(wxBrush(wxColour(90, 140, 210)));
        gc.DrawRectangle(cx - 7, 2, 14, 6);
        break;
    case ToolPicture::Analysis:
        gc.SetBrush(wxBrush(blue));
        // Four bars of different heights share the bottom edge at y = 15.
        gc.DrawRectangle(cx - 7, 9, 3, 6);
        gc.DrawRectangle(cx - 3, 3, 3, 12);
        gc.DrawRectangle(cx + 1, 6, 3, 9);
        gc.DrawRectangle(cx + 5, 11, 3, 4);
        break;
    case ToolPicture::SyncAOI:
        gc.SetPen(wxPen(green, 1));
        // The two green outlines overlap: the second box is shifted 7 right and 4 down.
        gc.DrawRectangle(cx - 8, 2, 9, 8);
        gc.DrawRectangle(cx - 1, 6, 9, 8);
        break;
    case ToolPicture::Find:
        gc.SetPen(wxPen(dark, 2));
        gc.DrawEllipse(cx - 6, 1.5, 8, 8);
        gc.StrokeLine(cx + 1, 9, cx + 6, 14);
        break;
    case ToolPicture::Info:
        gc.SetBrush(wxBrush(blue));
        gc.DrawEllipse(cx - 7, 1, 14, 14);
        // The letter is drawn after the filled circle so it appears in white on top of it.
        Letter(gc, "i", *wxWHITE);
        break;
    case ToolPicture::Help:
        gc.SetBrush(wxBrush(green));
        gc.DrawEllipse(cx - 7, 1, 14, 14);
        Letter(gc, "?", *wxWHITE);
        break;
    }
}

} // namespace

// If the graphics context cannot be created, the result is the fully transparent image of the same
// size.
wxBitmap CreateToolBitmap(ToolPicture picture) {
    wxImage image = TransparentImage(TOOL_WIDTH, TOOL_HEIGHT);
    {
        // The inner block destroys the context before the bitmap is built from the image.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (gc) {
            gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
            Draw(*gc, picture);
        }
    } // the context writes the drawing back into the image when it is destroyed
    return wxBitmap(image);
}

// Uses a 2-pixel near-black outline; the small rectangle at x = 26 sticks out of the right edge of
// the rounded body.
wxBitmap CreateAppIconBitmap() {
    wxImage image = TransparentImage(32, 32);
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (gc) {
            gc->SetPen(wxPen(wxColour(30, 30, 30), 2));
            gc->SetBrush(wxBrush(wxColour(50, 90, 160)));
            gc->DrawRoundedRectangle(2, 7, 24, 18, 3);
            gc->SetBrush(wxBrush(wxColour(50, 90, 160)));
            gc->DrawRectangle(26, 12, 4, 8);
            gc->SetBrush(wxBrush(wxColour(220, 230, 240)));
            // The light circle is centred at (14, 16), inside the rounded body that spans x 2 to
            // 26 and y 7 to 25.
            gc->DrawEllipse(8, 10, 12, 12);
        }
    }
    return wxBitmap(image);
}
