/*
 * Reads and writes a window rectangle as four integers in the application's global configuration
 * object, under one section per window.
 */
#include "FramePositionStorage.h"

#include <wx/config.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/window.h>

wxRect FramePositionStorage::Load(const wxRect& defaultRect, const wxString& section) {
    wxConfigBase* config = wxConfigBase::Get();
    wxRect rect;
    rect.height = config->ReadLong(wxString::Format("/%s/h", section), defaultRect.height);
    rect.width = config->ReadLong(wxString::Format("/%s/w", section), defaultRect.width);
    rect.x = config->ReadLong(wxString::Format("/%s/x", section), defaultRect.x);
    rect.y = config->ReadLong(wxString::Format("/%s/y", section), defaultRect.y);
    // Only the top-left corner is checked against the screen size. On a 1920-pixel-wide screen, a
    // stored x of 2500 becomes 0, while width and height pass through unchanged.
    const int screenWidth = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    const int screenHeight = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    if (rect.x < 0 || rect.x >= screenWidth) {
        rect.x = 0;
    }
    if (rect.y < 0 || rect.y >= screenHeight) {
        rect.y = 0;
    }
    return rect;
}

void FramePositionStorage::Save(const wxWindow* window, const wxString& section) {
    wxConfigBase* config = wxConfigBase::Get();
    // Suppresses the toolkit's log messages from the configuration writes while this scope lasts.
    wxLogNull noLog;
    const wxRect rect = window->GetRect();
    config->Write(wxString::Format("/%s/x", section), rect.x);
    config->Write(wxString::Format("/%s/y", section), rect.y);
    config->Write(wxString::Format("/%s/w", section), rect.width);
    config->Write(wxString::Format("/%s/h", section), rect.height);
    config->Flush();
}
