/*
 * Keeps one DeviceData per device known to the device manager and draws their features into two
 * property grids, a driver grid and a device grid. In full-tree mode (boFullTree) one tree rooted
 * at handle 0 shows everything on the device grid. Otherwise the active device has a driver tree,
 * a device tree and one list tree per m_vTrees entry, and vDriverTrees is kept index-aligned with
 * m_vTrees. OpenDriver binds the function interface, statistics, info and acquisition properties,
 * starts a capture thread and checks for wizards; CloseDriverUnlocked undoes this, releasing the
 * trees before the device closes. m_mutex guards m_devices and the active device pointers,
 * *Unlocked helpers expect it to be held, and ValidateTrees redraws only trees whose changed
 * counter moved.
 */
#include "DevCtrl.h"

#include <climits>

#include <wx/stopwatch.h>

#ifdef TELLURIX_HAVE_CAPTURE
#include "CaptureThread.h"
#else
// Built without the acquisition engine: no device ever gets a capture thread.
class CaptureThread {};
#endif

using namespace Ostara::acquire;

namespace {
// Search mode used in CreateDriverTrees when a tree is located by its feature name rather than by
// list type.
const int SEARCH_MODE_LIST = smListsOnly;

// The acquisition API takes names as std::string, so wx strings are passed to it as UTF-8.
std::string ToUtf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// Freezes a grid for the lifetime of the object.
class GridFreezer {
public:
    // A null grid is allowed; the freezer then does nothing. wxWidgets counts Freeze calls, so
    // nested freezers of one grid only repaint after the outermost one thaws.
    explicit GridFreezer(wxPropertyGrid* pGrid) : m_pGrid(pGrid) {
        if (m_pGrid) {
            m_pGrid->Freeze();
        }
    }
    ~GridFreezer() {
        if (m_pGrid) {
            m_pGrid->Thaw();
        }
    }
    // Copying is disabled so that no grid gets thawed twice.
    GridFreezer(const GridFreezer&) = delete;
    GridFreezer& operator=(const GridFreezer&) = delete;

private:
    wxPropertyGrid* m_pGrid;
};

// ---------------------------------------------------------------------------------------------------------------------
// The capture thread of an open device. This is the only place that creates, starts, stops and deletes one.
// ---------------------------------------------------------------------------------------------------------------------
#ifdef TELLURIX_HAVE_CAPTURE
void StartCaptureThread(DeviceData* pData, Device* pDev, wxWindow* pParentWindow, unsigned int displayCount) {
    // Does nothing when a thread already exists or there is no parent window, because the thread
    // reports to the parent's event handler and id. pFuncInterface must already be set, since the
    // thread is built from it. If Start fails, the unique_ptr deletes the thread, pThread stays
    // null and the caller is not told.
    if (pData->pThread || !pParentWindow) {
        return;
    }
    std::unique_ptr<CaptureThread> pThread(new CaptureThread(
        pData->pFuncInterface.get(), pDev, pParentWindow->GetEventHandler(), pParentWindow->GetId(), displayCount));
    if (pThread->Start() == wxTHREAD_NO_ERROR) {
        pThread->SetActive();
        pData->pThread = std::move(pThread);
    }
}
// False when the device has no thread, so callers need not check pThread themselves.
bool IsCaptureThreadLive(const DeviceData* pData) {
    return pData->pThread && pData->pThread->IsLive();
}
void SetCaptureThreadLive(DeviceData* pData, bool boLive) {
    if (pData->pThread) {
        pData->pThread->SetLiveMode(boLive, false);
    }
}
void ActivateCaptureThread(DeviceData* pData) {
    if (pData->pThread) {
        pData->pThread->SetActive();
    }
}
// Live mode is switched off before Stop, and the thread object is deleted only after Stop returns.
void StopCaptureThread(DeviceData* pData) {
    if (pData->pThread) {
        pData->pThread->SetLiveMode(false, false);
        pData->pThread->Stop();
        pData->pThread.reset();
    }
}
#else
// In this build every helper is a no-op and IsCaptureThreadLive is always false, so
// SetActiveDevice never restores live mode.
void StartCaptureThread(DeviceData*, Device*, wxWindow*, unsigned int) {}
bool IsCaptureThreadLive(const DeviceData*) {
    return false;
}
void SetCaptureThreadLive(DeviceData*, bool) {}
void ActivateCaptureThread(DeviceData*) {}
void StopCaptureThread(DeviceData*) {}
#endif
} // namespace

DeviceData::DeviceData() = default;

// Stops and deletes any capture thread when the device entry is destroyed, for example when
// m_devices is cleared.
DeviceData::~DeviceData() {
    StopCaptureThread(this);
}

