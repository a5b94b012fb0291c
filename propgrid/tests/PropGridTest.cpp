// The property browser against the library's virtual cameras, drawn into real grids.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "DevCtrl.h"
#include "PropData.h"
#include "PropTree.h"

using namespace Ostara::acquire;

namespace {

// The standard view's tree titles, in the order the handler's tree table is expected to list them.
// The first test compares its size and each entry with the table, so adding or reordering a
// standard tree means editing this array as well.
const char* const STANDARD_TITLES[] = {"Request Controls",
                                       "Image Settings",
                                       "Camera Descriptions",
                                       "Events",
                                       "Digital I/O",
                                       "Image Memory Manager",
                                       "Info",
                                       "Requests",
                                       "Statistics",
                                       "System Settings",
                                       "Device Specific Data"};
// Titles the developer view gives its trees, checked in order after switching to vmDeveloper. The
// same test also requires every top-level device grid label after "Device" to start with "dmlt",
// which each entry here does.
const char* const DEVELOPER_TITLES[] = {"dmltCameraDescriptions",
                                        "dmltDeviceSpecificData",
                                        "dmltEventSubSystemSettings",
                                        "dmltEventSubSystemResults",
                                        "dmltRequestCtrl",
                                        "dmltInfo",
                                        "dmltRequest",
                                        "dmltIOSubSystem",
                                        "dmltSetting",
                                        "dmltStatistics",
                                        "dmltSystemSettings",
                                        "dmltImageMemoryManager"};

// Reads only the root's direct children, in display order, so a whole grid's top level can be
// compared with one vector equality. Deeper rows are not visited, and a grid with no trees gives
// an empty vector.
std::vector<wxString> TopLevelLabels(wxPropertyGrid* pGrid) {
    std::vector<wxString> labels;
    wxPGProperty* pRoot = pGrid->GetRoot();
    for (unsigned int i = 0; i < pRoot->GetChildCount(); ++i) {
        labels.push_back(pRoot->Item(i)->GetLabel());
    }
    return labels;
}

// The item object whose full feature name starts with prefix and ends with "/" + name.
PropData* FindItem(const wxString& prefix, const wxString& name) {
    // A linear walk over the global name map that returns the first match in map order. The "/" in
    // front of name stops a search for Width from hitting a name that merely ends in Width, such
    // as OffsetWidth; a miss returns nullptr, which callers catch with ASSERT_NE.
    for (const auto& entry : GlobalDataStorage::Instance()->GetNameToFeatureMap()) {
        if (entry.first.StartsWith(prefix) && entry.first.EndsWith(wxT("/") + name)) {
            return entry.second;
        }
    }
    return nullptr;
}

// Counts name map entries under a prefix. With "Setting/" this tells whether the open device's
// list trees are registered: closing the device or switching to another one is expected to drop
// the count to zero.
std::size_t CountNames(const wxString& prefix) {
    std::size_t count = 0;
    for (const auto& entry : GlobalDataStorage::Instance()->GetNameToFeatureMap()) {
        if (entry.first.StartsWith(prefix)) {
            ++count;
        }
    }
    return count;
}

// Each test gets a fresh frame with two side-by-side grids, the left for driver trees and the
// right for device trees. The handler is built on demand, so a test can choose the handler's
// construction flags before anything is drawn.
class PropGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The storage is a process-wide singleton, so filtering and user level are reset before
        // every test. A test that turned filtering on and stopped at a failed ASSERT would
        // otherwise carry that state into the next test.
        GlobalDataStorage::Instance()->ConfigureVisibilityFiltering(false);
        GlobalDataStorage::Instance()->SetCurrentUserLevel(0);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, wxT("propgrid test"), wxDefaultPosition, wxSize(900, 700));
        m_pFrame->SetId(94);
        wxBoxSizer* pSizer = new wxBoxSizer(wxHORIZONTAL);
        // The handler is given these two grids in CreateHandler, driver grid first, so this grid
        // receives the driver tree.
        m_pDriverGrid = new wxPropertyGrid(m_pFrame, 1, wxDefaultPosition, wxDefaultSize,
                                           wxPG_SPLITTER_AUTO_CENTER | wxPG_TOOLTIPS | wxTAB_TRAVERSAL);
        m_pDeviceGrid = new wxPropertyGrid(m_pFrame, 2, wxDefaultPosition, wxDefaultSize,
                                           wxPG_SPLITTER_AUTO_CENTER | wxPG_TOOLTIPS | wxTAB_TRAVERSAL);
        pSizer->Add(m_pDriverGrid, 1, wxEXPAND);
        pSizer->Add(m_pDeviceGrid, 1, wxEXPAND);
        m_pFrame->SetSizer(pSizer);
        // The frame is shown so the grids lay out as they do in the application; the colour and
        // IsPropertyShown checks read from these live grids.
        m_pFrame->Show();
    }
    void TearDown() override {
        // The handler is released first, while the grids it draws into are still alive; deleting
        // the frame destroys both grids as its children.
        m_pHandler.reset();
        delete m_pFrame;
        // Every item object must remove its name when its tree goes. A leftover entry means a tree
        // outlived the handler or kept its names, and it would mislead FindItem and CountNames in
        // later tests.
        EXPECT_TRUE(GlobalDataStorage::Instance()->GetNameToFeatureMap().empty())
            << "every item object leaves the name map with its tree";
    }
    // The defaults give the standard view with per-device trees. The constructor takes debug info
    // before full tree, the reverse of this helper's parameter order.
    void CreateHandler(bool boFullTree = false, bool boDebugInfo = false, bool boShowInvisible = false) {
        m_pHandler.reset(
            new DevicePropertyHandler(m_pDriverGrid, m_pDeviceGrid, boDebugInfo, boFullTree, boShowInvisible));
    }
    // The device is made active before it is opened, the order every test here follows. The helper
    // returns OpenDriver's log, which later tests expect to be empty when nothing was opened.
    wxString Open(const char* serial) {
        m_pHandler->SetActiveDevice(wxString(serial));
        return m_pHandler->OpenDriver(wxString(serial), m_pFrame, 1);
    }

    // Owns both grids through wxWidgets parent-child ownership; it is deleted in TearDown after
    // the handler.
    wxFrame* m_pFrame = nullptr;
    wxPropertyGrid* m_pDriverGrid = nullptr;
    wxPropertyGrid* m_pDeviceGrid = nullptr;
    // Empty until CreateHandler runs; reset in TearDown before the frame is deleted.
    std::unique_ptr<DevicePropertyHandler> m_pHandler;
};

