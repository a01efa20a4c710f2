/*
 * Turns an OBJ or glTF file into one list of triangle indices per mesh. ReadMeshes first checks
 * the path itself and the opening bytes of a glTF, then lets assimp import the file through an
 * IOSystem that opens nothing but regular files of bounded size. Once the import succeeds, the
 * importer that did the work is compared with the format asked for, and only then are the faces
 * copied out. A failed import leaves as InputError, with the IOSystem's first refusal preferred to
 * assimp's own text.
 */
#include "vcachesim/MeshFile.h"

#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <assimp/DefaultLogger.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "vcachesim/Messages.h"

namespace vcachesim {

namespace {

std::string Lower(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower) {
    // Only ASCII letters change, whatever the locale; other bytes pass through.
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return lower;
}

// A read-only file for assimp.
class FileStream : public Assimp::IOStream {
 public:
  // Takes over File, which the destructor closes. Size is the length found when the file was
  // opened and is what FileSize keeps answering.
  FileStream(std::FILE* File, std::size_t Size) : file_(File), size_(Size) {}
  ~FileStream() override { std::fclose(file_); }

  std::size_t Read(void* Buffer, std::size_t Size, std::size_t Count) override {
    return std::fread(Buffer, Size, Count, file_);
  }
  std::size_t Write(const void*, std::size_t, std::size_t) override { return 0; }
  // A backward offset reaches here wrapped into an unsigned number; where off_t is as wide as
  // size_t, the cast makes it negative again, so -4 from the end works.
  aiReturn Seek(std::size_t Offset, aiOrigin Origin) override {
    const int whence = Origin == aiOrigin_SET   ? SEEK_SET
                       : Origin == aiOrigin_CUR ? SEEK_CUR
                                                : SEEK_END;
    return ::fseeko(file_, static_cast<off_t>(Offset), whence) == 0 ? aiReturn_SUCCESS
                                                                    : aiReturn_FAILURE;
  }
  std::size_t Tell() const override { return static_cast<std::size_t>(::ftello(file_)); }
  std::size_t FileSize() const override { return size_; }
  void Flush() override {}

 private:
  std::FILE* file_;
  std::size_t size_;
};

// Opens only regular files of a bounded size for reading: the file itself and any buffer or
// texture it names. Anything else is reported as missing, which the importers turn into an
// error. The first refusal is kept for the message.
class RegularFilesOnly : public Assimp::IOSystem {
 public:
  bool Exists(const char* Path) const override {
    struct stat status {};
    return ::stat(Path, &status) == 0 && S_ISREG(status.st_mode);
  }
  char getOsSeparator() const override { return '/'; }

  // The checks look at the open descriptor, not at the path, so the file examined is the one that
  // gets read. Until fdopen succeeds each refusal has to close the descriptor; afterwards the FILE
  // owns it.
  Assimp::IOStream* Open(const char* Path, const char* Mode) override {
    if (std::strchr(Mode, 'w') != nullptr || std::strchr(Mode, 'a') != nullptr ||
        std::strchr(Mode, '+') != nullptr) {
      return Refuse(Path, "it would be written");
    }
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int fd = ::open(Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      return Refuse(Path, std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      return Refuse(Path, "it is not a regular file");
    }
    // A file of exactly 1073741824 bytes still passes; one byte more is refused.
    if (static_cast<std::uint64_t>(status.st_size) > kMaxMeshFileBytes) {
      ::close(fd);
      return Refuse(Path, "it is larger than 1 GiB");
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
      ::close(fd);
      return Refuse(Path, std::strerror(errno));
    }
    return new FileStream(file, static_cast<std::size_t>(status.st_size));
  }
  void Close(Assimp::IOStream* Stream) override { delete Stream; }

  const std::string& Refusal() const { return refusal_; }

 private:
  // Returns null so that Open can refuse in one statement. A refusal the importer gets over does
  // no harm, since ReadMeshes asks for the text only when there is no scene.
  Assimp::IOStream* Refuse(const char* Path, const std::string& Why) {
    if (refusal_.empty()) {
      refusal_ = "cannot read " + QuotedPath(Path) + ": " + Why;
    }
    return nullptr;
  }

  std::string refusal_;
};

// Whether the file starts as its extension says, so that a file of another kind never
// reaches assimp's detection of every other format it knows.
bool LooksLikeGltf(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return true;  // the importer says why it cannot be opened
  }
  char head[64] = {};
  struct stat status {};
  ssize_t got = 0;
  // The path may name something else than when ReadMeshes checked it, so the type is tested again
  // before reading. Anything but a regular file leaves got at 0, and a failed read makes it -1;
  // both give an empty text and the answer false.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    got = ::read(fd, head, sizeof head);
  }
  ::close(fd);
  const std::string_view text(head, got > 0 ? static_cast<std::size_t>(got) : 0);
  if (text.starts_with("glTF")) {
    return true;  // binary glTF
  }
  // Skips a UTF-8 byte order mark and JSON blanks; what follows must open an object. A mark, a
  // newline and '{' give first = 4 and true, while 64 bytes of blanks alone give false.
  std::size_t first = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t' || text[first] == '\n' ||
                                 text[first] == '\r')) {
    ++first;
  }
  return first < text.size() && text[first] == '{';
}

}  // namespace

