// The editing actions of the property grid frame against the library's virtual cameras: value edits, the context
// menu and its actions, methods, binary files. A small frame answers every question instead of a user.
#include <chrono>
#include <cstdio>
#include <thread>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/spinbutt.h>

#include "BinaryDataProperty.h"
#include "DevCtrl.h"
#include "PropData.h"
#include "PropGridFrameBase.h"
#include "PropTree.h"
#include "TellurixCallback.h"
#include "ValueDataDlg.h"
#include "spinctld.h"

using namespace Ostara::acquire;

namespace {

// One recorded call to ShowMessageBox.
struct MessageBoxCall {
    wxString message;
    wxString caption;
    long style;
};

// One item of the last popup menu, recorded flat, with submenu items following their parent entry.
struct MenuEntry {
    int id;
    wxString label;
    bool enabled;
};

// Answers every question from queues and records what was said; no modal dialog ever opens.
class TestFrame : public PropGridFrameBase {
public:
    // Both grids are created as children of this frame, so deleting the frame destroys them as
    // well.
    TestFrame()
        : PropGridFrameBase(nullptr, wxID_ANY, wxT("propgrid frame test"), wxDefaultPosition, wxSize(900, 700)) {
        wxBoxSizer* pSizer = new wxBoxSizer(wxHORIZONTAL);
        pSizer->Add(CreatePropertyGrid(this, wxDefaultSize, widDriverPropGrid), 1, wxEXPAND);
        pSizer->Add(CreatePropertyGrid(this, wxDefaultSize, widDevicePropGrid), 1, wxEXPAND);
        SetSizer(pSizer);
        Show();
    }

    // Clearing the owner first means no further change line is queued to this frame once it is
    // gone; CallbackTest shows that with no owner nothing arrives.
    ~TestFrame() override {
        if (pCallback) {
            pCallback->SetOwner(nullptr, wxID_ANY);
        }
    }
    // Feature change callbacks as the main window offers them.
    void EnableCallbacks() {
        pCallback.reset(new TellurixCallback());
        Bind(featureChangedCallbackReceived, [this](wxCommandEvent& e) { WriteLogMessage(e.GetString(), *wxBLACK); });
        pCallback->SetOwner(this, GetId());
    }
    bool FeatureChangedCallbacksSupported() const override { return pCallback != nullptr; }
    bool FeatureHasChangedCallback(const Component& comp) const override {
        return pCallback && pCallback->isComponentRegistered(comp);
    }
    // Attach and detach act on the item selected by the last right-click or selection call.
    void OnPopUpPropAttachCallback(wxCommandEvent&) override {
        if (PropData* pData = GetSelectedPropData()) {
            pCallback->registerComponent(pData->GetComponent());
        }
    }
    void OnPopUpPropDetachCallback(wxCommandEvent&) override {
        if (PropData* pData = GetSelectedPropData()) {
            pCallback->unregisterComponent(pData->GetComponent());
        }
    }

    // Counts each timer dispatch; when boThrowInTimer is set it throws, so the frame's handling of
    // errors in the timer can be checked.
    void OnPropertyGridTimer() override {
        ++timerCalls;
        if (boThrowInTimer) {
            throw EInvalidValue("broken refresh", "OnPropertyGridTimer");
        }
    }
    void WriteErrorMessage(const wxString& text) override { errors += text; }
    // redLog collects only the lines written with red text, which lets a test tell errors written
    // to the log apart from ordinary lines.
    void WriteLogMessage(const wxString& text, const wxTextAttr& attr) override {
        log += text;
        if (attr.HasTextColour() && attr.GetTextColour() == *wxRED) {
            redLog += text;
        }
    }
    bool ShowPropGridMethodExecutionErrors() const override { return boShowMethodErrors; }
    bool ShowFeatureChangeTimeConsumption() const override { return boShowTimes; }
    void AppendCustomPropGridExecutionErrorMessage(wxString& message) const override { message += wxT("[custom]"); }

