/*
 * Implements a composite numeric editor and the property grid editor that embeds it: a text field,
 * an optional slider and a spin button kept in step around one double value. Typing is taken over
 * on Enter, Tab or focus loss; keys, spin clicks and slider moves change the value directly. Each
 * path ends in SetValue, which range-checks and optionally snaps the number, prints it through the
 * current format, re-reads the printed text as the stored value and moves the slider. DoSendEvent
 * then raises wxEVT_SPINCTRL; the grid editor takes that as a new item value and reads it back
 * through ToString. The mode must be set before Create, because Create already prints the initial
 * value in that mode.
 */
#include "spinctld.h"

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <wx/propgrid/propgrid.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/tooltip.h>
#include <wx/valtext.h>

#include "PropData.h"

using namespace Ostara::acquire;

namespace {

// Conversion letters that take an integer argument; 'c' is among them but is later printed as a
// decimal number, not a character.
bool IsIntegerConversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o' || c == 'c';
}

// Conversion letters that take a double argument.
bool IsFloatConversion(char c) {
    return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' || c == 'a' || c == 'A';
}

// Prints one number through a printf-style format. The format's own length modifiers are replaced by the ones that
// match the argument actually passed, and any further conversion is printed literally, so that no format (they come
// from the device) can make the printing read an argument that is not there.
wxString FormatNumber(const wxString& format, double value, bool boIntegerValue, long long integerValue) {
    // The format is processed as UTF-8 bytes; all the characters it recognises are ASCII.
    const std::string in(format.utf8_str());
    std::string out;
    bool boConverted = false;
    // Starts as the kind of value passed; a conversion found below overrides it, so the format
    // decides integer versus floating-point printing.
    bool boInteger = boIntegerValue;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A literal percent sign is copied as is and consumes no argument.
        if (i + 1 < in.size() && in[i + 1] == '%') {
            out += "%%";
            ++i;
            continue;
        }
        // Flags, width and precision (no '*'), length modifiers, conversion.
        std::size_t j = i + 1;
        // Collects flags, width and precision; length modifiers are skipped below and replaced
        // according to the argument actually passed.
        std::string directive = "%";
        while (j < in.size() && std::string("-+ #0").find(in[j]) != std::string::npos) {
            directive += in[j++];
        }
        while (j < in.size() && std::isdigit(static_cast<unsigned char>(in[j]))) {
            directive += in[j++];
        }
        if (j < in.size() && in[j] == '.') {
            directive += in[j++];
            while (j < in.size() && std::isdigit(static_cast<unsigned char>(in[j]))) {
                directive += in[j++];
            }
        }
        // Length modifiers of the source format are dropped. For example "%.3lf" keeps "%.3" and
        // then gets 'f', because a double needs no modifier.
        while (j < in.size() && std::string("hlLqjzt").find(in[j]) != std::string::npos) {
            ++j;
        }
        const char conversion = (j < in.size()) ? in[j] : '\0';
        // Only the first number conversion is served. A second one, or anything else such as 's',
        // gets its '%' escaped and the rest of its text copied literally on the following
        // iterations.
        if (boConverted || !(IsIntegerConversion(conversion) || IsFloatConversion(conversion))) {
            // Not a number conversion this function can serve: printed as text.
            out += "%%";
            continue;
        }
        boConverted = true;
        if (IsIntegerConversion(conversion)) {
            // 'c' becomes a 64-bit decimal conversion, so a character conversion prints the number
            // rather than a byte.
            if (conversion == 'c') {
                out += directive + "lld";
            } else {
                // Integer conversions always get "ll" to match the long long argument. For example
                // "%08x" becomes "%08llx".
                out += directive + "ll" + conversion;
            }
            boInteger = true;
        } else {
            out += directive + conversion;
            boInteger = false;
        }
        // Continues after the conversion letter; the loop's own increment steps past it.
        i = j;
    }
    // Without any number conversion, the result is built without going through snprintf.
    if (!boConverted) {
        return wxString::FromUTF8(out.c_str());
    }
    // Example: value 3.9 printed through "%d" becomes the integer 3, because the cast truncates
    // toward zero.
    if (boInteger && !boIntegerValue) {
        // An integer format for a double: the value truncated, kept within the 64-bit range.
        const double clipped = std::max(std::min(value, 9.2233720368547748e18), -9.2233720368547758e18);
        integerValue = std::isnan(value) ? 0 : static_cast<long long>(clipped);
    }
    // snprintf returns the full length it needed. If that does not fit, the buffer grows to
    // exactly that length plus the terminator and printing repeats. A negative result means
    // printing failed and yields an empty string.
    std::vector<char> buffer(64);
    for (;;) {
        const int n = boInteger ? std::snprintf(buffer.data(), buffer.size(), out.c_str(), integerValue)
                                : std::snprintf(buffer.data(), buffer.size(), out.c_str(),
                                                boIntegerValue ? static_cast<double>(integerValue) : value);
        if (n < 0) {
            return wxString();
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            break;
        }
        buffer.resize(static_cast<std::size_t>(n) + 1);
    }
    return wxString::FromUTF8(buffer.data());
}

// Value of one hexadecimal digit of either case, or -1 for any other character; it serves both
// decimal and hexadecimal parsing.
int DigitValue(wxChar c) {
    if (c >= wxT('0') && c <= wxT('9')) {
        return c - wxT('0');
    }
    if (c >= wxT('a') && c <= wxT('f')) {
        return c - wxT('a') + 10;
    }
    if (c >= wxT('A') && c <= wxT('F')) {
        return c - wxT('A') + 10;
    }
    return -1;
}

