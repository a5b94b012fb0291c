// Camera features with state of their own: device files, user sets, the demonstration list of every component kind,
// and the per-device storage they keep below the user storage folder.
#pragma once

#include "Driver.h"

#include <string>

namespace tzdm {

// The folder of one device's stored data ("<user storage>/devices/<serial>"); not created here.
std::string deviceStorageDir(const DeviceRecord& dev);
// Creates a folder and its parents; false when that is not possible.
bool makeStorageDirs(const std::string& path);

// The device's "UserData" list: named entries kept in a small memory of the device, stored per device (treeMutex
// held; the device list must exist).
void buildUserData(DeviceRecord& dev);

// GenICam "FileAccessControl" below the camera's GenICam root: the files "UserFile", "UserData" and
// "DeviceFirmware" with their open/read/write/close protocol (treeMutex held).
void buildFileAccess(Driver& drv, SettingNodes& s, List* genicam);

// GenICam "UserSetControl": the factory set "Default" and stored user sets (treeMutex held). Call after every other
// camera feature exists: the factory set is taken from the values as built.
void buildUserSets(Driver& drv, SettingNodes& s, List* genicam);
// Loads the user set chosen by "UserSetDefault" into a camera that was just opened (treeMutex held).
void loadPowerUpUserSet(Driver& drv);

// Features of the camera families that only some binding classes use: the device-specific "Camera" features of the
// Kestrel family and the GenICam firmware source (treeMutex held).
void addKestrelFeatures(List* camera);
void addFirmwareSource(const DeviceModel& m, List* deviceControl);

// The device-specific data list of the colour Kestrel camera: one component of every kind, flag, representation and
// method signature (treeMutex held).
void buildFeatureZoo(Driver& drv, List* list);

} // namespace tzdm
