#pragma once
// What the window tests with devices share: a temporary configuration, a window built with given arguments, scripted
// answers to every question the window asks, and kernel values supplied instead of read.

#include "DevCtrl.h"
#include "FrameUserInterface.h"
#include "HealthChecks.h"
#include "TellurixFrame.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <ostara/acquire/Device.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Everything the window asked, kept beyond the window's life.
struct UserInterfaceRecord {
    struct Box {
        wxString caption;
        wxString message;
        long style;
    };
    std::vector<Box> boxes;
    std::vector<wxString> numberCaptions;
    std::vector<wxString> startedPrograms;
    int endProgramCalls = 0;
    // Answer per caption; a caption without an entry gets wxYES (wxOK for boxes without Yes).
    std::map<wxString, int> answers;
    // The number dialogs' answer; cancelled when not set.
    bool numberCancelled = true;
    long number = 0;
    // The last context menu shown: id, label and enabled state of every entry (sub-menus flattened).
    struct MenuEntry {
        int id;
        wxString label;
        bool enabled;
    };
    std::vector<MenuEntry> menu;
    int menusShown = 0;
    // The file dialogs' titles and their answer (empty: cancelled).
    std::vector<wxString> fileTitles;
    wxString file;
    // Text entry boxes: their captions and the answer (empty: cancelled).
    std::vector<wxString> textCaptions;
    wxString text;
    // Single-choice dialogs: caption and choices of the last one; the answers, taken in order (-1: cancelled;
    // without answers left, cancelled).
    std::vector<wxString> choiceCaptions;
    wxArrayString choices;
    std::vector<int> choiceAnswers;
    // Multiple-choice dialogs: the answer (cancelled when not set).
    bool multipleChoicesCancelled = true;
    wxArrayInt multipleChoices;
    // The window's own dialogs: what the user does with them and the code they end with (cancelled when not set).
    std::function<int(wxDialog&)> dialogHandler;

    // The entry of the last menu with this id; null when it is missing.
    const MenuEntry* FindMenuEntry(int id) const {
        for (const MenuEntry& entry : menu) {
            if (entry.id == id) {
                return &entry;
            }
        }
        return nullptr;
    }

    int CountBoxes(const wxString& caption) const {
        int n = 0;
        for (const Box& b : boxes) {
            n += b.caption == caption ? 1 : 0;
        }
        return n;
    }
};

class ScriptedUserInterface : public FrameUserInterface {
public:
    ScriptedUserInterface(wxWindow* parent, std::shared_ptr<UserInterfaceRecord> record)
        : FrameUserInterface(parent), record_(std::move(record)) {}
    int MessageBox(const wxString& message, const wxString& caption, long style) override {
        record_->boxes.push_back({caption, message, style});
        const auto it = record_->answers.find(caption);
        if (it != record_->answers.end()) {
            return it->second;
        }
        return (style & wxYES_NO) != 0 ? wxYES : wxOK;
    }
    bool GetNumber(const wxString&, const wxString&, const wxString& caption, long, long min, long max,
                   long& result) override {
        record_->numberCaptions.push_back(caption);
        if (record_->numberCancelled) {
            return false;
        }
        result = std::min(max, std::max(min, record_->number));
        return true;
    }
    bool StartProgram(const wxString& commandLine) override {
        record_->startedPrograms.push_back(commandLine);
        return true;
    }
    void EndProgram() override { ++record_->endProgramCalls; }
    wxString SelectFile(const wxString& title, const wxString&, bool) override {
        record_->fileTitles.push_back(title);
        return record_->file;
    }
    bool GetValues(const wxString&, const std::vector<const ValueData*>&, std::vector<wxString>&) override {
        return false;
    }
    wxString GetText(const wxString&, const wxString& caption, const wxString&) override {
        record_->textCaptions.push_back(caption);
        return record_->text;
    }
    int GetSingleChoice(const wxString&, const wxString& caption, const wxArrayString& choices) override {
        record_->choiceCaptions.push_back(caption);
        record_->choices = choices;
        if (record_->choiceAnswers.empty()) {
            return -1;
        }
        const int answer = record_->choiceAnswers.front();
        record_->choiceAnswers.erase(record_->choiceAnswers.begin());
        return answer;
    }
    bool GetMultipleChoices(const wxString&, const wxString& caption, const wxArrayString& choices,
                            wxArrayInt& selections) override {
        record_->choiceCaptions.push_back(caption);
        record_->choices = choices;
        if (record_->multipleChoicesCancelled) {
            return false;
        }
        selections = record_->multipleChoices;
        return true;
    }
    int ShowModalDialog(wxDialog& dialog) override {
        return record_->dialogHandler ? record_->dialogHandler(dialog) : wxID_CANCEL;
    }
    void ShowPopupMenu(wxMenu& menu) override {
        ++record_->menusShown;
        record_->menu.clear();
        Collect(menu);
    }

private:
    void Collect(wxMenu& menu) {
        for (wxMenuItem* item : menu.GetMenuItems()) {
            if (item->IsSeparator()) {
                continue;
            }
            record_->menu.push_back({item->GetId(), item->GetItemLabel(), item->IsEnabled()});
            if (item->GetSubMenu() != nullptr) {
                Collect(*item->GetSubMenu());
            }
        }
    }

    std::shared_ptr<UserInterfaceRecord> record_;
};