    // Every box is recorded, and the answer is whatever messageBoxAnswer holds, wxOK unless a test
    // changes it.
    int ShowMessageBox(const wxString& message, const wxString& caption, long style) override {
        messageBoxes.push_back({message, caption, style});
        return messageBoxAnswer;
    }
    // Answers are taken from numberAnswers in order. An empty queue counts as a cancelled
    // question, so false is returned and result is left unchanged.
    bool GetNumberFromUser(const wxString&, const wxString& prompt, const wxString& caption, long, long min, long max,
                           long& result) override {
        numberQuestions.push_back(caption + wxT("|") + prompt + wxString::Format(wxT("|%ld..%ld"), min, max));
        if (numberAnswers.empty()) {
            return false;
        }
        result = numberAnswers.front();
        numberAnswers.pop_front();
        return true;
    }
    // The same queue scheme as the number questions: an empty fileAnswers gives an empty file
    // name, which counts as cancelled.
    wxString SelectFileFromUser(const wxString& title, const wxString& wildcard, bool) override {
        fileQuestions.push_back(title + wxT("|") + wildcard);
        if (fileAnswers.empty()) {
            return wxString();
        }
        const wxString answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
    // Unlike the other queues, valueAnswers is copied whole and never used up, so it answers every
    // later value dialog until a test replaces it. Each row is recorded with its range data or its
    // choice count, so the dialog's set-up can be compared as text.
    bool GetValuesFromUser(const wxString& caption, const std::vector<const ValueData*>& rows,
                           std::vector<wxString>& results) override {
        valueCaption = caption;
        valueRows.clear();
        for (const ValueData* pRow : rows) {
            wxString row = pRow->GetCaption();
            if (const ValueRangeData* pRange = dynamic_cast<const ValueRangeData*>(pRow)) {
                row += wxString::Format(wxT(" %d..%d step %d default %d"), pRange->GetMin(), pRange->GetMax(),
                                        pRange->GetStep(), pRange->GetDefault());
            } else if (const ValueChoiceData* pChoice = dynamic_cast<const ValueChoiceData*>(pRow)) {
                row += wxString::Format(wxT(" choices %d"), static_cast<int>(pChoice->GetChoices().size()));
            }
            valueRows.push_back(row);
        }
        if (valueAnswers.empty()) {
            return false;
        }
        results = valueAnswers;
        return true;
    }
    void ShowDetailedFeatureInfo(const Component& comp) override { detailedInfo.push_back(comp.hObj()); }
    void OnPopUpPropReadFromFile(wxCommandEvent&) override { ReadFileIntoSelectedPropertyValue(); }
    void OnPopUpPropWriteToFile(wxCommandEvent&) override { WriteSelectedPropertyValueToFile(); }
    // No menu is shown. Its entries are collected instead, so tests can check which items exist
    // and which are enabled.
    void ShowPopupMenu(wxMenu& menu) override {
        menuEntries.clear();
        CollectEntries(menu);
    }

    std::vector<wxString> MenuLabels() const {
        std::vector<wxString> labels;
        for (const MenuEntry& entry : menuEntries) {
            labels.push_back(entry.label);
        }
        return labels;
    }
    // Whether the entry with this id is in the last menu and enabled; fails the test when it is missing.
    bool IsEnabled(int id) const {
        for (const MenuEntry& entry : menuEntries) {
            if (entry.id == id) {
                return entry.enabled;
            }
        }
        ADD_FAILURE() << "menu entry " << id << " missing";
        return false;
    }

    wxString log, redLog, errors;
    std::vector<MessageBoxCall> messageBoxes;
    int messageBoxAnswer = wxOK;
    std::deque<long> numberAnswers;
    std::vector<wxString> numberQuestions;
    std::deque<wxString> fileAnswers;
    std::vector<wxString> fileQuestions;
    std::vector<wxString> valueAnswers;
    wxString valueCaption;
    std::vector<wxString> valueRows;
    std::vector<HOBJ> detailedInfo;
    std::vector<MenuEntry> menuEntries;
    std::unique_ptr<TellurixCallback> pCallback;
    int timerCalls = 0;
    bool boThrowInTimer = false;
    bool boShowMethodErrors = true;
    bool boShowTimes = false;

private:
    // Separators are skipped, and submenus are walked depth first, so menuEntries lists every item
    // in menu order.
    void CollectEntries(wxMenu& menu) {
        for (wxMenuItem* pItem : menu.GetMenuItems()) {
            if (pItem->IsSeparator()) {
                continue;
            }
            menuEntries.push_back({pItem->GetId(), pItem->GetItemLabel(), pItem->IsEnabled()});
            if (pItem->GetSubMenu()) {
                CollectEntries(*pItem->GetSubMenu());
            }
        }
    }
};

// The item object whose full feature name starts with prefix and ends with "/" + name.
PropData* FindItem(const wxString& prefix, const wxString& name) {
    // The first matching entry wins. The match needs "/" before the name, so a name such as "Gain"
    // does not match a feature whose name only ends in "Gain".
    for (const auto& entry : GlobalDataStorage::Instance()->GetNameToFeatureMap()) {
        if (entry.first.StartsWith(prefix) && entry.first.EndsWith(wxT("/") + name)) {
            return entry.second;
        }
    }
    return nullptr;
}

// Full-name prefixes of the camera's settings and of its first lookup table; FindItem combines
// them with a feature name.
const wxString CAMERA = wxT("Setting/Base/Camera/GenICam/");
const wxString LUT0 = wxT("Setting/Base/ImageProcessing/LUTOperations/LUTs/LUT-0/");

class PropGridFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Visibility filtering is turned off and the user level set to 0 before the frame exists,
        // so the trees built by OpenDriver use these settings.
        GlobalDataStorage::Instance()->ConfigureVisibilityFiltering(false);
        GlobalDataStorage::Instance()->SetCurrentUserLevel(0);
        m_pFrame = new TestFrame();
        // The handler is given both grids of the frame. OpenDriver fills them for the virtual
        // camera, and selecting the device grid makes later selections and commands act on it.
        m_pHandler.reset(new DevicePropertyHandler(m_pFrame->GetPropertyGrid(PropGridFrameBase::widDriverPropGrid),
                                                   m_pFrame->GetPropertyGrid(PropGridFrameBase::widDevicePropGrid),
                                                   false, false, false));
        m_pHandler->SetActiveDevice(wxT("VX100001"));
        m_pHandler->OpenDriver(wxT("VX100001"), m_pFrame, 1);
        m_pFrame->SelectPropertyGrid(PropGridFrameBase::widDevicePropGrid);
    }
    void TearDown() override {
        // The handler is released before the frame because it holds the frame's grids, which are
        // deleted along with the frame. The temporary files from TempFile are removed afterwards.
        m_pHandler.reset();
        delete m_pFrame;
        for (const wxString& path : m_files) {
            wxRemoveFile(path);
        }
    }