TEST_F(PropGridTest, OpeningBuildsTheStandardTreeTableInOrder) {
    CreateHandler();
    // Activating a device without opening it builds only its driver and device trees.
    m_pHandler->SetActiveDevice(wxT("VX100001"));
    // A closed device shows its driver and device trees only.
    EXPECT_EQ(TopLevelLabels(m_pDriverGrid), std::vector<wxString>{wxT("Driver")});
    EXPECT_EQ(TopLevelLabels(m_pDeviceGrid), std::vector<wxString>{wxT("Device")});

    // The log lines are expected to end in "): step\n", so the checks match the closing
    // parenthesis and the line end, and the measured times in each line can vary.
    const wxString log = m_pHandler->OpenDriver(wxT("VX100001"), m_pFrame, 1);
    EXPECT_TRUE(log.Contains(wxT("): Device open\n"))) << log;
    EXPECT_TRUE(log.Contains(wxT("): Feature tree creation(GUI overhead)\n"))) << log;
    // The log goes to stdout so a run shows the open timings; utf8_str keeps any non-ASCII text
    // intact.
    std::printf("VX100001 open:%s", static_cast<const char*>(log.utf8_str()));

    // The table holds every standard tree in order; every list the device offers became a tree.
    const std::vector<DevicePropertyHandler::TreeProp>& table = m_pHandler->GetTreeArray();
    // The element count of STANDARD_TITLES is 11. ASSERT stops the test on a mismatch, so the
    // index loop below cannot run past either array.
    ASSERT_EQ(table.size(), sizeof(STANDARD_TITLES) / sizeof(STANDARD_TITLES[0]));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].title, STANDARD_TITLES[i]);
    }
    // Entry 3, "Events", is backed by a named feature rather than a list type; listType -1 marks
    // such entries, and the loop below allows their tree to be null.
    EXPECT_EQ(table[3].featureName, "EventSubSystem");
    EXPECT_EQ(table[3].listType, -1);
    const DeviceData* pData = m_pHandler->GetActiveDeviceData();
    ASSERT_NE(pData, nullptr);
    // vDriverTrees is indexed in parallel with the table, so the sizes must match before the
    // shared index is used.
    ASSERT_EQ(pData->vDriverTrees.size(), table.size());
    // The expected device grid top level: "Device" first, then one label for each tree that was
    // built, in table order.
    std::vector<wxString> expected{wxT("Device")};
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A non-negative listType names a library list that every open device is expected to have,
        // so its tree must exist. Entries with -1 may have no tree.
        if (table[i].listType >= 0) {
            ASSERT_TRUE(pData->vDriverTrees[i]) << table[i].title << " is a list every open device has";
        }
        if (pData->vDriverTrees[i]) {
            expected.push_back(pData->vDriverTrees[i]->GetTopLevelProp()->GetLabel());
            EXPECT_GT(pData->vDriverTrees[i]->GetItemCount(), 0u);
        }
    }
    EXPECT_EQ(TopLevelLabels(m_pDeviceGrid), expected);
    // Indexes 1 and 2 hold the first two table trees, which confirms that both lists were present
    // and labelled with their titles.
    EXPECT_EQ(expected[1], wxT("Request Controls"));
    EXPECT_EQ(expected[2], wxT("Image Settings"));
    // Full feature names start at the tree's root list.
    EXPECT_NE(GlobalDataStorage::Instance()->FindFeature(wxT("Setting/Base/Camera/GenICam")), nullptr);
    EXPECT_NE(FindItem(wxT("Setting/Base/Camera/GenICam/"), wxT("PixelFormat")), nullptr);
}

