/*
 * Puts tuned triangle orders back into the bytes of an OBJ, glTF, GLB or index list file.
 * CheckTunable comes first, since the rewriting relies on what it has ruled out; for glTF,
 * CheckTunedOutput then asks whether the output's folder can take the result. RewriteTunedFile
 * builds the new bytes in memory and WriteTunedOutput puts them on disk. OBJ files are changed by
 * moving whole face lines, so the tuned order must keep the faces FacesOf gives together.
 * NotTunable reports a file that cannot be tuned, std::logic_error a caller's broken promise.
 */
#include "tune/TunedFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "common/EchoedValue.h"
#include "meshes/BufferUri.h"
#include "platform/win/FileReader.h"
#include "platform/win/OutputFile.h"
#include "tune/TriangleOrder.h"

namespace ardentis::tune {

namespace {

using meshes::Mesh;
using meshes::MeshFile;
using meshes::MeshFormat;
using platform::FileReader;
using platform::FileReadError;

std::string MeshLabel(const Mesh& mesh) {
  return "mesh " + std::to_string(mesh.number) + " '" + EchoedValue(mesh.name) + "'";
}

// ---- OBJ

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines as the reader numbers them (from 1 at index 0), the byte order mark apart.
std::vector<std::string_view> Lines(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  // Empty lines are kept, so that index + 1 stays the line number: "a\n\nb\n" gives "a", "" and
  // "b". A final newline starts no further line, and a '\r' stays at the end of its line.
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// '\n' is not here because Lines has already cut at it. '\r' is, so lines ending in "\r\n" give
// the same words as others.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words of a line, its comment left out.
std::vector<std::string_view> Words(std::string_view line) {
  // Without a '#', find gives npos and substr keeps the whole line.
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> words;
  std::size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && IsSpace(line[p])) {
      ++p;
    }
    const std::size_t start = p;
    while (p < line.size() && !IsSpace(line[p])) {
      ++p;
    }
    if (p > start) {
      words.push_back(line.substr(start, p - start));
    }
  }
  return words;
}

std::string_view FaceLine(const std::vector<std::string_view>& lines, std::uint32_t number) {
  if (number == 0 || number > lines.size()) {
    throw std::logic_error("an OBJ face line past the file's end");
  }
  return lines[number - 1];
}

// Faces only trade places among their own mesh's face lines. What matters is therefore whether a
// line between the first and the last of them gives a face a meaning that depends on where it
// stands: a state it is drawn with, or a vertex count it is numbered from.
void CheckObj(std::string_view bytes, const MeshFile& file) {
  const std::vector<std::string_view> lines = Lines(bytes);
  for (const Mesh& mesh : file.meshes) {
    if (mesh.objFaceLines.empty()) {
      continue;
    }
    // A line that sets what the faces after it are (a smoothing group, a merging group, a
    // texture map, a level of detail) would then apply to other faces.
    const auto [firstFace, lastFace] =
        std::minmax_element(mesh.objFaceLines.begin(), mesh.objFaceLines.end());
    for (std::uint32_t number = *firstFace + 1; number < *lastFace; ++number) {
      const std::vector<std::string_view> words = Words(lines[number - 1]);
      if (!words.empty() &&
          (words[0] == "s" || words[0] == "mg" || words[0] == "usemap" || words[0] == "lod")) {
        throw NotTunable(MeshLabel(mesh) + " changes '" + std::string(words[0]) +
                         "' between its faces (line " + std::to_string(number) +
                         "): a face moved across it would change with it");
      }
    }
    bool relative = false;
    // One negative number in any face is enough. It stands at the start of a word ("-4") or after
    // a slash ("3/-1", "3//-1"); word 0 is the keyword and is skipped.
    for (const std::uint32_t number : mesh.objFaceLines) {
      const std::string_view line = FaceLine(lines, number);
      const std::vector<std::string_view> words = Words(line);
      for (std::size_t w = 1; w < words.size() && !relative; ++w) {
        relative = words[w].front() == '-' || words[w].find("/-") != std::string_view::npos;
      }
    }
    if (!relative) {
      continue;
    }
    const auto [first, last] =
        std::minmax_element(mesh.objFaceLines.begin(), mesh.objFaceLines.end());
    for (std::uint32_t number = *first + 1; number < *last; ++number) {
      const std::vector<std::string_view> words = Words(lines[number - 1]);
      if (!words.empty() && (words[0] == "v" || words[0] == "vt" || words[0] == "vn")) {
        throw NotTunable(MeshLabel(mesh) +
                         " counts vertices back from the last one defined (negative numbers) "
                         "and defines vertices between its faces (line " +
                         std::to_string(number) + "): a face moved would name other corners");
      }
    }
  }
}

// The mesh's face lines are slots: slot k receives the line of the k-th face in tuned order, and
// every other line stays. As lines are copied whole, the corners and the triangles within a face
// stay as the original has them, whatever the tuned order did inside the face.
std::string RewriteObj(std::string_view bytes, const MeshFile& file,
                       const std::vector<std::vector<std::uint32_t>>& tuned) {
  const std::vector<std::string_view> lines = Lines(bytes);
  // Lines are written here and read from `lines`, so a slot already overwritten still gives its
  // old text.
  std::vector<std::string_view> written = lines;
  for (std::size_t m = 0; m < file.meshes.size(); ++m) {
    const Mesh& mesh = file.meshes[m];
    const std::vector<std::uint32_t> faceOf = FacesOf(MeshFormat::Obj, bytes, mesh);
    const auto triangles = MatchTriangles(mesh.indices, tuned[m]);
    if (!triangles) {
      throw std::logic_error("a tuned order that is not the mesh's triangles");
    }
    // The tuned triangles as a sequence of faces, each run of one face taken once: triangles of
    // faces 2, 2, 0, 1, 1 give 2, 0, 1.
    std::vector<std::uint32_t> faces;
    for (std::size_t k = 0; k < triangles->size(); ++k) {
      const std::uint32_t face = faceOf[(*triangles)[k]];
      if (k == 0 || faceOf[(*triangles)[k - 1]] != face) {
        faces.push_back(face);
      }
    }
    // MatchTriangles uses each triangle once, so every face appears at least once. A face whose
    // triangles are apart appears again and makes the count too large; equal counts mean each face
    // has exactly one slot.
    if (faces.size() != mesh.objFaceLines.size()) {
      throw std::logic_error("a tuned order that splits an OBJ face");
    }
    for (std::size_t k = 0; k < faces.size(); ++k) {
      written[mesh.objFaceLines[k] - 1] = lines[mesh.objFaceLines[faces[k]] - 1];
    }
  }
  // The separators stay where they were: a file without a last newline keeps that.
  std::string out;
  out.reserve(bytes.size());
  if (bytes.starts_with(kByteOrderMark)) {
    out += kByteOrderMark;
  }
  for (std::size_t k = 0; k < written.size(); ++k) {
    out += written[k];
    if (k + 1 < written.size() || bytes.ends_with('\n')) {
      out += '\n';
    }
  }
  return out;
}

// ---- GLB

std::uint32_t ReadLittle32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) {
    // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which would
    // set all the higher bits.
    value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  }
  return value;
}