    // EXPECT rather than ASSERT is used, so a missing item returns null and the caller's own
    // ASSERT stops the test.
    template <typename T> T* Find(const wxString& prefix, const wxString& name) {
        T* pItem = dynamic_cast<T*>(FindItem(prefix, name));
        EXPECT_NE(pItem, nullptr) << name;
        if (pItem) {
            // Items below collapsed lists are created when their list is first drawn expanded.
            EXPECT_NE(pItem->GetGridItem(), nullptr) << name;
        }
        return pItem;
    }
    // Sends a grid event for the item as the grid would; it travels up to the frame.
    void SendGridEvent(wxEventType type, PropData* pData) {
        // The event is processed by the grid's handler, and from there it travels to the frame
        // like a real grid event would.
        wxPropertyGrid* pGrid = pData->GetParentGrid();
        wxPropertyGridEvent event(type, pGrid->GetId());
        event.SetPropertyGrid(pGrid);
        event.SetProperty(pData->GetGridItem());
        event.SetEventObject(pGrid);
        pGrid->GetEventHandler()->ProcessEvent(event);
    }
    // The user typed text into the item and confirmed it.
    void Edit(PropData* pData, const wxString& text) {
        // Setting the value this way sends no change event, so wxEVT_PG_CHANGED is sent explicitly
        // to make the frame write the value to the device.
        pData->GetParentGrid()->SetPropertyValueString(pData->GetGridItem(), text);
        SendGridEvent(wxEVT_PG_CHANGED, pData);
    }
    void RightClick(PropData* pData) { SendGridEvent(wxEVT_PG_RIGHT_CLICK, pData); }
    void Command(int id) {
        // A menu command sent straight to the frame, as a popup menu choice would arrive.
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_pFrame);
        m_pFrame->ProcessWindowEvent(event);
    }
    wxString TempFile(const std::string& bytes) {
        // Every file made here is listed in m_files so TearDown can delete it.
        const wxString path = wxFileName::CreateTempFileName(wxT("tellurix-pg"));
        std::ofstream(path.fn_str(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        m_files.push_back(path);
        return path;
    }
    static std::string ReadFile(const wxString& path) {
        std::ifstream in(path.fn_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TestFrame* m_pFrame = nullptr;
    std::unique_ptr<DevicePropertyHandler> m_pHandler;
    std::vector<wxString> m_files;
};

TEST_F(PropGridFrameTest, GridsAreMadeOncePerIdAndSelectedByIdOrByUse) {
    wxPropertyGrid* pDriverGrid = m_pFrame->GetPropertyGrid(PropGridFrameBase::widDriverPropGrid);
    // Asking again for an existing grid id returns the grid already made instead of making a
    // second one.
    EXPECT_EQ(m_pFrame->CreatePropertyGrid(m_pFrame, wxDefaultSize, PropGridFrameBase::widDriverPropGrid), pDriverGrid);
    EXPECT_EQ(pDriverGrid->GetId(), 1);
    EXPECT_TRUE(pDriverGrid->HasFlag(wxPG_TOOLTIPS));
    // Turning tooltips off clears both the wxPG_TOOLTIPS style and the help-as-tooltips extra
    // style; turning them on sets the extra style again.
    m_pFrame->ConfigureToolTipsForPropertyGrids(false);
    EXPECT_FALSE(pDriverGrid->HasFlag(wxPG_TOOLTIPS));
    EXPECT_FALSE(pDriverGrid->GetExtraStyle() & wxPG_EX_HELP_AS_TOOLTIPS);
    m_pFrame->ConfigureToolTipsForPropertyGrids(true);
    EXPECT_TRUE(pDriverGrid->GetExtraStyle() & wxPG_EX_HELP_AS_TOOLTIPS);

    // A grid of somebody else is never the selected one.
    wxPropertyGrid foreign(m_pFrame, 7);
    // Selecting a grid that the frame did not create is ignored, and the device grid stays
    // selected.
    m_pFrame->SelectPropertyGrid(&foreign);
    EXPECT_EQ(m_pFrame->GetSelectedPropertyGrid(), m_pFrame->GetPropertyGrid(PropGridFrameBase::widDevicePropGrid));

    // Jumping to the device settings expands the way there and selects the camera's list.
    m_pFrame->ExpandPropertyTreeToDeviceSettings();
    PropData* pSettings = GlobalDataStorage::Instance()->FindFeature(wxT("Setting/Base/Camera/GenICam"));
    ASSERT_NE(pSettings, nullptr);
    EXPECT_EQ(m_pFrame->GetSelectedPropData(), pSettings);
    // Every ancestor up to the root has to be expanded, otherwise the selected camera list would
    // not be visible.
    for (wxPGProperty* pParent = pSettings->GetGridItem()->GetParent(); !pParent->IsRoot();
         pParent = pParent->GetParent()) {
        EXPECT_TRUE(pParent->IsExpanded()) << pParent->GetLabel();
    }
}

TEST_F(PropGridFrameTest, TimerDispatchAndItsErrors) {
    // The event carries the frame's own grid timer, so the frame routes it to OnPropertyGridTimer.
    wxTimerEvent gridTick(m_pFrame->GetPropertyGridTimer());
    m_pFrame->ProcessWindowEvent(gridTick);
    EXPECT_EQ(m_pFrame->timerCalls, 1);
    m_pFrame->boThrowInTimer = true;
    // The thrown EInvalidValue does not escape the event handler. Its text goes to the log after a
    // fixed prefix and is followed by "(".
    m_pFrame->ProcessWindowEvent(gridTick);
    EXPECT_TRUE(m_pFrame->log.Contains(
        wxT("OnTimer: An exception was generated while updating the state of the property grid: broken refresh(")))
        << m_pFrame->log;
}

TEST_F(PropGridFrameTest, ValueEditsAreClippedOrRefusedWithTheirMessage) {
    PropertyObject* pThreshold = Find<PropertyObject>(LUT0, wxT("GammaStartThreshold"));
    ASSERT_TRUE(pThreshold && pThreshold->GetGridItem());
    const EnumPropertyI<int> threshold(pThreshold->GetComponent().hObj());
    // The clipping cases below depend on this 0..4095 range.
    ASSERT_EQ(threshold.getMinValue(), 0);
    ASSERT_EQ(threshold.getMaxValue(), 4095);

    struct Case {
        const wxChar* text;
        int expected;
        const wxChar* message; // empty when no message box is expected
    };
    // The cases run in order and depend on each other: "abc" expects 77 only because the case
    // before it wrote 77. A clipped value is still written, and one message box explains it.
    const Case cases[] = {
        {wxT("100"), 100, wxT("")},
        {wxT("5000"), 4095, wxT("Value too large! Clipping to maximum!")},
        {wxT("-3"), 0, wxT("Value too small! Clipping to minimum!")},
        {wxT("77"), 77, wxT("")},
        // Not a number: refused, the device keeps its value and the grid shows it again.
        {wxT("abc"), 77, wxT("Can't set value( Error: ")},
    };
    for (const Case& c : cases) {
        m_pFrame->messageBoxes.clear();
        Edit(pThreshold, c.text);
        EXPECT_EQ(threshold.read(), c.expected) << c.text;
        EXPECT_EQ(pThreshold->GetGridItem()->GetValueAsString(), wxString::Format(wxT("%d"), c.expected)) << c.text;
        if (wxString(c.message).empty()) {
            EXPECT_TRUE(m_pFrame->messageBoxes.empty()) << c.text << ": " << m_pFrame->messageBoxes[0].message;
        } else {
            ASSERT_EQ(m_pFrame->messageBoxes.size(), 1u) << c.text;
            EXPECT_TRUE(m_pFrame->messageBoxes[0].message.StartsWith(c.message)) << m_pFrame->messageBoxes[0].message;
            EXPECT_EQ(m_pFrame->messageBoxes[0].caption, wxT("Error"));
        }
    }

    // A dictionary choice is written as the value of its entry.
    PropertyObject* pGammaMode = Find<PropertyObject>(LUT0, wxT("GammaMode"));
    ASSERT_TRUE(pGammaMode && pGammaMode->GetGridItem());
    const EnumPropertyI<int> gammaMode(pGammaMode->GetComponent().hObj());
    std::vector<std::pair<std::string, int>> dict;
    gammaMode.getTranslationDict(dict);
    ASSERT_GE(dict.size(), 2u);
    // The entry's display string is typed, and the device receives the number paired with it in
    // the translation dictionary.
    Edit(pGammaMode, wxString::FromUTF8(dict[1].first.c_str()));
    EXPECT_EQ(gammaMode.read(), dict[1].second);

    // The time a change took is logged on request.
    m_pFrame->boShowTimes = true;
    Edit(pThreshold, wxT("12"));
    EXPECT_TRUE(m_pFrame->log.Contains(wxT("Changing feature 'GammaStartThreshold' took "))) << m_pFrame->log;
}

TEST_F(PropGridFrameTest, ContextMenuOffersWhatTheItemAllows) {
    // A list: no refresh, restore default only when writeable, no multi-value entries.
    ListObject* pList = dynamic_cast<ListObject*>(GlobalDataStorage::Instance()->FindFeature(wxT("Setting/Base")));
    ASSERT_NE(pList, nullptr);
    RightClick(pList);
    EXPECT_EQ(m_pFrame->GetSelectedPropData(), pList);
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpForceRefresh));
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpDetailedFeatureInfo));
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpAppendValue));
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpDeleteValue));
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpSetMultipleFixedValue));
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpSetMultipleFromToRange));
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpReadFromFile));
    // The base frame offers no callbacks.
    for (const MenuEntry& entry : m_pFrame->menuEntries) {
        EXPECT_NE(entry.id, PropGridFrameBase::widPopUpAttachCallback);
    }

    // A growable vector of integers without a dictionary: everything.
    VectorPropertyObject* pInput = Find<VectorPropertyObject>(LUT0, wxT("InputValues"));
    ASSERT_TRUE(pInput && pInput->GetGridItem());
    RightClick(pInput);
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpForceRefresh));
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpRestoreDefault));
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpAppendValue));
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpDeleteValue));
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpSetMultipleFixedValue));
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpSetMultipleFromToRange));

    // A fixed-size vector of doubles: neither resizing nor the integer actions.
    VectorPropertyObject* pRow =
        Find<VectorPropertyObject>(wxT("Setting/Base/ImageProcessing/ColorTwist/"), wxT("ColorTwistRow0"));
    ASSERT_TRUE(pRow && pRow->GetGridItem());
    RightClick(pRow);
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpRestoreDefault));
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpAppendValue));
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpDeleteValue));
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpSetMultipleFixedValue));

    // A binary string: the file transfers.
    PropertyObject* pBuffer = Find<PropertyObject>(CAMERA, wxT("FileAccessBuffer"));
    ASSERT_TRUE(pBuffer && pBuffer->GetGridItem());
    RightClick(pBuffer);
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpReadFromFile));
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpWriteToFile));

    // A method: execute and the information only.
    MethodObject* pReset = Find<MethodObject>(CAMERA, wxT("DeviceReset@i"));
    ASSERT_TRUE(pReset && pReset->GetGridItem());
    RightClick(pReset);
    EXPECT_EQ(m_pFrame->MenuLabels(), (std::vector<wxString>{wxT("&Execute"), wxT("Detailed Feature Information")}));
    Command(PropGridFrameBase::widPopUpDetailedFeatureInfo);
    // The information request asks about the right-clicked item and passes its component's handle.
    EXPECT_EQ(m_pFrame->detailedInfo, std::vector<HOBJ>{pReset->GetComponent().hObj()});
}