// Whether m_pFullTree exists selects the mode for the handler's whole lifetime: with it,
// per-device trees are never built. The full tree is drawn at once, and its counter is stored for
// ValidateTrees.
DevicePropertyHandler::DevicePropertyHandler(wxPropertyGrid* pDriverPropGrid, wxPropertyGrid* pDevicePropGrid,
                                             bool boDebugInfo, bool boFullTree, bool boShowInvisible)
    : m_boDebugInfo(boDebugInfo), m_boShowInvisible(boShowInvisible), m_pDriverPropGrid(pDriverPropGrid),
      m_pDevicePropGrid(pDevicePropGrid) {
    if (boFullTree) {
        m_pFullTree.reset(NewTree(0, "Full Tree", m_pDevicePropGrid));
        m_fullTreeChangedCounter = m_pFullTree->Draw(false);
    }
}

// Both grids are frozen before the lock is taken, so the lock is released before the grids thaw.
// Each device is closed on its own: an exception from one is swallowed, and its data and thread
// are still released before the next entry.
DevicePropertyHandler::~DevicePropertyHandler() {
    GridFreezer driverFreezer(m_pDriverPropGrid);
    GridFreezer deviceFreezer(m_pDevicePropGrid);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_devices) {
        try {
            CloseDriverUnlocked(entry.first);
        } catch (const OstaraAcquireException&) {
            // The device may have vanished; its objects are released below all the same.
        }
        StopCaptureThread(entry.second.get());
        entry.second.reset();
    }
    m_devices.clear();
    m_pActiveDevice = nullptr;
    m_pActiveDeviceData = nullptr;
    m_pFullTree.reset();
}

// The caller owns the returned tree. Display flags are copied at creation, so a change of view
// needs the trees rebuilt.
PropTree* DevicePropertyHandler::NewTree(HOBJ hRoot, const char* pTitle, wxPropertyGrid* pGrid) {
    return new PropTree(hRoot, pTitle, pGrid, GetDisplayFlags());
}

// Example: debug info on and developer view gives dfShowDebugInfo | dfDeveloperView = 0x21; with
// every option off the result is dfNone.
EDisplayFlags DevicePropertyHandler::GetDisplayFlags() const {
    EDisplayFlags flags = dfNone;
    if (m_boDebugInfo) {
        flags |= dfShowDebugInfo;
    }
    if (m_boHexIndices) {
        flags |= dfHexIndices;
    }
    if (m_boShowInvisible) {
        flags |= dfShowInvisible;
    }
    if (m_boDisplayNames) {
        flags |= dfUseDisplayNames;
    }
    if (m_boSelectorGrouping) {
        flags |= dfSelectorGrouping;
    }
    if (m_viewMode == vmDeveloper) {
        flags |= dfDeveloperView;
    }
    return flags;
}

// Callers treat a null result as no device with that serial.
Device* DevicePropertyHandler::FindDevice(const wxString& serial) {
    return m_devMgr.getDeviceBySerial(ToUtf8(serial), 0, '*');
}

void DevicePropertyHandler::UpdateTreeMap() {
    std::lock_guard<std::mutex> lock(m_mutex);
    UpdateTreeMapUnlocked();
}

// The count check is a shortcut: if the manager reports as many devices as m_devices holds,
// nothing is scanned. Otherwise each device missing from the map gets a new DeviceData; entries
// are never removed here. Example: 3 devices reported, 2 mapped, so only the third is added. In
// per-device mode the new entry's driver and device trees are created at once.
void DevicePropertyHandler::UpdateTreeMapUnlocked() {
    const unsigned int deviceCount = m_devMgr.deviceCount();
    if (deviceCount == m_devices.size()) {
        return;
    }
    for (unsigned int i = 0; i < deviceCount; ++i) {
        Device* pDev = m_devMgr.getDevice(i);
        if (m_devices.find(pDev) != m_devices.end()) {
            continue;
        }
        std::unique_ptr<DeviceData> pData(new DeviceData());
        if (!m_pFullTree) {
            CreateDeviceTrees(pDev, pData.get());
        }
        m_devices[pDev] = std::move(pData);
    }
}

// Creates only trees that are missing. A failing driver feature list leaves pDriverTree null, and
// callers check for that; the device tree is always created. Nothing is drawn here.
void DevicePropertyHandler::CreateDeviceTrees(Device* pDev, DeviceData* pData) {
    try {
        if (!pData->pDriverTree) {
            pData->pDriverTree.reset(NewTree(pDev->deviceDriverFeatureList().hObj(), "Driver", m_pDriverPropGrid));
        }
    } catch (const OstaraAcquireException&) {
        // A device without a driver feature list shows no driver tree.
    }
    if (!pData->pDeviceTree) {
        pData->pDeviceTree.reset(NewTree(pDev->hDev(), "Device", m_pDevicePropGrid));
    }
}