// Monotonic clock in microseconds for the spin acceleration, unaffected by changes to the wall
// clock.
std::int64_t NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Saturates to the int range and truncates toward zero, with NaN mapped to 0. For example, 3e10
// gives INT_MAX and -2.7 gives -2.
int ClampToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::max(std::min(value, static_cast<double>(INT_MAX)), static_cast<double>(INT_MIN)));
}

// Probe value that SetFormat prints to check whether a format produces any text.
const double TEST_NUMBER = 123456.123456;
} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// wxSpinCtrlDblTextCtrl
// ---------------------------------------------------------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(wxSpinCtrlDblTextCtrl, wxTextCtrl)
    EVT_CHAR(wxSpinCtrlDblTextCtrl::OnChar)
    EVT_KILL_FOCUS(wxSpinCtrlDblTextCtrl::OnKillFocus)
wxEND_EVENT_TABLE()
    // clang-format on

    wxSpinCtrlDblTextCtrl::wxSpinCtrlDblTextCtrl(wxSpinCtrlDbl* pOwner, wxWindowID id, const wxString& value,
                                                 const wxPoint& pos, const wxSize& size, long style,
                                                 const wxValidator& validator)
    : wxTextCtrl(pOwner, id, value, pos, size, style, validator), m_pOwner(pOwner) {}

// Keys go to the owner first, so arrows, page keys, Enter, Escape, Space and Tab act on the value.
// Only a field without an owner lets them through untouched.
void wxSpinCtrlDblTextCtrl::OnChar(wxKeyEvent& e) {
    if (m_pOwner) {
        m_pOwner->OnChar(e);
    } else {
        e.Skip();
    }
}

// Losing the focus takes the typed text over, clamped into range, and reports it if it changed.
void wxSpinCtrlDblTextCtrl::OnKillFocus(wxFocusEvent& e) {
    if (m_pOwner) {
        m_pOwner->SyncSpinToText(true, true);
    }
    e.Skip();
}

// ---------------------------------------------------------------------------------------------------------------------
// wxSpinCtrlDbl
// ---------------------------------------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(wxSpinCtrlDbl, wxControl);

// clang-format off
wxBEGIN_EVENT_TABLE(wxSpinCtrlDbl, wxControl)
    EVT_TEXT_ENTER(wxID_ANY, wxSpinCtrlDbl::OnTextEnter)
    EVT_SET_FOCUS(wxSpinCtrlDbl::OnFocus)
    EVT_KILL_FOCUS(wxSpinCtrlDbl::OnKillFocus)
wxEND_EVENT_TABLE()
    // clang-format on

    wxSpinCtrlDbl::wxSpinCtrlDbl() {
    // Nulls the child pointers so that every method can test them before Create has run.
    Init();
}

wxSpinCtrlDbl::wxSpinCtrlDbl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, long style, int minimum, int maximum, int initial,
                             const wxString& name, bool boWithSlider) {
    Init();
    // Integer bounds are passed as doubles with an increment of 1, a digit count of -1 (none
    // given) and general formatting.
    Create(parent, id, value, pos, size, style, minimum, maximum, initial, 1.0, -1, wxEmptyString, name, boWithSlider,
           false);
}

wxSpinCtrlDbl::wxSpinCtrlDbl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, long style, double minimum, double maximum, double initial,
                             double increment, int digits, const wxString& name, bool boWithSlider) {
    Init();
    Create(parent, id, value, pos, size, style, minimum, maximum, initial, increment, digits, wxEmptyString, name,
           boWithSlider, false);
}

wxSpinCtrlDbl::~wxSpinCtrlDbl() {
    // The field's focus loss during destruction must not reach a half-destroyed owner.
    if (m_pTextCtrl) {
        m_pTextCtrl->SetEventHandler(m_pTextCtrl);
    }
}

// Repeats the member initialisers, because the default constructor calls it before Create.
void wxSpinCtrlDbl::Init() {
    m_pSpinButton = nullptr;
    m_pSlider = nullptr;
    m_pTextCtrl = nullptr;
}

