/*
 * Implements the Direct3D 8 entry point and the object it returns. Direct3DCreate8 reads the
 * configuration from two environment variables, builds the adapters in the order listed, and hands
 * them to a Direct3D8 object that owns them. That object checks adapter numbers, pointers and
 * device flags itself and leaves the rest to the chosen adapter. A bad setting does not stop
 * creation: it is reported on stderr and reduces what is offered.
 */
#include "platform/d3d8/Runtime.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <variant>

#include "common/EchoedValue.h"
#include "platform/d3d8/Adapter.h"
#include "platform/d3d8/RefCounted.h"
#include "platform/d3d8/ReuseProfile.h"

namespace ardentis::d3d8 {

namespace {

std::string Trimmed(std::string text) {
  // The argument is an unsigned char because std::isspace is undefined for negative values, which
  // a plain char may hold for bytes above 127.
  auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && isSpace(text.back())) {
    text.pop_back();
  }
  std::size_t first = 0;
  while (first < text.size() && isSpace(text[first])) {
    ++first;
  }
  return text.substr(first);
}

std::string Lowercase(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Must stay in lower case, since it is compared with the lowercased setting.
constexpr std::string_view kProfilePrefix = "profile:";

// A cache larger than the program takes is no setting for the software device.
bool FitsTheSoftwareDevice(const reuse::ReuseModel& model) {
  // Only configs with a size member are limited; the requires test lets one generic lambda serve
  // the kinds that have none, and those pass.
  const auto fits = [](const auto& config) {
    if constexpr (requires { config.size; }) {
      return config.size <= kMaxSoftwareCacheSize;
    } else {
      return true;
    }
  };
  // Each layout has to fit by itself: one model that is too large refuses the pair.
  if (const auto* layouts = std::get_if<reuse::LayoutConfig>(&model)) {
    return std::visit(fits, layouts->own) && std::visit(fits, layouts->shared);
  }
  return std::visit(fits, model);
}

// An adapter's number is its index in adapters_, which does not change after construction. The
// object starts with one reference, held by the caller, and its destructor is private so that it
// ends through Release.
class Direct3D8 final : public RefCounted<IDirect3D8> {
 public:
  explicit Direct3D8(std::vector<std::unique_ptr<Adapter>> adapters)
      : adapters_(std::move(adapters)) {}

  UINT GetAdapterCount() override { return static_cast<UINT>(adapters_.size()); }

  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* identifier) override {
    if (adapter >= adapters_.size() || identifier == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    adapters_[adapter]->GetIdentifier(*identifier);
    return D3D_OK;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter >= adapters_.size() || mode == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *mode = adapters_[adapter]->DesktopMode();
    return D3D_OK;
  }

  UINT GetAdapterModeCount(UINT adapter) override {
    // This method returns a count and not an HRESULT, so an unknown adapter simply has 0 modes.
    return adapter < adapters_.size() ? static_cast<UINT>(adapters_[adapter]->Modes().size()) : 0;
  }

  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override {
    // The adapter number is tested first because the last test already indexes adapters_ with it.
    if (adapter >= adapters_.size() || displayMode == nullptr ||
        mode >= adapters_[adapter]->Modes().size()) {
      return D3DERR_INVALIDCALL;
    }
    *displayMode = adapters_[adapter]->Modes()[mode];
    return D3D_OK;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
    if (adapter >= adapters_.size() || caps == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    // An adapter that exists but lacks the device type answers D3DERR_NOTAVAILABLE, which callers
    // can tell from the D3DERR_INVALIDCALL of a bad argument.
    if (!adapters_[adapter]->HasDeviceType(type)) {
      return D3DERR_NOTAVAILABLE;
    }
    *caps = adapters_[adapter]->Caps(type, adapter);
    return D3D_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                          D3DFORMAT backBufferFormat, BOOL windowed) override {
    if (adapter >= adapters_.size()) {
      return D3DERR_INVALIDCALL;
    }
    if (!adapters_[adapter]->HasDeviceType(type)) {
      return D3DERR_NOTAVAILABLE;
    }
    return adapters_[adapter]->CheckDeviceType(type, displayFormat, backBufferFormat, windowed);
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override {
    // The output pointer is checked and cleared before anything else, so that each later refusal
    // leaves the caller with a null device.
    if (device == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    if (adapter >= adapters_.size() || parameters == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    if (!adapters_[adapter]->HasDeviceType(type)) {
      return D3DERR_NOTAVAILABLE;
    }
    const DWORD processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one of the three processing flags must be set. Software and hardware together, for
    // instance, leave a value equal to none of the three and are refused, as is no flag at all.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
      return D3DERR_INVALIDCALL;
    }
    const D3DCAPS8 caps = adapters_[adapter]->Caps(type, adapter);
    // Hardware and mixed processing both need an adapter that transforms and lights in hardware;
    // software processing is open to every adapter.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0) {
      return D3DERR_INVALIDCALL;
    }
    // A pure device goes only with hardware processing, so mixed is refused here even where the
    // adapter has the pure-device capability.
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) != 0 &&
        (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING ||
         (caps.DevCaps & D3DDEVCAPS_PUREDEVICE) == 0)) {
      return D3DERR_INVALIDCALL;
    }
    return adapters_[adapter]->CreateDevice(type, adapter, focusWindow, behaviorFlags, *parameters,
                                            device);
  }

 private:
  ~Direct3D8() override = default;

  std::vector<std::unique_ptr<Adapter>> adapters_;
};

}  // namespace

// Names are kept in the order given, repeats included. An unknown name makes the result false but
// does not stop the loop, so adapters still receives all the recognised ones; only the first
// unknown name is reported.
bool ParseAdapterList(const char* text, std::vector<AdapterKind>& adapters, std::string& error) {
  adapters.clear();
  error.clear();
  std::string value = text != nullptr ? Lowercase(Trimmed(text)) : std::string();
  // Unset or empty: the default, as for the other variables.
  if (value.empty()) {
    adapters = {AdapterKind::Gl, AdapterKind::Software};
    return true;
  }
  // An empty list that counts as success, unlike an unset variable, which gives the default pair.
  // It works only as the whole value: inside a list, none is an unknown name.
  if (value == "none") {
    return true;
  }
  std::size_t start = 0;
  // The bound is inclusive so that the empty name after a trailing comma is seen. For \"gl,\" the
  // second pass starts at 3, the size, finds an empty name and reports it; start then becomes 4
  // and the loop ends.
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string::npos) {
      comma = value.size();
    }
    std::string name = Trimmed(value.substr(start, comma - start));
    if (name == "gl") {
      adapters.push_back(AdapterKind::Gl);
    } else if (name == "software") {
      adapters.push_back(AdapterKind::Software);
    } else if (error.empty()) {
      error = "ARDENTIS_ADAPTERS lists gl and software, separated by commas, not '" +
              EchoedValue(name) + "'";
    }
    start = comma + 1;
  }
  return error.empty();
}

