/*
 * Tests the free text and file helpers and the OK/Cancel dialog base class. Split is checked with
 * string separators, WriteToTextCtrl with coloured appends, and WriteFile with its return value
 * and its coloured log line. The fixture gives each file test a frame, a read-only rich text
 * control used as the log, and a private temporary directory that is removed afterwards. The
 * dialog tests queue their button clicks with CallAfter, so the clicks run inside the modal loop
 * that ShowModal starts and the returned codes can be compared.
 */
#include "ValuesFromUserDlg.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <fstream>
#include <iterator>
#include <memory>

// Empty pieces are dropped. With "::" as separator, ":::" loses its first two characters to the
// separator and leaves ":". An empty separator returns the whole text as one piece. The return
// value is the number of pieces.
TEST(Split, Pieces) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<wxString> expected;
    };
    const std::vector<Case> cases = {
        {",alpha,,beta,", ",", {"alpha", "beta"}},
        {"no separator here", ",", {"no separator here"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"a::b::::c", "::", {"a", "b", "c"}},
        {":::", "::", {":"}},
        {"x", "", {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.separator);
        // Pre-filled so the check also proves that Split replaces the vector's contents rather
        // than appending to them.
        std::vector<wxString> pieces = {"left over"};
        EXPECT_EQ(Split(c.text, c.separator, pieces), c.expected.size());
        EXPECT_EQ(pieces, c.expected);
    }
}

class TextHelpersTest : public testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "helpers");
        // wxTE_RICH2 keeps per-character styles, which ColourAt needs in order to read colours
        // back.
        log_ = new wxTextCtrl(frame_, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
        // CreateTempFileName reserves a unique name by creating a file. Removing that file and
        // making a directory of the same name gives each test its own folder.
        dir_ = wxFileName::CreateTempFileName("tellurix-helpers");
        wxRemoveFile(dir_);
        wxFileName::Mkdir(dir_);
    }
    void TearDown() override {
        wxFileName::Rmdir(dir_, wxPATH_RMDIR_RECURSIVE);
        // Deleting the frame also destroys its child log control.
        delete frame_;
    }
    // Returns the text colour at a character position, and fails the test if the style cannot be
    // read.
    wxColour ColourAt(long pos) {
        wxTextAttr attr;
        EXPECT_TRUE(log_->GetStyle(pos, attr));
        return attr.GetTextColour();
    }
    wxFrame* frame_ = nullptr;
    wxTextCtrl* log_ = nullptr;
    wxString dir_;
};

TEST_F(TextHelpersTest, WriteToTextCtrlAppendsWithAttributes) {
    WriteToTextCtrl(log_, "black\n", wxTextAttr(*wxBLACK));
    WriteToTextCtrl(log_, "red\n", wxTextAttr(*wxRED));
    WriteToTextCtrl(log_, "blue", wxTextAttr(*wxBLUE));
    EXPECT_EQ(log_->GetValue(), "black\nred\nblue");
    // "black\n" spans positions 0–5, "red\n" 6–9 and "blue" 10–13, so positions 1, 7 and 11 each
    // fall in a different append.
    EXPECT_EQ(ColourAt(1), *wxBLACK);
    EXPECT_EQ(ColourAt(7), *wxRED);
    EXPECT_EQ(ColourAt(11), *wxBLUE);
    WriteToTextCtrl(nullptr, "ignored", wxTextAttr(*wxRED)); // a null control is allowed
}

TEST_F(TextHelpersTest, WriteFileStoresBytes) {
    const wxString path = dir_ + "/data.bin";
    const unsigned char bytes[] = {0, 1, 2, 255, 'x'};
    EXPECT_TRUE(WriteFile(bytes, sizeof(bytes), path, log_));
    EXPECT_EQ(log_->GetValue(), wxString::Format("Storing of %s was successful.\n", path));
    // Success is logged in black.
    EXPECT_EQ(ColourAt(0), *wxBLACK);
    std::ifstream in(path.ToStdString(), std::ios::binary);
    const std::vector<char> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(read.size(), sizeof(bytes));
    EXPECT_EQ(static_cast<unsigned char>(read[3]), 255);

    // A shorter write truncates what was there.
    EXPECT_TRUE(WriteFile(bytes, 2, path, log_));
    // A file size of 2 shows the old five bytes were cut, not overwritten in place.
    EXPECT_EQ(wxFileName::GetSize(path), wxULongLong(2));
}