bool wxSpinCtrlDbl::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                           const wxSize& size, long style, double minimum, double maximum, double initial,
                           double increment, int digits, const wxString& format, const wxString& name,
                           bool boWithSlider, bool boLogarithmic) {
    // The outer window draws no border of its own; its children fill it.
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, wxDefaultValidator, name)) {
        return false;
    }
    SetLabel(name);
    wxControl::SetBackgroundColour(parent->GetBackgroundColour());
    wxControl::SetForegroundColour(parent->GetForegroundColour());

    wxSize ctrlSize = size;
    // A side given as -1 takes the best size, which the spin button height and text width below
    // depend on.
    const wxSize bestSize = DoGetBestSize();
    if (ctrlSize.x == -1) {
        ctrlSize.x = bestSize.x;
    }
    if (ctrlSize.y == -1) {
        ctrlSize.y = bestSize.y;
    }

    // Typing is limited to digits, signs, both decimal separators, hexadecimal letters and space.
    // This covers decimal, floating-point and hexadecimal text, but it does not check that the
    // text is a valid number.
    wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
    wxArrayString includes;
    for (const wxChar* p = wxT(" 0123456789+-.,abcdefABCDEF"); *p; ++p) {
        includes.Add(wxString(*p));
    }
    validator.SetIncludes(includes);

    m_pSpinButton = new wxSpinButton(this, id, wxPoint(0, 0), wxSize(-1, ctrlSize.y),
                                     wxSP_VERTICAL | wxSP_ARROW_KEYS | wxSP_WRAP, wxT("wxSpinButton"));
    // Button clicks go to OnSpinUp and OnSpinDown, which apply the accelerated step and stop at
    // the range bounds.
    m_pSpinButton->Bind(wxEVT_SPIN_UP, &wxSpinCtrlDbl::OnSpinUp, this);
    m_pSpinButton->Bind(wxEVT_SPIN_DOWN, &wxSpinCtrlDbl::OnSpinDown, this);
    int textWidth = ctrlSize.x - m_pSpinButton->GetSize().x;

    m_min = minimum;
    m_max = maximum;
    m_increment = increment;
    m_value = m_default = initial;
    // Logarithmic mapping is switched on below only when a slider exists and the lower bound is
    // positive.
    m_boLogarithmic = false;
    m_logFactor = 1.0;
    m_sliderScale = 1.0;
    // A slider needs a finite number of positions; over an unbounded range there is none.
    const double span = std::fabs(maximum - minimum);
    if (boWithSlider && increment > 0 && std::isfinite(span)) {
        // The scale grows in powers of ten until the number of positions fits in an int. Example:
        // range 0 to 1e12 with increment 1 needs scale 1000, giving unit 1000 and slider positions
        // 0 to 1e9.
        while (span / increment / m_sliderScale > 2147483647.0) {
            m_sliderScale *= 10.0;
        }
        // With a slider, the text field and the slider share the width left of the spin button.
        textWidth /= 2;
        const double unit = m_sliderScale * increment;
        const int sliderMin = static_cast<int>(minimum / unit);
        const int sliderMax = static_cast<int>(maximum / unit);
        m_pSlider = new wxSlider(this, widSlider, static_cast<int>(initial / unit), sliderMin, sliderMax,
                                 wxPoint(textWidth, 0), wxSize(textWidth, ctrlSize.y), wxSL_HORIZONTAL);
        m_pSlider->Bind(wxEVT_SLIDER, &wxSpinCtrlDbl::OnScrollThumbtrack, this);
        // The logarithm needs a positive lower bound. m_logFactor spreads the decades over the
        // positions. Example: min 1, max 1000, unit 1 gives positions 1 to 1000 and a factor of
        // 3/999, so position 1000 maps to 10^3.
        if (boLogarithmic && minimum / unit > 0) {
            m_boLogarithmic = true;
            m_logFactor = (std::log10(maximum) - std::log10(minimum)) / (maximum / unit - minimum / unit);
            m_pSlider->SetValue(SliderPosition(initial));
        }
    }

    // Shares the control's id, so its text enter event reaches OnTextEnter through the parent's
    // event table.
    m_pTextCtrl = new wxSpinCtrlDblTextCtrl(this, id, value, wxPoint(0, 0), wxSize(textWidth, ctrlSize.y),
                                            wxTE_PROCESS_ENTER | wxTE_NOHIDESEL, validator);
    LayoutChildren(ctrlSize.x, ctrlSize.y);
    SetInitialSize(ctrlSize);

    if (!format.empty()) {
        m_format = format;
        // With a custom format, SetDigits only records the digit count and keeps m_format;
        // otherwise it builds a general format from the digit count.
        SetDigits(digits, fmtCustom);
    } else {
        SetDigits(digits, fmtGeneral);
    }
    // SetDigits rewrote the text from the value: the given text wins.
    m_pTextCtrl->ChangeValue(value.empty() ? ToString(m_mode, initial, m_format) : value);
    // Marks the field as unedited so that TakeOverUnsyncedEdits does not treat the initial text as
    // typed input.
    m_pTextCtrl->DiscardEdits();
    return true;
}

wxSize wxSpinCtrlDbl::DoGetBestSize() const {
    // Shared by all instances and computed once, from a temporary native spin control on this
    // window or, without a native handle, on its parent.
    static wxSize s_bestSize(-1, -1);
    if (s_bestSize.x < 0) {
        wxWindow* pParent = const_cast<wxSpinCtrlDbl*>(this);
        if (!pParent->GetHandle() && GetParent()) {
            pParent = GetParent();
        }
        if (pParent && pParent->GetHandle()) {
            wxSpinCtrl* pSpin = new wxSpinCtrl(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                               wxSP_ARROW_KEYS, 0, 100, 0, wxT("wxSpinCtrl"));
            s_bestSize = pSpin->GetBestSize();
            pSpin->Destroy();
        } else {
            s_bestSize = wxSize(0, 0);
        }
        // Fallback when no native control could be measured or it reports a degenerate size.
        if (s_bestSize.x < 20) {
            s_bestSize.x = 95;
        }
        if (s_bestSize.y < 10) {
            s_bestSize.y = 22;
        }
    }
    return s_bestSize;
}

void wxSpinCtrlDbl::LayoutChildren(int width, int height) {
    // 15 pixels is assumed for the button before it exists.
    const int w = m_pSpinButton ? m_pSpinButton->GetSize().x : 15;
    int textWidth = width - w;
    if (m_pSlider) {
        textWidth /= 2;
    }
    if (m_pTextCtrl) {
        // Text on the left, the slider (if any) in the middle and the spin button flush right; the
        // same split as in Create.
        m_pTextCtrl->SetSize(0, 0, textWidth, height);
    }
    if (m_pSlider) {
        m_pSlider->SetSize(textWidth, 0, textWidth, height);
    }
    if (m_pSpinButton) {
        m_pSpinButton->SetSize(width - w, 0, w, height);
    }
}