TEST_F(PropGridTest, ItemKindsLabelsAndWriteability) {
    CreateHandler();
    Open("VX100001");
    const wxString camera = wxT("Setting/Base/Camera/GenICam/");

    // dynamic_cast gives null for any other kind of item object, so the ASSERT checks the object's
    // kind as well as its presence.
    PropertyObject* pPixelFormat = dynamic_cast<PropertyObject*>(FindItem(camera, wxT("PixelFormat")));
    ASSERT_NE(pPixelFormat, nullptr);
    EXPECT_EQ(pPixelFormat->GetType(), gikChoice);
    // A choice feature is drawn as an enum row whose choices include the library's dictionary
    // entries, such as Mono8.
    EXPECT_TRUE(dynamic_cast<wxEnumProperty*>(pPixelFormat->GetGridItem()));
    EXPECT_NE(pPixelFormat->GetGridItem()->GetChoices().Index(wxT("Mono8")), wxNOT_FOUND);
    // The row shows the same text the library reports for the current value.
    EXPECT_EQ(pPixelFormat->GetGridItem()->GetValueAsString(),
              wxString::FromUTF8(Property(pPixelFormat->GetComponent().hObj()).readS().c_str()));
    EXPECT_EQ(pPixelFormat->GetGridItem()->GetLabel(), wxT("PixelFormat"));
    EXPECT_TRUE(pPixelFormat->GetGridItem()->IsEnabled());

    PropertyObject* pExposure = dynamic_cast<PropertyObject*>(FindItem(camera, wxT("ExposureTime")));
    ASSERT_NE(pExposure, nullptr);
    EXPECT_EQ(pExposure->GetType(), gikSpin);

    // A read-only feature is a disabled item drawn in the grey text colour.
    PropertyObject* pWidthMax = dynamic_cast<PropertyObject*>(FindItem(camera, wxT("WidthMax")));
    ASSERT_NE(pWidthMax, nullptr);
    // This confirms the precondition that the virtual camera reports WidthMax as read-only; the
    // disabled-state and colour checks below depend on it.
    EXPECT_FALSE(pWidthMax->GetComponent().isWriteable());
    EXPECT_FALSE(pWidthMax->GetGridItem()->IsEnabled());
    EXPECT_EQ(pWidthMax->GetGridItem()->GetCell(0).GetFgCol(), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    // A writeable feature still at its default is drawn in the default value colour.
    PropertyObject* pWidth = dynamic_cast<PropertyObject*>(FindItem(camera, wxT("Width")));
    ASSERT_NE(pWidth, nullptr);
    // The Width check needs Width to be untouched, so a camera that changed its default would fail
    // here rather than in the colour comparison.
    ASSERT_TRUE(pWidth->GetComponent().isDefault());
    EXPECT_EQ(pWidth->GetGridItem()->GetCell(0).GetFgCol(),
              GlobalDataStorage::Instance()->GetPropGridColour(pgcDefaultValue));

    // Methods show their signature; the grid's text-and-button editor executes them.
    MethodObject* pReset = dynamic_cast<MethodObject*>(FindItem(camera, wxT("DeviceReset@i")));
    ASSERT_NE(pReset, nullptr);
    // In the standard view the raw name "DeviceReset@i" becomes the signature "int DeviceReset(
    // )", with two spaces for an empty parameter list.
    EXPECT_EQ(pReset->GetGridItem()->GetLabel(), wxT("int DeviceReset(  )"));
    EXPECT_EQ(pReset->GetGridItem()->GetEditorClass(), wxPGEditor_TextCtrlAndButton);

    // Lists are parent rows with the list background; only their children are edited.
    ListObject* pSetting = dynamic_cast<ListObject*>(GlobalDataStorage::Instance()->FindFeature(wxT("Setting/Base")));
    ASSERT_NE(pSetting, nullptr);
    EXPECT_GT(pSetting->GetGridItem()->GetChildCount(), 0u);
    // The list row itself is disabled; its children remain editable as separate rows.
    EXPECT_FALSE(pSetting->GetGridItem()->IsEnabled());
    EXPECT_EQ(pSetting->GetGridItem()->GetCell(0).GetBgCol(),
              GlobalDataStorage::Instance()->GetPropGridColour(pgcList));
    // Every item points back to its object.
    EXPECT_EQ(pSetting->GetGridItem()->GetClientData(), pSetting);
}

TEST_F(PropGridTest, ValueCombinationsVectorsAndAddresses) {
    CreateHandler();
    Open("VX200001");
    const DeviceData* pData = m_pHandler->GetActiveDeviceData();
    ASSERT_NE(pData, nullptr);
    // The device tree's full name plus "/" is the prefix for items under that tree, whatever the
    // name turns out to be.
    const wxString device = pData->pDeviceTree->BuildFullFeatureName(*pData->pDeviceTree) + wxT("/");

    // A bit set: one multi-choice item over the dictionary; the entry 0 is the empty selection text, not a choice.
    PropertyObject* pCaps = dynamic_cast<PropertyObject*>(FindItem(device, wxT("Capabilities")));
    ASSERT_NE(pCaps, nullptr);
    EXPECT_EQ(pCaps->GetType(), gikMultiChoice);
    const wxPGChoices& choices = pCaps->GetGridItem()->GetChoices();
    // Dictionary entry "None" is left out of the choices and appears only as the hint text shown
    // when nothing is selected.
    EXPECT_EQ(choices.Index(wxT("None")), wxNOT_FOUND);
    EXPECT_NE(choices.Index(wxT("SoftwareTrigger")), wxNOT_FOUND);
    EXPECT_EQ(pCaps->GetGridItem()->GetAttribute(wxPG_ATTR_HINT).GetString(), wxT("None"));
    // The value is the array of selected names, one for each set bit; this colour camera is
    // expected to have SoftwareTrigger and Colour set and HDR clear.
    const wxArrayString selected = pCaps->GetGridItem()->GetValue().GetArrayString();
    EXPECT_NE(selected.Index(wxT("SoftwareTrigger")), wxNOT_FOUND);
    EXPECT_NE(selected.Index(wxT("Colour")), wxNOT_FOUND) << "a colour camera";
    EXPECT_EQ(selected.Index(wxT("HDR")), wxNOT_FOUND);

    // A property shown as a list: a disabled parent row with one item per value.
    VectorPropertyObject* pOrder = dynamic_cast<VectorPropertyObject*>(FindItem(device, wxT("AutoLoadSettingOrder")));
    ASSERT_NE(pOrder, nullptr);
    const PropertyS order(pOrder->GetComponent().hObj());
    // At least two values are needed for the bracketed summary and the Item(1) checks below.
    ASSERT_GE(order.valCount(), 2u);
    EXPECT_EQ(pOrder->GetElementCount(), order.valCount());
    EXPECT_EQ(pOrder->GetGridItem()->GetChildCount(), order.valCount());
    // The parent label carries the element count in brackets, e.g. "AutoLoadSettingOrder[2]" for
    // two values.
    EXPECT_EQ(pOrder->GetGridItem()->GetLabel(), wxString::Format(wxT("AutoLoadSettingOrder[%u]"), order.valCount()));
    // The summary is compared with the first two element values, joined with ", " inside square
    // brackets.
    EXPECT_EQ(pOrder->GetGridItem()->GetValueAsString(), wxT("[") + wxString::FromUTF8(order.read(0).c_str()) +
                                                             wxT(", ") + wxString::FromUTF8(order.read(1).c_str()) +
                                                             wxT("]"));
    EXPECT_FALSE(pOrder->GetGridItem()->IsEnabled());
    // In the standard view element rows carry decimal indexes, so the second element is "[1]".
    wxPGProperty* pSecond = pOrder->GetGridItem()->Item(1);
    EXPECT_EQ(pSecond->GetLabel(), wxT("AutoLoadSettingOrder[1]"));
    EXPECT_EQ(pSecond->GetValueAsString(), wxString::FromUTF8(order.read(1).c_str()));

    // Addresses are shown most significant byte first.
    const wxString camera = wxT("Setting/Base/Camera/GenICam/");
    PropertyObject* pMAC = dynamic_cast<PropertyObject*>(FindItem(camera, wxT("GevMACAddress")));
    ASSERT_NE(pMAC, nullptr);
    EXPECT_EQ(pMAC->GetType(), gikText);
    // The six-byte address is shown as colon-separated lower-case hex, most significant byte
    // first; the IPv4 address below is shown in dotted decimal.
    EXPECT_EQ(pMAC->GetGridItem()->GetValueAsString(), wxT("00:12:a4:b2:c3:d4"));
    PropertyObject* pIP = dynamic_cast<PropertyObject*>(FindItem(camera, wxT("GevCurrentIPAddress")));
    ASSERT_NE(pIP, nullptr);
    EXPECT_EQ(pIP->GetGridItem()->GetValueAsString(), wxT("127.0.0.1"));

    // A vector that grows and shrinks in the library gains and loses element items at the next refresh.
    VectorPropertyObject* pInput = dynamic_cast<VectorPropertyObject*>(
        FindItem(wxT("Setting/Base/ImageProcessing/LUTOperations/LUTs/LUT-0/"), wxT("InputValues")));
    ASSERT_NE(pInput, nullptr);
    const PropertyI input(pInput->GetComponent().hObj());
    const unsigned int count = input.valCount();
    // The library's array grows by three without the GUI being told. Only ValidateTrees notices,
    // and it must add three element rows and raise the count in the label, e.g. from
    // InputValues[4] to InputValues[7].
    input.resizeValArray(count + 3);
    m_pHandler->ValidateTrees();
    EXPECT_EQ(pInput->GetElementCount(), count + 3);
    EXPECT_EQ(pInput->GetGridItem()->GetChildCount(), count + 3);
    EXPECT_EQ(pInput->GetGridItem()->GetLabel(), wxString::Format(wxT("InputValues[%u]"), count + 3));
    // Shrinking back to the original count must remove exactly the three added rows.
    input.resizeValArray(count);
    m_pHandler->ValidateTrees();
    EXPECT_EQ(pInput->GetElementCount(), count);
    EXPECT_EQ(pInput->GetGridItem()->GetChildCount(), count);
    // Hex indices in element labels.
    m_pHandler->SetViewMode(DevicePropertyHandler::vmStandard, true, false, false);
    pInput = dynamic_cast<VectorPropertyObject*>(
        FindItem(wxT("Setting/Base/ImageProcessing/LUTOperations/LUTs/LUT-0/"), wxT("InputValues")));
    ASSERT_NE(pInput, nullptr);
    ASSERT_GE(pInput->GetGridItem()->GetChildCount(), 2u);
    // With hex indices the second element is labelled "[0x1]" instead of "[1]".
    EXPECT_EQ(pInput->GetGridItem()->Item(1)->GetLabel(), wxT("InputValues[0x1]"));
}

TEST_F(PropGridTest, UserEditsAreWrittenToTheDevice) {
    CreateHandler();
    Open("VX100001");
    const wxString camera = wxT("Setting/Base/Camera/GenICam/");
    PropertyObject* pWidth = dynamic_cast<PropertyObject*>(FindItem(camera, wxT("Width")));
    ASSERT_NE(pWidth, nullptr);
    const PropertyI64 width(pWidth->GetComponent().hObj());
    // One step below the current value keeps the new width on the feature's increment grid.
    const int64_type newWidth = width.read() - width.getStepWidth();
    // SetPropertyValueString changes only the row and raises none of the change events a user edit
    // would. UpdatePropData then carries the row's value to the library, and the read-back comes
    // after it.
    m_pDeviceGrid->SetPropertyValueString(pWidth->GetGridItem(),
                                          wxString::Format(wxT("%lld"), static_cast<long long>(newWidth)));
    pWidth->UpdatePropData();
    EXPECT_EQ(width.read(), newWidth);

    PropertyObject* pPixelFormat = dynamic_cast<PropertyObject*>(FindItem(camera, wxT("PixelFormat")));
    ASSERT_NE(pPixelFormat, nullptr);
    m_pDeviceGrid->SetPropertyValueString(pPixelFormat->GetGridItem(), wxT("Mono12"));
    pPixelFormat->UpdatePropData();
    EXPECT_EQ(Property(pPixelFormat->GetComponent().hObj()).readS(), "Mono12");
    // After a refresh the row must keep showing the written choice rather than revert to the old
    // value.
    m_pHandler->ValidateTrees();
    EXPECT_EQ(pPixelFormat->GetGridItem()->GetValueAsString(), wxT("Mono12"));

    // A method's parameter text is kept for its next call.
    MethodObject* pReset = dynamic_cast<MethodObject*>(FindItem(camera, wxT("DeviceReset@i")));
    ASSERT_NE(pReset, nullptr);
    // A method that has never been called has an empty parameter string.
    EXPECT_EQ(pReset->GetParams(), wxString());
}

TEST_F(PropGridTest, RefreshShowsLibraryChangesAndSkipsUnchangedTrees) {
    CreateHandler();
    Open("VX100001");
    // A first refresh settles anything left over from opening, so the counts taken next start from
    // a quiet state.
    m_pHandler->ValidateTrees();
    PropertyObject* pWidth = dynamic_cast<PropertyObject*>(FindItem(wxT("Setting/Base/Camera/GenICam/"), wxT("Width")));
    ASSERT_NE(pWidth, nullptr);
    wxPGProperty* const pWidthItem = pWidth->GetGridItem();
    const std::size_t itemCount = GlobalDataStorage::Instance()->GetNameToFeatureMap().size();

    // Nothing changed: no tree is drawn again, no item object is rewritten.
    const unsigned long updatesBefore = PropData::GetUpdateCount();
    m_pHandler->ValidateTrees();
    EXPECT_EQ(PropData::GetUpdateCount(), updatesBefore);

    // A value changed through the library shows after one refresh; only changed items are rewritten.
    const EnumPropertyI64<int64_type> width(pWidth->GetComponent().hObj());
    const int64_type newWidth = width.read() - width.getStepWidth() * 2;
    width.write(newWidth);
    // Before the refresh the row still shows the old value, which shows that the grid does not
    // follow library writes by itself.
    EXPECT_NE(pWidthItem->GetValueAsString(), wxString::Format(wxT("%lld"), static_cast<long long>(newWidth)));
    m_pHandler->ValidateTrees();
    EXPECT_EQ(pWidth->GetGridItem(), pWidthItem) << "a changed value does not rebuild the item";
    EXPECT_EQ(pWidthItem->GetValueAsString(), wxString::FromUTF8(width.readS().c_str()));
    // Width has left its default, so its text colour switches from the default-value colour to
    // plain window text.
    EXPECT_EQ(pWidthItem->GetCell(0).GetFgCol(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT))
        << "no longer the default value";
    const unsigned long rewritten = PropData::GetUpdateCount() - updatesBefore;
    EXPECT_GE(rewritten, 1u);
    // Fewer than a quarter of all items may be rewritten, e.g. under 50 of 200. The changed width
    // and the lists above it count; untouched siblings must not be rewritten.
    EXPECT_LT(rewritten, itemCount / 4) << "only changed items (and their lists) are rewritten";
    // A refresh must neither add nor drop name map entries.
    EXPECT_EQ(GlobalDataStorage::Instance()->GetNameToFeatureMap().size(), itemCount);
}

TEST_F(PropGridTest, UserLevelHidesAndShowsItems) {
    CreateHandler();
    Open("VX100001");
    // A visible feature of a level above 0.
    PropData* pExpert = nullptr;
    // Takes the first visible, non-list feature above the lowest level in map order. Lists are
    // excluded through the ckList bit of the type, because their rows are parents rather than
    // features.
    for (const auto& entry : GlobalDataStorage::Instance()->GetNameToFeatureMap()) {
        const Component& comp = entry.second->GetComponent();
        if (comp.visibility() >= visLevel1 && comp.isVisible() && !(comp.type() & ckList)) {
            pExpert = entry.second;
            break;
        }
    }
    ASSERT_NE(pExpert, nullptr) << "the camera offers features above the beginner level";
    // Filtering is off from SetUp, so every item is shown whatever its level.
    EXPECT_TRUE(m_pDeviceGrid->IsPropertyShown(pExpert->GetGridItem())) << "no filtering before the level is known";

    GlobalDataStorage::Instance()->ConfigureVisibilityFiltering(true);
    GlobalDataStorage::Instance()->SetCurrentUserLevel(0);
    // With filtering on, level 0 hides the feature after a refresh, level 3 shows it and level 0
    // hides it again. Hiding is therefore reversible in both directions, and each change needs
    // ValidateTrees.
    m_pHandler->ValidateTrees();
    EXPECT_FALSE(m_pDeviceGrid->IsPropertyShown(pExpert->GetGridItem()));
    GlobalDataStorage::Instance()->SetCurrentUserLevel(3);
    m_pHandler->ValidateTrees();
    EXPECT_TRUE(m_pDeviceGrid->IsPropertyShown(pExpert->GetGridItem()));
    GlobalDataStorage::Instance()->SetCurrentUserLevel(0);
    m_pHandler->ValidateTrees();
    EXPECT_FALSE(m_pDeviceGrid->IsPropertyShown(pExpert->GetGridItem()));
    // Filtering is turned off again so TearDown runs unfiltered; SetUp resets it anyway for the
    // next test.
    GlobalDataStorage::Instance()->ConfigureVisibilityFiltering(false);
}

TEST_F(PropGridTest, InvisibleItemsShownWithColoursWhenAsked) {
    // The third flag keeps items that filtering would hide in the grid and marks them with
    // background colours instead.
    CreateHandler(false, false, true);
    Open("VX100001");
    GlobalDataStorage::Instance()->ConfigureVisibilityFiltering(true);
    GlobalDataStorage::Instance()->SetCurrentUserLevel(0);
    m_pHandler->ValidateTrees();
    std::size_t levelItems = 0;
    // Every registered item must be shown in one of the two grids, even at level 0 with filtering
    // on.
    for (const auto& entry : GlobalDataStorage::Instance()->GetNameToFeatureMap()) {
        PropData* pData = entry.second;
        EXPECT_TRUE(m_pDeviceGrid->IsPropertyShown(pData->GetGridItem()) ||
                    m_pDriverGrid->IsPropertyShown(pData->GetGridItem()));
        const Component& comp = pData->GetComponent();
        // Visible level-2 features carry the level-2 background. The counter ensures the colour
        // check ran at least once.
        if (comp.isVisible() && comp.visibility() == visLevel2) {
            EXPECT_EQ(pData->GetGridItem()->GetCell(0).GetBgCol(),
                      GlobalDataStorage::Instance()->GetPropGridColour(pgcVisibilityLevel2));
            ++levelItems;
        }
    }
    EXPECT_GT(levelItems, 0u);
    GlobalDataStorage::Instance()->ConfigureVisibilityFiltering(false);
}

TEST_F(PropGridTest, ViewModeSwitchRebuildsTheTrees) {
    CreateHandler();
    // Without an active device only the stored mode changes.
    m_pHandler->SetViewMode(DevicePropertyHandler::vmDeveloper, false, false, false);
    EXPECT_EQ(m_pHandler->GetViewMode(), DevicePropertyHandler::vmDeveloper);
    EXPECT_TRUE(TopLevelLabels(m_pDeviceGrid).empty());
    // Going back to standard makes the open below build the standard trees, so the later switch to
    // developer is a real change.
    m_pHandler->SetViewMode(DevicePropertyHandler::vmStandard, false, false, false);

    Open("VX100001");
    m_pHandler->SetViewMode(DevicePropertyHandler::vmDeveloper, false, false, false);
    EXPECT_TRUE(m_pHandler->GetDisplayFlags() & dfDeveloperView);
    const std::vector<DevicePropertyHandler::TreeProp>& table = m_pHandler->GetTreeArray();
    // The developer table has 12 entries, one more than the standard table.
    ASSERT_EQ(table.size(), sizeof(DEVELOPER_TITLES) / sizeof(DEVELOPER_TITLES[0]));
    const std::vector<wxString> labels = TopLevelLabels(m_pDeviceGrid);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].title, DEVELOPER_TITLES[i]);
    }
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], wxT("Device"));
    // Index 0 is "Device"; every following label must be a developer title.
    for (std::size_t i = 1; i < labels.size(); ++i) {
        EXPECT_TRUE(labels[i].StartsWith(wxT("dmlt"))) << labels[i];
    }
    // Methods are labelled with their raw names in the developer view.
    MethodObject* pReset =
        dynamic_cast<MethodObject*>(FindItem(wxT("Setting/Base/Camera/GenICam/"), wxT("DeviceReset@i")));
    ASSERT_NE(pReset, nullptr);
    EXPECT_EQ(pReset->GetGridItem()->GetLabel(), wxT("DeviceReset@i"));

    // Hex indices, display names and selector grouping rebuild as well; the same settings change nothing.
    PropData* const pBefore = FindItem(wxT("Setting/Base/Camera/GenICam/"), wxT("Width"));
    // Setting the mode already in force is expected to rebuild nothing, so the same object address
    // is found again.
    m_pHandler->SetViewMode(DevicePropertyHandler::vmDeveloper, false, false, false);
    EXPECT_EQ(FindItem(wxT("Setting/Base/Camera/GenICam/"), wxT("Width")), pBefore);
    // The three options are separate bits of the display flags, and the mask checks that all three
    // are set at once.
    m_pHandler->SetViewMode(DevicePropertyHandler::vmStandard, true, true, true);
    EXPECT_EQ(m_pHandler->GetDisplayFlags() & (dfHexIndices | dfUseDisplayNames | dfSelectorGrouping),
              dfHexIndices | dfUseDisplayNames | dfSelectorGrouping);
    EXPECT_EQ(TopLevelLabels(m_pDeviceGrid)[1], wxT("Request Controls"));
    // A refresh after the rebuild must run cleanly on the new trees.
    m_pHandler->ValidateTrees();
}