// Rebuilds m_vTrees from one of two fixed tables chosen by view mode. The developer table names
// each list by its enum. The standard table uses readable titles, and its "Events" entry has
// listType -1, so CreateDriverTrees finds that list by its feature name instead of its list type.
void DevicePropertyHandler::PrepareTreeArrayCommon() {
    m_vTrees.clear();
    struct Entry {
        const char* title;
        int listType;
        const char* featureName;
    };
    static const Entry developerTrees[] = {{"dmltCameraDescriptions", dmltCameraDescriptions, ""},
                                           {"dmltDeviceSpecificData", dmltDeviceSpecificData, ""},
                                           {"dmltEventSubSystemSettings", dmltEventSubSystemSettings, ""},
                                           {"dmltEventSubSystemResults", dmltEventSubSystemResults, ""},
                                           {"dmltRequestCtrl", dmltRequestCtrl, ""},
                                           {"dmltInfo", dmltInfo, ""},
                                           {"dmltRequest", dmltRequest, ""},
                                           {"dmltIOSubSystem", dmltIOSubSystem, ""},
                                           {"dmltSetting", dmltSetting, ""},
                                           {"dmltStatistics", dmltStatistics, ""},
                                           {"dmltSystemSettings", dmltSystemSettings, ""},
                                           {"dmltImageMemoryManager", dmltImageMemoryManager, ""}};
    static const Entry standardTrees[] = {{"Request Controls", dmltRequestCtrl, ""},
                                          {"Image Settings", dmltSetting, ""},
                                          {"Camera Descriptions", dmltCameraDescriptions, ""},
                                          {"Events", -1, "EventSubSystem"},
                                          {"Digital I/O", dmltIOSubSystem, ""},
                                          {"Image Memory Manager", dmltImageMemoryManager, ""},
                                          {"Info", dmltInfo, ""},
                                          {"Requests", dmltRequest, ""},
                                          {"Statistics", dmltStatistics, ""},
                                          {"System Settings", dmltSystemSettings, ""},
                                          {"Device Specific Data", dmltDeviceSpecificData, ""}};
    const bool boDeveloper = m_viewMode == vmDeveloper;
    const Entry* pBegin = boDeveloper ? developerTrees : standardTrees;
    // Element counts of the chosen table: 12 entries in developer view, 11 in standard view.
    const std::size_t count = boDeveloper ? sizeof(developerTrees) / sizeof(developerTrees[0])
                                          : sizeof(standardTrees) / sizeof(standardTrees[0]);
    for (std::size_t i = 0; i < count; ++i) {
        TreeProp tree;
        tree.title = pBegin[i].title;
        tree.listType = pBegin[i].listType;
        tree.featureName = pBegin[i].featureName;
        m_vTrees.push_back(tree);
    }
}

void DevicePropertyHandler::PrepareTreeArray() {
    PrepareTreeArrayCommon();
}

// A closed device gets no list trees and keeps the ones it had. In standard view a non-empty
// recommended list from the device info replaces the table; its entries carry only a feature name,
// and their other TreeProp fields keep their defaults.
void DevicePropertyHandler::CreateDriverTrees(Device* pDev, DeviceData* pData) {
    if (!pDev->isOpen()) {
        return;
    }
    bool boRecommended = false;
    if (m_viewMode == vmStandard && pData->pInfo && pData->pInfo->recommendedListsForUIs.isValid()) {
        std::vector<std::string> lists;
        pData->pInfo->recommendedListsForUIs.read(lists, 0, -1);
        if (!lists.empty()) {
            m_vTrees.clear();
            for (const std::string& list : lists) {
                TreeProp tree;
                tree.featureName = list;
                m_vTrees.push_back(tree);
            }
            boRecommended = true;
        }
    }
    if (!boRecommended) {
        PrepareTreeArray();
    }
    // Old trees go first, then one slot is pushed per m_vTrees entry, including a null one when
    // the list cannot be built. That keeps vDriverTrees[i] paired with m_vTrees[i], which
    // ValidateTrees and SetActiveDevice rely on.
    DeleteDriverTrees(pData);
    GridFreezer freezer(m_pDevicePropGrid);
    for (TreeProp& treeProp : m_vTrees) {
        std::unique_ptr<PropTree> pTree;
        try {
            if (treeProp.listType == -1) {
                ComponentLocator locator(pDev->hDrv());
                const HOBJ hList = locator.findComponent(treeProp.featureName, SEARCH_MODE_LIST, INT_MAX);
                Component list(hList);
                std::string title = list.displayName();
                // Title fallback: the list's display name, then the table title, then the list's
                // own name. Example: "Events" with an empty display name is shown as "Events".
                if (title.empty()) {
                    title = treeProp.title;
                }
                if (title.empty()) {
                    title = list.name();
                }
                pTree.reset(NewTree(hList, title.c_str(), m_pDevicePropGrid));
            } else {
                DeviceComponentLocator locator(pDev, static_cast<TDeviceListType>(treeProp.listType));
                pTree.reset(NewTree(locator.searchbase_id(), treeProp.title.c_str(), m_pDevicePropGrid));
            }
            // The counter returned by the first Draw is the baseline that ValidateTrees later
            // compares against.
            treeProp.changedCounter = pTree->Draw(false);
        } catch (const OstaraAcquireException&) {
            // A list this device does not offer: no tree for it.
            pTree.reset();
        }
        pData->vDriverTrees.push_back(std::move(pTree));
    }
}

