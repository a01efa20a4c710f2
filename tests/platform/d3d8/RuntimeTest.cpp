// The runtime behind Direct3DCreate8: the environment settings, the adapters it offers and
// their answers to the enumeration's queries, and device creation's checks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>

#include "platform/d3d8/Adapter.h"
#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/Runtime.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Window.h"
#include "support/DeviceHarness.h"

using namespace ardentis::d3d8;
using namespace ardentis::d3d8::harness;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  // Takes nullptr for "not set", so a test can shield itself from what the shell that runs it has
  // set. The old value is copied into a string because the pointer getenv returns may not survive
  // the setenv below.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // Kept apart from old_ because a variable set to nothing is not the same as one not set;
    // without the flag the destructor could not tell which to restore.
    hadValue_ = old != nullptr;
    if (hadValue_) {
      old_ = old;
    }
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (hadValue_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  bool hadValue_ = false;
};

using Kinds = std::vector<AdapterKind>;
constexpr AdapterKind Gl = AdapterKind::Gl;
constexpr AdapterKind Sw = AdapterKind::Software;

struct AdapterListCase {
  const char* text;
  bool valid;
  Kinds adapters;
};

class AdapterListTest : public testing::TestWithParam<AdapterListCase> {};

TEST_P(AdapterListTest, Parses) {
  const AdapterListCase& c = GetParam();
  Kinds adapters;
  std::string error;
  EXPECT_EQ(ParseAdapterList(c.text, adapters, error), c.valid) << error;
  EXPECT_EQ(adapters, c.adapters);
  EXPECT_EQ(error.empty(), c.valid);
}

// Order and repetition are kept: "software,gl" puts the software adapter first and
// "software,software" offers two. An empty entry, as in "gl,,software", makes the list invalid
// like an unknown name, but the entries around it still count. "none" gives a valid empty list by
// itself and is refused beside another name.
INSTANTIATE_TEST_SUITE_P(
    Values, AdapterListTest,
    testing::Values(AdapterListCase{nullptr, true, {Gl, Sw}},
                    // Empty means the default, as for the other variables.
                    AdapterListCase{"", true, {Gl, Sw}}, AdapterListCase{" \t", true, {Gl, Sw}},
                    AdapterListCase{"none", true, {}}, AdapterListCase{"software", true, {Sw}},
                    AdapterListCase{"gl", true, {Gl}},
                    AdapterListCase{"software,gl", true, {Sw, Gl}},
                    AdapterListCase{" software , GL ", true, {Sw, Gl}},
                    AdapterListCase{"software,software", true, {Sw, Sw}},
                    // Names not recognised are reported; the others are still offered.
                    AdapterListCase{"software,vulkan", false, {Sw}},
                    AdapterListCase{"gl,,software", false, {Gl, Sw}},
                    AdapterListCase{"none,software", false, {Sw}}));

TEST(AdapterList, ABadNameIsEchoedPrintableAndShort) {
  Kinds adapters;
  std::string error;
  // The echo stops after 64 bytes of the name: v, k, the control byte and 61 of the 5000 x. The
  // control byte counts once though it is shown as four characters, and "..." marks the cut.
  const std::string text = "software,vk\x07" + std::string(5000, 'x');
  EXPECT_FALSE(ParseAdapterList(text.c_str(), adapters, error));
  EXPECT_EQ(error, "ARDENTIS_ADAPTERS lists gl and software, separated by commas, not 'vk\\x07" +
                       std::string(61, 'x') + "...'");
}

using ardentis::reuse::ReuseModel;

struct VertexCacheCase {
  const char* text;
  bool valid;
  ReuseModel config;
};

ReuseModel Fifo(std::uint32_t size) {
  return ardentis::reuse::FifoConfig{size};
}
ReuseModel Lru(std::uint32_t size) {
  return ardentis::reuse::LruConfig{size};
}
const ReuseModel NoCache = ardentis::reuse::NoReuseConfig{};