TEST_F(PropGridFrameTest, VectorGrowsAndShrinksThroughTheMenu) {
    VectorPropertyObject* pInput = Find<VectorPropertyObject>(LUT0, wxT("InputValues"));
    ASSERT_TRUE(pInput && pInput->GetGridItem());
    const PropertyI input(pInput->GetComponent().hObj());
    // Both commands below act on the selected item, so the vector is selected first.
    const unsigned int count = input.valCount();
    m_pFrame->SelectPropertyInPropertyGrid(pInput);
    Command(PropGridFrameBase::widPopUpAppendValue);
    Command(PropGridFrameBase::widPopUpAppendValue);
    EXPECT_EQ(input.valCount(), count + 2);
    // After appending, the grid's child count is checked only after ValidateTrees. After deleting,
    // the count is already right without it and stays the same after it.
    m_pHandler->ValidateTrees();
    EXPECT_EQ(pInput->GetGridItem()->GetChildCount(), count + 2);
    Command(PropGridFrameBase::widPopUpDeleteValue);
    EXPECT_EQ(input.valCount(), count + 1);
    EXPECT_EQ(pInput->GetGridItem()->GetChildCount(), count + 1);
    m_pHandler->ValidateTrees();
    EXPECT_EQ(pInput->GetGridItem()->GetChildCount(), count + 1);
    EXPECT_TRUE(m_pFrame->errors.empty()) << m_pFrame->errors;
}