// Kernel values by name (system control names and file paths); a missing entry fails to read.
class FakeSystemValues : public SystemValueReader {
public:
    explicit FakeSystemValues(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    bool ReadSystemControlValue(const std::string& name, long long& value, std::string& error) const override {
        std::string line;
        if (!ReadFirstLine(name, line, error)) {
            return false;
        }
        value = std::stoll(line);
        return true;
    }
    bool ReadFirstLine(const std::string& path, std::string& line, std::string& error) const override {
        const auto it = values_.find(path);
        if (it == values_.end()) {
            error = "No such file or directory";
            return false;
        }
        line = it->second;
        return true;
    }

private:
    std::map<std::string, std::string> values_;
};

// Buffers large enough for every check.
inline std::map<std::string, std::string> GoodSystemValues() {
    return {{"net.core.rmem_max", "16777216"},
            {"net.core.wmem_max", "16777216"},
            {"net.core.netdev_max_backlog", "10000"},
            {USBFS_MEMORY_FILE, "1000"}};
}

class AppWindowTest : public testing::Test {
protected:
    void SetUp() override {
        path_ = wxFileName::CreateTempFileName("tellurix-config");
        delete wxConfigBase::Set(
            new wxFileConfig("tellurix", wxEmptyString, path_, wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
        record_ = std::make_shared<UserInterfaceRecord>();
        std::shared_ptr<UserInterfaceRecord> record = record_;
        TellurixFrame::SetUserInterfaceFactory(
            [record](wxWindow* parent) { return std::make_unique<ScriptedUserInterface>(parent, record); });
        SetSystemValues(GoodSystemValues());
    }
    void TearDown() override {
        if (frame_ != nullptr) {
            DestroyFrame();
        }
        TellurixFrame::SetUserInterfaceFactory(nullptr);
        TellurixFrame::SetSystemValueReaderFactory(nullptr);
        delete wxConfigBase::Set(nullptr);
        wxRemoveFile(path_);
    }

    void SetSystemValues(std::map<std::string, std::string> values) {
        TellurixFrame::SetSystemValueReaderFactory([values]() { return std::make_unique<FakeSystemValues>(values); });
    }

    void Store(const wxString& key, long value) { wxConfigBase::Get()->Write(key, value); }
    void Store(const wxString& key, const wxString& value) { wxConfigBase::Get()->Write(key, value); }

    TellurixFrame* CreateFrame(std::vector<std::wstring> args = {}) {
        wxConfigBase::Get()->Flush();
        args.insert(args.begin(), L"tellurix");
        args_ = args;
        std::vector<wxChar*> argv;
        for (std::wstring& a : args_) {
            argv.push_back(&a[0]);
        }
        argv.push_back(nullptr);
        frame_ = new TellurixFrame("Tellurix test", wxDefaultPosition, wxSize(1200, 900),
                                   static_cast<int>(args_.size()), argv.data());
        frame_->Show();
        Settle();
        return frame_;
    }

    // Lets the toolkit run: timers, queued events, drawing.
    static void Settle(int ms = 100) {
        const wxLongLong end = wxGetLocalTimeMillis() + ms;
        do {
            wxYield();
            wxMilliSleep(5);
        } while (wxGetLocalTimeMillis() < end);
    }
    // Runs the toolkit until the condition holds or the time is up; returns the condition.
    static bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
        const wxLongLong end = wxGetLocalTimeMillis() + ms;
        while (!condition()) {
            if (wxGetLocalTimeMillis() > end) {
                return false;
            }
            wxYield();
            wxMilliSleep(5);
        }
        return true;
    }

    void DestroyFrame() {
        wxWeakRef<wxFrame> ref(frame_);
        frame_->Close(true);
        for (int i = 0; i < 50 && ref; ++i) {
            wxTheApp->ProcessIdle();
            wxYield();
        }
        ASSERT_FALSE(ref) << "the window was not destroyed";
        frame_ = nullptr;
    }

    void Command(int id, bool checked = false) {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetInt(checked ? 1 : 0);
        frame_->GetEventHandler()->ProcessEvent(e);
    }

    // Selects a device in the selector as the user does.
    void SelectDevice(const wxString& serial) {
        const int index = frame_->GetDesiredDeviceIndex(serial);
        ASSERT_GE(index, 0) << serial;
        frame_->GetDeviceComboBox()->SetSelection(index);
        wxCommandEvent e(wxEVT_COMBOBOX, widDeviceComboBox);
        e.SetEventObject(frame_->GetDeviceComboBox());
        e.SetInt(index);
        frame_->GetEventHandler()->ProcessEvent(e);
    }

    std::unique_ptr<wxFileConfig> Written() const {
        return std::make_unique<wxFileConfig>("tellurix", wxEmptyString, path_, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    }

    wxString Log() const { return frame_->GetLogWindow()->GetValue(); }

    Ostara::acquire::Device* Active() const { return frame_->GetDevicePropertyHandler()->GetActiveDevice(); }
    // The capture thread of the active device (none without an open active device).
    CaptureThread* Thread() const {
        CaptureThread* pThread = nullptr;
        frame_->GetDevicePropertyHandler()->GetActiveDevice(nullptr, nullptr, &pThread);
        return pThread;
    }

    wxString path_;
    std::vector<std::wstring> args_;
    TellurixFrame* frame_ = nullptr;
    std::shared_ptr<UserInterfaceRecord> record_;
};

// A simulation control of a virtual device, by name (device driver feature list or, for an open device, its driver).
inline Ostara::acquire::Property FindControl(HOBJ hList, const std::string& name) {
    Ostara::acquire::ComponentLocator locator(hList);
    return Ostara::acquire::Property(locator.findComponent(name));
}
