/*
 * Keeps a process-wide table from module and resource name to bytes owned by whoever registered
 * them. KeyOf first brings a name into its table form, then Find resolves the handle, and the
 * module's own map gives or takes the entry. One mutex guards the modules and their maps, so the
 * lock comes before Find and is held until the entry is done with. Handles are the addresses of
 * the ModuleObjects.
 */
#include "platform/win/Resource.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct ModuleObject {
  std::map<std::string, ardentis::platform::ResourceBytes> resources;
};

namespace ardentis::platform {
namespace {

struct ModuleTable {
  std::mutex mutex;
  ModuleObject program;
  std::map<HMODULE, std::unique_ptr<ModuleObject>> others;

  // The live module for a handle, nullptr standing for the program's; nullptr when dead.
  ModuleObject* Find(HMODULE module) {
    if (module == nullptr || module == &program) {
      return &program;
    }
    // The handle is only compared with the keys and never followed, so one no longer in the table
    // yields nullptr.
    auto found = others.find(module);
    return found == others.end() ? nullptr : found->second.get();
  }
};

ModuleTable& Modules() {
  // Built on first use, so a static registrar can register before main; complete before that
  // registrar's constructor ends, the table also outlives it.
  static ModuleTable table;
  return table;
}

// Values below 0x10000 in a name pointer are numeric identifiers and must not be read.
bool IsNumericName(const char* name) {
  return reinterpret_cast<std::uintptr_t>(name) < 0x10000u;
}

// The table key: ASCII upper case, numeric identifiers as "#<number>".
std::optional<std::string> KeyOf(const char* name) {
  if (name == nullptr) {
    return std::nullopt;
  }
  // Must come before the string is built, which would read memory at the number. 101 becomes
  // "#101", the key the text "#101" gets too.
  if (IsNumericName(name)) {
    std::string key(1, '#');
    key += std::to_string(reinterpret_cast<std::uintptr_t>(name));
    return key;
  }
  std::string key(name);
  if (key.empty()) {
    return std::nullopt;
  }
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return key;
}

bool UnregisterKey(HMODULE module, const std::string& key, const void* onlyIfData) {
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  ModuleObject* object = table.Find(module);
  if (object == nullptr) {
    return false;
  }
  auto found = object->resources.find(key);
  if (found == object->resources.end() ||
      (onlyIfData != nullptr && found->second.Data != onlyIfData)) {
    return false;
  }
  object->resources.erase(found);
  return true;
}

}  // namespace

bool RegisterResource(HMODULE module, const char* name, const void* data, std::size_t size) {
  std::optional<std::string> key = KeyOf(name);
  if (!key || data == nullptr) {
    return false;
  }
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  ModuleObject* object = table.Find(module);
  if (object == nullptr) {
    return false;
  }
  // A second registration under the key replaces the first. Only pointer and size are stored, so
  // data must stay valid while registered.
  object->resources[*key] = ResourceBytes{static_cast<const std::uint8_t*>(data), size};
  return true;
}

bool UnregisterResource(HMODULE module, const char* name) {
  std::optional<std::string> key = KeyOf(name);
  return key && UnregisterKey(module, *key, nullptr);
}

std::optional<ResourceBytes> FindResourceBytes(HMODULE module, const char* name) {
  std::optional<std::string> key = KeyOf(name);
  if (!key) {
    return std::nullopt;
  }
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  ModuleObject* object = table.Find(module);
  if (object == nullptr) {
    return std::nullopt;
  }
  auto found = object->resources.find(*key);
  if (found == object->resources.end()) {
    return std::nullopt;
  }
  return found->second;
}

HMODULE CreateModuleObject() {
  auto object = std::make_unique<ModuleObject>();
  // Taken before the move below empties object.
  HMODULE handle = object.get();
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  table.others.emplace(handle, std::move(object));
  return handle;
}

void DestroyModuleObject(HMODULE module) {
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  // The program's module is not in others, so its handle or nullptr removes nothing.
  table.others.erase(module);
}

// A name without a key leaves key_ empty, but registration then fails as well and the destructor
// does nothing.
ResourceRegistrar::ResourceRegistrar(const char* name, const void* data, std::size_t size)
    : key_(KeyOf(name).value_or(std::string())),
      data_(data),
      registered_(RegisterResource(nullptr, name, data, size)) {}

ResourceRegistrar::~ResourceRegistrar() {
  // Only our own registration goes; a later one under the same name stays.
  if (registered_) {
    UnregisterKey(nullptr, key_, data_);
  }
}

}  // namespace ardentis::platform

HMODULE GetModuleHandleA(const char* moduleName) {
  // Any name gets nullptr, even the program's own; only nullptr asks for the program's module.
  if (moduleName != nullptr) {
    return nullptr;
  }
  ardentis::platform::ModuleTable& table = ardentis::platform::Modules();
  return &table.program;
}