TEST_F(PropGridFrameTest, SetMultipleElementsWritesRangesAndConstants) {
    VectorPropertyObject* pDirect = Find<VectorPropertyObject>(LUT0, wxT("DirectValues"));
    ASSERT_TRUE(pDirect && pDirect->GetGridItem());
    const EnumPropertyI<int> direct(pDirect->GetComponent().hObj());
    const int n = static_cast<int>(direct.valCount());
    m_pFrame->SelectPropertyInPropertyGrid(pDirect);

    struct Case {
        int first, last, start, end;
        std::vector<int> expected;
    };
    // Each value is the start plus the element's offset, (end - start) * i / (last - first), as an
    // integer. Rising offsets 2.5, 7.5 and 4.5 give 2, 7 and 4, while 6.75 gives 7. Falling
    // offsets -3.33 and -6.67 give -3 and -6, so 10 becomes 7 and 4.
    const Case cases[] = {
        {2, 6, 0, 10, {0, 2, 5, 7, 10}}, // an exact half rounds down
        {2, 6, 0, 9, {0, 2, 4, 7, 9}},
        {0, 3, 10, 0, {10, 7, 4, 0}}, // a falling range truncates toward zero
        {5, 5, 33, 99, {33}},
    };
    for (const Case& c : cases) {
        // The four answers are, in order, the first and last element and the start and end value,
        // matching the four dialog rows checked below.
        m_pFrame->valueAnswers = {wxString::Format(wxT("%d"), c.first), wxString::Format(wxT("%d"), c.last),
                                  wxString::Format(wxT("%d"), c.start), wxString::Format(wxT("%d"), c.end)};
        Command(PropGridFrameBase::widPopUpSetMultipleFromToRange);
        std::vector<int> values;
        direct.read(values, c.first, c.last);
        EXPECT_EQ(values, c.expected) << c.first << ".." << c.last << " " << c.start << "->" << c.end;
    }
    EXPECT_EQ(m_pFrame->valueCaption, wxT("Select the value and range to apply"));
    // The element limits come from the vector's size, n - 1 at most. The value limits and defaults
    // come from the feature's range, 0..4095, with start defaulting to the minimum and end to the
    // maximum.
    EXPECT_EQ(m_pFrame->valueRows,
              (std::vector<wxString>{wxString::Format(wxT("First value to set 0..%d step 1 default 0"), n - 1),
                                     wxString::Format(wxT("Last value to set 0..%d step 1 default %d"), n - 1, n - 1),
                                     wxT("Start value 0..4095 step 1 default 0"),
                                     wxT("End value 0..4095 step 1 default 4095")}));

    // A constant over a range, in one write.
    const unsigned int changedBefore = direct.changedCounter();
    // The fixed-value dialog takes three answers: first element, last element and value. This
    // table reads back element i as i, so elements 9 and 20 show that nothing outside 10..19 was
    // touched.
    m_pFrame->valueAnswers = {wxT("10"), wxT("19"), wxT("1234")};
    Command(PropGridFrameBase::widPopUpSetMultipleFixedValue);
    std::vector<int> values;
    direct.read(values, 9, 20);
    EXPECT_EQ(values, (std::vector<int>{9, 1234, 1234, 1234, 1234, 1234, 1234, 1234, 1234, 1234, 1234, 20}));
    EXPECT_EQ(direct.changedCounter(), changedBefore + 1) << "one atomic array write";

    // Out of range for the device: nothing written, the error shown.
    m_pFrame->valueAnswers = {wxT("30"), wxT("31"), wxT("5000")};
    Command(PropGridFrameBase::widPopUpSetMultipleFixedValue);
    EXPECT_EQ(direct.read(30), 30);
    ASSERT_FALSE(m_pFrame->messageBoxes.empty());
    EXPECT_TRUE(m_pFrame->messageBoxes.back().message.StartsWith(wxT("Couldn't set value range(Error: ")));

    // Last before first: refused with the invalid input message.
    m_pFrame->valueAnswers = {wxT("8"), wxT("7"), wxT("0"), wxT("1")};
    Command(PropGridFrameBase::widPopUpSetMultipleFromToRange);
    EXPECT_TRUE(m_pFrame->errors.StartsWith(wxT("OnPopUpPropSetMultiple_FromToRange("))) << m_pFrame->errors;
    EXPECT_TRUE(m_pFrame->errors.EndsWith(wxT("): Invalid input data!\n"))) << m_pFrame->errors;
    EXPECT_EQ(direct.read(7), 7);

    // Not a vector: the precondition message.
    m_pFrame->errors.clear();
    // GammaStartThreshold is a single value, so the vector actions stop before asking anything.
    m_pFrame->SelectPropertyInPropertyGrid(Find<PropertyObject>(LUT0, wxT("GammaStartThreshold")));
    Command(PropGridFrameBase::widPopUpSetMultipleFixedValue);
    EXPECT_TRUE(m_pFrame->errors.EndsWith(wxT("Element 'GammaStartThreshold' doesn't seem to be a vector property!\n")))
        << m_pFrame->errors;
}