TEST_F(TextHelpersTest, WriteFileReportsFailures) {
    const wxString missing = dir_ + "/missing/dir/data.bin";
    const char bytes[] = "abc";
    // The parent directories do not exist, so opening fails. The message says so in red and no
    // file is created.
    EXPECT_FALSE(WriteFile(bytes, 3, missing, log_));
    EXPECT_EQ(log_->GetValue(), wxString::Format("Storing of %s failed. Could not open file.\n", missing));
    EXPECT_EQ(ColourAt(0), *wxRED);
    EXPECT_FALSE(wxFileName::FileExists(missing));

    // A device that accepts no data: the file opens but the bytes do not all arrive.
    if (wxFileName::Exists("/dev/full")) {
        log_->Clear();
        std::vector<char> big(100000, 'x');
        // /dev/full opens fine, so the failure comes from the write and produces the second
        // message.
        EXPECT_FALSE(WriteFile(big.data(), big.size(), "/dev/full", log_));
        EXPECT_EQ(log_->GetValue(), "Storing of /dev/full failed. Could not write all data.\n");
        EXPECT_EQ(ColourAt(0), *wxRED);
    }
}

namespace {

// Builds the base's buttons on a panel and overrides the Apply and Cancel handlers, to see which
// handler a click reaches.
class TestDlg : public OkAndCancelDlg {
public:
    TestDlg(bool withApply, bool overrideCancel)
        : OkAndCancelDlg(nullptr, wxID_ANY, "test"), overrideCancel_(overrideCancel) {
        auto* panel = new wxPanel(this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // With `withApply` a third button is added, which CountButtons checks.
        AddButtons(panel, sizer, withApply);
        FinalizeDlgCreation(panel, sizer);
    }
    void OnBtnApply(wxCommandEvent&) override { ++applyCount_; }
    void OnBtnCancel(wxCommandEvent& e) override {
        if (overrideCancel_) {
            // 42 differs from the base's codes, so a 42 from ShowModal can only come from this
            // override.
            EndModal(42);
        } else {
            OkAndCancelDlg::OnBtnCancel(e);
        }
    }
    int CountButtons() const {
        int n = 0;
        // The first child is the panel made in the constructor, and the buttons are its children,
        // not the dialog's.
        for (const wxWindow* w : GetChildren().front()->GetChildren()) {
            n += dynamic_cast<const wxButton*>(w) != nullptr ? 1 : 0;
        }
        return n;
    }
    void Click(int id) {
        wxCommandEvent e(wxEVT_BUTTON, id);
        // Sent through the dialog's own handler, as a real button click would arrive.
        GetEventHandler()->ProcessEvent(e);
    }
    int applyCount_ = 0;
    bool overrideCancel_;
};

} // namespace

TEST(OkAndCancelDlg, ButtonsAndModalResults) {
    {
        TestDlg dlg(false, false);
        EXPECT_EQ(dlg.CountButtons(), 2);
        // FinalizeDlgCreation must size the dialog so the panel's best width fits.
        EXPECT_FALSE(dlg.GetClientSize().GetWidth() < dlg.GetChildren().front()->GetBestSize().GetWidth());
        // CallAfter delays the click until the modal loop is processing events. A click sent
        // before ShowModal would have no modal loop to end.
        dlg.CallAfter([&dlg] { dlg.Click(OkAndCancelDlg::widBtnCancel); });
        // The base's Cancel handler ends the modal loop with 5101 and its OK handler with 5100.
        EXPECT_EQ(dlg.ShowModal(), 5101);
        dlg.CallAfter([&dlg] { dlg.Click(OkAndCancelDlg::widBtnOk); });
        EXPECT_EQ(dlg.ShowModal(), 5100);
    }
    {
        TestDlg dlg(true, true);
        EXPECT_EQ(dlg.CountButtons(), 3);
        dlg.CallAfter([&dlg] {
            dlg.Click(OkAndCancelDlg::widBtnApply); // does not end the dialog
            dlg.Click(OkAndCancelDlg::widBtnCancel);
        });
        EXPECT_EQ(dlg.ShowModal(), 42); // the derived dialog's handler was reached
        EXPECT_EQ(dlg.applyCount_, 1);
    }
}
