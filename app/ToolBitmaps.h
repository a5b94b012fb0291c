#pragma once
#include <wx/bitmap.h>

// Pictures of the tool bar tools and the window icon, drawn at run time (32 x 16, transparent background).
enum class ToolPicture {
    Use,
    Update,
    QuickSetup,
    Acquire,
    Abort,
    Unlock,
    Record,
    Previous,
    Next,
    Hierarchy,
    Grid,
    Selector,
    Display,
    Incomplete,
    Analysis,
    SyncAOI,
    Wizard,
    Find,
    Info,
    Help
};

wxBitmap CreateToolBitmap(ToolPicture picture);
// The window icon (32 x 32).
wxBitmap CreateAppIconBitmap();