TEST_F(PropGridFrameTest, BinaryValuesMoveThroughFiles) {
    PropertyObject* pBuffer = Find<PropertyObject>(CAMERA, wxT("FileAccessBuffer"));
    ASSERT_TRUE(pBuffer && pBuffer->GetGridItem());
    const PropertyS buffer(pBuffer->GetComponent().hObj());
    m_pFrame->SelectPropertyInPropertyGrid(pBuffer);

    std::string bytes;
    // A 4096-byte pattern with byte 5 set to NUL, so any handling that stops at the first zero
    // byte would shorten the stored data.
    for (int i = 0; i < 4096; ++i) {
        bytes.push_back(static_cast<char>((i * 37 + 11) & 0xff));
    }
    bytes[5] = '\0';
    m_pFrame->fileAnswers = {TempFile(bytes)};
    Command(PropGridFrameBase::widPopUpReadFromFile);
    EXPECT_TRUE(m_pFrame->errors.empty()) << m_pFrame->errors;
    EXPECT_EQ(buffer.readBinary(), bytes);
    // The file question shows the title with the value index, "|", then the wildcard, as recorded
    // by SelectFileFromUser.
    EXPECT_EQ(m_pFrame->fileQuestions.back(),
              wxT("Select a file to load into the property's value 0|All types (*.*)|*.*"));

    const wxString target = wxFileName::CreateTempFileName(wxT("tellurix-pg"));
    m_files.push_back(target);
    m_pFrame->fileAnswers = {target};
    Command(PropGridFrameBase::widPopUpWriteToFile);
    EXPECT_EQ(ReadFile(target), bytes);
    // Writing to a file stores the property's bytes exactly and logs the target path on success.
    EXPECT_TRUE(m_pFrame->log.Contains(wxT("Storing of ") + target + wxT(" was successful.\n"))) << m_pFrame->log;

    // Cancelling the file question changes nothing and says so.
    Command(PropGridFrameBase::widPopUpReadFromFile);
    EXPECT_TRUE(m_pFrame->log.Contains(
        wxT("Operation canceled by user while processing value 0 of property 'FileAccessBuffer'.\n")));

    // A file of exactly the editor's limit passes the size check (the device refuses more than it holds); one byte
    // more is refused before anything is read.
    m_pFrame->errors.clear();
    // A 32768-byte file passes the editor's size check but fails when written to the device, and
    // the buffer keeps the 4096 bytes stored earlier.
    m_pFrame->fileAnswers = {TempFile(std::string(32768, 'x'))};
    Command(PropGridFrameBase::widPopUpReadFromFile);
    EXPECT_FALSE(m_pFrame->errors.Contains(wxT("too large"))) << m_pFrame->errors;
    EXPECT_TRUE(m_pFrame->errors.StartsWith(wxT("Failed to write data to value 0 of property 'FileAccessBuffer': ")))
        << m_pFrame->errors;
    EXPECT_EQ(buffer.readBinary(), bytes);

    m_pFrame->errors.clear();
    m_pFrame->messageBoxes.clear();
    const wxString tooLarge = TempFile(std::string(32769, 'x'));
    m_pFrame->fileAnswers = {tooLarge};
    Command(PropGridFrameBase::widPopUpReadFromFile);
    // 32769 bytes is one over the limit. The same text goes to the error output and into a message
    // box, and the device is not touched.
    const wxString expected = wxT("File '") + tooLarge +
                              wxT("' is too large(32769 bytes). The editor only supports files up to 32768 bytes.\n");
    EXPECT_EQ(m_pFrame->errors, expected);
    ASSERT_EQ(m_pFrame->messageBoxes.size(), 1u);
    EXPECT_EQ(m_pFrame->messageBoxes[0].message, expected);
    EXPECT_EQ(m_pFrame->messageBoxes[0].caption, wxT("Reading File Into Property Failed"));
    EXPECT_EQ(buffer.readBinary(), bytes);

    // A missing file, and a property that holds no binary data.
    m_pFrame->errors.clear();
    m_pFrame->fileAnswers = {wxT("/nonexistent/tellurix/file.bin")};
    Command(PropGridFrameBase::widPopUpReadFromFile);
    EXPECT_EQ(m_pFrame->errors, wxT("Failed to open file /nonexistent/tellurix/file.bin.\n"));
    m_pFrame->errors.clear();
    // PixelFormat is not a binary string, so writing it to a file is refused with this message.
    m_pFrame->SelectPropertyInPropertyGrid(Find<PropertyObject>(CAMERA, wxT("PixelFormat")));
    Command(PropGridFrameBase::widPopUpWriteToFile);
    EXPECT_EQ(m_pFrame->errors, wxT("Feature 'PixelFormat' does not support binary data storage.\n"));
}

TEST_F(PropGridFrameTest, NumericItemsEditWithTheSpinControl) {
    struct Case {
        const wxChar* prefix;
        const wxChar* name;
        TMode mode;
        double min, max, increment;
    };
    const Case cases[] = {
        {LUT0, wxT("GammaStartThreshold"), tmInt, 0, 4095, 1},
        {CAMERA, wxT("Gain"), tmDouble, 0, 24, 0.24},            // no step width: a hundredth of a small range
        {CAMERA, wxT("ExposureTime"), tmDouble, 10, 1000000, 1}, // a large range steps by 1
    };
    // The slider option belongs to the editor singleton shared by every grid, so it is turned on
    // here and turned on again at the end for later tests.
    wxPGCustomSpinCtrlEditor::Instance()->SetCreateWithSlider(true);
    for (const Case& c : cases) {
        PropertyObject* pItem = Find<PropertyObject>(c.prefix, c.name);
        ASSERT_TRUE(pItem && pItem->GetGridItem()) << c.name;
        EXPECT_EQ(pItem->GetType(), gikSpin) << c.name;
        EXPECT_EQ(pItem->GetGridItem()->GetEditorClass(), wxPGCustomSpinCtrlEditor::Instance()) << c.name;
        m_pFrame->SelectPropertyInPropertyGrid(pItem);
        // Selecting the item opens its editor control, and that is the spin control checked
        // against the case's mode, limits and step.
        wxSpinCtrlDbl* pCtrl = dynamic_cast<wxSpinCtrlDbl*>(pItem->GetParentGrid()->GetEditorControl());
        ASSERT_NE(pCtrl, nullptr) << c.name;
        EXPECT_EQ(pCtrl->GetMode(), c.mode) << c.name;
        EXPECT_EQ(pCtrl->GetMin(), c.min) << c.name;
        EXPECT_EQ(pCtrl->GetMax(), c.max) << c.name;
        EXPECT_DOUBLE_EQ(pCtrl->GetIncrement(), c.increment) << c.name;
        EXPECT_NE(pCtrl->GetSlider(), nullptr) << c.name;
    }

    // A step of the editor reaches the device at once.
    PropertyObject* pThreshold = Find<PropertyObject>(LUT0, wxT("GammaStartThreshold"));
    const EnumPropertyI<int> threshold(pThreshold->GetComponent().hObj());
    m_pFrame->SelectPropertyInPropertyGrid(pThreshold);
    wxSpinCtrlDbl* pCtrl = dynamic_cast<wxSpinCtrlDbl*>(pThreshold->GetParentGrid()->GetEditorControl());
    ASSERT_NE(pCtrl, nullptr);
    // The slider covers the feature's range, so its maximum is 4095.
    EXPECT_EQ(pCtrl->GetSlider()->GetMax(), 4095);
    const int before = threshold.read();
    wxSpinEvent spin(wxEVT_SPIN_UP);
    // A single step up changes the device value by one increment right away, with no message box.
    pCtrl->OnSpinUp(spin);
    EXPECT_EQ(threshold.read(), before + 1);
    EXPECT_TRUE(m_pFrame->messageBoxes.empty());

    // Without the slider option, editors made afterwards have none.
    wxPGCustomSpinCtrlEditor::Instance()->SetCreateWithSlider(false);
    // The selection is cleared so that selecting again builds a new editor, which follows the
    // changed slider option.
    pThreshold->GetParentGrid()->ClearSelection();
    m_pFrame->SelectPropertyInPropertyGrid(pThreshold);
    pCtrl = dynamic_cast<wxSpinCtrlDbl*>(pThreshold->GetParentGrid()->GetEditorControl());
    ASSERT_NE(pCtrl, nullptr);
    EXPECT_EQ(pCtrl->GetSlider(), nullptr);
    wxPGCustomSpinCtrlEditor::Instance()->SetCreateWithSlider(true);
}