TEST_F(PropGridTest, CloseKeepsDriverAndDeviceTreesAndReopens) {
    CreateHandler();
    Open("VX100001");
    // A second OpenDriver on a device that is already open does nothing and returns an empty log.
    EXPECT_TRUE(m_pHandler->OpenDriver(wxT("VX100001"), m_pFrame, 1).empty()) << "already open: nothing to do";
    ASSERT_GT(CountNames(wxT("Setting/")), 0u);

    // Closing drops the list trees and per-open state such as the function interface, acquisition
    // mode and wizards, but keeps the driver and device trees as the only top-level rows.
    m_pHandler->CloseDriver(wxT("VX100001"));
    const DeviceData* pData = m_pHandler->GetActiveDeviceData();
    ASSERT_NE(pData, nullptr);
    EXPECT_TRUE(pData->vDriverTrees.empty());
    EXPECT_TRUE(pData->pDriverTree);
    EXPECT_TRUE(pData->pDeviceTree);
    EXPECT_FALSE(pData->pFuncInterface);
    EXPECT_FALSE(pData->acquisitionMode.isValid());
    EXPECT_TRUE(pData->supportedWizards.empty());
    EXPECT_EQ(TopLevelLabels(m_pDeviceGrid), std::vector<wxString>{wxT("Device")});
    EXPECT_EQ(TopLevelLabels(m_pDriverGrid), std::vector<wxString>{wxT("Driver")});
    EXPECT_EQ(CountNames(wxT("Setting/")), 0u);
    // A refresh must also work when no list trees exist.
    m_pHandler->ValidateTrees();

    // Reopening produces a log again, rebuilds the list trees and makes the acquisition mode valid
    // again.
    EXPECT_FALSE(m_pHandler->OpenDriver(wxT("VX100001"), m_pFrame, 1).empty());
    EXPECT_GT(CountNames(wxT("Setting/")), 0u);
    EXPECT_TRUE(m_pHandler->GetActiveDeviceAcquisitionMode().isValid());
}

