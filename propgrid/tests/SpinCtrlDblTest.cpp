// The numeric spin control: parsing and printing per mode, keyboard and spin button steps, acceleration, snapping,
// the slider, and the event it sends.
#include <cfloat>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>

#include "spinctld.h"

namespace {

// Each case passes a mode, a text and a format to the static parser and checks the double it
// returns. The cases show several behaviours: a comma is read as the decimal point, trailing junk
// is ignored and unreadable text gives 0. In tmInt mode a hex format reads "1f" as 31. In tmInt64
// mode a 0x prefix switches to hex, and a leading blank or empty text gives 0.
TEST(SpinCtrlDblConversion, ParsingPerMode) {
    struct Case {
        TMode mode;
        const wxChar* text;
        const wxChar* format;
        double expected;
    };
    const Case cases[] = {
        {tmDouble, wxT("3,5"), wxT("%lg"), 3.5},
        {tmDouble, wxT("2.25e2xyz"), wxT("%lg"), 225.0},
        {tmDouble, wxT("abc"), wxT("%lg"), 0.0},
        {tmInt, wxT("1f"), wxT("0x%x"), 31.0},
        {tmInt, wxT("0xff"), wxT("%x"), 255.0},
        {tmInt, wxT("-17abc"), wxT("%d"), -17.0},
        {tmInt64, wxT("-42"), wxT("%lld"), -42.0},
        {tmInt64, wxT("0x10"), wxT("%lld"), 16.0},
        {tmInt64, wxT("1a"), wxT("%lld"), 20.0}, // a counts 10 whatever the base
        {tmInt64, wxT(" 5"), wxT("%lld"), 0.0},
        {tmInt64, wxT(""), wxT("%lld"), 0.0},
        {tmInt64, wxT("ff"), wxT("%llx"), 255.0},
        {tmInt64, wxT("9223372036854775807"), wxT("%lld"), 9223372036854775807.0},
    };
    // On failure the message shows the mode number, the text and the format, so a failing row in
    // the table can be found.
    for (const Case& c : cases) {
        EXPECT_EQ(wxSpinCtrlDbl::ToDouble(c.mode, c.text, c.format), c.expected)
            << static_cast<int>(c.mode) << " '" << c.text << "' " << c.format;
    }
}

// A tmInt value is cut toward zero before printing, so 255.9 gives 255, which prints as 0xff, and
// -3.7 gives -3. In tmInt64 mode, %d still prints 4294967296 in full, past the 32-bit range.
TEST(SpinCtrlDblConversion, PrintingPerMode) {
    EXPECT_EQ(wxSpinCtrlDbl::ToString(tmInt, 255.9, wxT("0x%x")), wxT("0xff"));
    EXPECT_EQ(wxSpinCtrlDbl::ToString(tmInt, -3.7, wxT("%d")), wxT("-3"));
    EXPECT_EQ(wxSpinCtrlDbl::ToString(tmInt64, 4294967296.0, wxT("%d")), wxT("4294967296"));
    EXPECT_EQ(wxSpinCtrlDbl::ToString(tmDouble, 1.5, wxT("%.3lf")), wxT("1.500"));
    EXPECT_EQ(wxSpinCtrlDbl::ToString(tmDouble, 12.0, wxT("%lg")), wxT("12"));
    // Formats that do not match the value's kind still print the value, never garbage.
    EXPECT_EQ(wxSpinCtrlDbl::ToString(tmDouble, 7.9, wxT("%d us")), wxT("7 us"));
    // The one conversion that is used follows the mode, whatever the format says: an integer
    // prints through %.1f as 7.0.
    EXPECT_EQ(wxSpinCtrlDbl::ToString(tmInt, 7.0, wxT("%.1f")), wxT("7.0"));
    // Only the first conversion takes the value. A later %s or %d stays as literal text, and %%
    // becomes a single %.
    EXPECT_EQ(wxSpinCtrlDbl::ToString(tmDouble, 5.0, wxT("%lg %s %d%%")), wxT("5 %s %d%"));
}

// Creates a shown frame for every test, which parents each control. Records the integer of every
// wxEVT_SPINCTRL event in m_events.
class SpinCtrlDblTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, wxT("spin control test"), wxDefaultPosition, wxSize(400, 300));
        m_pFrame->Show();
    }
    // Deleting the frame also destroys the child controls made by Make, so the tests never delete
    // them themselves.
    void TearDown() override { delete m_pFrame; }
    // Builds the control in two steps so the mode is in place before Create. The hex test expects
    // the first text to be printed in that mode, as 0xff.
    wxSpinCtrlDbl* Make(double minimum, double maximum, double initial, double increment, TMode mode = tmDouble,
                        const wxString& format = wxEmptyString, bool boSlider = false, bool boLog = false) {
        wxSpinCtrlDbl* pCtrl = new wxSpinCtrlDbl();
        pCtrl->SetMode(mode);
        EXPECT_TRUE(pCtrl->Create(m_pFrame, 77, wxEmptyString, wxDefaultPosition, wxSize(200, -1), wxSP_ARROW_KEYS,
                                  minimum, maximum, initial, increment, -1, format, wxT("wxSpinCtrlDbl"), boSlider,
                                  boLog));
        pCtrl->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent& e) { m_events.push_back(e.GetInt()); });
        return pCtrl;
    }
    // Sends the key event straight to OnChar rather than through the event loop, so the step has
    // been applied when the function returns.
    static void Key(wxSpinCtrlDbl* pCtrl, int keyCode, bool boShift = false, bool boControl = false,
                    bool boAlt = false) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = keyCode;
        event.SetShiftDown(boShift);
        event.SetControlDown(boControl);
        event.SetAltDown(boAlt);
        pCtrl->OnChar(event);
    }
    // ChangeValue writes the text without a wxEVT_TEXT event. MarkDirty then flags the text as
    // edited, as if the user had typed it.
    static void Type(wxSpinCtrlDbl* pCtrl, const wxString& text) {
        pCtrl->GetTextCtrl()->ChangeValue(text);
        pCtrl->GetTextCtrl()->MarkDirty();
    }

    wxFrame* m_pFrame = nullptr;
    std::vector<int> m_events;
};