// A 0 for distinct or whole stands for an option that the text leaves out.
ReuseModel Batches(std::uint32_t indices, std::uint32_t distinct = 0, std::uint32_t whole = 0) {
  return ardentis::reuse::BatchConfig{indices, distinct, whole};
}

class VertexCacheSettingTest : public testing::TestWithParam<VertexCacheCase> {};

TEST_P(VertexCacheSettingTest, Parses) {
  const VertexCacheCase& c = GetParam();
  // Starts as a model no row expects, so a parser that returned true without writing its result
  // would be caught.
  ReuseModel config = Lru(99);
  std::string error;
  EXPECT_EQ(ParseVertexCacheSetting(c.text, config, error), c.valid) << error;
  EXPECT_EQ(error.empty(), c.valid);
  if (c.valid) {
    EXPECT_EQ(config, c.config);
  } else {
    // Invalid rows need a text that is not null and is short enough to be quoted in full.
    EXPECT_NE(error.find(c.text), std::string::npos) << "the message quotes the value";
  }
}

// The rows sit on both sides of the limits: 256 entries pass and 257 do not. A batch length must
// be a multiple of 3 up to 65535, so 95 fails by its remainder while 65538, which is 3 × 21846,
// fails by its size. Signs, trailing characters, a repeated option and a trailing comma are
// refused rather than ignored.
INSTANTIATE_TEST_SUITE_P(
    Values, VertexCacheSettingTest,
    testing::Values(
        VertexCacheCase{nullptr, true, Fifo(16)}, VertexCacheCase{"", true, Fifo(16)},
        VertexCacheCase{"fifo:16", true, Fifo(16)}, VertexCacheCase{"fifo:1", true, Fifo(1)},
        VertexCacheCase{"fifo:256", true, Fifo(256)}, VertexCacheCase{"lru:24", true, Lru(24)},
        VertexCacheCase{"LRU:8", true, Lru(8)}, VertexCacheCase{"none", true, NoCache},
        VertexCacheCase{"fifo:0", false, {}}, VertexCacheCase{"fifo:257", false, {}},
        VertexCacheCase{"lru:1000", false, {}}, VertexCacheCase{"fifo:", false, {}},
        VertexCacheCase{"fifo", false, {}}, VertexCacheCase{"lru:-4", false, {}},
        VertexCacheCase{"lru:+4", false, {}}, VertexCacheCase{"lru:4x", false, {}},
        VertexCacheCase{"random:4", false, {}}, VertexCacheCase{"fifo:16:2", false, {}},
        VertexCacheCase{"none:4", false, {}},
        // The batch model, in any letter case, its options in any order.
        VertexCacheCase{"batch:96", true, Batches(96)},
        VertexCacheCase{"batch:3", true, Batches(3)},
        VertexCacheCase{"batch:65535", true, Batches(65535)},
        VertexCacheCase{"batch:96,distinct=32", true, Batches(96, 32)},
        VertexCacheCase{" Batch:1023,WHOLE=4095 ", true, Batches(1023, 0, 4095)},
        VertexCacheCase{"BATCH:384,whole=9000,Distinct=64", true, Batches(384, 64, 9000)},
        VertexCacheCase{"batch", false, {}}, VertexCacheCase{"batch:", false, {}},
        VertexCacheCase{"batch:0", false, {}}, VertexCacheCase{"batch:95", false, {}},
        VertexCacheCase{"batch:65538", false, {}}, VertexCacheCase{"batch:-96", false, {}},
        VertexCacheCase{"batch:96,distinct=2", false, {}},
        VertexCacheCase{"batch:96,distinct=", false, {}},
        VertexCacheCase{"batch:96,whole=2", false, {}},
        VertexCacheCase{"batch:96,whole=16777216", false, {}},
        VertexCacheCase{"batch:96,size=4", false, {}},
        VertexCacheCase{"batch:96,distinct=32,distinct=40", false, {}},
        VertexCacheCase{"batch:96,", false, {}}));