struct GlbLayout {
  nlohmann::json document;
  std::uint64_t binOffset = 0;  // of the BIN chunk's data in the file; 0: none
  std::uint64_t binLength = 0;
};

// The reader has checked the container; this finds what it found.
GlbLayout ReadGlbLayout(std::string_view bytes) {
  GlbLayout layout;
  // A GLB file starts with a 12-byte header; the JSON chunk's length is at 12, its type at 16 and
  // its data at 20.
  const std::uint32_t jsonLength = ReadLittle32(bytes, 12);
  layout.document = nlohmann::json::parse(bytes.substr(20, jsonLength));
  const std::uint64_t next = 20 + std::uint64_t{jsonLength};
  // The next chunk has its length at `next` and its type four bytes on, with the data after these
  // eight. A JSON chunk of 100 bytes puts `next` at 120 and the data at 128. If there is no such
  // chunk, binOffset stays 0.
  if (next + 8 <= bytes.size() && ReadLittle32(bytes, next + 4) == 0x004E4942) {
    layout.binOffset = next + 8;
    layout.binLength = ReadLittle32(bytes, next);
  }
  return layout;
}

// Every type but the two tested counts as four bytes, so the type must already be known to be one
// that indices can have.
std::uint32_t ComponentBytes(std::uint32_t componentType) {
  return componentType == 5121 ? 1 : componentType == 5123 ? 2 : 4;
}