void wxSpinCtrlDbl::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    const wxSize best = DoGetBestSize();
    // Negative sides mean "use the best size", as for wxWidgets windows in general.
    if (width < 0) {
        width = best.x;
    }
    if (height < 0) {
        height = best.y;
    }
    wxControl::DoSetSize(x, y, width, height, sizeFlags);
    // The children are laid out again on every resize, because the outer window does not manage
    // them through a sizer.
    LayoutChildren(width, height);
}

void wxSpinCtrlDbl::DoSetToolTip(wxToolTip* pTip) {
    if (m_pTextCtrl && pTip) {
        // The field covers most of the control, so it carries a copy of the tip text to show it
        // when hovered.
        m_pTextCtrl->SetToolTip(pTip->GetTip());
    }
    wxControl::DoSetToolTip(pTip);
}

bool wxSpinCtrlDbl::SetFont(const wxFont& font) {
    if (!m_pTextCtrl) {
        return wxControl::SetFont(font);
    }
    // Once the field exists, the font and colours apply only to it; the outer window keeps the
    // parent's colours from Create.
    const bool boResult = m_pTextCtrl->SetFont(font);
    m_pTextCtrl->Refresh();
    return boResult;
}

bool wxSpinCtrlDbl::SetBackgroundColour(const wxColour& colour) {
    if (!m_pTextCtrl) {
        return wxControl::SetBackgroundColour(colour);
    }
    const bool boResult = m_pTextCtrl->SetBackgroundColour(colour);
    m_pTextCtrl->Refresh();
    return boResult;
}

bool wxSpinCtrlDbl::SetForegroundColour(const wxColour& colour) {
    if (!m_pTextCtrl) {
        return wxControl::SetForegroundColour(colour);
    }
    const bool boResult = m_pTextCtrl->SetForegroundColour(colour);
    m_pTextCtrl->Refresh();
    return boResult;
}

int wxSpinCtrlDbl::SliderPosition(double value) const {
    if (m_boLogarithmic) {
        // Inverse of the mapping in OnScrollThumbtrack: decades above m_min divided by decades per
        // position, offset by the slider minimum.
        return ClampToInt(m_pSlider->GetMin() + (std::log10(value) - std::log10(m_min)) / m_logFactor);
    }
    // Linear positions count units of increment times scale from zero, the same as the slider
    // range set in Create.
    return ClampToInt(value / (m_increment * m_sliderScale));
}

void wxSpinCtrlDbl::SetValue(double v) {
    // Out-of-range values are dropped silently. Callers that must move the value, such as the spin
    // handlers, clamp to a bound first.
    if (!m_pTextCtrl || !InRange(v)) {
        return;
    }
    if (m_boSnapToTicks && m_increment != 0) {
        // Rounds to the nearest tick counted from the default, with a tie going up. Example:
        // default 0, increment 0.5 and v 1.2 give e 2.4, which rounds down to 1.0. Infinite or NaN
        // steps leave v unchanged.
        const double e = (v - m_default) / m_increment;
        if (std::fabs(e) <= DBL_MAX) {
            v = (std::ceil(e) - e > e - std::floor(e)) ? m_default + m_increment * std::floor(e)
                                                       : m_default + m_increment * std::ceil(e);
        }
    }
    const wxString text = ToString(m_mode, v, m_format);
    // The field is rewritten only when the value or its printed text differs, which leaves an
    // untouched field and its edit state alone.
    if (!(v == m_value && m_pTextCtrl->GetValue() == text)) {
        m_pTextCtrl->SetValue(text);
        m_pTextCtrl->DiscardEdits();
        // The stored value is read back from the printed text, so it equals what is shown. For
        // example, 1.26 through "%.1lf" is stored as 1.3.
        m_value = ToDouble(m_mode, text, m_format);
    }
    if (m_pSlider) {
        const int position = SliderPosition(m_value);
        if (position != m_pSlider->GetValue()) {
            m_pSlider->SetValue(position);
        }
    }
}

void wxSpinCtrlDbl::SetValue(const wxString& text, bool) {
    if (m_pTextCtrl) {
        // The text is parsed in the control's mode and format, then goes through the same range
        // check and snapping as a number.
        SetValue(ToDouble(m_mode, text, m_format));
    }
}

void wxSpinCtrlDbl::SetDefaultValue() {
    SetValue(m_default);
}

void wxSpinCtrlDbl::SetDefaultValue(double value) {
    // A default outside the range is ignored, and the value stays where it is.
    if (InRange(value)) {
        m_default = value;
        SetDefaultValue();
    }
}

void wxSpinCtrlDbl::SyncSpinToText(bool boSendEvent, bool boForceValid) {
    if (!m_pTextCtrl) {
        return;
    }
    // Text that does not parse gives 0 in every mode.
    double number = ToDouble(m_mode, m_pTextCtrl->GetValue(), m_format);
    // Without a range (max below min), any number is taken over.
    if (HasRange()) {
        if (boForceValid) {
            number = std::max(m_min, std::min(number, m_max));
        } else if (!InRange(number)) {
            return;
        }
    }
    // Compared before SetValue, so the event reports a change of the taken-over number, even if
    // printing then rounds it.
    const bool boChanged = number != m_value;
    // The field shows the value taken over, never text the value does not stand for.
    SetValue(number);
    if (boChanged && boSendEvent) {
        DoSendEvent();
    }
}

