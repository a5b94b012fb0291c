#pragma once
#include "ValuesFromUserDlg.h"

class wxMenuBar;

// The about box: version and usage hints, the keyboard shortcuts of the menu bar and the command line options.
class AboutDlg : public OkAndCancelDlg {
public:
    AboutDlg(wxWindow* parent, const wxMenuBar* menuBar);
};