// The glTF JSON of a file, where it stands in the file's bytes, and for a GLB file its BIN
// chunk, which holds the buffer that names no URI.
struct GltfJson {
  nlohmann::json document;
  // A view into the bytes given to GltfJsonOf, which must outlive this struct.
  std::string_view text;
  // Added to a position in `text`, this gives the position in the file: 20 for GLB, 0 for .gltf.
  std::size_t textAt = 0;
  GlbLayout glb;

  // Only buffer 0 can be the chunk, and only when it has no URI. For a .gltf file binOffset is 0,
  // so the answer is no for every buffer.
  bool InBinChunk(std::uint32_t buffer) const {
    const nlohmann::json& buffers = document.value("buffers", nlohmann::json::array());
    return glb.binOffset != 0 && buffer == 0 && buffers.is_array() && !buffers.empty() &&
           buffers[0].is_object() && !buffers[0].contains("uri");
  }
};

GltfJson GltfJsonOf(MeshFormat format, std::string_view bytes) {
  GltfJson json;
  if (format == MeshFormat::Glb) {
    json.glb = ReadGlbLayout(bytes);
    json.document = json.glb.document;
    json.textAt = 20;
    json.text = bytes.substr(20, ReadLittle32(bytes, 12));
  } else {
    json.document = nlohmann::json::parse(bytes);
    json.text = bytes;
  }
  return json;
}

// ---- .gltf

constexpr std::string_view kBase64Marker = ";base64,";

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four digits for each group of three bytes begun: 4 bytes take (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t k = 0; k < bytes.size(); k += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - k);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = group << 8 | (i < n ? static_cast<unsigned char>(bytes[k + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // n bytes fill n + 1 digits and '=' pads the rest: the single byte 0xFF makes the group
      // 0xFF0000, whose digits 63 and 48 give "/w==".
      out += i <= n ? kDigits[group >> (18 - 6 * i) & 0x3F] : '=';
    }
  }
  return out;
}

// Each at() throws when the entry is missing, so the buffer must be known to have a URI:
// CheckGltfBuffer or InBinChunk settles that first.
std::string BufferUriText(const nlohmann::json& document, std::uint32_t buffer) {
  return document.at("buffers").at(buffer).at("uri").get<std::string>();
}

// Where a data URI's string stands in the document's text: it must be there once, as written
// without escapes, so that only that string changes.
std::size_t DataUriAt(std::string_view text, const std::string& uri) {
  // The quotes are part of what is searched for, so a URI that merely begins or ends like another
  // does not match it. If the text writes the string with other escapes than dump does, it is not
  // found.
  const std::string quoted = nlohmann::json(uri).dump();
  const std::size_t at = text.find(quoted);
  if (at == std::string_view::npos || text.find(quoted, at + 1) != std::string_view::npos) {
    return std::string_view::npos;
  }
  // Past the opening quote, at the URI's first character.
  return at + 1;
}

// The buffer file's name, normalised; empty for a data URI.
std::filesystem::path BufferFileOf(const nlohmann::json& document, std::uint32_t buffer) {
  const meshes::BufferUri decoded = meshes::DecodeBufferUri(BufferUriText(document, buffer));
  // Normalising makes different spellings of a path compare equal: "a/../b.bin" becomes "b.bin".
  return decoded.data ? std::filesystem::path()
                      : std::filesystem::path(decoded.relativePath).lexically_normal();
}