TEST(VertexCacheSetting, ABadValueIsEchoedPrintableAndShortWithWhatIsWrong) {
  ReuseModel config;
  std::string error;
  EXPECT_FALSE(ParseVertexCacheSetting("batch:95", config, error));
  EXPECT_EQ(error,
            "ARDENTIS_SOFTWARE_VCACHE "
            "batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|direct:M][,range[=from0]]: the "
            "batch "
            "length must be a "
            "multiple of 3 from 3 to 65535, not 'batch:95'");
  EXPECT_EQ(config, Fifo(16));
  EXPECT_FALSE(ParseVertexCacheSetting("batch:96,whole=1", config, error));
  EXPECT_NE(error.find("whole= takes a number of indices from 3 to 16777215"), std::string::npos)
      << error;
  // The [ ends the hex escape, so \x1b is one byte. The echo has 64 bytes again: five for "fifo:",
  // one for the control byte, three for "[2J" and 55 nines.
  const std::string text = "fifo:\x1b[2J" + std::string(5000, '9');
  EXPECT_FALSE(ParseVertexCacheSetting(text.c_str(), config, error));
  EXPECT_EQ(error,
            "ARDENTIS_SOFTWARE_VCACHE must be fifo:N or lru:N with N from 1 to 256, none, or "
            "batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|direct:M][,range[=from0]], or "
            "profile:FILE.json, not 'fifo:\\x1B[2J" +
                std::string(55, '9') + "...'");
}

TEST(RuntimeConfig, ABadCacheSettingLeavesTheSoftwareDeviceOutAndSaysWhy) {
  // Both guards must stand before the configuration is read, as it takes the variables at the time
  // of the call.
  ScopedEnvironment cache("ARDENTIS_SOFTWARE_VCACHE", "fifo:999");
  ScopedEnvironment adapters("ARDENTIS_ADAPTERS", "software");
  // Each capture has to be ended with GetCapturedStderr. Output in between does not reach the test
  // log, so the checks below print the message themselves.
  testing::internal::CaptureStderr();
  RuntimeConfig config = RuntimeConfigFromEnvironment();
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(config.softwareAvailable);
  EXPECT_NE(message.find("fifo:999"), std::string::npos) << message;
  EXPECT_NE(message.find("software adapter is not offered"), std::string::npos) << message;

  ComPtr<IDirect3D8> direct3d = ComPtr<IDirect3D8>::Adopt(CreateDirect3D(config));
  // The runtime is still created, with an empty list: a bad setting takes away the adapter, not
  // the object.
  EXPECT_EQ(direct3d->GetAdapterCount(), 0u);
}

