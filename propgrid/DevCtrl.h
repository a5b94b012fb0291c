#pragma once
// The device property handler: one record per device the library reports, the property trees of the active device,
// the access objects of every open device (function interface, statistics, info, capture thread) and the wizards a
// device supports.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <wx/propgrid/propgrid.h>
#include <wx/window.h>

#include "DataConversion.h"
#include "PropTree.h"
#include "SdkIncludes.h"

class CaptureThread;

// The values are fixed: the window dispatches on them.
enum TWizardIDs {
    wizNone = 0,
    wizFileAccessControl = 1,
    wizLensControl = 2,
    wizLUTControl = 3,
    wizSequencerControl = 4,
    wizColorCorrection = 5,
    wizQuickSetup = 6
};

// Wizard -> the component handles that belong to it.
typedef std::map<TWizardIDs, std::set<HOBJ>> WizardFeatureMap;

// Everything kept per device. Created when the device is first reported, kept until the handler is destroyed.
struct DeviceData {
    DeviceData();
    ~DeviceData();
    DeviceData(const DeviceData&) = delete;
    DeviceData& operator=(const DeviceData&) = delete;

    std::unique_ptr<PropTree> pDriverTree; // "Driver", in the driver properties grid
    std::unique_ptr<PropTree> pDeviceTree; // "Device", in the device properties grid
    // The device's list trees, parallel to the handler's tree table (null where a list could not be found).
    std::vector<std::unique_ptr<PropTree>> vDriverTrees;
    std::unique_ptr<Ostara::acquire::FunctionInterface> pFuncInterface;       // null while closed
    std::unique_ptr<Ostara::acquire::Statistics> pStatistics;                 // null while closed
    std::unique_ptr<Ostara::acquire::Info> pInfo;                             // null while closed
    Ostara::acquire::Property acquisitionMode;                                // invalid while closed
    Ostara::acquire::EnumPropertyI64<int64_type> acquisitionFrameCount;       // invalid while closed
    Ostara::acquire::EnumPropertyI64<int64_type> acquisitionMemoryFrameCount; // invalid while closed
    // Capture thread of the open device; null while closed. Stopped and deleted before the device objects go.
    std::unique_ptr<CaptureThread> pThread;
    bool boLiveMode = false; // whether the thread was live when the device stopped being the active one
    WizardFeatureMap supportedWizards;
};

class DevicePropertyHandler {
public:
    enum TViewMode { vmStandard = 0, vmDeveloper = 1 };

    // One entry per tree to build for an open device.
    struct TreeProp {
        std::string featureName; // empty unless the tree is found by name
        std::string title;
        unsigned int changedCounter = 0;
        int listType = -1; // TDeviceListType, -1 when found by name
    };

    // The grids are not owned and must outlive the handler.
    DevicePropertyHandler(wxPropertyGrid* pDriverPropGrid, wxPropertyGrid* pDevicePropGrid, bool boDebugInfo,
                          bool boFullTree, bool boShowInvisible);
    ~DevicePropertyHandler();
    DevicePropertyHandler(const DevicePropertyHandler&) = delete;
    DevicePropertyHandler& operator=(const DevicePropertyHandler&) = delete;

    EDisplayFlags GetDisplayFlags() const;
    // Opens the device and builds its trees; returns the text for the log (empty when the device is missing or
    // already open). Library failures while opening propagate as exceptions.
    wxString OpenDriver(const wxString& serial, wxWindow* pParentWindow, unsigned int displayCount);
    void CloseDriver(const wxString& serial);
    void SetActiveDevice(const wxString& serial);
    void UpdateTreeMap();
    // The periodic refresh (property grid timer).
    void ValidateTrees();
    bool UpdateTree(PropTree* pTree, unsigned int& storedCounter, bool boForce);
    void ReCreateFullTree();
    void ReCreateDriverTrees();
    void SetViewMode(TViewMode mode, bool boHexIndices, bool boDisplayNames, bool boSelectorGrouping);
    TViewMode GetViewMode() const;