void CheckGltfBuffer(std::string_view text, const nlohmann::json& document, std::uint32_t buffer,
                     const Mesh& mesh) {
  const std::string where =
      MeshLabel(mesh) + "'s indices are in buffers[" + std::to_string(buffer) + "]";
  const nlohmann::json& buffers = document.value("buffers", nlohmann::json::array());
  // The order of the tests matters: each one makes the next lookup valid.
  if (!buffers.is_array() || buffer >= buffers.size() || !buffers[buffer].is_object() ||
      !buffers[buffer].contains("uri") || !buffers[buffer]["uri"].is_string()) {
    throw NotTunable(where + ", which names no file and is not the GLB file's own chunk");
  }
  const std::string uri = BufferUriText(document, buffer);
  // Anything else is taken for a file's name, which CheckTunedOutput looks at once the output's
  // folder is known.
  if (!uri.starts_with("data:")) {
    return;
  }
  if (uri.find(kBase64Marker) == std::string::npos) {
    throw NotTunable(where + ", a data URI without base64, which is not rewritten");
  }
  if (DataUriAt(text, uri) == std::string_view::npos) {
    throw NotTunable(where +
                     ", a data URI that the document's text writes with escapes or more "
                     "than once, so it could not be rewritten alone");
  }
}

// Each mesh must have plain indices in a buffer that can be rewritten. The byte range each takes
// is then collected, because two meshes sharing bytes can only be tuned if one order serves both.
void CheckGltf(MeshFormat format, std::string_view bytes, const MeshFile& file) {
  struct Range {
    std::uint32_t buffer;
    std::uint64_t begin, end;
    std::uint32_t accessor;
    const Mesh* mesh;
  };
  std::vector<Range> ranges;
  const GltfJson json = GltfJsonOf(format, bytes);
  for (const Mesh& mesh : file.meshes) {
    if (!mesh.gltfIndices) {
      throw NotTunable(MeshLabel(mesh) +
                       " has no indices: its triangles are in vertex order, which only "
                       "rewriting its vertices could change");
    }
    const meshes::GltfIndexData& data = *mesh.gltfIndices;
    if (data.sparse) {
      throw NotTunable(MeshLabel(mesh) + " takes some of its indices from a sparse substitution");
    }
    if (!json.InBinChunk(data.buffer)) {
      CheckGltfBuffer(json.text, json.document, data.buffer, mesh);
    }
    // The range is half-open: 300 indices of two bytes from offset 1000 take 1000 up to, but not
    // including, 1600.
    const std::uint64_t length =
        std::uint64_t{mesh.indices.size()} * ComponentBytes(data.componentType);
    ranges.push_back(
        {data.buffer, data.byteOffset, data.byteOffset + length, data.accessor, &mesh});
  }
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
    return a.buffer != b.buffer ? a.buffer < b.buffer : a.begin < b.begin;
  });
  // Comparing neighbours is enough. If a range reaches into a later one, it also reaches into the
  // one right after it, as that begins no later; and two neighbours that pass as the same end at
  // the same place, so the argument carries on from the second.
  for (std::size_t k = 1; k < ranges.size(); ++k) {
    const Range& a = ranges[k - 1];
    const Range& b = ranges[k];
    if (b.buffer != a.buffer || b.begin >= a.end) {
      continue;
    }
    // One accessor with equal indices is one list used twice. RewriteGltf writes it once, in the
    // order of the first mesh that uses it, and that order is valid for the others too.
    const bool same = a.accessor == b.accessor && a.mesh->indices == b.mesh->indices;
    if (!same) {
      throw NotTunable(MeshLabel(*a.mesh) + " and " + MeshLabel(*b.mesh) +
                       " share index bytes in different orders");
    }
  }
}

// Writes a mesh's tuned indices into its buffer, at the accessor's place.
void WriteIndices(std::string& buffer, std::uint64_t at, std::uint32_t componentType,
                  const std::vector<std::uint32_t>& indices) {
  const std::uint32_t size = ComponentBytes(componentType);
  // Checked before the first byte is written, so a range that does not fit leaves the buffer as it
  // was.
  if (at + indices.size() * size > buffer.size()) {
    throw std::logic_error("index bytes past the glTF buffer");
  }
  for (const std::uint32_t index : indices) {
    // Low byte first, as glTF stores numbers: index 258 in two bytes is 02 01. The tuned indices
    // are the mesh's own in another order, so they fit the component type they came from.
    for (std::uint32_t k = 0; k < size; ++k) {
      buffer[at++] = static_cast<char>(index >> (8 * k) & 0xFF);
    }
  }
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent path; "." names the same folder in a form that can be
  // opened and compared.
  return folder.empty() ? "." : folder.string();
}