// With increment 1, Shift+Up steps by 2, giving 52. Ctrl+PageDown would give 52-100=-48, and
// Shift+Ctrl+Alt+Up would give 2050. Both would leave 0..100, so the value is kept.
TEST_F(SpinCtrlDblTest, KeyboardAndSpinButtonStepsStayInRange) {
    wxSpinCtrlDbl* pCtrl = Make(0, 100, 50, 1);
    EXPECT_EQ(pCtrl->GetTextCtrl()->GetValue(), wxT("50"));
    Key(pCtrl, WXK_UP, true);
    EXPECT_EQ(pCtrl->GetValue(), 52.0);
    Key(pCtrl, WXK_PAGEDOWN, false, true); // -100: out of range, nothing changes
    EXPECT_EQ(pCtrl->GetValue(), 52.0);
    pCtrl->SetValue(50.0);
    Key(pCtrl, WXK_UP, true, true, true); // 2000
    EXPECT_EQ(pCtrl->GetValue(), 50.0);
    Key(pCtrl, WXK_PAGEUP);
    EXPECT_EQ(pCtrl->GetValue(), 60.0);
    EXPECT_EQ(pCtrl->GetTextCtrl()->GetValue(), wxT("60"));

    // The spin buttons act differently from the keys. From 99.5, one step would reach 100.5 and is
    // clamped to 100 instead of being refused.
    wxSpinEvent spin(wxEVT_SPIN_UP);
    pCtrl->SetValue(99.5);
    pCtrl->OnSpinUp(spin);
    EXPECT_EQ(pCtrl->GetValue(), 100.0) << "a step across the limit lands on it";
    pCtrl->SetValue(0.5);
    wxSpinEvent spinDown(wxEVT_SPIN_DOWN);
    pCtrl->OnSpinDown(spinDown);
    EXPECT_EQ(pCtrl->GetValue(), 0.0);

    // Typed text is taken over on Enter, clamped to the range.
    Type(pCtrl, wxT("500"));
    // Enter reads the typed 500, clamps it to the maximum 100 and prints it back into the field.
    Key(pCtrl, WXK_RETURN);
    EXPECT_EQ(pCtrl->GetValue(), 100.0);
    EXPECT_EQ(pCtrl->GetTextCtrl()->GetValue(), wxT("100"));
    Type(pCtrl, wxT("42"));
    // The typed 42 is read first and the Down step applies to it, giving 41.
    Key(pCtrl, WXK_DOWN);
    EXPECT_EQ(pCtrl->GetValue(), 41.0) << "typed text first, then the step";

    // Escape: back to the default value.
    pCtrl->SetDefaultValue(10.0);
    pCtrl->SetValue(70.0);
    Key(pCtrl, WXK_ESCAPE);
    EXPECT_EQ(pCtrl->GetValue(), 10.0);
    // A default outside 0..100 is dropped, so 10 stays the default.
    pCtrl->SetDefaultValue(1000.0); // outside the range: ignored
    EXPECT_EQ(pCtrl->GetDefaultValue(), 10.0);
    EXPECT_FALSE(m_events.empty());
}