    bool DoesActiveDeviceSupportWizard(TWizardIDs id);
    WizardFeatureMap GetActiveDeviceSupportedWizards();
    // The active device (or null) and, when there is an active record, its objects (each out may be null).
    Ostara::acquire::Device* GetActiveDevice(Ostara::acquire::FunctionInterface** ppFI = nullptr,
                                             Ostara::acquire::Statistics** ppStatistics = nullptr,
                                             CaptureThread** ppThread = nullptr);
    bool GetDeviceData(Ostara::acquire::Device* pDev, Ostara::acquire::FunctionInterface** ppFI = nullptr,
                       Ostara::acquire::Statistics** ppStatistics = nullptr, CaptureThread** ppThread = nullptr);
    Ostara::acquire::Property GetActiveDeviceAcquisitionMode();
    Ostara::acquire::EnumPropertyI64<int64_type> GetActiveDeviceAcquisitionFrameCount();
    Ostara::acquire::EnumPropertyI64<int64_type> GetActiveDeviceAcquisitionMemoryFrameCount();

    Ostara::acquire::DeviceManager& GetDevMgr() { return m_devMgr; }
    const std::vector<TreeProp>& GetTreeArray() const { return m_vTrees; }
    PropTree* GetFullTree() const { return m_pFullTree.get(); }
    // The active record's trees (null without an active device); for the window's selection and for tests.
    const DeviceData* GetActiveDeviceData() const { return m_pActiveDeviceData; }
    wxPropertyGrid* GetDriverPropGrid() const { return m_pDriverPropGrid; }
    wxPropertyGrid* GetDevicePropGrid() const { return m_pDevicePropGrid; }

    static void AddFeatureToSetIfValid(std::set<HOBJ>& featureSet, const Ostara::acquire::Component& comp);
    static void CheckForWizards(Ostara::acquire::Device* pDev, DeviceData* pData);

private:
    typedef std::map<Ostara::acquire::Device*, std::unique_ptr<DeviceData>> DeviceMap;

    // The *Unlocked operations expect the caller to hold m_mutex.
    void UpdateTreeMapUnlocked();
    void CreateDriverTrees(Ostara::acquire::Device* pDev, DeviceData* pData);
    void DeleteDriverTrees(DeviceData* pData);
    void PrepareTreeArray();
    void PrepareTreeArrayCommon();
    void CloseDriverUnlocked(Ostara::acquire::Device* pDev);
    void CreateDeviceTrees(Ostara::acquire::Device* pDev, DeviceData* pData);
    Ostara::acquire::Device* FindDevice(const wxString& serial);
    PropTree* NewTree(HOBJ hRoot, const char* pTitle, wxPropertyGrid* pGrid);

    unsigned int m_deviceTreeChangedCounter = 0;
    unsigned int m_driverTreeChangedCounter = 0;
    unsigned int m_fullTreeChangedCounter = 0;
    bool m_boDebugInfo;
    bool m_boShowInvisible;
    int m_lastUserLevel = -1;
    std::unique_ptr<PropTree> m_pFullTree; // only with the command line option "fulltree"
    Ostara::acquire::DeviceManager m_devMgr;
    wxPropertyGrid* m_pDriverPropGrid;
    wxPropertyGrid* m_pDevicePropGrid;
    // Lock order: m_mutex before any capture thread lock. Guards m_devices, m_pActiveDevice, m_pActiveDeviceData and
    // the records.
    std::mutex m_mutex;
    DeviceMap m_devices;                                // guarded by m_mutex
    DeviceData* m_pActiveDeviceData = nullptr;          // guarded by m_mutex
    Ostara::acquire::Device* m_pActiveDevice = nullptr; // guarded by m_mutex
    TViewMode m_viewMode = vmStandard;
    bool m_boHexIndices = false;
    bool m_boDisplayNames = false;
    bool m_boSelectorGrouping = false;
    std::vector<TreeProp> m_vTrees;
};