MeshFormat MeshFormatOf(std::string_view Path) {
  // The directory part is cut off first, so the dot in "a.obj/mesh" does not count. A name that
  // only starts with a dot, such as ".obj", has no extension, while "a/b.GLB" gives Gltf.
  const std::size_t slash = Path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? Path : Path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return MeshFormat::None;
  }
  const std::string extension = Lower(name.substr(dot + 1));
  if (extension == "obj") {
    return MeshFormat::Obj;
  }
  if (extension == "gltf" || extension == "glb") {
    return MeshFormat::Gltf;
  }
  return MeshFormat::None;
}

std::vector<Mesh> ReadMeshes(const std::string& Path, MeshFormat Format) {
  const std::string name = QuotedPath(Path);
  {
    struct stat status {};
    if (::stat(Path.c_str(), &status) != 0) {
      throw InputError("cannot open " + name + ": " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
      throw InputError("cannot read " + name + ": it is not a regular file");
    }
  }
  if (Format == MeshFormat::Gltf && !LooksLikeGltf(Path)) {
    throw InputError("cannot read " + name + ": it is not a glTF file");
  }
  Assimp::DefaultLogger::kill();  // no log: messages come from vcachesim alone
  Assimp::Importer importer;
  auto* files = new RegularFilesOnly;  // the importer owns it
  // The pointer stays good until importer is destroyed on return, which is why Refusal can still
  // be asked after a failed ReadFile.
  importer.SetIOHandler(files);
  // Triangulation splits larger polygons but leaves points and lines alone, so faces of one or two
  // indices still reach the loops below.
  unsigned flags = aiProcess_Triangulate | aiProcess_ValidateDataStructure;
  if (Format == MeshFormat::Obj) {
    // Unjoined, two triangles sharing an edge would use six different indices and show no reuse at
    // all; joined, they use four if the shared corners agree.
    flags |= aiProcess_JoinIdenticalVertices;
  }
  const aiScene* scene = nullptr;
  try {
    scene = importer.ReadFile(Path, flags);
  } catch (const std::bad_alloc&) {
    throw InputError("cannot read " + name + ": it needs more memory than there is");
  } catch (const std::exception& error) {
    throw InputError("cannot read " + name + ": " + Escaped(error.what(), 300));
  }
  if (scene == nullptr) {
    // The refusal comes first because it names the very file that was turned down, which may be a
    // buffer rather than Path.
    const std::string why = !files->Refusal().empty() ? files->Refusal()
                                                      : "cannot read " + name + ": " +
                                                            Escaped(importer.GetErrorString(), 300);
    throw InputError(why);
  }
  // The importer that read it must be the one for the extension.
  const int used = importer.GetPropertyInteger("importerIndex", -1);
  const aiImporterDesc* info =
      used >= 0 ? importer.GetImporterInfo(static_cast<std::size_t>(used)) : nullptr;
  const std::string wanted = Format == MeshFormat::Obj ? "obj" : "gltf";
  // The extensions are one string separated by spaces; padding both sides makes the search match
  // whole words, so "obj" is not found inside a longer extension. A missing importer index (-1)
  // leaves info null and is refused too.
  if (info == nullptr ||
      (" " + std::string(info->mFileExtensions) + " ").find(" " + wanted + " ") ==
          std::string::npos) {
    throw InputError("cannot read " + name + ": it is not " +
                     (Format == MeshFormat::Obj ? "a Wavefront OBJ" : "a glTF") + " file");
  }

  std::vector<Mesh> meshes;
  meshes.reserve(scene->mNumMeshes);
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* source = scene->mMeshes[m];
    Mesh mesh;
    mesh.name.assign(source->mName.C_Str(), source->mName.length);
    std::size_t triangles = 0;
    for (unsigned f = 0; f < source->mNumFaces; ++f) {
      // Adds 1 for a triangle and 0 otherwise, so that the reserve below fits exactly.
      triangles += source->mFaces[f].mNumIndices == 3;
    }
    mesh.indices.reserve(3 * triangles);
    for (unsigned f = 0; f < source->mNumFaces; ++f) {
      const aiFace& face = source->mFaces[f];
      if (face.mNumIndices != 3) {
        continue;
      }
      for (unsigned k = 0; k < 3; ++k) {
        // An index equal to the vertex count is already out of range. One such index rejects the
        // whole file, and the message counts meshes from 1.
        if (face.mIndices[k] >= source->mNumVertices) {
          throw InputError("cannot read " + name + ": mesh " + std::to_string(m + 1) +
                           " names a vertex it does not have");
        }
        mesh.indices.push_back(face.mIndices[k]);
      }
    }
    // A mesh without triangles is kept with an empty list, so positions in the result match those
    // in the scene.
    meshes.push_back(std::move(mesh));
  }
  return meshes;
}

}  // namespace vcachesim
