#pragma once

// Module handles and the resources embedded in a module. The program carries its bitmaps as
// byte arrays and registers them at start-up (a ResourceRegistrar next to the array); the
// companion library finds them again by module and name, the way resources are found in an
// executable image. Names are compared without regard to ASCII case, as resource names are.
// A name pointer below 0x10000 is a numeric identifier, looked up as the text "#<number>".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/win/WinTypes.h"

struct ModuleObject;
using HMODULE = ModuleObject*;
using HINSTANCE = HMODULE;

// The program's own module for nullptr; no other module is known by name, so any other
// name gives nullptr.
HMODULE GetModuleHandleA(const char* moduleName);

namespace ardentis::platform {

// The bytes of a registered resource. They belong to whoever registered them.
struct ResourceBytes {
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
};

// Registers (or replaces) a resource of a module; nullptr stands for the program's module.
// The bytes are not copied and must stay valid until the resource is unregistered. False for
// a missing name or data, or a module that is not alive.
bool RegisterResource(HMODULE module, const char* name, const void* data, std::size_t size);
// False when the module has no such resource.
bool UnregisterResource(HMODULE module, const char* name);
// The registered bytes, or nothing when the module (nullptr: the program's) has no such
// resource or is not alive.
std::optional<ResourceBytes> FindResourceBytes(HMODULE module, const char* name);

// Another module with a resource table of its own, e.g. for a test that must tell modules
// apart. Destroying it drops its resources; the program's module cannot be destroyed.
HMODULE CreateModuleObject();
void DestroyModuleObject(HMODULE module);

// Registers a resource of the program's module for as long as the object lives.
//
//   const unsigned char kLogoBmp[] = {...};
//   const ResourceRegistrar kLogoResource("LOGO_BMP", kLogoBmp, sizeof kLogoBmp);
class ResourceRegistrar {
 public:
  ResourceRegistrar(const char* name, const void* data, std::size_t size);
  ~ResourceRegistrar();
  ResourceRegistrar(const ResourceRegistrar&) = delete;
  ResourceRegistrar& operator=(const ResourceRegistrar&) = delete;

  bool Registered() const { return registered_; }

 private:
  std::string key_;  // the name as the table keeps it
  const void* data_;
  bool registered_;
};

}  // namespace ardentis::platform
