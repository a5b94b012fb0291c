#pragma once
// A numeric spin control around one double value: a text field, an optional slider and a spin button side by side.
// The value is read and printed as a floating-point, a 32-bit or a 64-bit integer number through a printf-style
// format; repeated spin button clicks step faster, modifier keys scale keyboard steps, the value stays in its range.
// wxPGCustomSpinCtrlEditor puts one into a property grid cell, configured from the component behind the item.

#include <cstdint>

#include <wx/control.h>
#include <wx/propgrid/editors.h>
#include <wx/textctrl.h>

class wxSlider;
class wxSpinButton;
class wxSpinEvent;
class wxSpinCtrlDbl;

// How a wxSpinCtrlDbl reads and prints its double.
enum TMode { tmDouble = 0, tmInt = 1, tmInt64 = 2 };

// Argument of wxSpinCtrlDbl::SetDigits.
enum formatType { fmtFixed = 0, fmtExponential = 1, fmtGeneral = 2, fmtCustom = 3 };

// The text field of a wxSpinCtrlDbl: hands its keys to the owner and takes over the text when it loses the focus.
class wxSpinCtrlDblTextCtrl : public wxTextCtrl {
public:
    // pOwner: the control this field belongs to (its parent); outlives the field.
    wxSpinCtrlDblTextCtrl(wxSpinCtrlDbl* pOwner, wxWindowID id, const wxString& value, const wxPoint& pos,
                          const wxSize& size, long style, const wxValidator& validator);

private:
    void OnChar(wxKeyEvent& e);
    void OnKillFocus(wxFocusEvent& e);

    wxSpinCtrlDbl* m_pOwner;
    wxDECLARE_EVENT_TABLE();
};

class wxSpinCtrlDbl : public wxControl {
    wxDECLARE_DYNAMIC_CLASS(wxSpinCtrlDbl);

public:
    // The slider's window id.
    enum { widSlider = 1 };

    wxSpinCtrlDbl();
    wxSpinCtrlDbl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
                  long style, int minimum, int maximum, int initial, const wxString& name = wxT("wxSpinCtrlDbl"),
                  bool boWithSlider = false);
    wxSpinCtrlDbl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
                  long style, double minimum, double maximum, double initial, double increment, int digits,
                  const wxString& name = wxT("wxSpinCtrlDbl"), bool boWithSlider = false);
    ~wxSpinCtrlDbl() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
                long style, double minimum, double maximum, double initial, double increment, int digits,
                const wxString& format, const wxString& name, bool boWithSlider, bool boLogarithmic);

    // Shows v (snapped to the ticks when asked) when it is in range; nothing happens otherwise.
    virtual void SetValue(double v);
    virtual void SetValue(const wxString& text, bool boUnused);
    // Back to the default value.
    virtual void SetDefaultValue();
    virtual bool HasRange() const { return m_max >= m_min; }
    virtual bool InRange(double x) const { return !HasRange() || (m_min <= x && x <= m_max); }
    // Takes over what the user typed: clamped to the range with forceValid, else refused when out of range.
    virtual void SyncSpinToText(bool boSendEvent, bool boForceValid);
    virtual void SyncSpinToTextFromKeyboardInput(double delta);

    double GetValue() const { return m_value; }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }
    double GetIncrement() const { return m_increment; }
    int GetDigits() const { return m_digits; }
    const wxString& GetFormat() const { return m_format; }
    double GetDefaultValue() const { return m_default; }
    bool GetSnapToTicks() const { return m_boSnapToTicks; }
    wxTextCtrl* GetTextCtrl() const { return m_pTextCtrl; }
    wxSlider* GetSlider() const { return m_pSlider; }
    wxSpinButton* GetSpinButton() const { return m_pSpinButton; }
    TMode GetMode() const { return m_mode; }
    bool IsDefaultValue() const { return m_value == m_default; }

    // Stores the mode only (set it before Create).
    void SetMode(TMode mode) { m_mode = mode; }
    void SetRange(double minimum, double maximum);
    void SetIncrement(double increment);
    void SetIncrement(double increment, int digits, formatType type);
    void SetValue(double value, double minimum, double maximum, double increment, int digits, formatType type);
    void SetDigits(int digits, formatType type);
    // Takes the format only when it prints something.
    void SetFormat(const wxString& format);
    void SetDefaultValue(double value);
    void SetSnapToTicks(bool boSnap);

    // Key handling of the text field.
    void OnChar(wxKeyEvent& e);
    // The step of a spin button click: the increment, growing while clicks follow each other within a quarter second.
    double GetStep();
    // The same for a given clock reading in microseconds (monotonic).
    double GetStep(std::int64_t nowMicroseconds);

    static wxString ToString(TMode mode, double value, const wxString& format);
    static double ToDouble(TMode mode, const wxString& text, const wxString& format);

    bool SetFont(const wxFont& font) override;
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;

    // Event handlers (public so that the grid editor and tests can drive the control as the toolkit would).
    void OnSpinUp(wxSpinEvent& e);
    void OnSpinDown(wxSpinEvent& e);
    void OnScrollThumbtrack(wxCommandEvent& e);

