/*
 * Reads the built library's ELF bytes directly and checks which names it offers to the programs
 * that link to it. The whole file is loaded into memory, the section headers lead to the dynamic
 * symbol table, and that table's string section supplies the names. Offsets taken from the file
 * are checked against its size before use, and a bad one is reported as a test failure.
 */
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// The companion library's path, given by the build.
#ifndef ARDENTIS_D3DX_LIBRARY
#error "ARDENTIS_D3DX_LIBRARY must name libardentis.so"
#endif

namespace {

template <class T>
bool ReadAt(const std::vector<char>& file, std::uint64_t offset, T& value) {
  // Compares by subtraction, because offset + sizeof(T) could wrap around for a huge offset and
  // pass.
  if (offset > file.size() || file.size() - offset < sizeof(T)) {
    return false;
  }
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return true;
}

// The names of the defined global and weak symbols of the dynamic symbol table, read from
// the 64-bit ELF file itself.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(stream)),
                               std::istreambuf_iterator<char>());
  Elf64_Ehdr header{};
  // A file that cannot be opened leaves the buffer empty, so it fails here too.
  if (!ReadAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << path << " is not a 64-bit ELF file";
    return {};
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!ReadAt(file, header.e_shoff + i * sizeof(Elf64_Shdr), sections[i])) {
      ADD_FAILURE() << "section header " << i << " outside the file";
      return {};
    }
  }
  std::set<std::string> names;
  bool found = false;
  for (const Elf64_Shdr& section : sections) {
    // For a symbol table, sh_link is the index of the section that holds its names, so it must be
    // a valid index before it is used.
    if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) {
      continue;
    }
    found = true;
    const Elf64_Shdr& strings = sections[section.sh_link];
    for (std::uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size;
         offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol{};
      if (!ReadAt(file, section.sh_offset + offset, symbol)) {
        ADD_FAILURE() << "symbol outside the file";
        return {};
      }
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      // Undefined entries are imports, and local ones are not visible to other modules.
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) {
        continue;
      }
      const std::uint64_t nameOffset = strings.sh_offset + symbol.st_name;
      if (nameOffset >= file.size()) {
        ADD_FAILURE() << "symbol name outside the file";
        return {};
      }
      const char* name = file.data() + nameOffset;
      // Bounds the length by the end of the file, in case the name has no terminator.
      names.insert(std::string(name, strnlen(name, file.size() - nameOffset)));
    }
  }
  EXPECT_TRUE(found) << "no dynamic symbol table in " << path;
  return names;
}

// Comparing whole sets makes an extra exported name fail just as a missing one does.
TEST(D3DXExports, TheLibraryExportsExactlyTheEightFunctions) {
  const std::set<std::string> expected = {
      "D3DXCreateTextureFromFileA", "D3DXCreateTextureFromResourceA",
      "D3DXMatrixLookAtLH",         "D3DXMatrixMultiply",
      "D3DXMatrixPerspectiveFovLH", "D3DXMatrixRotationZ",
      "D3DXMatrixTranslation",      "D3DXVec3Normalize"};
  EXPECT_EQ(DefinedDynamicSymbols(ARDENTIS_D3DX_LIBRARY), expected);
}

TEST(D3DXExports, TheLibraryIsNamedForTheProgram) {
  const std::string path = ARDENTIS_D3DX_LIBRARY;
  EXPECT_TRUE(path.ends_with("/lib/libardentis.so")) << path;
}

}  // namespace