TEST_F(PropGridTest, SwitchingTheActiveDevice) {
    CreateHandler();
    Open("VX100001");
    Device* const pFirst = m_pHandler->GetActiveDevice();
    ASSERT_NE(pFirst, nullptr);
    const std::size_t firstItems = CountNames(wxT("Setting/"));

    // The other device is closed: only its driver and device trees are shown.
    m_pHandler->SetActiveDevice(wxT("VX100002"));
    EXPECT_NE(m_pHandler->GetActiveDevice(), pFirst);
    EXPECT_EQ(TopLevelLabels(m_pDeviceGrid), std::vector<wxString>{wxT("Device")});
    EXPECT_EQ(CountNames(wxT("Setting/")), 0u);
    FunctionInterface* pFI = nullptr;
    // The first device's stored data still holds a function interface, because switching the view
    // does not close it.
    EXPECT_TRUE(m_pHandler->GetDeviceData(pFirst, &pFI));
    EXPECT_NE(pFI, nullptr) << "the first device stays open";

    // Back to the open device: its list trees come back.
    m_pHandler->SetActiveDevice(wxT("VX100001"));
    EXPECT_EQ(m_pHandler->GetActiveDevice(), pFirst);
    EXPECT_EQ(CountNames(wxT("Setting/")), firstItems);
    // Activating the device that is already active must neither duplicate nor drop names.
    m_pHandler->SetActiveDevice(wxT("VX100001"));
    EXPECT_EQ(CountNames(wxT("Setting/")), firstItems);
    // An unknown serial changes nothing.
    m_pHandler->SetActiveDevice(wxT("VX999999"));
    EXPECT_EQ(m_pHandler->GetActiveDevice(), pFirst);
    EXPECT_TRUE(m_pHandler->OpenDriver(wxT("VX999999"), m_pFrame, 1).empty());
}