void DevicePropertyHandler::DeleteDriverTrees(DeviceData* pData) {
    GridFreezer freezer(m_pDevicePropGrid);
    pData->vDriverTrees.clear();
}

// Returns an empty string when the serial is unknown or the device is already open; otherwise it
// returns a timing log. UpdateTreeMap takes m_mutex itself and must run before the lock_guard
// below, since std::mutex is not recursive. open() runs outside the lock.
wxString DevicePropertyHandler::OpenDriver(const wxString& serial, wxWindow* pParentWindow, unsigned int displayCount) {
    wxStopWatch stopWatch;
    Device* pDev = FindDevice(serial);
    if (!pDev || pDev->isOpen()) {
        return wxString();
    }
    UpdateTreeMap();
    pDev->open();
    const long openTime = stopWatch.Time();
    // Both times are equal here because opening is the first timed step.
    wxString log = wxString::Format(wxT(" (%ld ms, total: %ld ms): Device open\n"), openTime, openTime);
    wxStopWatch treeStopWatch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_devices.find(pDev);
        if (it == m_devices.end()) {
            return log;
        }
        DeviceData* pData = it->second.get();
        // Each object is created or bound only if missing. CloseDriverUnlocked resets all of them,
        // so a reopen creates and binds them again.
        if (!pData->pFuncInterface) {
            pData->pFuncInterface.reset(new FunctionInterface(pDev));
        }
        // Runs after pFuncInterface is set, because the capture thread is built from it.
        StartCaptureThread(pData, pDev, pParentWindow, displayCount);
        if (!pData->pStatistics) {
            pData->pStatistics.reset(new Statistics(pDev));
        }
        if (!pData->pInfo) {
            pData->pInfo.reset(new Info(pDev));
        }
        ComponentLocator locator(pDev->hDrv());
        if (!pData->acquisitionMode.isValid()) {
            locator.bindComponent(pData->acquisitionMode, "AcquisitionMode", 0, INT_MAX);
        }
        if (!pData->acquisitionFrameCount.isValid()) {
            locator.bindComponent(pData->acquisitionFrameCount, "AcquisitionFrameCount", 0, INT_MAX);
        }
        if (!pData->acquisitionMemoryFrameCount.isValid()) {
            locator.bindComponent(pData->acquisitionMemoryFrameCount, "tzAcquisitionMemoryFrameCount", 0, INT_MAX);
        }
        CheckForWizards(pDev, pData);
        // Example: after a close vDriverTrees is empty, so with 11 entries in m_vTrees the sizes
        // differ and the list trees are rebuilt. With m_vTrees empty they are rebuilt as well.
        if (!m_pFullTree && (m_vTrees.empty() || m_vTrees.size() != pData->vDriverTrees.size())) {
            CreateDriverTrees(pDev, pData);
        }
        const long treeTime = treeStopWatch.Time();
        log += wxString::Format(wxT(" (%ld ms, total: %ld ms): Feature tree creation(GUI overhead)\n"), treeTime,
                                stopWatch.Time());
        // Cleared so that a later SetActiveDevice does not restore a live mode from an earlier
        // session.
        pData->boLiveMode = false;
    }
    // The full tree is redrawn after the lock is released, with its own timing line.
    if (m_pFullTree) {
        wxStopWatch fullTreeStopWatch;
        m_fullTreeChangedCounter = m_pFullTree->Draw(false);
        log += wxString::Format(wxT(" (%ld ms, total: %ld ms): Full tree creation(GUI overhead)\n"),
                                fullTreeStopWatch.Time(), stopWatch.Time());
    }
    return log;
}