bool ParseVertexCacheSetting(const char* text, reuse::ReuseModel& config, std::string& error) {
  // Set before anything is parsed, so config holds the default both for an empty setting and after
  // a failure.
  config = kDefaultSoftwareVertexCache;
  error.clear();
  const std::string value = text != nullptr ? Lowercase(Trimmed(text)) : std::string();
  if (value.empty()) {
    return true;
  }
  // The prefix is matched in any letter case through value, while the path is cut from the
  // original text. Lowercasing keeps the length, so the same offset fits both. A non-empty value
  // also means that text is not null.
  if (value.starts_with(kProfilePrefix)) {
    // The file name keeps its letter case.
    const std::string path = Trimmed(text).substr(kProfilePrefix.size());
    const std::string head = "ARDENTIS_SOFTWARE_VCACHE profile:FILE.json: ";
    if (path.empty()) {
      error = head + "the file name is missing, in '" + EchoedValue(text) + "'";
      return false;
    }
    try {
      const reuse::ReuseModel model = ReadReuseProfile(path).Model();
      // A profile can be well formed and still describe a cache this device does not take, so it
      // passes the same size test as a model typed directly.
      if (!FitsTheSoftwareDevice(model)) {
        error = head + "'" + EchoedValue(path, kMaxEchoedPathBytes) + "' holds the model '" +
                EchoedValue(reuse::FormatReuseModel(model)) +
                "', whose cache is larger than the software adapter's 256 entries";
        return false;
      }
      config = model;
      return true;
    } catch (const ReuseProfileError& refused) {
      // Reason is used and not what(), because the message already names the path.
      error =
          head + "cannot use '" + EchoedValue(path, kMaxEchoedPathBytes) + "': " + refused.Reason();
      return false;
    }
  }
  const reuse::ReuseModelParse parse = reuse::ParseReuseModel(value);
  // Parsing alone is not enough: a model that parses but is too large also goes on to the error
  // messages below.
  if (parse.model && FitsTheSoftwareDevice(*parse.model)) {
    config = *parse.model;
    return true;
  }
  // The general message spells out these kinds in full; the others say what is wrong.
  const bool spelledOut = parse.kind == reuse::ModelKind::Of<reuse::FifoConfig>() ||
                          parse.kind == reuse::ModelKind::Of<reuse::LruConfig>() ||
                          parse.kind == reuse::ModelKind::Of<reuse::NoReuseConfig>();
  // A setting whose kind was recognised gets a message about that kind's syntax; one of unknown
  // kind falls to the general message.
  if (parse.kind && !spelledOut) {
    error = "ARDENTIS_SOFTWARE_VCACHE " + std::string(parse.kind->Syntax()) + ": " + parse.error +
            ", not '" + EchoedValue(text) + "'";
  } else {
    error =
        "ARDENTIS_SOFTWARE_VCACHE must be fifo:N or lru:N with N from 1 to 256, none, or "
        "batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|direct:M][,range[=from0]], or "
        "profile:FILE.json, not '" +
        EchoedValue(text) + "'";
  }
  return false;
}