TEST_F(PropGridTest, WizardsOfTheVirtualCameras) {
    CreateHandler();
    Open("VX100001");
    // The virtual camera is expected to support all six of these wizards.
    for (TWizardIDs id : {wizFileAccessControl, wizLensControl, wizLUTControl, wizSequencerControl, wizColorCorrection,
                          wizQuickSetup}) {
        EXPECT_TRUE(m_pHandler->DoesActiveDeviceSupportWizard(id)) << id;
    }
    // Maps each wizard id to the set of object handles it uses; at() throws on a missing id, which
    // fails the test.
    const WizardFeatureMap wizards = m_pHandler->GetActiveDeviceSupportedWizards();
    PropData* pLUTEnable = FindItem(wxT("Setting/Base/Camera/GenICam/"), wxT("LUTEnable"));
    ASSERT_NE(pLUTEnable, nullptr);
    // The LUT wizard's set holds LUTEnable's handle and also its parent list's handle, each once.
    EXPECT_EQ(wizards.at(wizLUTControl).count(pLUTEnable->GetComponent().hObj()), 1u);
    EXPECT_EQ(wizards.at(wizLUTControl).count(pLUTEnable->GetComponent().parent().hObj()), 1u) << "and its list";
    // Quick setup is supported but has no features of its own.
    EXPECT_TRUE(wizards.at(wizQuickSetup).empty());
    EXPECT_FALSE(m_pHandler->DoesActiveDeviceSupportWizard(wizNone));

    m_pHandler->CloseDriver(wxT("VX100001"));
    // After closing, the device supports no wizard.
    EXPECT_FALSE(m_pHandler->DoesActiveDeviceSupportWizard(wizLUTControl));
}

