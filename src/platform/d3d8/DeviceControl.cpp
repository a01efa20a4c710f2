/*
 * Forwards free functions that take a plain IDirect3DDevice8 pointer to the DeviceControl
 * interface of the object behind it. Each one goes through GetDeviceControl and returns false when
 * that finds nothing, so callers need not know which kind of device they hold.
 */
#include "platform/d3d8/DeviceControl.h"

namespace ardentis::d3d8 {

DeviceControl* GetDeviceControl(IDirect3DDevice8* device) {
  // The two interfaces are unrelated types, so this is a cross-cast that succeeds only if the
  // object implements both. It adds no reference: the result is usable only while the device
  // lives.
  return device == nullptr ? nullptr : dynamic_cast<DeviceControl*>(device);
}

bool GetDeviceStatistics(IDirect3DDevice8* device, DeviceStatistics* statistics) {
  DeviceControl* control = GetDeviceControl(device);
  if (control == nullptr || statistics == nullptr) {
    return false;
  }
  *statistics = control->Statistics();
  return true;
}

bool ResetDeviceStatistics(IDirect3DDevice8* device) {
  DeviceControl* control = GetDeviceControl(device);
  if (control == nullptr) {
    return false;
  }
  control->ResetStatistics();
  return true;
}

bool InjectFault(IDirect3DDevice8* device, FaultPoint point, HRESULT result, unsigned count) {
  DeviceControl* control = GetDeviceControl(device);
  if (control == nullptr) {
    return false;
  }
  control->InjectFault(point, result, count);
  return true;
}

bool ClearFaults(IDirect3DDevice8* device) {
  DeviceControl* control = GetDeviceControl(device);
  if (control == nullptr) {
    return false;
  }
  control->ClearFaults();
  return true;
}

bool SetDevicePacing(IDirect3DDevice8* device, bool on) {
  DeviceControl* control = GetDeviceControl(device);
  // False has two meanings here: the device has no control interface, or it has one but does not
  // pace.
  return control != nullptr && control->SetPacing(on);
}

bool SetShadedCounting(IDirect3DDevice8* device, bool on) {
  DeviceControl* control = GetDeviceControl(device);
  return control != nullptr && control->SetShadedCounting(on);
}

bool ReadBackBuffer(IDirect3DDevice8* device, std::vector<std::uint32_t>& pixels, UINT* width,
                    UINT* height) {
  DeviceControl* control = GetDeviceControl(device);
  // Tested before the call because both pointers are dereferenced to form the references passed
  // on.
  if (control == nullptr || width == nullptr || height == nullptr) {
    return false;
  }
  return control->ReadBackBuffer(pixels, *width, *height);
}

bool GetDriverStrings(IDirect3DDevice8* device, DriverStrings* strings) {
  DeviceControl* control = GetDeviceControl(device);
  // The order of the tests matters: strings is dereferenced only once both pointers are known to
  // be set.
  return control != nullptr && strings != nullptr && control->GetDriverStrings(*strings);
}

}  // namespace ardentis::d3d8