// A .gltf or GLB file's index bytes rewritten where they live: a GLB file's own chunk in place,
// a data URI inside its string in the JSON (the same bytes take the same base64 length, so
// nothing else moves), a buffer file as a file beside the output.
TunedOutput RewriteGltf(MeshFormat format, std::string_view bytes, const MeshFile& file,
                        const std::vector<std::vector<std::uint32_t>>& tuned,
                        const std::string& inputPath) {
  const GltfJson json = GltfJsonOf(format, bytes);
  // Starts as a copy of the whole input; only index bytes in the GLB chunk or in data URIs are
  // then overwritten.
  TunedOutput out{std::string(bytes), {}};
  std::map<std::uint32_t, std::string> buffers;  // each rewritten buffer's bytes
  std::vector<std::uint32_t> written;  // accessors already written: one order for all users
  for (std::size_t m = 0; m < file.meshes.size(); ++m) {
    // Dereferenced without a test: CheckGltf refuses meshes that have no indices.
    const meshes::GltfIndexData& data = *file.meshes[m].gltfIndices;
    if (std::find(written.begin(), written.end(), data.accessor) != written.end()) {
      continue;
    }
    written.push_back(data.accessor);
    if (json.InBinChunk(data.buffer)) {
      // WriteIndices only knows the end of the file, so the end of the chunk is checked here;
      // bytes after the chunk must not be touched.
      if (data.byteOffset + tuned[m].size() * ComponentBytes(data.componentType) >
          json.glb.binLength) {
        throw std::logic_error("index bytes past the GLB buffer");
      }
      WriteIndices(out.bytes, json.glb.binOffset + data.byteOffset, data.componentType, tuned[m]);
      continue;
    }
    // A buffer is loaded at its first use and every later accessor writes into that same copy.
    // Loading it again would lose the indices already written there.
    auto loaded = buffers.find(data.buffer);
    if (loaded == buffers.end()) {
      const meshes::BufferUri decoded =
          meshes::DecodeBufferUri(BufferUriText(json.document, data.buffer));
      std::string contents;
      if (decoded.data) {
        contents = *decoded.data;
      } else {
        try {
          contents = FileReader::OpenFolder(FolderOf(inputPath))
                         .OpenInside(decoded.relativePath)
                         .ReadAll(meshes::kMaxMeshFileBytes);
        } catch (const FileReadError& error) {
          throw NotTunable("cannot read its buffer file '" + EchoedValue(decoded.relativePath) +
                           "' again: " + error.Reason());
        }
      }
      loaded = buffers.emplace(data.buffer, std::move(contents)).first;
    }
    WriteIndices(loaded->second, data.byteOffset, data.componentType, tuned[m]);
  }
  // Only now, with all accessors written, does each buffer go out, once.
  for (const auto& [buffer, contents] : buffers) {
    const std::string uri = BufferUriText(json.document, buffer);
    if (uri.starts_with("data:")) {
      // The position comes from the input's text but is used on out.bytes, which works for several
      // buffers because each replacement is as long as what it replaces. CheckGltfBuffer has
      // refused URIs that DataUriAt cannot place.
      const std::size_t at = json.textAt + DataUriAt(json.text, uri);
      // Everything up to and including the marker is kept, so the media type stays as it was.
      const std::string rewritten =
          uri.substr(0, uri.find(kBase64Marker) + kBase64Marker.size()) + Base64(contents);
      out.bytes.replace(at, uri.size(), rewritten);
    } else {
      out.beside.push_back({BufferFileOf(json.document, buffer).string(), contents});
    }
  }
  return out;
}

// The list is written afresh from the tuned indices alone, one triangle a line and the meshes one
// after another; nothing of the input's text is carried over.
std::string RewriteIndexList(const MeshFile& file,
                             const std::vector<std::vector<std::uint32_t>>& tuned) {
  std::string out;
  for (std::size_t m = 0; m < file.meshes.size(); ++m) {
    const std::vector<std::uint32_t>& indices = tuned[m];
    for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
      out += std::to_string(indices[k]) + ' ' + std::to_string(indices[k + 1]) + ' ' +
             std::to_string(indices[k + 2]) + '\n';
    }
  }
  return out;
}

}  // namespace