// Returns quietly for unknown, closed or unmapped devices. CloseDriverUnlocked destroys the full
// tree, so whether one existed is recorded first, and the tree is rebuilt after the lock is
// released.
void DevicePropertyHandler::CloseDriver(const wxString& serial) {
    Device* pDev = FindDevice(serial);
    if (!pDev) {
        return;
    }
    bool boRecreateFullTree = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!pDev->isOpen() || m_devices.find(pDev) == m_devices.end()) {
            return;
        }
        boRecreateFullTree = static_cast<bool>(m_pFullTree);
        CloseDriverUnlocked(pDev);
    }
    if (boRecreateFullTree) {
        ReCreateFullTree();
    }
}

// Order matters: the thread stops first, then the trees are released while both grids are frozen,
// then the interfaces and bound properties are reset to unbound defaults and the wizard map is
// cleared, and the device is closed last. A closed or unmapped device is left alone.
void DevicePropertyHandler::CloseDriverUnlocked(Device* pDev) {
    auto it = m_devices.find(pDev);
    if (it == m_devices.end() || !pDev->isOpen()) {
        return;
    }
    DeviceData* pData = it->second.get();
    StopCaptureThread(pData);
    pData->boLiveMode = false;
    {
        GridFreezer driverFreezer(m_pDriverPropGrid);
        GridFreezer deviceFreezer(m_pDevicePropGrid);
        // Every item below the driver list goes with the device; the trees must not outlive their components.
        if (m_pFullTree) {
            m_pFullTree.reset();
        } else {
            pData->vDriverTrees.clear();
        }
    }
    pData->pFuncInterface.reset();
    pData->pStatistics.reset();
    pData->pInfo.reset();
    pData->acquisitionMode = Property();
    pData->acquisitionFrameCount = EnumPropertyI64<int64_type>();
    pData->acquisitionMemoryFrameCount = EnumPropertyI64<int64_type>();
    pData->supportedWizards.clear();
    pDev->close();
}

// FindDevice and UpdateTreeMapUnlocked run under the lock, which is already held. Selecting the
// device that is already active, or one without an entry, does nothing.
void DevicePropertyHandler::SetActiveDevice(const wxString& serial) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Device* pDev = FindDevice(serial);
    if (!pDev) {
        return;
    }
    UpdateTreeMapUnlocked();
    auto it = m_devices.find(pDev);
    if (it == m_devices.end() || pDev == m_pActiveDevice) {
        return;
    }
    if (m_pActiveDeviceData) {
        DeviceData* pOld = m_pActiveDeviceData;
        if (!m_pFullTree) {
            {
                GridFreezer driverFreezer(m_pDriverPropGrid);
                pOld->pDriverTree.reset();
            }
            GridFreezer deviceFreezer(m_pDevicePropGrid);
            pOld->pDeviceTree.reset();
            pOld->vDriverTrees.clear();
        }
        // Example: device A is live when B is selected, so A stores boLiveMode true and its thread
        // leaves live mode; selecting A again puts it back into live mode.
        pOld->boLiveMode = IsCaptureThreadLive(pOld);
        SetCaptureThreadLive(pOld, false);
    }
    m_pActiveDevice = pDev;
    m_pActiveDeviceData = it->second.get();
    DeviceData* pData = m_pActiveDeviceData;
    if (m_pFullTree) {
        m_fullTreeChangedCounter = m_pFullTree->Draw(false);
    } else {
        // Driver and device trees are drawn and their counters stored; list trees are built only
        // for an open device.
        CreateDeviceTrees(pDev, pData);
        m_driverTreeChangedCounter = pData->pDriverTree ? pData->pDriverTree->Draw(false) : 0;
        m_deviceTreeChangedCounter = pData->pDeviceTree->Draw(false);
        if (pDev->isOpen()) {
            CreateDriverTrees(pDev, pData);
        }
    }
    // Bounded by both sizes, so a mismatch between the two vectors or an empty vector is skipped
    // safely; null slots are passed over.
    for (std::size_t i = 0; i < pData->vDriverTrees.size() && i < m_vTrees.size(); ++i) {
        if (pData->vDriverTrees[i]) {
            m_vTrees[i].changedCounter = pData->vDriverTrees[i]->Draw(false);
        }
    }
    // The new device's thread is activated, and live mode is restored only if it was live when
    // this device was last left.
    if (pData->pThread) {
        ActivateCaptureThread(pData);
        if (pData->boLiveMode) {
            SetCaptureThreadLive(pData, true);
        }
    }
}

// Returns whether the tree was redrawn. Example: stored counter 5 and tree counter 7, so Draw
// runs, its result is stored and true is returned. A null tree returns false. When forced, the
// tree is drawn even if the counters match.
bool DevicePropertyHandler::UpdateTree(PropTree* pTree, unsigned int& storedCounter, bool boForce) {
    if (!pTree) {
        return false;
    }
    if (!boForce && pTree->GetChangedCounter() == storedCounter) {
        return false;
    }
    storedCounter = pTree->Draw(boForce);
    return true;
}

