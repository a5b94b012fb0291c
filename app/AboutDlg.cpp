/*
 * Builds the about box as a three-page notebook: a read-only text page with the version and usage
 * hints, a report list of keyboard shortcuts gathered from the menu bar passed in, and a report
 * list of command line options taken from the shared option table. A recursive walk over the menus
 * fills the shortcut page, so it lists the menus as they are when the dialog is built. The options
 * page reads GetCommandLineOptionTable, so both lists follow their sources without edits here.
 */
#include "AboutDlg.h"

#include "CommandLine.h"
#include "TellurixFrame.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Walks one menu depth first, carrying the chain of labels so far, and adds a row for each leaf
// item whose label holds an accelerator. For example, "Save\tCtrl+S" under "File" gives the row
// "Ctrl+S" / "File -> Save". Submenus recurse and add no row of their own.
void CollectShortcuts(const wxMenu* menu, const wxString& path, wxListCtrl* list) {
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) {
            continue;
        }
        // GetLabelText strips the mnemonic '&' and the tab-separated accelerator, so the path
        // shows only the plain text.
        const wxString label = wxMenuItem::GetLabelText(item->GetItemLabel());
        const wxString itemPath = path.empty() ? label : path + " -> " + label;
        if (item->IsSubMenu()) {
            CollectShortcuts(item->GetSubMenu(), itemPath, list);
            continue;
        }
        // The accelerator is the raw text after the first tab of the item label; an item without
        // one is not listed.
        const wxString accel = item->GetItemLabel().AfterFirst('\t');
        if (accel.empty()) {
            continue;
        }
        const long row = list->InsertItem(list->GetItemCount(), accel);
        list->SetItem(row, 1, itemPath);
    }
}

} // namespace

AboutDlg::AboutDlg(wxWindow* parent, const wxMenuBar* menuBar)
    : OkAndCancelDlg(parent, wxID_ANY, "About Tellurix", wxDefaultPosition, wxDefaultSize,
                     wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* notebook = new wxNotebook(panel, wxID_ANY);

    auto* about = new wxTextCtrl(notebook, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(560, 300),
                                 wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    about->AppendText(wxString::Format("Tellurix %s\n\n", GetTellurixVersionString()));
    about->AppendText("Usage hints:\n"
                      "- Select a device in the device selector of the upper tool bar and press 'Use' to open it.\n"
                      "- Press 'Acquire' to start or stop an acquisition in the selected acquisition mode.\n"
                      "- 'Settings -> Property Grid -> Show Property Grid' shows every feature of the device.\n"
                      "- 'Settings -> Analysis -> Show Analysis Tabs' shows the log and the analysis plots.\n"
                      "- Window layout and options are stored per user and restored on the next start.\n"
                      "- Escape leaves the full screen mode.\n");
    notebook->AddPage(about, "About", true);

    auto* shortcuts =
        new wxListCtrl(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    shortcuts->InsertColumn(0, "Shortcut", wxLIST_FORMAT_LEFT, 140);
    shortcuts->InsertColumn(1, "Command", wxLIST_FORMAT_LEFT, 400);
    // A null menu bar leaves the page with only its column headers.
    if (menuBar != nullptr) {
        for (size_t i = 0; i < menuBar->GetMenuCount(); ++i) {
            CollectShortcuts(menuBar->GetMenu(i), wxMenuItem::GetLabelText(menuBar->GetMenuLabel(i)), shortcuts);
        }
    }
    notebook->AddPage(shortcuts, "Keyboard Shortcuts");

    auto* options = new wxListCtrl(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    options->InsertColumn(0, "Option", wxLIST_FORMAT_LEFT, 130);
    options->InsertColumn(1, "Short", wxLIST_FORMAT_LEFT, 60);
    options->InsertColumn(2, "Description", wxLIST_FORMAT_LEFT, 600);
    for (const CommandLineOptionInfo& info : GetCommandLineOptionTable()) {
        const long row = options->InsertItem(options->GetItemCount(), wxString(info.longForm) + "=<value>");
        options->SetItem(row, 1, info.shortForm);
        options->SetItem(row, 2, info.description);
    }
    // Arguments without '=' have no entry in the option table, so their row is added here with no
    // short form.
    const long row = options->InsertItem(options->GetItemCount(), "<image file>");
    options->SetItem(row, 2, "an argument without '=' is an image file that is loaded into the first display");
    notebook->AddPage(options, "Command Line Options");

    sizer->Add(notebook, wxSizerFlags(1).Expand().Border(wxALL, 5));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer(100);
    pBtnOk_ = new wxButton(panel, widBtnOk, "&Ok");
    buttons->Add(pBtnOk_, wxSizerFlags().Border(wxALL, 5));
    sizer->Add(buttons, wxSizerFlags().Expand());
    FinalizeDlgCreation(panel, sizer);
    // Escape is routed to the id of the Ok button, the only button this constructor creates.
    SetEscapeId(widBtnOk);
}