protected:
    wxSize DoGetBestSize() const override;
    void DoSetSize(int x, int y, int width, int height, int sizeFlags = wxSIZE_AUTO) override;
    void DoSetToolTip(wxToolTip* pTip) override;
    // Reports the value (wxEVT_SPINCTRL with the control's id) to the control's handlers and its parents.
    void DoSendEvent();

private:
    void Init();
    void OnTextEnter(wxCommandEvent& e);
    void OnFocus(wxFocusEvent& e);
    void OnKillFocus(wxFocusEvent& e);
    void TakeOverUnsyncedEdits();
    void LayoutChildren(int width, int height);
    int SliderPosition(double value) const;

    wxSpinButton* m_pSpinButton = nullptr; // child window; null until Create
    wxSlider* m_pSlider = nullptr;         // child window; null unless created with a slider
    bool m_boLogarithmic = false;
    double m_logFactor = 1.0;                     // decades per slider position
    wxSpinCtrlDblTextCtrl* m_pTextCtrl = nullptr; // child window; null until Create
    double m_min = 0.0;
    double m_max = 100.0;
    double m_value = 0.0;
    double m_default = 0.0;
    double m_sliderScale = 1.0;
    double m_increment = 1.0;
    int m_digits = -1;
    bool m_boSnapToTicks = false;
    wxString m_format;
    int m_accelerationCount = 0;
    std::int64_t m_lastStepTime = 0;
    bool m_boHasStepTime = false;
    TMode m_mode = tmDouble;

    wxDECLARE_EVENT_TABLE();
};

// The grid editor of numeric items: one wxSpinCtrlDbl in the cell while it is edited.
class wxPGCustomSpinCtrlEditor : public wxPGTextCtrlEditor {
public:
    enum { widSpinCtrl = 11485 };

    // The one instance, registered with the grid's editor registry on first use (which owns it).
    static wxPGCustomSpinCtrlEditor* Instance();

    wxString GetName() const override { return wxT("PGCustomSpinCtrlEditor"); }
    wxPGWindowList CreateControls(wxPropertyGrid* pGrid, wxPGProperty* pProperty, const wxPoint& pos,
                                  const wxSize& size) const override;
    void UpdateControl(wxPGProperty* pProperty, wxWindow* pCtrl) const override;
    bool OnEvent(wxPropertyGrid* pGrid, wxPGProperty* pProperty, wxWindow* pCtrl, wxEvent& event) const override;
    bool GetValueFromControl(wxVariant& variant, wxPGProperty* pProperty, wxWindow* pCtrl) const override;
    // Sets the control's value, printed as the control prints it, as the property's value.
    bool CopyValueFromControl(wxPGProperty* pProperty, wxWindow* pCtrl) const;
    void SetValueToUnspecified(wxPGProperty* pProperty, wxWindow* pCtrl) const override;
    void SetControlStringValue(wxPGProperty* pProperty, wxWindow* pCtrl, const wxString& text) const override;
    void OnFocus(wxPGProperty*, wxWindow*) const override {}

    // Whether controls made from now on have a slider.
    void SetCreateWithSlider(bool boOn) { m_boCreateWithSlider = boOn; }
    bool GetCreateWithSlider() const { return m_boCreateWithSlider; }

private:
    wxPGCustomSpinCtrlEditor() = default;
    static wxString ControlText(const wxSpinCtrlDbl* pCtrl);

    bool m_boCreateWithSlider = true;
};