TEST_F(PropGridTest, FullTreeShowsTheWholeLibrary) {
    // In full tree mode a single "Full Tree" root exists before any device is opened, and its item
    // count serves as the closed baseline.
    CreateHandler(true);
    EXPECT_EQ(TopLevelLabels(m_pDeviceGrid), std::vector<wxString>{wxT("Full Tree")});
    const std::size_t closedItems = GlobalDataStorage::Instance()->GetNameToFeatureMap().size();
    const wxString log = Open("VX100001");
    EXPECT_TRUE(log.Contains(wxT("Full tree creation(GUI overhead)"))) << log;
    EXPECT_GT(GlobalDataStorage::Instance()->GetNameToFeatureMap().size(), closedItems);
    // With the full tree there are no per-device trees, so the driver grid stays empty.
    EXPECT_TRUE(TopLevelLabels(m_pDriverGrid).empty()) << "no per-device trees with the full tree";
    m_pHandler->ValidateTrees();
    m_pHandler->CloseDriver(wxT("VX100001"));
    EXPECT_EQ(TopLevelLabels(m_pDeviceGrid), std::vector<wxString>{wxT("Full Tree")});
    // Closing returns the name map to the closed baseline size.
    EXPECT_EQ(GlobalDataStorage::Instance()->GetNameToFeatureMap().size(), closedItems);
}