void wxSpinCtrlDbl::TakeOverUnsyncedEdits() {
    // Text the user typed but did not confirm becomes the value (clamped, without an event) before
    // a step is applied. Otherwise the step would start from the old value.
    if (m_pTextCtrl && m_pTextCtrl->IsModified()) {
        SyncSpinToText(false, true);
    }
}

void wxSpinCtrlDbl::SyncSpinToTextFromKeyboardInput(double delta) {
    TakeOverUnsyncedEdits();
    // A step that would leave the range leaves the value unchanged, unlike the spin button, which
    // stops at the bound. The event is sent either way.
    SetValue(m_value + delta);
    DoSendEvent();
}

void wxSpinCtrlDbl::DoSendEvent() {
    wxSpinEvent event(wxEVT_SPINCTRL, GetId());
    event.SetEventObject(this);
    // The integer part carries the value plus one half, truncated toward zero by ClampToInt: 2.6
    // gives 3, while -2.6 gives -2.
    event.SetInt(ClampToInt(m_value + 0.5));
    if (m_pTextCtrl) {
        event.SetString(m_pTextCtrl->GetValue());
    }
    // The event is processed by the control's own handler chain; wxSpinEvent propagates to
    // parents, which is how the grid sees it.
    GetEventHandler()->ProcessEvent(event);
}

void wxSpinCtrlDbl::OnChar(wxKeyEvent& e) {
    // Modifiers multiply each other: Shift doubles, Ctrl multiplies by 10 and Alt by 100, so
    // Ctrl+Shift+Up steps 20 increments.
    double m = 1.0;
    if (e.ShiftDown()) {
        m *= 2.0;
    }
    if (e.ControlDown()) {
        m *= 10.0;
    }
    if (e.AltDown()) {
        m *= 100.0;
    }
    switch (e.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
        SyncSpinToTextFromKeyboardInput(m_increment * m);
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        SyncSpinToTextFromKeyboardInput(-m_increment * m);
        break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        SyncSpinToTextFromKeyboardInput(10.0 * m_increment * m);
        break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        SyncSpinToTextFromKeyboardInput(-10.0 * m_increment * m);
        break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        SyncSpinToTextFromKeyboardInput(0.0);
        break;
    case WXK_ESCAPE:
        // Escape returns to the value held when the control last got the focus (see OnFocus) and
        // reports it.
        SetDefaultValue();
        DoSendEvent();
        break;
    case WXK_SPACE:
        // Space rewrites the field from the value, dropping unconfirmed edits, and sends no event.
        SetValue(m_value);
        break;
    case WXK_TAB: {
        // The typed text is taken over before the focus moves, and the event is sent even if
        // nothing changed.
        SyncSpinToTextFromKeyboardInput(0.0);
        if (GetParent()) {
            wxNavigationKeyEvent navigation;
            // Shift+Tab moves backwards, and Ctrl+Tab asks for a change of window.
            navigation.SetDirection(!e.ShiftDown());
            navigation.SetWindowChange(e.ControlDown());
            navigation.SetFromTab(true);
            navigation.SetCurrentFocus(this);
            navigation.SetEventObject(this);
            GetParent()->GetEventHandler()->ProcessEvent(navigation);
        }
        break;
    }
    default:
        // All other keys go on to the text field, and the validator filters them.
        e.Skip();
        break;
    }
}

double wxSpinCtrlDbl::GetStep() {
    return GetStep(NowMicroseconds());
}

double wxSpinCtrlDbl::GetStep(std::int64_t nowMicroseconds) {
    double step = m_increment;
    // Clicks within a quarter second count as one run. Worked values for k of 0, 5, 10 and 20 give
    // multipliers of 1, 2, 3 and 10, because floor(10^(2k/(10·ln(2k+10)))) grows slowly at first.
    if (m_boHasStepTime && nowMicroseconds - m_lastStepTime <= 250000) {
        const double k = m_accelerationCount;
        step = m_increment * std::floor(std::pow(10.0, 2.0 * k / (10.0 * std::log(2.0 * k + 10.0))));
        ++m_accelerationCount;
    } else {
        // A pause restarts the run, so the first click after it always steps one increment.
        m_accelerationCount = 0;
    }
    m_lastStepTime = nowMicroseconds;
    m_boHasStepTime = true;
    return step;
}

void wxSpinCtrlDbl::OnSpinUp(wxSpinEvent&) {
    TakeOverUnsyncedEdits();
    const double s = GetStep();
    // A step past the upper bound lands on the bound itself. Without a range, InRange always
    // holds.
    if (InRange(m_value + s)) {
        SetValue(m_value + s);
    } else {
        SetValue(m_max);
    }
    DoSendEvent();
}

void wxSpinCtrlDbl::OnSpinDown(wxSpinEvent&) {
    TakeOverUnsyncedEdits();
    const double s = GetStep();
    if (InRange(m_value - s)) {
        SetValue(m_value - s);
    } else {
        SetValue(m_min);
    }
    DoSendEvent();
}

void wxSpinCtrlDbl::OnScrollThumbtrack(wxCommandEvent&) {
    if (!m_pSlider) {
        return;
    }
    TakeOverUnsyncedEdits();
    const int p = m_pSlider->GetValue();
    // Maps the position back to a value. Logarithmic: m_min times 10^(decades above the slider
    // minimum). Linear: position times increment times scale, so with unit 1000, position 5 gives
    // 5000.
    const double value = m_boLogarithmic ? std::pow(10.0, (p - m_pSlider->GetMin()) * m_logFactor + std::log10(m_min))
                                         : p * m_increment * m_sliderScale;
    SetValue(value);
    // Runs the clamped take-over on the freshly printed text so the value matches the field before
    // the event is sent.
    SyncSpinToText(false, true);
    DoSendEvent();
}