// GetStep takes a timestamp. The 200000 gaps count as repeated clicks, and the step grows from 1
// to 2 to 3 as the clicks go on.
TEST_F(SpinCtrlDblTest, RepeatedClicksAccelerate) {
    wxSpinCtrlDbl* pCtrl = Make(0, 1000, 0, 1);
    std::int64_t now = 10000000;
    EXPECT_EQ(pCtrl->GetStep(now), 1.0) << "the first click";
    std::vector<double> steps;
    for (int i = 0; i < 9; ++i) {
        now += 200000;
        steps.push_back(pCtrl->GetStep(now));
    }
    EXPECT_EQ(steps, (std::vector<double>{1, 1, 1, 1, 1, 2, 2, 2, 3}));
    // A gap of 250001 is too long, so the count starts again with step 1.
    now += 250001;
    EXPECT_EQ(pCtrl->GetStep(now), 1.0) << "a pause starts again";
    now += 250000;
    EXPECT_EQ(pCtrl->GetStep(now), 1.0);
}

// Snapping moves the value to the nearest multiple of the 0.5 increment: 1.25 lies halfway and
// goes up to 1.5, while 1.2 goes down to 1.0.
TEST_F(SpinCtrlDblTest, SnappingFormatsAndTheEvent) {
    wxSpinCtrlDbl* pCtrl = Make(-10, 10, 0, 0.5);
    pCtrl->SetSnapToTicks(true);
    pCtrl->SetValue(1.25);
    EXPECT_EQ(pCtrl->GetValue(), 1.5);
    pCtrl->SetValue(1.2);
    EXPECT_EQ(pCtrl->GetValue(), 1.0);
    pCtrl->SetSnapToTicks(false);

    // An unchanged value does not rewrite the field.
    int textEvents = 0;
    // Counts writes to the field. Setting the value it already holds must not produce one.
    pCtrl->GetTextCtrl()->Bind(wxEVT_TEXT, [&textEvents](wxCommandEvent&) { ++textEvents; });
    pCtrl->SetValue(1.0);
    EXPECT_EQ(textEvents, 0);
    pCtrl->SetValue(2.0);
    EXPECT_EQ(textEvents, 1);

    // The event's integer rounds half up, truncating toward zero.
    m_events.clear();
    // The event integer adds 0.5, then cuts toward zero: -2.7+0.5=-2.2 gives -2, and 2.5+0.5=3.0
    // gives 3.
    Type(pCtrl, wxT("-2.7"));
    Key(pCtrl, WXK_RETURN);
    Type(pCtrl, wxT("2.5"));
    Key(pCtrl, WXK_RETURN);
    EXPECT_EQ(m_events, (std::vector<int>{-2, 3}));

    // Formats: a format that prints nothing is refused; digits build the format.
    pCtrl->SetFormat(wxT(""));
    EXPECT_EQ(pCtrl->GetFormat(), wxT("%lg"));
    // Setting the digits builds the format and reprints the current 2.5 at once, as 2.500.
    pCtrl->SetDigits(3, fmtFixed);
    EXPECT_EQ(pCtrl->GetFormat(), wxT("%.3lf"));
    EXPECT_EQ(pCtrl->GetTextCtrl()->GetValue(), wxT("2.500"));
    pCtrl->SetDigits(3, fmtGeneral);
    EXPECT_EQ(pCtrl->GetFormat(), wxT("%.3lg"));
    // A negative digit count leaves the previous format in place.
    pCtrl->SetDigits(-5, fmtExponential);
    EXPECT_EQ(pCtrl->GetFormat(), wxT("%.3lg"));

    // Hexadecimal display of an integer control.
    wxSpinCtrlDbl* pHex = Make(0, 4095, 255, 1, tmInt, wxT("0x%x"));
    EXPECT_EQ(pHex->GetTextCtrl()->GetValue(), wxT("0xff"));
    Type(pHex, wxT("1f"));
    Key(pHex, WXK_RETURN);
    EXPECT_EQ(pHex->GetValue(), 31.0);
    EXPECT_EQ(pHex->GetTextCtrl()->GetValue(), wxT("0x1f"));
}