TEST_F(PropGridFrameTest, AttachedFeatureReportsIntoTheLogOnce) {
    m_pFrame->EnableCallbacks();
    PropertyObject* pThreshold = Find<PropertyObject>(LUT0, wxT("GammaStartThreshold"));
    ASSERT_TRUE(pThreshold && pThreshold->GetGridItem());
    RightClick(pThreshold);
    // After EnableCallbacks the menu offers attach, and detach only once the item is attached, as
    // FeatureHasChangedCallback reports.
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpAttachCallback));
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpDetachCallback));
    Command(PropGridFrameBase::widPopUpAttachCallback);
    RightClick(pThreshold);
    EXPECT_FALSE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpAttachCallback));
    EXPECT_TRUE(m_pFrame->IsEnabled(PropGridFrameBase::widPopUpDetachCallback));

    const wxString line = wxT("Component GammaStartThreshold has changed. Its current value is 345.\n");
    EnumPropertyI<int>(pThreshold->GetComponent().hObj()).write(345);
    // The line arrives as a queued event, so pending events are processed until it shows up or
    // five seconds pass. After that, a further 100 ms catches any late duplicate.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_pFrame->log.Contains(line) && std::chrono::steady_clock::now() < deadline) {
        wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    wxTheApp->ProcessPendingEvents();
    wxString log = m_pFrame->log;
    // Replace returns the number of occurrences it removed, so 1 means the change was logged
    // exactly once.
    EXPECT_EQ(log.Replace(line, wxEmptyString), 1u) << m_pFrame->log;

    Command(PropGridFrameBase::widPopUpDetachCallback);
    EXPECT_FALSE(m_pFrame->pCallback->isComponentRegistered(pThreshold->GetComponent()));
}

TEST_F(PropGridFrameTest, ValueDialogRowsAndAnswers) {
    // Range row with limits 0..9, step 1 and default 4. The spin control opens on the default.
    ValueRangeData range(wxT("First value to set"), 0, 9, 1, 4);
    ValueChoiceData choice(wxT("Value"), wxArrayString(2, std::vector<wxString>{wxT("Off"), wxT("On")}.data()));
    ValuesFromUserDlg dlg(m_pFrame, wxT("Select the value and range to apply"), {&range, &choice});
    // One control per row, in row order, with ids counted up from 100.
    const std::vector<wxControl*>& controls = dlg.GetUserInputControls();
    ASSERT_EQ(controls.size(), 2u);
    wxSpinCtrl* pSpin = dynamic_cast<wxSpinCtrl*>(controls[0]);
    ASSERT_NE(pSpin, nullptr);
    EXPECT_EQ(pSpin->GetId(), 100);
    EXPECT_EQ(pSpin->GetMin(), 0);
    EXPECT_EQ(pSpin->GetMax(), 9);
    EXPECT_EQ(pSpin->GetValue(), 4);
    wxComboBox* pCombo = dynamic_cast<wxComboBox*>(controls[1]);
    ASSERT_NE(pCombo, nullptr);
    EXPECT_EQ(pCombo->GetId(), 101);
    EXPECT_EQ(pCombo->GetCount(), 2u);
    pSpin->SetValue(7);
    pCombo->SetSelection(1);
    // GetValues returns one string per row: the spin value as a number and the selected combo box
    // text.
    EXPECT_EQ(dlg.GetValues(), (std::vector<wxString>{wxT("7"), wxT("On")}));
}

TEST_F(PropGridFrameTest, BinaryItemTakesWholeBytesOnly) {
    PropertyObject* pBuffer = Find<PropertyObject>(CAMERA, wxT("FileAccessBuffer"));
    ASSERT_TRUE(pBuffer && pBuffer->GetGridItem());
    EXPECT_TRUE(dynamic_cast<wxBinaryDataPropertyClass*>(pBuffer->GetGridItem()));
    const PropertyS buffer(pBuffer->GetComponent().hObj());

    // Upper-case digits are accepted, and the grid shows the value again in lower case as read
    // back from the device.
    Edit(pBuffer, wxT("00410aFF"));
    EXPECT_EQ(buffer.readBinary(), std::string("\x00\x41\x0a\xff", 4));
    EXPECT_EQ(pBuffer->GetGridItem()->GetValueAsString(), wxT("00410aff"));
    EXPECT_TRUE(m_pFrame->messageBoxes.empty());

    // The item's button opens the editor; what it holds on OK reaches the device.
    m_pFrame->SelectPropertyInPropertyGrid(pBuffer);
    // The item's editor has a second control, the button that opens the binary data dialog.
    wxWindow* pButton = pBuffer->GetParentGrid()->GetEditorControlSecondary();
    ASSERT_NE(pButton, nullptr);
    wxString shown;
    // The dialog shows the current value, and on OK its digits without separators, "cafe0001",
    // become the device's bytes. The runner is cleared again right after the click.
    wxBinaryDataPropertyClass::SetDialogRunner([&shown](BinaryDataDlg& dlg) {
        shown = dlg.GetBinaryData();
        dlg.GetHexTextCtrl()->SetValue(wxT("cafe 0001"));
        return static_cast<int>(wxID_OK);
    });
    wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
    click.SetEventObject(pButton);
    pButton->GetEventHandler()->ProcessEvent(click);
    wxBinaryDataPropertyClass::SetDialogRunner(nullptr);
    EXPECT_EQ(shown, wxT("00410aff"));
    EXPECT_EQ(buffer.readBinary(), std::string("\xca\xfe\x00\x01", 4));
    // The value is put back to 00410aff so the refused edits below can be compared against it.
    pBuffer->GetParentGrid()->ClearSelection();
    Edit(pBuffer, wxT("00410aff"));

    // Half a byte or a character that is no hex digit: refused, the device keeps its data, the grid shows it again.
    for (const wxChar* text : {wxT("abc"), wxT("0g")}) {
        m_pFrame->messageBoxes.clear();
        Edit(pBuffer, text);
        EXPECT_EQ(buffer.readBinary(), std::string("\x00\x41\x0a\xff", 4)) << text;
        EXPECT_EQ(pBuffer->GetGridItem()->GetValueAsString(), wxT("00410aff")) << text;
        ASSERT_EQ(m_pFrame->messageBoxes.size(), 1u) << text;
        EXPECT_TRUE(m_pFrame->messageBoxes[0].message.StartsWith(wxT("Can't set value( Error: ")))
            << m_pFrame->messageBoxes[0].message;
    }
}