void wxSpinCtrlDbl::OnTextEnter(wxCommandEvent& e) {
    // Enter in the field takes the text over, clamped, and reports a change. The event goes on so
    // the grid editor also sees it.
    SyncSpinToText(true, true);
    e.Skip();
}

void wxSpinCtrlDbl::OnFocus(wxFocusEvent& e) {
    // Escape returns to the value the control had when it got the focus.
    m_default = m_value;
    if (m_pTextCtrl) {
        // The outer control never keeps the focus; it passes it to the field where typing happens.
        m_pTextCtrl->SetFocus();
    }
    e.Skip();
}

void wxSpinCtrlDbl::OnKillFocus(wxFocusEvent& e) {
    SyncSpinToText(true, true);
    e.Skip();
}

void wxSpinCtrlDbl::SetRange(double minimum, double maximum) {
    m_min = minimum;
    m_max = maximum;
    // Only a real range (max not below min) moves the value. The value is pulled to the nearer
    // bound it crossed; a value still inside is kept.
    if (HasRange()) {
        if (m_value > m_max) {
            SetValue(m_max);
        } else if (m_value < m_min) {
            SetValue(m_min);
        }
    }
}

void wxSpinCtrlDbl::SetIncrement(double increment) {
    m_increment = increment;
    // Re-applying the value snaps it to the new tick spacing when snapping is on.
    SetValue(m_value);
}

void wxSpinCtrlDbl::SetIncrement(double increment, int digits, formatType type) {
    SetIncrement(increment);
    SetDigits(digits, type);
}

void wxSpinCtrlDbl::SetValue(double value, double minimum, double maximum, double increment, int digits,
                             formatType type) {
    // The range comes first, so the new value is checked against it. The increment comes before
    // the digits, because a digit count of -1 derives the decimals from the increment.
    SetRange(minimum, maximum);
    m_increment = increment;
    SetValue(m_value);
    SetDigits(digits, type);
    SetValue(value);
}

void wxSpinCtrlDbl::SetDigits(int digits, formatType type) {
    // -1 means "no digit count given"; anything below it is refused and leaves the format
    // unchanged.
    if (digits < -1) {
        return;
    }
    m_digits = digits;
    // Beyond what a double holds, more digits only print the binary representation's noise.
    const int shown = std::min(digits, 15);
    int derived = shown;
    if (shown == -1) {
        // Fixed and exponential formats without a digit count show as many decimals as the increment has.
        derived = 0;
        if (m_increment > 0 && std::isfinite(m_increment)) {
            // Counts the decimals the increment needs, up to 15. Example: 0.25 is fractional at
            // 10^0 and 10^1 but whole at 10^2, so fmtFixed gives "%.2lf".
            while (derived < 15 && std::fabs(m_increment * std::pow(10.0, derived) -
                                             std::round(m_increment * std::pow(10.0, derived))) > 1e-9) {
                ++derived;
            }
        }
    }
    switch (type) {
    case fmtGeneral:
        // General format without a count uses printf's default precision; FormatNumber drops the
        // 'l' when printing.
        m_format = (shown == -1) ? wxString(wxT("%lg")) : wxString::Format(wxT("%%.%dlg"), shown);
        break;
    case fmtExponential:
        m_format = wxString::Format(wxT("%%.%dle"), derived);
        break;
    case fmtFixed:
        m_format = wxString::Format(wxT("%%.%dlf"), derived);
        break;
    case fmtCustom:
    default:
        break;
    }
    // The current value is printed again through the new format and re-read, so it may be rounded
    // to the new precision.
    SetValue(m_value);
}

void wxSpinCtrlDbl::SetFormat(const wxString& format) {
    // A format that prints nothing for the probe number, including an empty one or one snprintf
    // rejects, is refused and leaves the old format in place.
    if (FormatNumber(format, TEST_NUMBER, false, 0).empty()) {
        return;
    }
    m_format = format;
    SetValue(m_value);
}

void wxSpinCtrlDbl::SetSnapToTicks(bool boSnap) {
    // Switching snapping on snaps the current value at once; switching it off leaves the value as
    // it is.
    if (m_boSnapToTicks != boSnap) {
        m_boSnapToTicks = boSnap;
        SetValue(m_value);
    }
}

wxString wxSpinCtrlDbl::ToString(TMode mode, double value, const wxString& format) {
    switch (mode) {
    case tmInt:
        // 32-bit mode truncates toward zero and saturates to int before printing; 3.9 through "%d"
        // prints 3.
        return FormatNumber(format, value, true, static_cast<long long>(ClampToInt(std::trunc(value))));
    case tmInt64: {
        // 64-bit mode passes the value clipped to the 64-bit range, with NaN treated as 0.
        const double clipped = std::max(std::min(value, 9.2233720368547748e18), -9.2233720368547758e18);
        return FormatNumber(format, value, true, std::isnan(value) ? 0 : static_cast<long long>(clipped));
    }
    case tmDouble:
    default:
        return FormatNumber(format, value, false, 0);
    }
}