TEST_F(SpinCtrlDblTest, SliderFollowsTheValue) {
    // In linear mode the slider uses the control's own range and follows each SetValue.
    wxSpinCtrlDbl* pLinear = Make(0, 4095, 100, 1, tmInt, wxT("%d"), true);
    ASSERT_NE(pLinear->GetSlider(), nullptr);
    EXPECT_EQ(pLinear->GetSlider()->GetMin(), 0);
    EXPECT_EQ(pLinear->GetSlider()->GetMax(), 4095);
    EXPECT_EQ(pLinear->GetSlider()->GetValue(), 100);
    pLinear->SetValue(2000.0);
    EXPECT_EQ(pLinear->GetSlider()->GetValue(), 2000);
    pLinear->GetSlider()->SetValue(300);
    // Calls the handler directly with the slider's id. The control takes the slider position as
    // its value and sends one event.
    wxCommandEvent moved(wxEVT_SLIDER, wxSpinCtrlDbl::widSlider);
    m_events.clear();
    pLinear->OnScrollThumbtrack(moved);
    EXPECT_EQ(pLinear->GetValue(), 300.0);
    EXPECT_EQ(m_events, std::vector<int>{300});

    // Logarithmic: one decade per slider stretch of the same length.
    wxSpinCtrlDbl* pLog = Make(1, 10000, 10, 1, tmDouble, wxT("%lg"), true, true);
    ASSERT_NE(pLog->GetSlider(), nullptr);
    EXPECT_EQ(pLog->GetSlider()->GetMin(), 1);
    EXPECT_EQ(pLog->GetSlider()->GetMax(), 10000);
    const int decade = (10000 - 1) / 4;
    pLog->GetSlider()->SetValue(1 + 2 * decade);
    pLog->OnScrollThumbtrack(moved);
    EXPECT_NEAR(pLog->GetValue(), 100.0, 0.5);

    // Over an unbounded range there is no slider.
    wxSpinCtrlDbl* pUnbounded = Make(-DBL_MAX, DBL_MAX, 0, 1, tmDouble, wxEmptyString, true);
    EXPECT_EQ(pUnbounded->GetSlider(), nullptr);
    EXPECT_EQ(pUnbounded->GetMin(), -DBL_MAX);
}

TEST_F(SpinCtrlDblTest, GridEditorWithoutComponent) {
    // The item is a plain string property holding "12.5". The spin editor reads that text as a
    // number.
    wxPropertyGrid* pGrid = new wxPropertyGrid(m_pFrame, wxID_ANY, wxDefaultPosition, wxSize(400, 300));
    wxPGProperty* pItem = pGrid->Append(new wxStringProperty(wxT("Number"), wxT("number"), wxT("12.5")));
    pGrid->SetPropertyEditor(pItem, wxPGCustomSpinCtrlEditor::Instance());
    EXPECT_EQ(wxPGCustomSpinCtrlEditor::Instance()->GetName(), wxT("PGCustomSpinCtrlEditor"));
    EXPECT_EQ(pItem->GetEditorClass(), wxPGCustomSpinCtrlEditor::Instance());
    // Selecting the item with focus creates the editor control. Its defaults are checked next: an
    // unbounded range, increment 1 and tmDouble mode.
    pGrid->SelectProperty(pItem, true);
    wxSpinCtrlDbl* pCtrl = wxDynamicCast(pGrid->GetEditorControl(), wxSpinCtrlDbl);
    ASSERT_NE(pCtrl, nullptr);
    EXPECT_EQ(pCtrl->GetId(), wxPGCustomSpinCtrlEditor::widSpinCtrl);
    EXPECT_EQ(pCtrl->GetMin(), -DBL_MAX);
    EXPECT_EQ(pCtrl->GetMax(), DBL_MAX);
    EXPECT_EQ(pCtrl->GetIncrement(), 1.0);
    EXPECT_EQ(pCtrl->GetMode(), tmDouble);
    EXPECT_EQ(pCtrl->GetValue(), 12.5);

    // A step reaches the item as a change.
    int changes = 0;
    pGrid->Bind(wxEVT_PG_CHANGED, [&changes](wxPropertyGridEvent&) { ++changes; });
    wxSpinEvent spin(wxEVT_SPIN_UP);
    // One spin-up step writes 13.5 back into the item as text and fires exactly one
    // wxEVT_PG_CHANGED.
    pCtrl->OnSpinUp(spin);
    EXPECT_EQ(pItem->GetValueAsString(), wxT("13.5"));
    EXPECT_EQ(changes, 1);
}

} // namespace