// The two settings fail differently. A faulty adapter list still offers the names it recognised,
// while a faulty cache setting marks the software adapter unavailable instead of letting it run
// with the default cache. One error string serves both, as each parser clears it first.
RuntimeConfig RuntimeConfigFromEnvironment() {
  RuntimeConfig config;
  std::string error;
  if (!ParseAdapterList(std::getenv("ARDENTIS_ADAPTERS"), config.adapters, error)) {
    std::fprintf(stderr, "ardentis: %s; offering only the adapters recognised\n", error.c_str());
  }
  if (!ParseVertexCacheSetting(std::getenv("ARDENTIS_SOFTWARE_VCACHE"), config.vertexCache,
                               error)) {
    std::fprintf(stderr, "ardentis: %s; the software adapter is not offered\n", error.c_str());
    config.softwareAvailable = false;
  }
  return config;
}

// The order of config.adapters decides the adapter numbers programs see. One Gl entry may add
// several adapters or none, and a null software adapter is left out, so later numbers move up.
// With no adapters at all the object is still created and reports a count of 0.
IDirect3D8* CreateDirect3D(const RuntimeConfig& config) {
  std::vector<std::unique_ptr<Adapter>> adapters;
  for (AdapterKind kind : config.adapters) {
    if (kind == AdapterKind::Gl) {
      for (auto& adapter : CreateGlAdapters(config)) {
        adapters.push_back(std::move(adapter));
      }
    } else if (auto adapter = CreateSoftwareAdapter(config)) {
      adapters.push_back(std::move(adapter));
    }
  }
  return new Direct3D8(std::move(adapters));
}

// CreateGlAdapters is in gl/GlAdapter.cpp.

}  // namespace ardentis::d3d8

// A version mismatch returns null before the environment is read. Otherwise each call reads the
// variables afresh and returns a new object, which the caller must Release.
extern "C" IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) {
    return nullptr;
  }
  return ardentis::d3d8::CreateDirect3D(ardentis::d3d8::RuntimeConfigFromEnvironment());
}
