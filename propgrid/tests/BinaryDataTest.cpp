// The binary value editor: layout of the hex and character views, the validator, the grid item's button.
#include <memory>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>

#include "BinaryDataProperty.h"

namespace {

// FormatData appends to output instead of replacing it, so each case starts from ">" to check
// that. The returned length is compared with the whole output, prefix included.
TEST(BinaryDataFormat, SeparatorsFollowLinesAndGroups) {
    struct Case {
        const wxChar* input;
        int lineLength, groupLength;
        const wxChar* expected;
    };
    // Traced with groups of 8 and lines of 32: each finished group gets a space, but a group that
    // completes a line gets "\n" instead ("...89abcdef\n01"). A trailing partial group such as
    // "01", "abc" or "Q" gets no separator. The empty input adds nothing.
    const Case cases[] = {
        {wxT(""), 32, 8, wxT("")},
        {wxT("0123456789abcdef"), 32, 8, wxT("01234567 89abcdef ")},
        {wxT("0123456789abcdef0123456789abcdef"), 32, 8, wxT("01234567 89abcdef 01234567 89abcdef\n")},
        {wxT("0123456789abcdef0123456789abcdef01"), 32, 8, wxT("01234567 89abcdef 01234567 89abcdef\n01")},
        {wxT("ABCDEFGHIJKLMNOPQ"), 16, 4, wxT("ABCD EFGH IJKL MNOP\nQ")},
        {wxT("abc"), 16, 4, wxT("abc")},
    };
    for (const Case& c : cases) {
        wxString output = wxT(">");
        const size_t length = BinaryDataDlg::FormatData(c.input, output, c.lineLength, c.groupLength);
        EXPECT_EQ(output, wxString(wxT(">")) + c.expected) << c.input;
        EXPECT_EQ(length, output.length());
    }
    // RemoveSeparatorChars undoes the layout in place, dropping the spaces, "\n" and "\r" that
    // FormatData or a user put in, so only the hex digits remain.
    wxString text = wxT("01 23\n45\r\n67 ");
    BinaryDataDlg::RemoveSeparatorChars(text);
    EXPECT_EQ(text, wxT("01234567"));
}

// Each test gets a fresh parent frame. TearDown clears the dialog runner because it is static
// state of wxBinaryDataPropertyClass, and a runner left by one test would otherwise answer the
// dialogs of later tests.
class BinaryDataDlgTest : public ::testing::Test {
protected:
    void SetUp() override { m_pFrame = new wxFrame(nullptr, wxID_ANY, wxT("binary data test")); }
    void TearDown() override {
        wxBinaryDataPropertyClass::SetDialogRunner(nullptr);
        delete m_pFrame;
    }
    wxFrame* m_pFrame = nullptr;
};

TEST_F(BinaryDataDlgTest, ViewsShowTheSameBytes) {
    // The title is "Binary Data Editor(" + name + ")". The character view shows byte 0x0a as "."
    // and 0x41 and 0x42 as their letters, so three bytes give "A.B".
    BinaryDataDlg dlg(m_pFrame, wxT("LUTValueAll"), wxT("410a42"));
    EXPECT_EQ(dlg.GetTitle(), wxT("Binary Data Editor(LUTValueAll)"));
    EXPECT_EQ(dlg.GetBinaryData(), wxT("410a42"));
    EXPECT_EQ(dlg.GetAsciiTextCtrl()->GetValue(), wxT("A.B"));

    // Typing: the hex text is laid out again, the character view follows.
    dlg.GetHexTextCtrl()->SetValue(wxT("48656c6c6f2c20776f726c6421000102ff"));
    // Seventeen bytes are 34 digits. The hex view puts 8 digits in a group and 32 on a line, so
    // "ff" starts a second line. The character view mirrors this with groups of 4 characters and
    // 16 per line, and shows 0x00, 0x01, 0x02 and 0xff as ".".
    EXPECT_EQ(dlg.GetHexTextCtrl()->GetValue(), wxT("48656c6c 6f2c2077 6f726c64 21000102\nff"));
    EXPECT_EQ(dlg.GetAsciiTextCtrl()->GetValue(), wxT("Hell o, w orld !...\n."));
    // The laid-out text in the control does not leak into the value, because GetBinaryData returns
    // the digits without separators.
    EXPECT_EQ(dlg.GetBinaryData(), wxT("48656c6c6f2c20776f726c6421000102ff"));

    // A single last digit already shows as a byte of its own.
    dlg.GetHexTextCtrl()->SetValue(wxT("414"));
    // "414" gives two bytes: 0x41 shows as "A", and the lone trailing "4" is already counted as a
    // byte of its own, shown as ".".
    EXPECT_EQ(dlg.GetAsciiTextCtrl()->GetValue(), wxT("A."));

    // A value that needs laying out when the dialog opens.
    BinaryDataDlg sixteen(m_pFrame, wxT("Sixteen"), wxT("4142434445464748"));
    // Eight bytes are two full groups of 8 digits. Each group is followed by a space, and there is
    // no newline because the 32-digit line is not full. The character view gives "ABCD EFGH " the
    // same way.
    EXPECT_EQ(sixteen.GetHexTextCtrl()->GetValue(), wxT("41424344 45464748 "));
    EXPECT_EQ(sixteen.GetAsciiTextCtrl()->GetValue(), wxT("ABCD EFGH "));
    EXPECT_EQ(sixteen.GetBinaryData(), wxT("4142434445464748"));

    // An empty value leaves both views empty, with no separator written.
    BinaryDataDlg empty(m_pFrame, wxT("Empty"), wxEmptyString);
    EXPECT_TRUE(empty.GetHexTextCtrl()->GetValue().empty());
    EXPECT_TRUE(empty.GetAsciiTextCtrl()->GetValue().empty());
    EXPECT_EQ(empty.GetBinaryData(), wxEmptyString);
}

TEST_F(BinaryDataDlgTest, ValidatorAcceptsHexDigitsOnly) {
    HEXStringValidator validator;
    // IsValid returns an empty string when it accepts the text and a non-empty message when it
    // refuses it. Upper- and lower-case hex digits are both accepted.
    EXPECT_EQ(validator.IsValid(wxT("0123456789abcdefABCDEF")), wxEmptyString);
    // Any character outside the hex digits is refused, including a space, a minus sign and the "x"
    // of a "0x" prefix.
    for (const wxChar* text : {wxT("g"), wxT("G"), wxT("0 1"), wxT("-1"), wxT("0x1")}) {
        EXPECT_NE(validator.IsValid(text), wxEmptyString) << text;
    }
    EXPECT_TRUE(validator.HasFlag(wxFILTER_INCLUDE_CHAR_LIST));
}

TEST_F(BinaryDataDlgTest, ButtonEditsTheValueOnlyOnOk) {
    wxPropertyGrid* pGrid = new wxPropertyGrid(m_pFrame, wxID_ANY);
    wxBinaryDataPropertyClass* pItem = static_cast<wxBinaryDataPropertyClass*>(
        pGrid->Append(wxBinaryDataProperty(wxT("Data"), wxT("data"), wxT("00ff"))));
    // Every binary item shares the class's validator.
    wxPGProperty* pOther = pGrid->Append(wxBinaryDataProperty(wxT("Other"), wxT("other")));
    // Items appended separately return the same validator pointer, which is also the class-level
    // one, so changing it affects every binary item.
    EXPECT_EQ(pItem->GetValidator(), pOther->GetValidator());
    EXPECT_EQ(pItem->GetValidator(), wxBinaryDataPropertyClass::GetClassValidator());
    EXPECT_TRUE(dynamic_cast<HEXStringValidator*>(pItem->GetValidator()));

    wxString seen;
    // The runner stands in for showing the dialog. It receives the dialog already filled with the
    // item's value, and its return value counts as the dialog result. On wxID_CANCEL,
    // OnButtonClick returns false and leaves value untouched, even though the hex text was
    // changed.
    wxBinaryDataPropertyClass::SetDialogRunner([&seen](BinaryDataDlg& dlg) {
        seen = dlg.GetBinaryData();
        dlg.GetHexTextCtrl()->SetValue(wxT("deadbeef"));
        return static_cast<int>(wxID_CANCEL);
    });
    wxString value = wxT("00ff");
    EXPECT_FALSE(pItem->OnButtonClick(pGrid, value));
    EXPECT_EQ(seen, wxT("00ff"));
    EXPECT_EQ(value, wxT("00ff"));

    // On wxID_OK the value becomes the dialog's data with separators removed: "dead beef\n01"
    // turns into "deadbeef01". OnButtonClick then returns true.
    wxBinaryDataPropertyClass::SetDialogRunner([](BinaryDataDlg& dlg) {
        dlg.GetHexTextCtrl()->SetValue(wxT("dead beef\n01"));
        return static_cast<int>(wxID_OK);
    });
    EXPECT_TRUE(pItem->OnButtonClick(pGrid, value));
    EXPECT_EQ(value, wxT("deadbeef01"));

    // An empty value opens empty and stays empty on OK.
    wxBinaryDataPropertyClass::SetDialogRunner([&seen](BinaryDataDlg& dlg) {
        seen = dlg.GetHexTextCtrl()->GetValue() + dlg.GetAsciiTextCtrl()->GetValue();
        return static_cast<int>(wxID_OK);
    });
    // An empty value is handed to the dialog as empty. Both views stay empty, and OK gives back an
    // empty value.
    value.clear();
    EXPECT_TRUE(pItem->OnButtonClick(pGrid, value));
    EXPECT_EQ(seen, wxEmptyString);
    EXPECT_EQ(value, wxEmptyString);
}

TEST_F(BinaryDataDlgTest, RegisteredUnderItsName) {
    // RegisterClass enters the name "wxBinaryDataProperty" into the property grid's class
    // dictionary. The class can also be created dynamically by its C++ class name, which is
    // checked with wxCreateDynamicObject.
    wxBinaryDataPropertyClass::RegisterClass();
    const auto it = wxPGGlobalVars->m_dictPropertyClassInfo.find(wxT("wxBinaryDataProperty"));
    ASSERT_NE(it, wxPGGlobalVars->m_dictPropertyClassInfo.end());
    EXPECT_EQ(it->second, wxCLASSINFO(wxBinaryDataPropertyClass));
    std::unique_ptr<wxObject> pObject(wxCreateDynamicObject(wxT("wxBinaryDataPropertyClass")));
    EXPECT_TRUE(dynamic_cast<wxBinaryDataPropertyClass*>(pObject.get()));
}

} // namespace