// Visibility depends on the global user level, so a change of level forces every tree to redraw.
// This method takes no lock. Each grid is refreshed at most once per call, and only when one of
// its trees was redrawn.
void DevicePropertyHandler::ValidateTrees() {
    const int userLevel = GlobalDataStorage::Instance()->GetCurrentUserLevel();
    const bool boForce = userLevel != m_lastUserLevel;
    m_lastUserLevel = userLevel;
    if (m_pFullTree) {
        if (UpdateTree(m_pFullTree.get(), m_fullTreeChangedCounter, boForce)) {
            m_pDevicePropGrid->Refresh();
        }
        return;
    }
    DeviceData* pData = m_pActiveDeviceData;
    if (!pData) {
        return;
    }
    if (UpdateTree(pData->pDriverTree.get(), m_driverTreeChangedCounter, boForce)) {
        m_pDriverPropGrid->Refresh();
    }
    bool boDeviceGridChanged = UpdateTree(pData->pDeviceTree.get(), m_deviceTreeChangedCounter, boForce);
    for (std::size_t i = 0; i < pData->vDriverTrees.size() && i < m_vTrees.size(); ++i) {
        if (UpdateTree(pData->vDriverTrees[i].get(), m_vTrees[i].changedCounter, boForce)) {
            boDeviceGridChanged = true;
        }
    }
    if (boDeviceGridChanged) {
        m_pDevicePropGrid->Refresh();
    }
}

// The old tree is released before the new one is built, inside the same freeze; callers must not
// hold m_mutex for this, since it takes no lock.
void DevicePropertyHandler::ReCreateFullTree() {
    GridFreezer freezer(m_pDevicePropGrid);
    m_pFullTree.reset();
    m_pFullTree.reset(NewTree(0, "Full Tree", m_pDevicePropGrid));
    m_fullTreeChangedCounter = m_pFullTree->Draw(false);
}

// Does nothing without an active device. CreateDriverTrees does nothing for a closed device, so a
// closed active device ends up with only its driver and device trees.
void DevicePropertyHandler::ReCreateDriverTrees() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pActiveDevice || !m_pActiveDeviceData) {
        return;
    }
    GridFreezer driverFreezer(m_pDriverPropGrid);
    GridFreezer deviceFreezer(m_pDevicePropGrid);
    DeviceData* pData = m_pActiveDeviceData;
    // The driver and device trees carry the display flags too: build them anew with the current ones.
    pData->pDriverTree.reset();
    pData->pDeviceTree.reset();
    DeleteDriverTrees(pData);
    CreateDeviceTrees(m_pActiveDevice, pData);
    m_driverTreeChangedCounter = pData->pDriverTree ? pData->pDriverTree->Draw(false) : 0;
    m_deviceTreeChangedCounter = pData->pDeviceTree->Draw(false);
    CreateDriverTrees(m_pActiveDevice, pData);
}

// Returns early when nothing changed. The members are set before the rebuild because
// GetDisplayFlags reads them when the new trees are created.
void DevicePropertyHandler::SetViewMode(TViewMode mode, bool boHexIndices, bool boDisplayNames,
                                        bool boSelectorGrouping) {
    if (mode == m_viewMode && boHexIndices == m_boHexIndices && boDisplayNames == m_boDisplayNames &&
        boSelectorGrouping == m_boSelectorGrouping) {
        return;
    }
    m_viewMode = mode;
    m_boHexIndices = boHexIndices;
    m_boDisplayNames = boDisplayNames;
    m_boSelectorGrouping = boSelectorGrouping;
    if (m_pFullTree) {
        ReCreateFullTree();
    } else {
        ReCreateDriverTrees();
    }
}

DevicePropertyHandler::TViewMode DevicePropertyHandler::GetViewMode() const {
    return m_viewMode;
}

// Invalid components are skipped; the set ignores duplicate handles.
void DevicePropertyHandler::AddFeatureToSetIfValid(std::set<HOBJ>& featureSet, const Component& comp) {
    if (comp.isValid()) {
        featureSet.insert(comp.hObj());
    }
}