// profile: reads the model from a JSON document; the file name keeps its letter case, and a
// file that holds no profile the software device can run is refused as any bad value is.
TEST(VertexCacheSetting, AProfileIsTheModelOfItsDocument) {
  // The process number keeps apart test processes that run at the same time.
  const std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("RuntimeProfile_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const std::string& own, const std::string& shared) {
    // The stream is a temporary: it is destroyed, and so flushed and closed, at the end of this
    // statement, before the path is returned to a reader.
    std::ofstream(dir / name) << R"({"counted": {"layouts": {"own": {"model": ")" << own
                              << R"("}, "shared": {"model": ")" << shared << R"("}}}})";
    return (dir / name).string();
  };
  // The letter case of the file name matters: the table below also asks for llvmpipe.json, which
  // must be missing.
  const std::string llvmpipe = write("Llvmpipe.JSON", "batch:1023,cache=direct:256",
                                     "batch:1023,whole=4095,range,cache=direct:256");
  // A valid profile that this device cannot run: its 300 entries are above the 256 of the software
  // adapter. In bad.json, distinct=2 is below the least value, 3, so there the document itself is
  // refused.
  const std::string large = write("large.json", "fifo:300", "fifo:300");
  const std::string bad = write("bad.json", "fifo:16", "batch:96,distinct=2");
  const ReuseModel expected =
      *ardentis::reuse::ParseReuseModel(
           "own=batch:1023,cache=direct:256;shared=batch:1023,whole=4095,range,cache=direct:256")
           .model;
  struct Case {
    std::string text;
    std::string error;  // empty when valid
  };
  const std::string head = "ARDENTIS_SOFTWARE_VCACHE profile:FILE.json: ";
  // The second row shows that blanks around the value are dropped and the keyword is read in any
  // letter case, while the path after it is left as it stands.
  const Case cases[] = {
      {"profile:" + llvmpipe, ""},
      {" PROFILE:" + llvmpipe + "\t", ""},
      {"profile:", head + "the file name is missing, in 'profile:'"},
      {"profile:" + (dir / "llvmpipe.json").string(),
       head + "cannot use '" + (dir / "llvmpipe.json").string() + "': No such file or directory"},
      {"profile:" + dir.string(), head + "cannot use '" + dir.string() + "': it is a directory"},
      {"profile:" + bad, head + "cannot use '" + bad +
                             "': counted.layouts.shared.model 'batch:96,distinct=2': "
                             "distinct= takes a number of vertices from 3 to 65535"},
      {"profile:" + large, head + "'" + large +
                               "' holds the model 'fifo:300', whose cache is larger than the "
                               "software adapter's 256 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReuseModel config = Lru(99);
    std::string error;
    EXPECT_EQ(ParseVertexCacheSetting(c.text.c_str(), config, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    // On failure the result is the default, Fifo(16), and neither the Lru(99) from before nor half
    // of a profile.
    EXPECT_EQ(config, c.error.empty() ? expected : Fifo(16));
  }
  std::filesystem::remove_all(dir);
}

TEST(RuntimeConfig, AProfileThatCannotBeReadLeavesTheSoftwareDeviceOut) {
  const std::string path = testing::TempDir() + "/no-such-profile.json";
  ScopedEnvironment cache("ARDENTIS_SOFTWARE_VCACHE", ("profile:" + path).c_str());
  ScopedEnvironment adapters("ARDENTIS_ADAPTERS", "software");
  testing::internal::CaptureStderr();
  const RuntimeConfig config = RuntimeConfigFromEnvironment();
  // Compares the whole output, so a second message, or the same one printed twice, would fail the
  // test as well.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ardentis: ARDENTIS_SOFTWARE_VCACHE profile:FILE.json: cannot use '" + path +
                "': No such file or directory; the software adapter is not offered\n");
  EXPECT_FALSE(config.softwareAvailable);
}

TEST(RuntimeConfig, DefaultsWhenNothingIsSet) {
  // Passing nullptr removes the variables, so a setting in the environment of the test run cannot
  // change the defaults looked at here.
  ScopedEnvironment cache("ARDENTIS_SOFTWARE_VCACHE", nullptr);
  ScopedEnvironment adapters("ARDENTIS_ADAPTERS", nullptr);
  RuntimeConfig config = RuntimeConfigFromEnvironment();
  EXPECT_TRUE(config.softwareAvailable);
  EXPECT_EQ(config.adapters, (Kinds{Gl, Sw}));
  EXPECT_EQ(config.vertexCache, Fifo(16));
}

TEST(Direct3DCreate8, AcceptsOnlyVersion120) {
  ScopedEnvironment adapters("ARDENTIS_ADAPTERS", "software");
  // 119 and 121 are the neighbours of the accepted value: the check is for equality, not for a
  // minimum.
  for (UINT version : {0u, 119u, 121u, 220u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Direct3DCreate8(version), nullptr) << version;
  }
  IDirect3D8* direct3d = Direct3DCreate8(120);
  ASSERT_NE(direct3d, nullptr);
  // AddRef and Release return the count after the change. Getting 2 here shows that creation
  // handed out exactly one reference, and the 0 at the end that nothing else held the object.
  EXPECT_EQ(direct3d->AddRef(), 2u);
  EXPECT_EQ(direct3d->Release(), 1u);
  EXPECT_EQ(direct3d->Release(), 0u);
}

struct AdapterCountCase {
  const char* adapters;
  const char* cache;
  UINT count;
};

class AdapterCountTest : public testing::TestWithParam<AdapterCountCase> {};

TEST_P(AdapterCountTest, OffersTheListedAdapters) {
  ScopedEnvironment adapters("ARDENTIS_ADAPTERS", GetParam().adapters);
  ScopedEnvironment cache("ARDENTIS_SOFTWARE_VCACHE", GetParam().cache);
  // The captured text is thrown away; this just keeps the message about a bad cache setting out of
  // the log.
  testing::internal::CaptureStderr();
  ComPtr<IDirect3D8> direct3d = ComPtr<IDirect3D8>::Adopt(Direct3DCreate8(D3D_SDK_VERSION));
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(direct3d);
  // Each `gl` in the list adds the OpenGL adapters of this machine.
  std::vector<AdapterKind> kinds;
  std::string error;
  ParseAdapterList(GetParam().adapters, kinds, error);
  // Asks the machine how many OpenGL adapters it has, possibly none, and takes them once for each
  // gl in the list. With one such adapter and no list set, which means gl and software, the total
  // is 1 + 1 = 2.
  const auto gl = static_cast<UINT>(CreateGlAdapters(RuntimeConfig{}).size() *
                                    std::count(kinds.begin(), kinds.end(), AdapterKind::Gl));
  EXPECT_EQ(direct3d->GetAdapterCount(), GetParam().count + gl);
}

// The counts leave out the OpenGL adapters, which depend on the machine.
INSTANTIATE_TEST_SUITE_P(Values, AdapterCountTest,
                         testing::Values(AdapterCountCase{nullptr, nullptr, 1},
                                         AdapterCountCase{"software", "lru:24", 1},
                                         AdapterCountCase{"gl", nullptr, 0},
                                         AdapterCountCase{"", nullptr, 1},  // the default
                                         AdapterCountCase{"none", nullptr, 0},
                                         AdapterCountCase{"software,software", "none", 2},
                                         AdapterCountCase{"software", "lifo:3", 0}));

class SoftwareAdapterTest : public testing::Test {
 protected:
  // Made afresh for each test. With the software adapter as the only one, adapter 0 is that one
  // and adapter 1 does not exist, which the tests use as their bad number.
  ComPtr<IDirect3D8> direct3d = ComPtr<IDirect3D8>::Adopt(CreateDirect3D(SoftwareOnly()));
};

TEST_F(SoftwareAdapterTest, IdentifiesItself) {
  D3DADAPTER_IDENTIFIER8 identifier;
  // Filled with a pattern that is not zero, so the strings compare equal only if the call writes
  // their terminating zeros itself.
  std::memset(&identifier, 0xCC, sizeof identifier);
  ASSERT_EQ(direct3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
  EXPECT_STREQ(identifier.Description, "Ardentis Software Adapter");
  EXPECT_STREQ(identifier.Driver, "libardentis_d3d8.so");
  // The upper half of HighPart is the first of the version's four numbers.
  EXPECT_EQ(identifier.DriverVersion.u.HighPart >> 16, 1);
  EXPECT_EQ(direct3d->GetAdapterIdentifier(1, 0, &identifier), D3DERR_INVALIDCALL);
  EXPECT_EQ(direct3d->GetAdapterIdentifier(0, 0, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareAdapterTest, ModeListHasCommonSizesInBothFormatsAndTwoRefreshRates) {
  D3DDISPLAYMODE desktop{};
  ASSERT_EQ(direct3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
  EXPECT_GE(desktop.Width, 640u);

  const UINT count = direct3d->GetAdapterModeCount(0);
  ASSERT_GT(count, 0u);
  // Two sets over the same modes, where `sizes` leaves out the refresh rate. A size listed at two
  // rates in one format adds two entries to `modes` and one to `sizes`, so a `sizes` smaller than
  // the count proves that some size has several rates.
  std::set<std::tuple<UINT, UINT, D3DFORMAT>> sizes;
  std::set<std::tuple<UINT, UINT, D3DFORMAT, UINT>> modes;
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(direct3d->EnumAdapterModes(0, i, &mode), D3D_OK);
    sizes.insert({mode.Width, mode.Height, mode.Format});
    modes.insert({mode.Width, mode.Height, mode.Format, mode.RefreshRate});
  }
  EXPECT_EQ(modes.size(), count) << "no mode is listed twice";
  EXPECT_LT(sizes.size(), count) << "some sizes come at two refresh rates";
  for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
    for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}}) {
      EXPECT_TRUE(sizes.count({w, h, format})) << w << "x" << h << " format " << format;
    }
  }
  EXPECT_TRUE(sizes.count({desktop.Width, desktop.Height, desktop.Format}));
  D3DDISPLAYMODE mode{};
  // The count is one past the last valid index.
  EXPECT_EQ(direct3d->EnumAdapterModes(0, count, &mode), D3DERR_INVALIDCALL);
  EXPECT_EQ(direct3d->GetAdapterModeCount(1), 0u);
}