double wxSpinCtrlDbl::ToDouble(TMode mode, const wxString& text, const wxString& format) {
    switch (mode) {
    case tmInt: {
        const std::string s(text.utf8_str());
        // Any 'x' in the format switches to base 16. strtol stops at the first character that is
        // not a digit and gives 0 when there is none.
        return static_cast<double>(std::strtol(s.c_str(), nullptr, format.Contains(wxT("x")) ? 16 : 10));
    }
    case tmInt64: {
        const bool boHexFormat = format.Contains(wxT("x"));
        if (text.empty()) {
            return 0.0;
        }
        std::size_t i = 0;
        bool boHex = boHexFormat;
        bool boNegative = false;
        // A "0x" or "0X" prefix forces hexadecimal, and a leading '-' negates. Either is
        // recognised only when the text has at least two characters.
        if (text.length() >= 2) {
            if (text[0] == wxT('0') && (text[1] == wxT('x') || text[1] == wxT('X'))) {
                boHex = true;
                i = 2;
            } else if (text[0] == wxT('-')) {
                boNegative = true;
                i = 1;
            }
        }
        std::size_t end = i;
        while (end < text.length() && DigitValue(text[end]) >= 0) {
            ++end;
        }
        // Wrapping unsigned arithmetic: a number beyond 64 bits gives its low 64 bits instead of undefined results.
        std::uint64_t sum = 0;
        std::uint64_t weight = 1;
        const std::uint64_t base = boHex ? 16 : 10;
        // Digits are summed from the last one backwards. Example: "-12" gives i 1 and end 3, sum
        // 2·1 + 1·10 = 12, so the result is -12. Parsing stops at the first character that is not
        // a hexadecimal digit.
        for (std::size_t k = end; k > i; --k) {
            sum += static_cast<std::uint64_t>(DigitValue(text[k - 1])) * weight;
            weight *= base;
        }
        std::int64_t result = static_cast<std::int64_t>(sum);
        if (boNegative) {
            // Negating in unsigned arithmetic wraps as well, so "-9223372036854775808" gives the
            // smallest int64.
            result = static_cast<std::int64_t>(0 - sum);
        }
        return static_cast<double>(result);
    }
    case tmDouble:
    default: {
        std::string s(text.utf8_str());
        // Both ',' and '.' are accepted as the decimal separator, and the classic locale makes '.'
        // the one the stream reads, whatever the global locale.
        std::replace(s.begin(), s.end(), ',', '.');
        std::istringstream in(s);
        in.imbue(std::locale::classic());
        double value = 0.0;
        // Text after the number is ignored; text that does not start with a number gives 0.
        if (!(in >> value)) {
            return 0.0;
        }
        return value;
    }
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// wxPGCustomSpinCtrlEditor
// ---------------------------------------------------------------------------------------------------------------------

namespace {
// The spin control of the editor, also when the grid hands over its text field.
wxSpinCtrlDbl* AsSpin(wxWindow* pWindow) {
    // The grid may hand over either the spin control or its text field. The field maps to its
    // owning parent, and any other window maps to null.
    if (wxSpinCtrlDbl* pSpin = dynamic_cast<wxSpinCtrlDbl*>(pWindow)) {
        return pSpin;
    }
    return dynamic_cast<wxSpinCtrlDblTextCtrl*>(pWindow) ? dynamic_cast<wxSpinCtrlDbl*>(pWindow->GetParent()) : nullptr;
}
} // namespace

wxPGCustomSpinCtrlEditor* wxPGCustomSpinCtrlEditor::Instance() {
    static wxPGCustomSpinCtrlEditor* s_pInstance = nullptr;
    // Created on first use and registered once; later calls return the same pointer.
    if (!s_pInstance) {
        s_pInstance = new wxPGCustomSpinCtrlEditor();
        wxPropertyGrid::RegisterEditorClass(s_pInstance);
    }
    return s_pInstance;
}

wxString wxPGCustomSpinCtrlEditor::ControlText(const wxSpinCtrlDbl* pCtrl) {
    // Prints the control's value in its own mode and format, so the item receives the normalised,
    // range-checked value rather than the raw field text.
    return wxSpinCtrlDbl::ToString(pCtrl->GetMode(), pCtrl->GetValue(), pCtrl->GetFormat());
}

wxPGWindowList wxPGCustomSpinCtrlEditor::CreateControls(wxPropertyGrid* pGrid, wxPGProperty* pProperty,
                                                        const wxPoint& pos, const wxSize& size) const {
    // An unspecified item starts with empty text, which parses to 0 below.
    const wxString startText = pProperty->IsValueUnspecified() ? wxString() : pProperty->GetValueAsString();
    wxString format;
    double minimum = -DBL_MAX;
    double maximum = DBL_MAX;
    double increment = 1.0;
    TMode mode = tmDouble;
    bool boLogarithmic = false;
    const PropData* pData = static_cast<const PropData*>(pProperty->GetClientData());
    // Items without client data edit an unbounded double with increment 1.
    if (pData) {
        const Component& comp = pData->GetComponent();
        const HOBJ hObj = comp.hObj();
        switch (comp.type()) {
        case ckFloatProperty: {
            const EnumPropertyF<double> prop(hObj);
            format = wxString::FromUTF8(prop.stringFormatString().c_str());
            minimum = prop.hasMinValue() ? prop.getMinValue() : -DBL_MAX;
            maximum = prop.hasMaxValue() ? prop.getMaxValue() : DBL_MAX;
            if (prop.hasStepWidth()) {
                increment = prop.getStepWidth();
            } else {
                const double range = maximum - minimum;
                // Without a step width, the step follows the span: 0 to 50 gives 0.5, 0 to 5000
                // gives 5, and anything larger, including an unbounded span, gives 1.
                increment = (range <= 100.0) ? range / 100.0 : (range <= 100000.0) ? range / 1000.0 : 1.0;
            }
            mode = tmDouble;
            break;
        }
        case ckInt64Property: {
            const EnumPropertyI64<int64_type> prop(hObj);
            format = wxString::FromUTF8(prop.stringFormatString().c_str());
            // Without bounds, 64-bit items use plus and minus 2^63 as doubles.
            minimum = prop.hasMinValue() ? static_cast<double>(prop.getMinValue()) : -9223372036854775808.0;
            maximum = prop.hasMaxValue() ? static_cast<double>(prop.getMaxValue()) : 9223372036854775808.0;
            increment = prop.hasStepWidth() ? static_cast<double>(prop.getStepWidth()) : 1.0;
            mode = tmInt64;
            break;
        }
        case ckIntProperty: {
            const EnumPropertyI<int> prop(hObj);
            format = wxString::FromUTF8(prop.stringFormatString().c_str());
            minimum = prop.hasMinValue() ? prop.getMinValue() : -2147483648.0;
            maximum = prop.hasMaxValue() ? prop.getMaxValue() : 2147483647.0;
            increment = prop.hasStepWidth() ? prop.getStepWidth() : 1.0;
            mode = tmInt;
            break;
        }
        default:
            break;
        }
        // A missing, zero, negative or infinite step becomes 1. This also covers a derived step
        // from a range whose maximum lies below its minimum.
        if (increment <= 0 || !std::isfinite(increment)) {
            increment = 1.0;
        }
        boLogarithmic = comp.representation() == repLogarithmic;
    }
    const double initial = wxSpinCtrlDbl::ToDouble(mode, startText, format);
    wxSpinCtrlDbl* pCtrl = new wxSpinCtrlDbl();
    // The mode is set before Create because Create prints and parses in it.
    pCtrl->SetMode(mode);
    pCtrl->Create(pGrid->GetPanel(), widSpinCtrl, startText, pos, wxSize(size.x, size.y + 6), wxSP_ARROW_KEYS, minimum,
                  maximum, initial, increment, 255, format, wxT("wxSpinCtrlDbl"), m_boCreateWithSlider, boLogarithmic);
    return wxPGWindowList(pCtrl);
}

void wxPGCustomSpinCtrlEditor::UpdateControl(wxPGProperty* pProperty, wxWindow* pCtrl) const {
    wxSpinCtrlDbl* pSpin = AsSpin(pCtrl);
    if (pSpin) {
        // The item's text is parsed in the control's mode; a value outside the control's range
        // leaves the control unchanged.
        pSpin->SetValue(wxSpinCtrlDbl::ToDouble(pSpin->GetMode(), pProperty->GetValueAsString(), pSpin->GetFormat()));
    }
}

bool wxPGCustomSpinCtrlEditor::OnEvent(wxPropertyGrid* pGrid, wxPGProperty* pProperty, wxWindow* pCtrl,
                                       wxEvent& event) const {
    if (event.GetEventType() == wxEVT_SPINCTRL) {
        // Every step, accepted entry and slider movement is a new value for the item; the grid takes it over
        // through GetValueFromControl and reports the change.
        return true;
    }
    if (!AsSpin(pCtrl)) {
        // Windows that are not this editor's spin control are handled as a plain text editor.
        return wxPGTextCtrlEditor::OnEvent(pGrid, pProperty, pCtrl, event);
    }
    // Enter in the field: the control has taken the text over already.
    return event.GetEventType() == wxEVT_TEXT_ENTER;
}

bool wxPGCustomSpinCtrlEditor::CopyValueFromControl(wxPGProperty* pProperty, wxWindow* pCtrl) const {
    wxSpinCtrlDbl* pSpin = AsSpin(pCtrl);
    if (!pSpin) {
        // Returns false, without touching the item, when the window is not a spin control of this
        // editor.
        return false;
    }
    pProperty->SetValueFromString(ControlText(pSpin), wxPG_FULL_VALUE);
    return true;
}

bool wxPGCustomSpinCtrlEditor::GetValueFromControl(wxVariant& variant, wxPGProperty* pProperty, wxWindow* pCtrl) const {
    wxSpinCtrlDbl* pSpin = AsSpin(pCtrl);
    if (!pSpin) {
        return false;
    }
    // The item parses the control's printed value into the variant, and its result says whether
    // that succeeded.
    return pProperty->StringToValue(variant, ControlText(pSpin), wxPG_FULL_VALUE);
}

void wxPGCustomSpinCtrlEditor::SetValueToUnspecified(wxPGProperty*, wxWindow* pCtrl) const {
    if (wxSpinCtrlDbl* pSpin = AsSpin(pCtrl)) {
        // Empty text parses to 0 in every mode, so the control shows 0 when 0 is in range and
        // otherwise keeps its value.
        pSpin->SetValue(wxEmptyString, false);
    }
}

void wxPGCustomSpinCtrlEditor::SetControlStringValue(wxPGProperty*, wxWindow* pCtrl, const wxString& text) const {
    if (wxSpinCtrlDbl* pSpin = AsSpin(pCtrl)) {
        // The text is parsed and range-checked, so the field shows the value it stands for in the
        // control's format, not the text as given.
        pSpin->SetValue(text, false);
    }
}
