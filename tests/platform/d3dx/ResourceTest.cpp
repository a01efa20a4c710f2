/*
 * Checks a table of named byte blocks held per module: adding, finding, replacing and removing
 * entries, and a registrar object that ties an entry to a scope. Fixture tests run against a
 * module made in SetUp and destroyed in TearDown. The tests after them use the program module,
 * whose entries outlive a test, so whatever a registrar does not remove they unregister
 * themselves. Results are compared by address, which means a lookup has to return the registered
 * pointer itself.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/win/Resource.h"

namespace {

using ardentis::platform::CreateModuleObject;
using ardentis::platform::DestroyModuleObject;
using ardentis::platform::FindResourceBytes;
using ardentis::platform::RegisterResource;
using ardentis::platform::ResourceRegistrar;
using ardentis::platform::UnregisterResource;

// sizeof counts the terminating zero, so the blocks are 6 and 8 bytes long. Both have static
// storage, so a registered pointer stays valid after the test that used it.
const char kFirst[] = "first";
const char kSecond[] = "second!";

// Each test works in a module of its own, so the program module's table stays as it was.
class ResourceTable : public ::testing::Test {
 protected:
  void SetUp() override { module_ = CreateModuleObject(); }
  void TearDown() override { DestroyModuleObject(module_); }

  // Flattens a lookup to an address, with nullptr for a miss. As const void* it compares with the
  // char arrays by address, not by text.
  const void* Found(const char* name) {
    auto bytes = FindResourceBytes(module_, name);
    return bytes ? bytes->Data : nullptr;
  }

  HMODULE module_ = nullptr;
};

TEST_F(ResourceTable, FindsWhatWasRegisteredWithItsSize) {
  ASSERT_TRUE(RegisterResource(module_, "LOGO_BMP", kFirst, sizeof kFirst));
  auto bytes = FindResourceBytes(module_, "LOGO_BMP");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->Data, reinterpret_cast<const std::uint8_t*>(kFirst));
  EXPECT_EQ(bytes->Size, sizeof kFirst);
}

TEST_F(ResourceTable, NamesIgnoreAsciiCase) {
  ASSERT_TRUE(RegisterResource(module_, "Logo_Bmp", kFirst, sizeof kFirst));
  for (const char* name : {"LOGO_BMP", "logo_bmp", "lOgO_bMp"}) {
    EXPECT_EQ(Found(name), kFirst) << name;
  }
  // The whole name has to match: neither a trailing blank nor a mere prefix finds the entry.
  EXPECT_EQ(Found("LOGO_BMP "), nullptr);
  EXPECT_EQ(Found("LOGO"), nullptr);
}

TEST_F(ResourceTable, RegisteringAgainReplacesAndUnregisteringRemoves) {
  ASSERT_TRUE(RegisterResource(module_, "PIC", kFirst, sizeof kFirst));
  // The changed case still hits the same entry. The old data is dropped, not stacked: after the
  // removal below, kFirst does not come back.
  ASSERT_TRUE(RegisterResource(module_, "pic", kSecond, sizeof kSecond));
  EXPECT_EQ(Found("PIC"), kSecond);
  EXPECT_TRUE(UnregisterResource(module_, "Pic"));
  EXPECT_EQ(Found("PIC"), nullptr);
  EXPECT_FALSE(UnregisterResource(module_, "PIC"));
}

TEST_F(ResourceTable, NumericIdentifiersAreNotReadAsText) {
  // A small integer carried in the pointer itself, the Win32 form of a numeric identifier. It
  // points at no string, so reading it as text would touch an invalid address.
  const char* id = reinterpret_cast<const char*>(std::uintptr_t{101});
  ASSERT_TRUE(RegisterResource(module_, id, kFirst, sizeof kFirst));
  EXPECT_EQ(Found(id), kFirst);
  // The text "#101" names the same entry as the number 101.
  EXPECT_EQ(Found("#101"), kFirst);
  EXPECT_EQ(Found(reinterpret_cast<const char*>(std::uintptr_t{102})), nullptr);
}

TEST_F(ResourceTable, RefusesMissingNamesAndData) {
  EXPECT_FALSE(RegisterResource(module_, nullptr, kFirst, sizeof kFirst));
  EXPECT_FALSE(RegisterResource(module_, "", kFirst, sizeof kFirst));
  EXPECT_FALSE(RegisterResource(module_, "PIC", nullptr, 4));
  EXPECT_FALSE(FindResourceBytes(module_, nullptr));
  EXPECT_FALSE(FindResourceBytes(module_, ""));
}

TEST_F(ResourceTable, ModulesKeepTheirOwnResources) {
  HMODULE other = CreateModuleObject();
  ASSERT_TRUE(RegisterResource(module_, "PIC", kFirst, sizeof kFirst));
  ASSERT_TRUE(RegisterResource(other, "PIC", kSecond, sizeof kSecond));
  EXPECT_EQ(Found("PIC"), kFirst);
  EXPECT_EQ(FindResourceBytes(other, "PIC")->Data, reinterpret_cast<const std::uint8_t*>(kSecond));
  // A null handle means the program module, which has no "PIC", so neither module's entry may show
  // up here.
  EXPECT_FALSE(FindResourceBytes(nullptr, "PIC"));
  DestroyModuleObject(other);
  // A dead module has nothing and takes nothing.
  EXPECT_FALSE(FindResourceBytes(other, "PIC"));
  EXPECT_FALSE(RegisterResource(other, "PIC", kSecond, sizeof kSecond));
  EXPECT_EQ(Found("PIC"), kFirst);
}

TEST(ProgramModule, IsOneHandleAndNullStandsForIt) {
  HMODULE program = GetModuleHandleA(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(GetModuleHandleA(nullptr), program);
  EXPECT_EQ(GetModuleHandleA("libsomething.so"), nullptr);
  // The program's module cannot be destroyed.
  ASSERT_TRUE(RegisterResource(program, "D3DX_TEST_KEPT", kFirst, sizeof kFirst));
  DestroyModuleObject(program);
  // Finding it through null shows two things at once: the entry survived the destroy call, and
  // null leads to the same table as the handle.
  EXPECT_TRUE(FindResourceBytes(nullptr, "d3dx_test_kept"));
  EXPECT_TRUE(UnregisterResource(nullptr, "D3DX_TEST_KEPT"));
}

TEST(ResourceRegistrar, RegistersForItsLifetimeOnly) {
  {
    const ResourceRegistrar registrar("D3DX_TEST_SCOPED", kFirst, sizeof kFirst);
    EXPECT_TRUE(registrar.Registered());
    EXPECT_TRUE(FindResourceBytes(GetModuleHandleA(nullptr), "D3DX_TEST_SCOPED"));
  }
  EXPECT_FALSE(FindResourceBytes(nullptr, "D3DX_TEST_SCOPED"));
}

TEST(ResourceRegistrar, LeavesALaterRegistrationOfTheSameName) {
  {
    const ResourceRegistrar registrar("D3DX_TEST_REPLACED", kFirst, sizeof kFirst);
    // Takes over the name while the registrar is alive. Its destructor must then leave the entry
    // alone, because the data is no longer what it registered.
    ASSERT_TRUE(RegisterResource(nullptr, "d3dx_test_replaced", kSecond, sizeof kSecond));
  }
  auto bytes = FindResourceBytes(nullptr, "D3DX_TEST_REPLACED");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->Data, reinterpret_cast<const std::uint8_t*>(kSecond));
  EXPECT_TRUE(UnregisterResource(nullptr, "D3DX_TEST_REPLACED"));
}

}  // namespace