TEST_F(SoftwareAdapterTest, BothDeviceTypesHaveHardwareTransformAndRenderWindowed) {
  for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
    D3DCAPS8 caps{};
    ASSERT_EQ(direct3d->GetDeviceCaps(0, type, &caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, type);
    EXPECT_EQ(caps.AdapterOrdinal, 0u);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // Agrees with device creation, which refuses D3DCREATE_PUREDEVICE in the NoPureDevice case
    // below.
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
    EXPECT_GE(caps.MaxTextureWidth, 256u);
    EXPECT_GE(caps.MaxActiveLights, 8u);
  }
  D3DCAPS8 caps{};
  // A device type that is not offered and an adapter that does not exist have different codes.
  EXPECT_EQ(direct3d->GetDeviceCaps(0, static_cast<D3DDEVTYPE>(3), &caps), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(direct3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
}

struct DeviceTypeCase {
  D3DDEVTYPE type;
  D3DFORMAT display;
  D3DFORMAT backBuffer;
  HRESULT result;
};

class CheckDeviceTypeTest : public SoftwareAdapterTest,
                            public testing::WithParamInterface<DeviceTypeCase> {};

TEST_P(CheckDeviceTypeTest, AcceptsTheRenderTargetFormats) {
  const DeviceTypeCase& c = GetParam();
  // One expected result for both: the answer must not depend on the windowed flag.
  for (BOOL windowed : {FALSE, TRUE}) {
    EXPECT_EQ(direct3d->CheckDeviceType(0, c.type, c.display, c.backBuffer, windowed), c.result);
  }
}

// Display and back buffer formats have to match: X8R8G8B8 and R5G6B5 each pass with themselves and
// are refused as a mixed pair. A8R8G8B8 is refused even with itself.
INSTANTIATE_TEST_SUITE_P(
    Values, CheckDeviceTypeTest,
    testing::Values(
        DeviceTypeCase{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3D_OK},
        DeviceTypeCase{D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3D_OK},
        DeviceTypeCase{D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3D_OK},
        DeviceTypeCase{D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3D_OK},
        DeviceTypeCase{D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, D3DERR_NOTAVAILABLE},
        DeviceTypeCase{D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        DeviceTypeCase{D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DERR_NOTAVAILABLE},
        DeviceTypeCase{static_cast<D3DDEVTYPE>(3), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                       D3DERR_NOTAVAILABLE}));

TEST_F(SoftwareAdapterTest, CheckDeviceTypeOnAMissingAdapterFails) {
  EXPECT_EQ(direct3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
            D3DERR_INVALIDCALL);
}

struct CreateDeviceCase {
  const char* name;
  UINT adapter;
  D3DDEVTYPE type;
  DWORD behavior;
  BOOL windowed;
  // 0 for width and height leaves the size to the window, in windowed mode.
  UINT width;
  UINT height;
  D3DFORMAT format;
  HRESULT result;
};

class CreateDeviceTest : public SoftwareAdapterTest,
                         public testing::WithParamInterface<CreateDeviceCase> {
 protected:
  // Runs after the test body, when the device has been released, so the window outlives the device
  // that was made on it.
  void TearDown() override { DestroyWindowObject(window); }
  HWND window = CreateWindowObject(320, 200);
};

TEST_P(CreateDeviceTest, ChecksItsArguments) {
  const CreateDeviceCase& c = GetParam();
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(window, c.width, c.height, c.format);
  parameters.Windowed = c.windowed;
  // Not null at first, so that a refused creation is seen to clear it.
  IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(0x1);
  EXPECT_EQ(direct3d->CreateDevice(c.adapter, c.type, window, c.behavior, &parameters, &device),
            c.result);
  if (c.result == D3D_OK) {
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Release(), 0u);
  } else {
    EXPECT_EQ(device, nullptr);
  }
}

// Exactly one of the first three must be given; the rows NoProcessing and TwoProcessings show the
// two ways to miss that. kPure comes on top of one and is refused.
constexpr DWORD kHardware = D3DCREATE_HARDWARE_VERTEXPROCESSING;
constexpr DWORD kSoftware = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
constexpr DWORD kMixed = D3DCREATE_MIXED_VERTEXPROCESSING;
constexpr DWORD kPure = D3DCREATE_PUREDEVICE;

// A full-screen size has to be one of the listed modes: 640 × 480 is, 641 × 480 is not. A windowed
// back buffer 100000 pixels wide is refused as too large. Windowed R5G6B5 passes though the
// desktop is X8R8G8B8, a pair that CheckDeviceType refuses. An unknown type has a code of its own,
// D3DERR_NOTAVAILABLE; the other refusals here are D3DERR_INVALIDCALL.
INSTANTIATE_TEST_SUITE_P(
    Values, CreateDeviceTest,
    testing::Values(CreateDeviceCase{"HalHardware", 0, D3DDEVTYPE_HAL, kHardware, TRUE, 0, 0,
                                     D3DFMT_X8R8G8B8, D3D_OK},
                    CreateDeviceCase{"HalSoftware", 0, D3DDEVTYPE_HAL, kSoftware, TRUE, 0, 0,
                                     D3DFMT_X8R8G8B8, D3D_OK},
                    CreateDeviceCase{"HalMixed", 0, D3DDEVTYPE_HAL, kMixed, TRUE, 0, 0,
                                     D3DFMT_X8R8G8B8, D3D_OK},
                    CreateDeviceCase{"Ref", 0, D3DDEVTYPE_REF, kHardware, TRUE, 0, 0,
                                     D3DFMT_X8R8G8B8, D3D_OK},
                    CreateDeviceCase{"Windowed16Bit", 0, D3DDEVTYPE_HAL, kHardware, TRUE, 0, 0,
                                     D3DFMT_R5G6B5, D3D_OK},
                    CreateDeviceCase{"DesktopFormat", 0, D3DDEVTYPE_HAL, kHardware, TRUE, 0, 0,
                                     D3DFMT_UNKNOWN, D3D_OK},
                    CreateDeviceCase{"Fullscreen640", 0, D3DDEVTYPE_HAL, kHardware, FALSE, 640, 480,
                                     D3DFMT_R5G6B5, D3D_OK},
                    CreateDeviceCase{"FullscreenNotAMode", 0, D3DDEVTYPE_HAL, kHardware, FALSE, 641,
                                     480, D3DFMT_R5G6B5, D3DERR_INVALIDCALL},
                    CreateDeviceCase{"NoPureDevice", 0, D3DDEVTYPE_HAL, kHardware | kPure, TRUE, 0,
                                     0, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
                    CreateDeviceCase{"NoProcessing", 0, D3DDEVTYPE_HAL, 0, TRUE, 0, 0,
                                     D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
                    CreateDeviceCase{"TwoProcessings", 0, D3DDEVTYPE_HAL, kHardware | kSoftware,
                                     TRUE, 0, 0, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
                    CreateDeviceCase{"NoSuchAdapter", 1, D3DDEVTYPE_HAL, kHardware, TRUE, 0, 0,
                                     D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
                    CreateDeviceCase{"NoSuchType", 0, static_cast<D3DDEVTYPE>(3), kHardware, TRUE,
                                     0, 0, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
                    CreateDeviceCase{"NotARenderTarget", 0, D3DDEVTYPE_HAL, kHardware, TRUE, 0, 0,
                                     D3DFMT_A4R4G4B4, D3DERR_INVALIDCALL},
                    CreateDeviceCase{"TooLarge", 0, D3DDEVTYPE_HAL, kHardware, TRUE, 100000, 10,
                                     D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL}),
    [](const testing::TestParamInfo<CreateDeviceCase>& testInfo) { return testInfo.param.name; });

TEST_F(SoftwareAdapterTest, CreateDeviceFillsTheOpenParametersWithTheWindowAndDesktop) {
  HWND window = CreateWindowObject(320, 200);
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(window, 0, 0, D3DFMT_UNKNOWN);
  parameters.BackBufferCount = 0;
  ComPtr<IDirect3DDevice8> device;
  ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, kHardware, &parameters,
                                   device.ReleaseAndGetAddressOf()),
            D3D_OK);
  // CreateDevice writes its choices back into the caller's structure: the size comes from the 320
  // × 200 window, the format from the desktop, and a count of 0 becomes 1.
  EXPECT_EQ(parameters.BackBufferWidth, 320u);
  EXPECT_EQ(parameters.BackBufferHeight, 200u);
  EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(parameters.BackBufferCount, 1u);
  // Released by hand, because the ComPtr would otherwise hold the device past the end of its
  // window.
  device = nullptr;
  DestroyWindowObject(window);
}

TEST_F(SoftwareAdapterTest, CreateDeviceRefusesMissingArgumentsAndDeadWindows) {
  HWND window = CreateWindowObject(320, 200);
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(window);
  IDirect3DDevice8* device = nullptr;
  EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, kHardware, nullptr, &device),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, kHardware, &parameters, nullptr),
            D3DERR_INVALIDCALL);
  // The same arguments are otherwise in order, so the automatic depth buffer alone causes the
  // refusal, and the code says that it is not offered rather than that the call is wrong.
  parameters.EnableAutoDepthStencil = TRUE;
  EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, kHardware, &parameters, &device),
            D3DERR_NOTAVAILABLE);
  DestroyWindowObject(window);
  // Built again to clear the depth flag set above. The handle is kept after its window is gone, so
  // the dead window is the one thing wrong with this call.
  parameters = WindowedParameters(window);
  EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, kHardware, &parameters, &device),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device, nullptr);
}

TEST_F(SoftwareAdapterTest, DevicesOutliveTheDirect3DObject) {
  HWND window = CreateWindowObject(16, 16);
  D3DPRESENT_PARAMETERS parameters = WindowedParameters(window);
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window, kHardware, &parameters, &device),
            D3D_OK);
  // Drops the reference the test has to the runtime. The calls after it work only if the device
  // holds by itself whatever it needs of it.
  direct3d = nullptr;
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device->Release(), 0u);
  DestroyWindowObject(window);
}

}  // namespace
