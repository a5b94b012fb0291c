// An area of interest drawn on an image canvas.
#ifndef TELLURIX_DISPLAY_AOI_H
#define TELLURIX_DISPLAY_AOI_H

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class DrawingCanvas;

// A rectangle in image pixel coordinates with the colour and the text it is drawn with. `owner` is the canvas that
// registered it (an analysis plot, or a display feeding a monitor); not owned, and it outlives its registration
// because owners remove their AOI before they go away.
class AOI {
public:
    AOI() = default;
    AOI(const wxRect& r, const wxColour& c, const wxString& d, DrawingCanvas* o)
        : rect(r), colour(c), description(d), owner(o) {}

    // Back to a default AOI: empty rectangle, black, no description, no owner.
    void Reset() { *this = AOI(); }

    wxRect rect;                    // x, y, width, height in image pixels
    wxColour colour = *wxBLACK;     // frame and text colour
    wxString description;           // drawn centred in the rectangle
    DrawingCanvas* owner = nullptr; // who registered it
};

#endif
