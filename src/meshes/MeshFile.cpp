/*
 * Opens a mesh file and turns it into meshes according to its format. An index list is parsed from
 * the open file chunk by chunk, while the other formats are read whole into memory and handed to
 * their parsers. A glTF parser asks back for its buffer files through an object that opens them
 * from the document's folder. Read and parse errors caught on the way out leave as a MeshError
 * carrying the document's path.
 */
#include "meshes/MeshFile.h"

#include <algorithm>

#include "common/EchoedValue.h"
#include "meshes/GltfReader.h"
#include "meshes/IndexList.h"
#include "meshes/ObjReader.h"
#include "platform/win/FileReader.h"

namespace ardentis::meshes {

namespace {

using platform::FileReader;
using platform::FileReadError;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    // A bare name such as 'a.gltf' lies in the current folder; for '/a.gltf' the cut alone would
    // leave an empty string, hence '/'.
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Buffer files, opened inside the document's folder.
class FolderBufferFiles : public BufferFiles {
 public:
  explicit FolderBufferFiles(const std::string& documentPath)
      : folderPath_(FolderOf(documentPath)) {}

  std::string Read(const std::string& relativePath, std::uint64_t byteLength) override {
    try {
      // Opened for the first buffer and kept for later ones, so a document that needs no buffer
      // file never opens its folder.
      if (!folder_) {
        folder_.emplace(FileReader::OpenFolder(folderPath_));
      }
      const FileReader file = folder_->OpenInside(relativePath);
      if (file.Size() < byteLength) {
        throw MeshError("'" + EchoedValue(relativePath) + "' holds " + std::to_string(file.Size()) +
                        " bytes, fewer than its byteLength " + std::to_string(byteLength));
      }
      return file.ReadAll(kMaxMeshFileBytes);
    } catch (const FileReadError& error) {
      throw MeshError("'" + EchoedValue(relativePath) + "': " + error.Reason());
    }
  }

 private:
  std::string folderPath_;
  std::optional<FileReader> folder_;
};

Mesh ReadIndexListMesh(const FileReader& file) {
  FileByteSource source(file);
  Mesh mesh;
  mesh.number = 1;
  std::uint64_t largest = 0;
  try {
    ReadIndices(source, [&](std::span<const std::uint32_t> chunk) {
      mesh.indices.insert(mesh.indices.end(), chunk.begin(), chunk.end());
      for (const std::uint32_t index : chunk) {
        largest = std::max<std::uint64_t>(largest, index);
      }
    });
  } catch (const IndexListError& error) {
    throw MeshError(
        "line " + std::to_string(error.Line()) + ": '" + EchoedValue(error.Token()) +
            (error.TooLarge() ? "' is too large for an index" : "' is not a non-negative integer"),
        0, {}, error.Line());
  }
  if (mesh.indices.size() % 3 != 0) {
    throw MeshError("it holds " + std::to_string(mesh.indices.size()) +
                    " indices, which is not a multiple of 3 (three per triangle)");
  }
  // The count follows from the largest index alone: 0 1 5 gives 6, though 2 to 4 are unused. The
  // largest index accepted gives 4294967295, which still fits 32 bits.
  mesh.vertexCount = mesh.indices.empty() ? 0 : static_cast<std::uint32_t>(largest + 1);
  return mesh;
}

}  // namespace

MeshFile ReadMeshFile(const std::string& path, MeshFormat format) {
  try {
    const FileReader file = FileReader::Open(path);
    MeshFile meshes;
    if (format == MeshFormat::IndexList) {
      meshes.meshes.push_back(ReadIndexListMesh(file));
      return meshes;
    }
    const std::string bytes = file.ReadAll(kMaxMeshFileBytes);
    if (format == MeshFormat::Obj) {
      return ParseObj(bytes);
    }
    FolderBufferFiles buffers(path);
    return format == MeshFormat::Glb ? ParseGlb(bytes, buffers) : ParseGltf(bytes, buffers);
  } catch (const FileReadError& error) {
    // An error thrown in one handler is not caught by the handler beside it, so the path is set
    // here too.
    MeshError refused(error.Reason());
    refused.SetPath(path);
    throw refused;
  } catch (MeshError& error) {
    error.SetPath(path);
    throw;
  }
}

}  // namespace ardentis::meshes