namespace {
// Looks features up by name below one list of the setting "Base"; absent features come back invalid.
class FeatureFinder {
public:
    // The search base moves from the setting "Base" list to the given path below it; callers wrap
    // construction and lookups in try blocks for OstaraAcquireException.
    FeatureFinder(Device* pDev, const std::string& path) : m_locator(pDev, dmltSetting, "Base") {
        m_locator.bindSearchBase(m_locator.searchbase_id(), path);
    }
    // Handle -1 or an invalid component gives a default Component, which callers test with
    // isValid.
    Component Find(const std::string& name) const {
        const HOBJ h = m_locator.findComponent(name, 0, INT_MAX);
        Component comp;
        if (h != -1 && Component(h).isValid()) {
            comp = Component(h);
        }
        return comp;
    }

private:
    DeviceComponentLocator m_locator;
};

// Enters the wizard when every required feature is valid: the set holds the list of the first required feature,
// the required ones and every valid optional one.
void EnterWizard(DeviceData* pData, TWizardIDs id, const FeatureFinder& finder,
                 const std::vector<std::string>& required, const std::vector<std::string>& optional) {
    // The first missing required feature aborts, leaving any existing entry for id as it was; an
    // empty required list adds nothing either. Example for LUT: LUTEnable, LUTIndex and LUTValue
    // valid and LUTSelector missing give a set of the parent list plus those three.
    std::set<HOBJ> features;
    std::vector<Component> found;
    for (const std::string& name : required) {
        Component comp = finder.Find(name);
        if (!comp.isValid()) {
            return;
        }
        found.push_back(comp);
    }
    if (found.empty()) {
        return;
    }
    DevicePropertyHandler::AddFeatureToSetIfValid(features, found.front().parent());
    for (const Component& comp : found) {
        features.insert(comp.hObj());
    }
    for (const std::string& name : optional) {
        DevicePropertyHandler::AddFeatureToSetIfValid(features, finder.Find(name));
    }
    // Replaces any earlier entry for the same id.
    pData->supportedWizards[id] = features;
}

// Lower-casing makes the manufacturer comparison case-insensitive.
wxString Lower(const std::string& text) {
    return wxString::FromUTF8(text.c_str()).Lower();
}
} // namespace

// Rebuilds the wizard map from scratch. Each group of wizards sits in its own try block, so a
// missing path only drops the wizards of that group.
void DevicePropertyHandler::CheckForWizards(Device* pDev, DeviceData* pData) {
    pData->supportedWizards.clear();
    const bool boGenICam = pDev->interfaceLayout.isValid() && pDev->interfaceLayout.read() == dilGenICam;
    // Lens control: GenICam layout only.
    if (boGenICam) {
        try {
            FeatureFinder finder(pDev, "Camera/GenICam/tzLensControl");
            EnterWizard(pData, wizLensControl, finder, {"tzDriveSelector"},
                        {"tzIrisType", "tzIrisMode", "tzIrisSignalLevelMin", "tzIrisSignalLevelMax", "tzDriveForward@i",
                         "tzDriveBackward@i", "tzDriveDuration", "tzDriveLevel"});
        } catch (const OstaraAcquireException&) {
        }
    }
    try {
        FeatureFinder finder(pDev, "Camera/GenICam");
        // LUT control: the list and LUTEnable, LUTIndex, LUTSelector (if valid), LUTValue.
        EnterWizard(pData, wizLUTControl, finder, {"LUTEnable", "LUTIndex", "LUTValue"}, {"LUTSelector"});
        EnterWizard(pData, wizSequencerControl, finder, {"SequencerSetSelector", "SequencerSetNext", "SequencerMode"},
                    {"SequencerConfigurationMode", "SequencerFeatureSelector", "SequencerFeatureEnable",
                     "SequencerSetSave@i", "SequencerSetLoad@i", "SequencerSetActive", "SequencerSetStart",
                     "SequencerPathSelector", "SequencerTriggerSource", "SequencerTriggerActivation"});
        EnterWizard(pData, wizFileAccessControl, finder,
                    {"FileSelector", "FileOperationSelector", "FileOperationExecute@i", "FileOpenMode",
                     "FileAccessBuffer", "FileAccessOffset", "FileAccessLength", "FileOperationStatus",
                     "FileOperationResult"},
                    {"FileSize"});
    } catch (const OstaraAcquireException&) {
        // No GenICam tree: none of these wizards.
    }
    try {
        FeatureFinder finder(pDev, "ImageProcessing");
        EnterWizard(pData, wizColorCorrection, finder,
                    {"ColorTwistInputCorrectionMatrixEnable", "ColorTwistInputCorrectionMatrixMode",
                     "ColorTwistInputCorrectionMatrixRow0", "ColorTwistInputCorrectionMatrixRow1",
                     "ColorTwistInputCorrectionMatrixRow2", "ColorTwistEnable", "ColorTwistRow0", "ColorTwistRow1",
                     "ColorTwistRow2", "ColorTwistOutputCorrectionMatrixEnable", "ColorTwistOutputCorrectionMatrixMode",
                     "ColorTwistOutputCorrectionMatrixRow0", "ColorTwistOutputCorrectionMatrixRow1",
                     "ColorTwistOutputCorrectionMatrixRow2", "ColorTwistResultingMatrixRow0",
                     "ColorTwistResultingMatrixRow1", "ColorTwistResultingMatrixRow2"},
                    {});
        // Colour correction found in image processing is widened by the GenICam colour
        // transformation list and its four features, and only when all four are valid.
        auto it = pData->supportedWizards.find(wizColorCorrection);
        if (it != pData->supportedWizards.end() && boGenICam) {
            try {
                FeatureFinder genicam(pDev, "Camera/GenICam");
                std::vector<Component> transformation;
                for (const char* name : {"ColorTransformationSelector", "ColorTransformationEnable",
                                         "ColorTransformationValueSelector", "ColorTransformationValue"}) {
                    transformation.push_back(genicam.Find(name));
                }
                bool boAllValid = true;
                for (const Component& comp : transformation) {
                    boAllValid = boAllValid && comp.isValid();
                }
                if (boAllValid) {
                    AddFeatureToSetIfValid(it->second, transformation.front().parent());
                    for (const Component& comp : transformation) {
                        it->second.insert(comp.hObj());
                    }
                }
            } catch (const OstaraAcquireException&) {
            }
        }
    } catch (const OstaraAcquireException&) {
    }
    // Quick set-up: the maker's GenICam cameras of two families, or any camera of the older family.
    const std::string product = pDev->product.isValid() ? pDev->product.read() : std::string();
    const std::string manufacturer = pDev->manufacturer.isValid() ? pDev->manufacturer.read() : std::string();
    // Quick setup needs one of two product substrings, a matching manufacturer and the GenICam
    // layout. A product containing the shorter substring tested on the next line qualifies on that
    // alone.
    const bool boFirstTest =
        (product.find("tzKestrel3") != std::string::npos || product.find("tzOsprey-X") != std::string::npos) &&
        Lower(manufacturer).Contains(wxT("orvane optics")) && boGenICam;
    if (boFirstTest || product.find("tzKestrel") != std::string::npos) {
        // The set stays empty: for this wizard only the presence of the key matters.
        pData->supportedWizards[wizQuickSetup] = std::set<HOBJ>();
    }
}