TEST_F(PropGridTest, TreesOnTheSameListAndOnVanishedLists) {
    CreateHandler();
    Open("VX100001");
    Device* pDev = m_pHandler->GetActiveDevice();
    // Locates the open device's Info list; its search base id feeds the two extra trees below.
    const DeviceComponentLocator locator(pDev, dmltInfo);
    // This grid is a child of the frame, so TearDown's frame deletion frees it.
    wxPropertyGrid* pOtherGrid = new wxPropertyGrid(m_pFrame, wxID_ANY);
    {
        // A second tree over the same list: the first tree keeps the name map entries.
        PropTree second(locator.searchbase_id(), "Info again", pOtherGrid, dfNone);
        // Draw(false) returns non-zero when it drew something, and zero when the list is gone.
        EXPECT_NE(second.Draw(false), 0u);
        EXPECT_GT(second.GetItemCount(), 0u);
        PropData* pEntry = GlobalDataStorage::Instance()->FindFeature(wxT("Info"));
        ASSERT_NE(pEntry, nullptr);
        // The "Info" entry still points to the handler's tree in the device grid, so drawing a
        // second tree over the same list did not take over the entry.
        EXPECT_EQ(pEntry->GetParentGrid(), m_pDeviceGrid);
    }
    EXPECT_NE(GlobalDataStorage::Instance()->FindFeature(wxT("Info")), nullptr)
        << "dropping the second tree leaves the first one's entries";

    // A tree whose list went away with the device draws nothing.
    PropTree orphan(locator.searchbase_id(), nullptr, pOtherGrid, dfNone);
    EXPECT_NE(orphan.Draw(false), 0u);
    // Closing the device removes the list, so the next Draw returns 0 and the tree counts no
    // change.
    m_pHandler->CloseDriver(wxT("VX100001"));
    EXPECT_EQ(orphan.Draw(false), 0u);
    EXPECT_EQ(orphan.GetChangedCounter(), 0u);
}

TEST_F(PropGridTest, DebugInfoLabels) {
    CreateHandler(false, true);
    Open("VX100001");
    // The second constructor flag turns on debug info, which shows as dfShowDebugInfo.
    EXPECT_TRUE(m_pHandler->GetDisplayFlags() & dfShowDebugInfo);
    PropData* pWidth = FindItem(wxT("Setting/Base/Camera/GenICam/"), wxT("Width"));
    ASSERT_NE(pWidth, nullptr);
    const wxString label = pWidth->GetGridItem()->GetLabel();
    // Debug labels carry the object handle as zero-padded eight-digit hex, e.g. 0x0000002a for
    // handle 42, followed by min and type fields.
    EXPECT_TRUE(
        label.Contains(wxString::Format(wxT("hObj: 0x%08x"), static_cast<unsigned>(pWidth->GetComponent().hObj()))))
        << label;
    EXPECT_TRUE(label.Contains(wxT(", min: "))) << label;
    EXPECT_TRUE(label.Contains(wxT(", type: "))) << label;
}

} // namespace