TEST_F(PropGridFrameTest, MethodsExecuteAndReportFailures) {
    MethodObject* pReset = Find<MethodObject>(CAMERA, wxT("DeviceReset@i"));
    ASSERT_TRUE(pReset && pReset->GetGridItem());
    m_pFrame->SelectPropertyInPropertyGrid(pReset);
    Command(PropGridFrameBase::widPopUpExecute);
    // The log records the method's signature and its return value; the message box list stays
    // empty when the call succeeds.
    EXPECT_TRUE(m_pFrame->log.Contains(wxT("Last call info: int DeviceReset(  ) returned "))) << m_pFrame->log;
    EXPECT_TRUE(m_pFrame->messageBoxes.empty());

    // The button of the method's editor executes it too.
    wxPropertyGrid* pGrid = pReset->GetParentGrid();
    wxWindow* pButton = pGrid->GetEditorControlSecondary();
    ASSERT_NE(pButton, nullptr);
    m_pFrame->log.clear();
    wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
    click.SetEventObject(pButton);
    pButton->GetEventHandler()->ProcessEvent(click);
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(m_pFrame->log.Contains(wxT("Last call info: int DeviceReset(  ) returned "))) << m_pFrame->log;

    // A parameter the method does not take: the library's error with the parameter help.
    Edit(pReset, wxT("5"));
    EXPECT_EQ(pReset->GetParams(), wxT("5"));
    Command(PropGridFrameBase::widPopUpExecute);
    ASSERT_FALSE(m_pFrame->messageBoxes.empty());
    // A wrong parameter count shows a box with this caption and a hint about parameters. The log's
    // call line then includes the parameters given.
    EXPECT_EQ(m_pFrame->messageBoxes[0].caption, wxT("Method Execution Failed"));
    EXPECT_TRUE(m_pFrame->messageBoxes[0].message.Contains(
        wxT("When executing methods please make sure you have specified the correct amount of parameters.")))
        << m_pFrame->messageBoxes[0].message;
    EXPECT_TRUE(m_pFrame->log.Contains(wxT("Last call info: int DeviceReset(  )( 5 )"))) << m_pFrame->log;
}

TEST_F(PropGridFrameTest, RestoreDefaultAndForceRefresh) {
    PropertyObject* pThreshold = Find<PropertyObject>(LUT0, wxT("GammaStartThreshold"));
    ASSERT_TRUE(pThreshold && pThreshold->GetGridItem());
    const EnumPropertyI<int> threshold(pThreshold->GetComponent().hObj());
    m_pFrame->SelectPropertyInPropertyGrid(pThreshold);
    // The threshold already holds its default here, so nothing is written and only a log line says
    // so.
    Command(PropGridFrameBase::widPopUpRestoreDefault);
    EXPECT_TRUE(m_pFrame->log.Contains(wxT("Element 'GammaStartThreshold' is already set to the default value.\n")));

    threshold.write(99);
    Command(PropGridFrameBase::widPopUpRestoreDefault);
    EXPECT_TRUE(pThreshold->GetComponent().isDefault());
    // Restoring the default also clears the grid item's modified flag.
    EXPECT_FALSE(pThreshold->GetGridItem()->HasFlag(wxPG_PROP_MODIFIED));
    Command(PropGridFrameBase::widPopUpForceRefresh);
    EXPECT_TRUE(m_pFrame->errors.empty()) << m_pFrame->errors;

    // A list asks first; No keeps every value.
    threshold.write(99);
    ListObject* pLut = dynamic_cast<ListObject*>(
        GlobalDataStorage::Instance()->FindFeature(wxT("Setting/Base/ImageProcessing/LUTOperations/LUTs/LUT-0")));
    ASSERT_NE(pLut, nullptr);
    m_pFrame->SelectPropertyInPropertyGrid(pLut);
    // For a list the frame asks first. wxNO leaves every value as it was, while wxYES restores all
    // defaults, including the threshold's 12.
    m_pFrame->messageBoxAnswer = wxNO;
    Command(PropGridFrameBase::widPopUpRestoreDefault);
    ASSERT_EQ(m_pFrame->messageBoxes.size(), 1u);
    EXPECT_EQ(m_pFrame->messageBoxes[0].message, wxT("All properties in the list 'LUT-0' will be set to default.\n"));
    EXPECT_EQ(m_pFrame->messageBoxes[0].caption, wxT("Warning"));
    EXPECT_EQ(threshold.read(), 99);
    m_pFrame->messageBoxAnswer = wxYES;
    Command(PropGridFrameBase::widPopUpRestoreDefault);
    EXPECT_EQ(threshold.read(), 12) << "the default of the virtual camera";
}

} // namespace