// Throws NotTunable with the first reason found and returns quietly otherwise. An index list needs
// no check, as its rewriting takes nothing from the old text.
void CheckTunable(MeshFormat format, std::string_view bytes, const MeshFile& file) {
  switch (format) {
    case MeshFormat::Obj:
      CheckObj(bytes, file);
      return;
    case MeshFormat::Gltf:
    case MeshFormat::Glb:
      CheckGltf(format, bytes, file);
      return;
    case MeshFormat::IndexList:
      return;
  }
}

// The face of each triangle, numbered by its place in objFaceLines. The numbers ascend, so a
// face's triangles are consecutive, as KeepFacesTogether needs. Other formats give an empty list.
std::vector<std::uint32_t> FacesOf(MeshFormat format, std::string_view bytes, const Mesh& mesh) {
  if (format != MeshFormat::Obj) {
    return {};
  }
  const std::vector<std::string_view> lines = Lines(bytes);
  std::vector<std::uint32_t> faceOf;
  faceOf.reserve(mesh.indices.size() / 3);
  for (std::uint32_t face = 0; face < mesh.objFaceLines.size(); ++face) {
    // The keyword is not a corner. A face of n corners stands for n - 2 triangles: "f 1 2 3 4" has
    // five words, four corners and two triangles. The subtraction is unsigned, so it relies on no
    // face having fewer than two corners.
    const std::size_t corners = Words(FaceLine(lines, mesh.objFaceLines[face])).size() - 1;
    faceOf.insert(faceOf.end(), corners - 2, face);
  }
  // Guards against bytes that are not those the mesh was read from, as far as the number of
  // triangles shows it.
  if (faceOf.size() != mesh.indices.size() / 3) {
    throw std::logic_error("OBJ face lines that do not give the mesh's triangles");
  }
  return faceOf;
}

// Only glTF documents name other files, so the other formats pass at once. Index buffers in files
// get a rewritten copy beside the output, which must not replace a file still needed; every other
// named file must already be there. CheckTunable must have passed, since BufferFileOf needs each
// index buffer to have a URI.
void CheckTunedOutput(MeshFormat format, std::string_view bytes, const MeshFile& file,
                      const std::string& inputPath, const std::string& outputPath) {
  if (format != MeshFormat::Gltf && format != MeshFormat::Glb) {
    return;
  }
  namespace fs = std::filesystem;
  const GltfJson json = GltfJsonOf(format, bytes);
  const nlohmann::json& document = json.document;
  const nlohmann::json buffers = document.value("buffers", nlohmann::json::array());
  std::set<std::uint32_t> rewritten;  // buffers outside the file that hold indices
  for (const Mesh& mesh : file.meshes) {
    if (mesh.gltfIndices && !json.InBinChunk(mesh.gltfIndices->buffer)) {
      rewritten.insert(mesh.gltfIndices->buffer);
    }
  }
  const fs::path inputFolder = FolderOf(inputPath);
  const fs::path outputFolder = FolderOf(outputPath);
  std::error_code error;
  // With an error code, equivalent answers false instead of throwing, so an output folder that
  // does not exist counts as a different one.
  const bool sameFolder = fs::equivalent(inputFolder, outputFolder, error);
  // Every file the document names, rewritten or not: buffers, then images.
  std::vector<std::pair<std::string, fs::path>> named;
  // A buffer or image the reader never opened may name anything; only files count here.
  auto addNamed = [&](const std::string& what, const nlohmann::json& element) {
    if (!element.is_object() || !element.contains("uri") || !element["uri"].is_string()) {
      return;
    }
    try {
      const meshes::BufferUri decoded = meshes::DecodeBufferUri(element["uri"].get<std::string>());
      if (!decoded.data) {
        named.emplace_back(what, fs::path(decoded.relativePath).lexically_normal());
      }
    } catch (const meshes::MeshError&) {
      // another scheme or a bad escape: not a file beside the document
    }
  };
  for (std::size_t b = 0; buffers.is_array() && b < buffers.size(); ++b) {
    addNamed("buffers[" + std::to_string(b) + "]", buffers[b]);
  }
  const nlohmann::json images = document.value("images", nlohmann::json::array());
  for (std::size_t i = 0; images.is_array() && i < images.size(); ++i) {
    addNamed("images[" + std::to_string(i) + "]", images[i]);
  }
  for (const std::uint32_t b : rewritten) {
    const fs::path path = BufferFileOf(document, b);
    // A data URI, which is rewritten inside the document and needs no file.
    if (path.empty()) {
      continue;
    }
    const std::string label =
        "buffers[" + std::to_string(b) + "] ('" + EchoedValue(path.string()) + "')";
    // The path is normalised, so any ".." left over is at its front: "a/../../b.bin" has become
    // "../b.bin".
    if (path.begin() != path.end() && *path.begin() == "..") {
      throw NotTunable(label +
                       " holds indices, and its name leads out of the output's folder, "
                       "where its rewritten copy would have to go");
    }
    // Two different folders can still lead to one file, through a link for instance, so the files
    // themselves are compared as well.
    if (sameFolder || fs::equivalent(outputFolder / path, inputFolder / path, error)) {
      throw NotTunable(label +
                       " holds indices, and its rewritten copy beside the output would "
                       "replace the input's own buffer file; write the output to another folder");
    }
    for (const auto& [other, otherPath] : named) {
      // This covers a second index buffer on the same file too: RewriteGltf keeps one copy per
      // buffer number, and the copy written last would undo the other's changes.
      if (other != "buffers[" + std::to_string(b) + "]" && otherPath == path) {
        throw NotTunable(label + " holds indices, and " + other +
                         " names the same file, whose bytes would change with it");
      }
    }
  }
  for (const auto& [what, path] : named) {
    // The number starts after the eight characters of "buffers[" and stoul stops at the bracket:
    // "buffers[12]" gives 12. Rewritten buffers need not exist yet, as WriteTunedOutput creates
    // them.
    const bool isRewritten =
        what.starts_with("buffers[") &&
        rewritten.count(static_cast<std::uint32_t>(std::stoul(what.substr(8)))) != 0;
    if (!isRewritten && !sameFolder && !fs::exists(outputFolder / path, error)) {
      throw NotTunable(what + " names '" + EchoedValue(path.string()) +
                       "', which is not beside the output; copy it there first, so that the "
                       "tuned document finds it");
    }
  }
}