// False when no device is active.
bool DevicePropertyHandler::DoesActiveDeviceSupportWizard(TWizardIDs id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pActiveDeviceData &&
           m_pActiveDeviceData->supportedWizards.find(id) != m_pActiveDeviceData->supportedWizards.end();
}

// Returns a copy, so the caller can use it after the lock is released.
WizardFeatureMap DevicePropertyHandler::GetActiveDeviceSupportedWizards() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pActiveDeviceData ? m_pActiveDeviceData->supportedWizards : WizardFeatureMap();
}

namespace {
// Each out pointer is optional; a null pData writes null to every pointer that was given.
void FillOuts(DeviceData* pData, FunctionInterface** ppFI, Statistics** ppStatistics, CaptureThread** ppThread) {
    if (ppFI) {
        *ppFI = pData ? pData->pFuncInterface.get() : nullptr;
    }
    if (ppStatistics) {
        *ppStatistics = pData ? pData->pStatistics.get() : nullptr;
    }
    if (ppThread) {
        *ppThread = pData ? pData->pThread.get() : nullptr;
    }
}
} // namespace

// Without an active device the out pointers are not written at all, so callers should initialise
// them.
Device* DevicePropertyHandler::GetActiveDevice(FunctionInterface** ppFI, Statistics** ppStatistics,
                                               CaptureThread** ppThread) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pActiveDeviceData) {
        FillOuts(m_pActiveDeviceData, ppFI, ppStatistics, ppThread);
    }
    return m_pActiveDevice;
}

// Returns false for an unmapped device and leaves the out pointers untouched.
bool DevicePropertyHandler::GetDeviceData(Device* pDev, FunctionInterface** ppFI, Statistics** ppStatistics,
                                          CaptureThread** ppThread) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(pDev);
    if (it == m_devices.end()) {
        return false;
    }
    FillOuts(it->second.get(), ppFI, ppStatistics, ppThread);
    return true;
}

// Returns a copy of the bound property, or an unbound default when no device is active or the
// device was closed.
Property DevicePropertyHandler::GetActiveDeviceAcquisitionMode() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pActiveDeviceData ? m_pActiveDeviceData->acquisitionMode : Property();
}

EnumPropertyI64<int64_type> DevicePropertyHandler::GetActiveDeviceAcquisitionFrameCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pActiveDeviceData ? m_pActiveDeviceData->acquisitionFrameCount : EnumPropertyI64<int64_type>();
}

EnumPropertyI64<int64_type> DevicePropertyHandler::GetActiveDeviceAcquisitionMemoryFrameCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pActiveDeviceData ? m_pActiveDeviceData->acquisitionMemoryFrameCount : EnumPropertyI64<int64_type>();
}
