/*
 * Turns OBJ text into triangle lists in one pass, line by line. Vertex lines only raise running
 * counts, against which each face's corner numbers are checked and made absolute. Each distinct
 * corner then becomes a vertex of the mesh being built, and the face is cut into triangles. A new
 * object or group, a change of material after faces, or the end of the text closes that mesh and
 * starts an empty one, while the running counts go on through the whole file.
 */
#include "meshes/ObjReader.h"

#include <cstring>
#include <limits>

#include "common/EchoedValue.h"
#include "meshes/CornerTable.h"

namespace ardentis::meshes {

namespace {

bool IsSpace(char c) {
  // '\r' counts as a space, so lines ending in "\r\n" need no handling of their own.
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The next word of Line, which is cut off it.
std::string_view NextWord(std::string_view& line) {
  std::size_t begin = 0;
  while (begin < line.size() && IsSpace(line[begin])) {
    ++begin;
  }
  std::size_t end = begin;
  while (end < line.size() && !IsSpace(line[end])) {
    ++end;
  }
  const std::string_view word = line.substr(begin, end - begin);
  line.remove_prefix(end);
  return word;
}

// Good for one parse: the counts, names and mesh number are never reset, and the result is moved
// out at the end.
class ObjParser {
 public:
  MeshFile Parse(std::string_view text) {
    // A UTF-8 byte order mark would otherwise stick to the first keyword, and that line would be
    // skipped as unknown.
    if (text.starts_with("\xEF\xBB\xBF")) {
      text.remove_prefix(3);
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
      const void* found = std::memchr(text.data() + begin, '\n', text.size() - begin);
      const std::size_t end =
          found == nullptr
              ? text.size()
              : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
      ++line_;
      Line(text.substr(begin, end - begin));
      begin = end + 1;
    }
    // No later line closes the last mesh, so it is closed here.
    FinishMesh();
    return std::move(file_);
  }

 private:
  // number_ is the number the mesh in progress will get once it is closed, so the error names the
  // mesh the line belongs to.
  [[noreturn]] void Fail(const std::string& reason) const {
    throw MeshError("line " + std::to_string(line_) + ": " + reason, number_, name_, line_);
  }

  void Line(std::string_view line) {
    if (const void* hash = std::memchr(line.data(), '#', line.size())) {
      line = line.substr(0, static_cast<std::size_t>(static_cast<const char*>(hash) - line.data()));
    }
    const std::string_view keyword = NextWord(line);
    if (keyword == "v") {
      ++positions_;
    } else if (keyword == "vt") {
      ++textureCoordinates_;
    } else if (keyword == "vn") {
      ++normals_;
    } else if (keyword == "f") {
      Face(line);
    } else if (keyword == "l") {
      ++mesh_.linesLeftOut;
    } else if (keyword == "p") {
      ++mesh_.pointsLeftOut;
    } else if (keyword == "o" || keyword == "g") {
      FinishMesh();
      name_ = std::string(Trimmed(line));
    } else if (keyword == "usemtl") {
      const std::string_view material = Trimmed(line);
      // A material named before the first face, or named again, splits nothing. The comparison is
      // with the last usemtl of the file, since a new object or group keeps material_.
      if (material != material_ && !mesh_.indices.empty()) {
        // Another material is another draw: the faces after it are a mesh of their own,
        // named by the material.
        FinishMesh();
        name_ = std::string(material);
      }
      material_ = std::string(material);
    }
  }

  // One number of a corner: Text is the whole corner, for the message.
  std::uint32_t Resolve(std::string_view number, std::uint64_t defined, const char* what,
                        std::string_view corner) const {
    // Never returns, because Fail throws; the checks below rely on that, such as digits.front()
    // needing a digit to be there.
    const auto bad = [&](const std::string& why) {
      Fail("corner '" + EchoedValue(corner) + "': " + why);
    };
    const bool negative = !number.empty() && number.front() == '-';
    const std::string_view digits = negative ? number.substr(1) : number;
    if (digits.empty()) {
      bad(std::string("its ") + what + " number is missing");
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') {
        bad(std::string("its ") + what + " number is not a decimal number");
      }
      // Stops growing once past defined, so a long number cannot overflow: with 5 defined, '1234'
      // goes 1, 12, 12, 12. The loop still runs on, so a bad character further along is reported
      // as such.
      value = value > defined ? value : value * 10 + static_cast<unsigned>(c - '0');
    }
    if (digits.front() == '0') {
      bad(digits.size() == 1 ? std::string(what) + " numbers start at 1"
                             : std::string("its ") + what + " number has a leading zero");
    }
    if (value > defined) {
      bad(std::string(what) + " " + (negative ? "-" : "") + EchoedValue(digits) +
          " is not defined: " + std::to_string(defined) + " are defined before this line");
    }
    // Here value is between 1 and defined, so the result is too: with 8 defined, -1 gives 8 and -8
    // gives 1.
    return static_cast<std::uint32_t>(negative ? defined + 1 - value : value);
  }

  void Face(std::string_view line) {
    corners_.clear();
    for (std::string_view corner = NextWord(line); !corner.empty(); corner = NextWord(line)) {
      CornerKey key;
      const std::size_t slash = corner.find('/');
      key.position = Resolve(corner.substr(0, slash), positions_, "position", corner);
      if (slash != std::string_view::npos) {
        const std::string_view rest = corner.substr(slash + 1);
        const std::size_t second = rest.find('/');
        const std::string_view texture = rest.substr(0, second);
        // An empty texture number is allowed only between two slashes: '1//3' passes, '1/' is
        // refused. A second slash must be followed by a normal, so '1/2/' is refused as well.
        if (!texture.empty() || second == std::string_view::npos) {
          key.textureCoordinate =
              Resolve(texture, textureCoordinates_, "texture coordinate", corner);
        }
        if (second != std::string_view::npos) {
          key.normal = Resolve(rest.substr(second + 1), normals_, "normal", corner);
        }
      }
      corners_.push_back(cornerTable_.Find(key));
    }
    if (corners_.size() < 3) {
      Fail("a face needs at least three corners, this one has " + std::to_string(corners_.size()));
    }
    if (corners_.size() > 3) {
      ++mesh_.polygonsTriangulated;
    }
    // Stops at the last pair of corners: five corners give k = 1, 2, 3, hence three triangles.
    for (std::size_t k = 1; k + 1 < corners_.size(); ++k) {
      mesh_.indices.insert(mesh_.indices.end(), {corners_[0], corners_[k], corners_[k + 1]});
    }
    mesh_.objFaceLines.push_back(static_cast<std::uint32_t>(line_));
  }

  // Closes the mesh in progress under the current name_, so callers must set a new name only after
  // this call. With no faces, points or lines gathered it adds nothing and uses up no number, so
  // an 'o' line directly followed by a 'g' line leaves just the later name.
  void FinishMesh() {
    const bool faces = !mesh_.indices.empty();
    if (faces || mesh_.linesLeftOut != 0 || mesh_.pointsLeftOut != 0) {
      mesh_.name = name_;
      mesh_.number = number_++;
      if (faces) {
        mesh_.vertexCount = cornerTable_.Size();
        file_.meshes.push_back(std::move(mesh_));
      } else {
        file_.leftOut.push_back({mesh_.name, mesh_.number,
                                 mesh_.linesLeftOut == 0    ? "points"
                                 : mesh_.pointsLeftOut == 0 ? "lines"
                                                            : "points and lines"});
      }
    }
    // Needed after the move above, and it also zeroes the counts of left-out elements. Clearing
    // the table keeps the next mesh from sharing this one's vertices.
    mesh_ = Mesh();
    cornerTable_.Clear();
  }

  MeshFile file_;
  Mesh mesh_;
  std::string name_ = "defaultobject";
  std::string material_;
  std::uint32_t number_ = 1;
  std::uint64_t line_ = 0;
  std::uint64_t positions_ = 0;
  std::uint64_t textureCoordinates_ = 0;
  std::uint64_t normals_ = 0;
  CornerTable cornerTable_;
  std::vector<std::uint32_t> corners_;
};

}  // namespace

MeshFile ParseObj(std::string_view text) {
  return ObjParser().Parse(text);
}

}  // namespace ardentis::meshes