// tuned[m] is the new index list of file.meshes[m], so there must be one for each mesh. Nothing is
// written to disk here.
TunedOutput RewriteTunedFile(MeshFormat format, std::string_view bytes, const MeshFile& file,
                             const std::vector<std::vector<std::uint32_t>>& tuned,
                             const std::string& inputPath) {
  switch (format) {
    case MeshFormat::Obj:
      return {RewriteObj(bytes, file, tuned), {}};
    case MeshFormat::Gltf:
    case MeshFormat::Glb:
      return RewriteGltf(format, bytes, file, tuned, inputPath);
    case MeshFormat::IndexList:
      return {RewriteIndexList(file, tuned), {}};
  }
  // Reached only by a value that is none of the enumerators; each case above returns.
  throw std::logic_error("a mesh format the tuner does not write");
}

// Returns the error's text, or an empty string when everything is written.
std::string WriteTunedOutput(const std::string& outputPath, const TunedOutput& output) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(outputPath).parent_path();
  // Holds only files that were not there before, so undo does not delete one that was.
  std::vector<fs::path> created;
  auto undo = [&] {
    for (const auto& path : created) {
      // A failed removal is passed over, so that the caller still gets the write error that led
      // here.
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  };
  // The buffer files go first and the document last, so a new document does not appear before the
  // buffers it names.
  for (const BesideFile& beside : output.beside) {
    const fs::path path = folder / beside.relativePath;
    std::error_code ignored;
    // Has to be asked before the write, after which the file exists either way.
    const bool existed = fs::exists(path, ignored);
    if (std::string error = platform::WriteOutputFile(path, beside.bytes); !error.empty()) {
      undo();
      return error;
    }
    if (!existed) {
      created.push_back(path);
    }
  }
  if (std::string error = platform::WriteOutputFile(outputPath, output.bytes); !error.empty()) {
    undo();
    return error;
  }
  return {};
}

}  // namespace ardentis::tune
