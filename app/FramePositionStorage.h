#pragma once
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

// Keeps a window's rectangle in the configuration store under "/<section>/x", "/y", "/w" and "/h".
class FramePositionStorage {
public:
    // The stored rectangle, each field defaulting to the field of `defaultRect`. A position off the screen
    // (negative, or not less than the screen's width or height) becomes 0.
    static wxRect Load(const wxRect& defaultRect, const wxString& section);
    // Writes the window's current position and size and flushes the store.
    static void Save(const wxWindow* window, const wxString& section);
};
