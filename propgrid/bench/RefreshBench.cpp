// Cost of the periodic property grid refresh of an open virtual camera, next to the bare change counter reads that
// are the least any refresh must do. Run under Xvfb: the grids are real windows.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/propgrid/propgrid.h>
#include <wx/sizer.h>

#include "DevCtrl.h"

using namespace Ostara::acquire;

namespace {

struct Window {
    Window() {
        pFrame = new wxFrame(nullptr, wxID_ANY, wxT("refresh bench"), wxDefaultPosition, wxSize(900, 700));
        wxBoxSizer* pSizer = new wxBoxSizer(wxHORIZONTAL);
        pDriverGrid = new wxPropertyGrid(pFrame, 1);
        pDeviceGrid = new wxPropertyGrid(pFrame, 2);
        pSizer->Add(pDriverGrid, 1, wxEXPAND);
        pSizer->Add(pDeviceGrid, 1, wxEXPAND);
        pFrame->SetSizer(pSizer);
        pFrame->Show();
    }
    ~Window() {
        pHandler.reset();
        delete pFrame;
    }
    void Open(const char* serial) {
        pHandler.reset(new DevicePropertyHandler(pDriverGrid, pDeviceGrid, false, false, false));
        pHandler->SetActiveDevice(wxString(serial));
        pHandler->OpenDriver(wxString(serial), pFrame, 1);
        pHandler->ValidateTrees();
    }
    // Every tree the refresh looks at.
    std::vector<PropTree*> Trees() const {
        std::vector<PropTree*> trees;
        const DeviceData* pData = pHandler->GetActiveDeviceData();
        trees.push_back(pData->pDriverTree.get());
        trees.push_back(pData->pDeviceTree.get());
        for (const auto& pTree : pData->vDriverTrees) {
            if (pTree) {
                trees.push_back(pTree.get());
            }
        }
        return trees;
    }

    wxFrame* pFrame;
    wxPropertyGrid* pDriverGrid;
    wxPropertyGrid* pDeviceGrid;
    std::unique_ptr<DevicePropertyHandler> pHandler;
};

void BM_RefreshUnchanged(benchmark::State& state, const char* serial) {
    Window window;
    window.Open(serial);
    for (auto _ : state) {
        window.pHandler->ValidateTrees();
    }
    state.counters["items"] = static_cast<double>(GlobalDataStorage::Instance()->GetNameToFeatureMap().size());
}

// Opening a device through the handler and building its trees in the grids, then closing it again (the "Device open"
// and "Feature tree creation" lines of the log time the same work once).
void BM_OpenAndBuildTrees(benchmark::State& state, const char* serial) {
    Window window;
    window.pHandler.reset(new DevicePropertyHandler(window.pDriverGrid, window.pDeviceGrid, false, false, false));
    size_t items = 0;
    for (auto _ : state) {
        window.pHandler->SetActiveDevice(wxString(serial));
        window.pHandler->OpenDriver(wxString(serial), window.pFrame, 1);
        window.pHandler->ValidateTrees();
        state.PauseTiming();
        items = GlobalDataStorage::Instance()->GetNameToFeatureMap().size();
        window.pHandler->CloseDriver(wxString(serial));
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items);
}

// The reference: one changed counter read per tree, nothing else.
void BM_CounterReadsOnly(benchmark::State& state, const char* serial) {
    Window window;
    window.Open(serial);
    const std::vector<PropTree*> trees = window.Trees();
    for (auto _ : state) {
        unsigned int sum = 0;
        for (PropTree* pTree : trees) {
            sum += pTree->changedCounter();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// One feature changes between two refreshes.
void BM_RefreshOneChanged(benchmark::State& state, const char* serial, const char* feature) {
    Window window;
    window.Open(serial);
    PropData* pData = nullptr;
    for (const auto& entry : GlobalDataStorage::Instance()->GetNameToFeatureMap()) {
        if (entry.first.EndsWith(wxString(wxT("/")) + feature)) {
            pData = entry.second;
            break;
        }
    }
    if (!pData) {
        state.SkipWithError("feature not found");
        return;
    }
    const PropertyF prop(pData->GetComponent().hObj());
    const double low = prop.hasMinValue() ? prop.getMinValue() : 0.0;
    double value = low + 100.0;
    for (auto _ : state) {
        value = (value == low + 100.0) ? low + 200.0 : low + 100.0;
        state.PauseTiming();
        prop.write(value);
        state.ResumeTiming();
        window.pHandler->ValidateTrees();
    }
}

BENCHMARK_CAPTURE(BM_OpenAndBuildTrees, VX100001, "VX100001")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndBuildTrees, VK300001, "VK300001")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CounterReadsOnly, VX100001, "VX100001")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshUnchanged, VX100001, "VX100001")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshOneChanged, VX100001_ExposureTime, "VX100001", "ExposureTime")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CounterReadsOnly, VK300001, "VK300001")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RefreshUnchanged, VK300001, "VK300001")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    int wxArgc = 1;
    // A GUI application object, so that the toolkit connects to the display.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(wxArgc, argv)) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
