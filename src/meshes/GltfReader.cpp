/*
 * Reads the triangle indices and vertex counts of glTF JSON and GLB files, checking every number
 * from the file before it is used to reach into bytes. A GLB is first split into its JSON and BIN
 * chunks; both forms then go through one parser, which walks meshes and their primitives and
 * follows accessor to buffer view to buffer. Vertex attributes are checked for layout only, and
 * buffers are loaded when index data is first wanted from them. Failures leave as MeshError, with
 * the number and name of the current primitive once one has begun.
 */
#include "meshes/GltfReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "common/EchoedValue.h"
#include "meshes/BufferUri.h"

namespace ardentis::meshes {

namespace {

using Json = nlohmann::json;

// The three component types accepted for indices and for the positions of sparse replacements.
constexpr std::uint64_t kUnsignedByte = 5121;
constexpr std::uint64_t kUnsignedShort = 5123;
constexpr std::uint64_t kUnsignedInt = 5125;

// Extensions that may be required without changing which vertices a primitive's indices
// name: materials, textures, lights, and quantized attributes (indices stay as they are).
bool ExtensionKeepsGeometry(const std::string& name) {
  static const char* const kKnown[] = {"KHR_texture_transform", "KHR_mesh_quantization",
                                       "KHR_lights_punctual",   "KHR_texture_basisu",
                                       "EXT_texture_webp",      "KHR_materials_variants"};
  return name.starts_with("KHR_materials_") ||
         std::any_of(std::begin(kKnown), std::end(kKnown),
                     [&](const char* known) { return name == known; });
}

// How deep a JSON text nests and how many objects and arrays it holds, counted without
// parsing it, so that a document far deeper or larger than any glTF needs is refused before
// a parser works through it and holds it.
struct JsonShape {
  // The deepest level reached, not the level at the end of the text.
  int depth = 0;
  std::uint64_t containers = 0;
};

// Tracks only strings and brackets, so malformed text gives some count and is left for the parser
// to refuse. {"a":[1,{"b":"[["}]} has depth 3 and 3 containers, since the brackets inside the
// string do not count.
JsonShape ShapeOf(std::string_view text) {
  JsonShape shape;
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      shape.depth = std::max(shape.depth, ++depth);
      ++shape.containers;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return shape;
}

// Zero means an unknown type. ReadAccessor refuses it, so CheckLayout can divide by the result for
// any accessor that comes from there.
std::uint64_t ComponentSize(std::uint64_t componentType) {
  switch (componentType) {
    case 5120:
    case 5121:
      return 1;
    case 5122:
    case 5123:
      return 2;
    case 5125:
    case 5126:
      return 4;
    default:
      return 0;
  }
}

// Only for error messages, hence a phrase for unknown types too: a sparse position type gets here
// without passing through ReadAccessor.
const char* ComponentName(std::uint64_t componentType) {
  switch (componentType) {
    case 5120:
      return "signed bytes (5120)";
    case 5121:
      return "unsigned bytes (5121)";
    case 5122:
      return "signed shorts (5122)";
    case 5123:
      return "unsigned shorts (5123)";
    case 5125:
      return "unsigned ints (5125)";
    case 5126:
      return "floats (5126)";
    default:
      return "an unknown component type";
  }
}

// Bytes of one element; matrix columns of 1- and 2-byte components are padded to 4 bytes.
std::uint64_t ElementSize(const std::string& type, std::uint64_t componentSize) {
  // Columns, then rows; scalars and vectors are a single column. A type that is not listed gives
  // size 0, which ReadAccessor takes as an error.
  static const std::map<std::string, std::array<std::uint64_t, 2>> kShapes = {
      {"SCALAR", {1, 1}}, {"VEC2", {1, 2}}, {"VEC3", {1, 3}}, {"VEC4", {1, 4}},
      {"MAT2", {2, 2}},   {"MAT3", {3, 3}}, {"MAT4", {4, 4}}};
  const auto shape = kShapes.find(type);
  if (shape == kShapes.end()) {
    return 0;
  }
  const auto [columns, rows] = shape->second;
  if (columns == 1) {
    return rows * componentSize;
  }
  // Each column is rounded up to a multiple of 4. A MAT3 of shorts has columns of 6 bytes padded
  // to 8, so 24 in all; a MAT3 of floats stays at 36.
  return columns * ((rows * componentSize + 3) / 4 * 4);
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of the pointer
// matters. The caller must have checked that Size bytes are there, and Size may be at most 8. The
// cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the higher ones.
std::uint64_t ReadLittleEndian(const char* bytes, std::uint64_t size) {
  std::uint64_t value = 0;
  for (std::uint64_t k = 0; k < size; ++k) {
    value |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
  }
  return value;
}

// A buffer view as ReadView returns it: its range already lies inside the declared length of its
// buffer. An absent stride means the elements follow each other directly.
struct View {
  std::uint64_t buffer = 0;
  std::uint64_t byteOffset = 0;
  std::uint64_t byteLength = 0;
  std::optional<std::uint64_t> byteStride;
};

// Parses one document and is then spent, because Parse moves the result out. It keeps a reference
// to the file source and a view of the BIN chunk, so both must outlive it.
class GltfParser {
 public:
  GltfParser(BufferFiles& files, std::string_view binChunk, bool glb, std::uint64_t fileBytes)
      : files_(files), binChunk_(binChunk), glb_(glb), fileBytes_(fileBytes) {}

  // The order is cheapest and most general first: shape, syntax, asset version, required
  // extensions, then the meshes. An unsupported extension is thus refused before any geometry is
  // interpreted.
  MeshFile Parse(std::string_view text) {
    // Must come before Json::parse, which would otherwise already have built the whole tree that
    // these limits are there to prevent.
    const JsonShape shape = ShapeOf(text);
    if (shape.depth > kMaxJsonDepth) {
      Fail("its JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    if (shape.containers > kMaxJsonContainers) {
      Fail("its JSON holds more than " + std::to_string(kMaxJsonContainers) +
           " objects and arrays");
    }
    try {
      document_ = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
      // A syntax error, and also a number too large for a double (out_of_range).
      std::string why = error.what();
      // The library's messages open with a bracketed identifier; only the text after it is useful
      // to the reader of the error.
      const std::size_t bracket = why.find("] ");
      Fail("it is not JSON: " +
           EchoedValue(bracket == std::string::npos ? why : why.substr(bracket + 2)));
    }
    if (!document_.is_object()) {
      Fail("its JSON is not an object");
    }
    CheckAsset();
    for (const Json& name : Array(document_, "extensionsRequired", "the document")) {
      if (!name.is_string()) {
        Fail("extensionsRequired holds something that is not a name");
      }
      if (!ExtensionKeepsGeometry(name.get<std::string>())) {
        Fail("it requires the extension '" + EchoedValue(name.get<std::string>()) +
             "', which is not read");
      }
    }
    const Json& meshes = Array(document_, "meshes", "the document");
    // Counts primitives across the whole document from 1. Points and lines use up a number too, so
    // leaving them out does not shift the numbers of the meshes after them.
    std::uint32_t number = 1;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
      const std::string where = "meshes[" + std::to_string(m) + "]";
      if (!meshes[m].is_object()) {
        Fail(where + " is not an object");
      }
      const Json& primitives = Array(meshes[m], "primitives", where);
      if (primitives.empty()) {
        Fail(where + " has no primitives");
      }
      std::string meshName = where;
      if (const auto found = meshes[m].find("name"); found != meshes[m].end()) {
        if (!found->is_string()) {
          Fail(where + ".name is not text");
        }
        meshName = found->get<std::string>();
      }
      for (std::size_t p = 0; p < primitives.size(); ++p) {
        // A suffix is added only when there is something to tell apart: a mesh "Body" with two
        // primitives gives "Body-0" and "Body-1", with one just "Body". Names may still repeat
        // between meshes; the number does not.
        const std::string name =
            primitives.size() > 1 ? meshName + "-" + std::to_string(p) : meshName;
        Primitive(primitives[p], name, number++);
      }
    }
    return std::move(file_);
  }

 private:
  // Takes the position from the parser's state, so call sites pass only the reason. Before the
  // first primitive the number is 0 and the name empty.
  [[noreturn]] void Fail(const std::string& reason) const {
    throw MeshError(reason, meshNumber_, meshName_);
  }

  const Json& Array(const Json& object, const char* key, const std::string& where) const {
    // Static because a reference to it is returned. An absent array thus reads as an empty one,
    // and callers that need elements, as for primitives, test for that themselves.
    static const Json kEmpty = Json::array();
    const auto found = object.find(key);
    if (found == object.end()) {
      return kEmpty;
    }
    if (!found->is_array()) {
      Fail(where + "." + key + " is not an array");
    }
    return *found;
  }

  // A whole number ≥ Min, or nothing when absent.
  std::optional<std::uint64_t> Number(const Json& object, const char* key, const std::string& where,
                                      std::uint64_t min = 0) const {
    const auto found = object.find(key);
    if (found == object.end()) {
      return std::nullopt;
    }
    // The JSON library stores -1 as signed and 3.0 as floating point, so both are refused here,
    // along with text and null.
    if (!found->is_number_unsigned()) {
      Fail(where + "." + key + " is not a whole number of at least " + std::to_string(min));
    }
    const std::uint64_t value = found->get<std::uint64_t>();
    if (value < min) {
      Fail(where + "." + key + " is " + std::to_string(value) + ", less than " +
           std::to_string(min));
    }
    return value;
  }

  // Like Number, but an absent key is an error. Passing a Min of 1 lets callers rely on a count or
  // length not being zero.
  std::uint64_t Required(const Json& object, const char* key, const std::string& where,
                         std::uint64_t min = 0) const {
    const std::optional<std::uint64_t> value = Number(object, key, where, min);
    if (!value) {
      Fail(where + " has no " + key);
    }
    return *value;
  }

  // Every index into a top-level array goes through here, so a reference to a missing entry ends
  // in an error and not in an access past the end. The result refers into document_, which does
  // not change after parsing.
  const Json& Element(const char* array, std::uint64_t index) const {
    const Json& all = Array(document_, array, "the document");
    if (index >= all.size()) {
      Fail(std::string(array) + "[" + std::to_string(index) + "] does not exist (there are " +
           std::to_string(all.size()) + ")");
    }
    if (!all[index].is_object()) {
      Fail(std::string(array) + "[" + std::to_string(index) + "] is not an object");
    }
    return all[index];
  }

  void CheckAsset() const {
    const auto asset = document_.find("asset");
    if (asset == document_.end() || !asset->is_object()) {
      Fail("it has no asset: it is not a glTF 2.0 document");
    }
    const auto version = asset->find("version");
    if (version == asset->end() || !version->is_string()) {
      Fail("its asset has no version");
    }
    const std::string text = version->get<std::string>();
    // Accepts any 2.x, such as 2.1, since a newer minor version may still be readable; a file that
    // truly needs more says so in minVersion, tested next.
    if (!text.starts_with("2.")) {
      Fail("it is glTF version '" + EchoedValue(text) + "': only 2.0 is read");
    }
    if (const auto minimum = asset->find("minVersion"); minimum != asset->end()) {
      if (!minimum->is_string() || minimum->get<std::string>() != "2.0") {
        Fail("it needs a reader of glTF " +
             EchoedValue(minimum->is_string() ? minimum->get<std::string>() : "?") +
             ": only 2.0 is read");
      }
    }
  }

  // Reads and checks a view afresh at each call. It compares against the buffer's declared
  // byteLength and does not load the buffer.
  View ReadView(std::uint64_t index) const {
    const std::string where = "bufferViews[" + std::to_string(index) + "]";
    const Json& json = Element("bufferViews", index);
    View view;
    view.buffer = Required(json, "buffer", where);
    view.byteOffset = Number(json, "byteOffset", where).value_or(0);
    view.byteLength = Required(json, "byteLength", where, 1);
    view.byteStride = Number(json, "byteStride", where);
    if (view.byteStride &&
        (*view.byteStride < 4 || *view.byteStride > 252 || *view.byteStride % 4 != 0)) {
      Fail(where + ".byteStride is " + std::to_string(*view.byteStride) +
           ": a stride is a multiple of 4 from 4 to 252");
    }
    const std::uint64_t bufferLength = BufferLength(view.buffer);
    // Written as a subtraction because offset plus length could wrap around in 64 bits; the first
    // test makes sure the subtraction cannot. With a buffer of 100, offset 90 and length 20 fail,
    // as 20 is more than 10.
    if (view.byteOffset > bufferLength || view.byteLength > bufferLength - view.byteOffset) {
      Fail(where + " (bytes " + std::to_string(view.byteOffset) + " to " +
           std::to_string(view.byteOffset) + " + " + std::to_string(view.byteLength) +
           ") does not fit its buffer of " + std::to_string(bufferLength) + " bytes");
    }
    return view;
  }

  // The length the JSON declares. Buffer later makes sure that at least this many bytes are really
  // there.
  std::uint64_t BufferLength(std::uint64_t index) const {
    return Required(Element("buffers", index), "byteLength",
                    "buffers[" + std::to_string(index) + "]", 1);
  }

  // Checks that Count elements of ElementBytes, Stride apart from Offset, lie inside View.
  void CheckFits(const std::string& where, const View& view, std::uint64_t offset,
                 std::uint64_t count, std::uint64_t elementBytes, std::uint64_t stride) const {
    // Count must be at least 1, or count - 1 would wrap. The 128-bit type holds the product of any
    // stride and count. No padding is needed after the last element: 3 elements of 12 bytes, 16
    // apart from byte 4, end at 4 + 32 + 12 = 48.
    const unsigned __int128 end = static_cast<unsigned __int128>(offset) +
                                  static_cast<unsigned __int128>(stride) * (count - 1) +
                                  elementBytes;
    if (end > view.byteLength) {
      Fail(where + ": " + std::to_string(count) + " elements of " + std::to_string(elementBytes) +
           " bytes, " + std::to_string(stride) + " apart from byte " + std::to_string(offset) +
           ", do not fit its buffer view of " + std::to_string(view.byteLength) + " bytes");
    }
  }

  // ReadAccessor has checked the component type, the element type and that the count is at least
  // 1. Where is kept for messages of later checks.
  struct Accessor {
    std::optional<std::uint64_t> bufferView;
    std::uint64_t byteOffset = 0;
    std::uint64_t componentType = 0;
    std::uint64_t count = 0;
    std::string type;
    std::string where;
  };

  // An accessor's description; its layout is checked by CheckLayout.
  Accessor ReadAccessor(std::uint64_t index) const {
    // Split from CheckLayout so that ReadIndices can first refuse a wrong type or component with a
    // message about indices, before any complaint about layout.
    const std::string where = "accessors[" + std::to_string(index) + "]";
    const Json& json = Element("accessors", index);
    Accessor accessor;
    accessor.where = where;
    accessor.bufferView = Number(json, "bufferView", where);
    accessor.byteOffset = Number(json, "byteOffset", where).value_or(0);
    accessor.componentType = Required(json, "componentType", where);
    accessor.count = Required(json, "count", where, 1);
    const auto type = json.find("type");
    if (type == json.end() || !type->is_string()) {
      Fail(where + " has no type");
    }
    accessor.type = type->get<std::string>();
    const std::uint64_t componentSize = ComponentSize(accessor.componentType);
    if (componentSize == 0) {
      Fail(where + ".componentType " + std::to_string(accessor.componentType) +
           " is not a glTF component type");
    }
    if (ElementSize(accessor.type, componentSize) == 0) {
      Fail(where + ".type '" + EchoedValue(accessor.type) + "' is not a glTF accessor type");
    }
    return accessor;
  }

  // That the accessor's elements lie inside its buffer view, aligned; or, without a view,
  // that its count is one the file could hold.
  void CheckLayout(const Accessor& accessor) const {
    const std::string& where = accessor.where;
    const std::uint64_t componentSize = ComponentSize(accessor.componentType);
    const std::uint64_t elementSize = ElementSize(accessor.type, componentSize);
    if (accessor.bufferView) {
      const View view = ReadView(*accessor.bufferView);
      // Both the offset within the view and the one within the buffer must be multiples of the
      // component size. For 4-byte components, accessor offset 4 in a view at byte 2 fails on the
      // sum, 6.
      if (accessor.byteOffset % componentSize != 0 ||
          (view.byteOffset + accessor.byteOffset) % componentSize != 0) {
        Fail(where + ".byteOffset " + std::to_string(accessor.byteOffset) + " does not align its " +
             std::to_string(componentSize) + "-byte components");
      }
      // The stride may exceed the element size, as in interleaved vertices, but a shorter one
      // would make elements overlap.
      const std::uint64_t stride = view.byteStride.value_or(elementSize);
      if (stride < elementSize) {
        Fail(where + ": its stride of " + std::to_string(stride) +
             " bytes is shorter than its elements of " + std::to_string(elementSize) + " bytes");
      }
      CheckFits(where, view, accessor.byteOffset, accessor.count, elementSize, stride);
    } else if (accessor.count > fileBytes_) {
      // Without a buffer view the values are zeros: a count the file's own bytes do not back
      // would make a tiny file ask for any amount of memory.
      Fail(where + " has no buffer view and a count of " + std::to_string(accessor.count) +
           ", more than the file's " + std::to_string(fileBytes_) + " bytes");
    }
  }

  // Loads a buffer on first use and keeps it, so views that share one buffer read it once. The
  // result stays valid while other buffers are loaded, because a std::map does not move its
  // entries; ApplySparse holds two such results at once.
  std::string_view Buffer(std::uint64_t index) {
    if (const auto loaded = buffers_.find(index); loaded != buffers_.end()) {
      return loaded->second;
    }
    const std::string where = "buffers[" + std::to_string(index) + "]";
    const Json& json = Element("buffers", index);
    const std::uint64_t length = BufferLength(index);
    std::string bytes;
    const auto uri = json.find("uri");
    if (uri == json.end()) {
      // Only the first buffer of a GLB may go without a uri; it then stands for the BIN chunk.
      if (!glb_ || index != 0) {
        Fail(where + " has no uri");
      }
      // A null pointer tells a missing chunk from one that is present but empty; the latter fails
      // the length test below.
      if (binChunk_.data() == nullptr) {
        Fail(where + " is the BIN chunk, which the file does not have");
      }
      bytes = std::string(binChunk_);
    } else {
      if (!uri->is_string()) {
        Fail(where + ".uri is not text");
      }
      // DecodeBufferUri and the file source do not know which buffer they serve, so their reason
      // is thrown again with the buffer's name in front.
      try {
        BufferUri decoded = DecodeBufferUri(uri->get<std::string>());
        bytes = decoded.data ? std::move(*decoded.data) : files_.Read(decoded.relativePath, length);
      } catch (const MeshError& error) {
        Fail(where + ": " + error.Reason());
      }
    }
    // Checked against the bytes really obtained. Together with ReadView this makes every range
    // inside a checked view valid in the stored string.
    if (bytes.size() < length) {
      Fail(where + " holds " + std::to_string(bytes.size()) + " bytes, fewer than its byteLength " +
           std::to_string(length));
    }
    // Drops what lies beyond the declared length, such as the padding at the end of a BIN chunk.
    bytes.resize(static_cast<std::size_t>(length));
    return buffers_.emplace(index, std::move(bytes)).first->second;
  }

  // The bytes of Count elements of Size bytes from a buffer view, tightly packed.
  std::string_view PackedData(const std::string& where, std::uint64_t viewIndex,
                              std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
    const View view = ReadView(viewIndex);
    // A stride equal to the element size is the same as none and is accepted. Callers step through
    // the result by Size, so any other stride would make them read the wrong bytes.
    if (view.byteStride && *view.byteStride != size) {
      Fail(where + ": its buffer view has a stride of " + std::to_string(*view.byteStride) +
           " bytes, but this data must be tightly packed");
    }
    CheckFits(where, view, offset, count, size, size);
    // After CheckFits, offset + count * size is within the view and the view within the buffer, so
    // neither the sum nor the product can overflow and substr does not shorten the result.
    return Buffer(view.buffer)
        .substr(static_cast<std::size_t>(view.byteOffset + offset),
                static_cast<std::size_t>(count * size));
  }

  // Ends in one of three ways: a new mesh, an entry in leftOut for points and lines, or an error.
  // Triangle strips and fans are errors, as they do hold a surface that would otherwise be missing
  // unnoticed.
  void Primitive(const Json& json, const std::string& name, std::uint32_t number) {
    // Set before the first check, so that each error from here on names this primitive.
    meshNumber_ = number;
    meshName_ = name;
    if (!json.is_object()) {
      Fail("the primitive is not an object");
    }
    // An absent mode means 4, a triangle list.
    const std::uint64_t mode = Number(json, "mode", "the primitive").value_or(4);
    // Indexed by mode, 0 to 3, hence the test for less than 4 just below.
    static const char* const kLeftOut[] = {"points", "lines", "a line loop", "a line strip"};
    if (mode < 4) {
      file_.leftOut.push_back({name, number, kLeftOut[mode]});
      return;
    }
    if (mode == 5 || mode == 6) {
      Fail(std::string("it is a triangle ") + (mode == 5 ? "strip" : "fan") +
           ": only triangle lists are measured");
    }
    if (mode > 6) {
      Fail("mode " + std::to_string(mode) + " is not a glTF primitive mode");
    }

    Mesh mesh;
    mesh.name = name;
    mesh.number = number;
    const auto attributes = json.find("attributes");
    if (attributes == json.end() || !attributes->is_object() || attributes->empty()) {
      Fail("the primitive has no attributes");
    }
    std::optional<std::uint64_t> vertices;
    // Goes through all attributes, not just positions: they must agree on one count, which becomes
    // the vertex count. Their contents are not loaded. The object is not empty, so vertices holds
    // a value after the loop.
    for (const auto& [semantic, value] : attributes->items()) {
      if (!value.is_number_unsigned()) {
        Fail("its attribute " + EchoedValue(semantic) + " does not name an accessor");
      }
      const Accessor accessor = ReadAccessor(value.get<std::uint64_t>());
      CheckLayout(accessor);
      if (vertices && *vertices != accessor.count) {
        Fail("its attributes have different counts (" + std::to_string(*vertices) + " and " +
             EchoedValue(semantic) + " " + std::to_string(accessor.count) + ")");
      }
      vertices = accessor.count;
    }
    // Vertex numbers are stored in 32 bits. At the limit the highest index is 4294967294, so each
    // one still fits.
    if (*vertices > std::numeric_limits<std::uint32_t>::max()) {
      Fail("it has " + std::to_string(*vertices) + " vertices, more than 4294967295");
    }
    mesh.vertexCount = static_cast<std::uint32_t>(*vertices);

    const std::optional<std::uint64_t> indices = Number(json, "indices", "the primitive");
    // Without indices each run of three vertices is a triangle, so the list 0, 1, 2 and so on is
    // written out and users of the mesh need no second case. The unindexed flag keeps the
    // difference known.
    if (!indices) {
      mesh.unindexed = true;
      if (mesh.vertexCount % 3 != 0) {
        Fail("it is unindexed with " + std::to_string(mesh.vertexCount) +
             " vertices, which is not a multiple of 3 (three per triangle)");
      }
      mesh.indices.resize(mesh.vertexCount);
      for (std::uint32_t v = 0; v < mesh.vertexCount; ++v) {
        mesh.indices[v] = v;
      }
    } else {
      ReadIndices(*indices, mesh);
    }
    file_.meshes.push_back(std::move(mesh));
  }

  // Needs mesh.vertexCount to be set already. Fills the indices from the buffer view, or with
  // zeros, then applies sparse replacements, and only then checks the range.
  void ReadIndices(std::uint64_t accessorIndex, Mesh& mesh) {
    const std::string where = "its indices, accessors[" + std::to_string(accessorIndex) + "]";
    const Accessor accessor = ReadAccessor(accessorIndex);
    if (accessor.type != "SCALAR") {
      Fail(where + ", are of type " + EchoedValue(accessor.type) + ", not SCALAR");
    }
    if (accessor.componentType != kUnsignedByte && accessor.componentType != kUnsignedShort &&
        accessor.componentType != kUnsignedInt) {
      Fail(where + ", are " + ComponentName(accessor.componentType) +
           ": indices are unsigned bytes, shorts or ints");
    }
    if (accessor.count % 3 != 0) {
      Fail(where + ", number " + std::to_string(accessor.count) +
           ", which is not a multiple of 3 (three per triangle)");
    }
    const std::uint64_t size = ComponentSize(accessor.componentType);
    if (accessor.bufferView) {
      const View view = ReadView(*accessor.bufferView);
      // CheckLayout alone would allow a larger stride, such as 4 for 2-byte indices, since vertex
      // attributes may have one.
      if (view.byteStride && *view.byteStride != size) {
        Fail(where + ": its buffer view has a stride of " + std::to_string(*view.byteStride) +
             " bytes, but indices are tightly packed");
      }
    }
    CheckLayout(accessor);
    GltfIndexData data;
    data.accessor = static_cast<std::uint32_t>(accessorIndex);
    data.componentType = static_cast<std::uint32_t>(accessor.componentType);
    // These zeros are the real values of an accessor without a buffer view, and sparse entries may
    // then replace some of them.
    mesh.indices.assign(static_cast<std::size_t>(accessor.count), 0);
    if (accessor.bufferView) {
      const std::string_view bytes =
          PackedData(where, *accessor.bufferView, accessor.byteOffset, accessor.count, size);
      for (std::size_t k = 0; k < mesh.indices.size(); ++k) {
        // The cast loses nothing, because the accepted component types are at most 4 bytes.
        mesh.indices[k] =
            static_cast<std::uint32_t>(ReadLittleEndian(bytes.data() + k * size, size));
      }
      const View view = ReadView(*accessor.bufferView);
      data.bufferView = static_cast<std::uint32_t>(*accessor.bufferView);
      data.buffer = static_cast<std::uint32_t>(view.buffer);
      // Counted from the start of the buffer, not of the view: a view at 100 and an accessor
      // offset of 12 give 112.
      data.byteOffset = view.byteOffset + accessor.byteOffset;
    }
    // Accessor does not carry the sparse part, so it is looked up in the JSON again.
    const Json& json = Element("accessors", accessorIndex);
    if (const auto sparse = json.find("sparse"); sparse != json.end()) {
      data.sparse = true;
      ApplySparse(where, *sparse, accessor, mesh);
    }
    // Has to follow ApplySparse: a stored value that is out of range does no harm if a replacement
    // covers it.
    for (std::size_t k = 0; k < mesh.indices.size(); ++k) {
      if (mesh.indices[k] >= mesh.vertexCount) {
        Fail("index " + std::to_string(mesh.indices[k]) + " at position " + std::to_string(k) +
             " is past its " + std::to_string(mesh.vertexCount) + " vertices");
      }
    }
    mesh.gltfIndices = data;
  }

  // Overwrites single entries of mesh.indices, which must already have accessor.count elements.
  // Entry k of one packed array names a position and entry k of the other the new value.
  void ApplySparse(const std::string& where, const Json& sparse, const Accessor& accessor,
                   Mesh& mesh) {
    const std::string at = where + ", sparse";
    if (!sparse.is_object()) {
      Fail(at + " is not an object");
    }
    const std::uint64_t count = Required(sparse, "count", at, 1);
    if (count > accessor.count) {
      Fail(at + " replaces " + std::to_string(count) + " of only " +
           std::to_string(accessor.count) + " values");
    }
    const auto positions = sparse.find("indices");
    const auto values = sparse.find("values");
    if (positions == sparse.end() || !positions->is_object() || values == sparse.end() ||
        !values->is_object()) {
      Fail(at + " lacks its indices or values");
    }
    const std::uint64_t positionType = Required(*positions, "componentType", at + ".indices");
    if (positionType != kUnsignedByte && positionType != kUnsignedShort &&
        positionType != kUnsignedInt) {
      Fail(at + ".indices are " + ComponentName(positionType) + ", not unsigned");
    }
    const std::uint64_t positionSize = ComponentSize(positionType);
    // The new values use the accessor's own component type; only the positions bring their own,
    // which may differ. Positions can be bytes while values are shorts.
    const std::uint64_t valueSize = ComponentSize(accessor.componentType);
    const std::string_view positionBytes = PackedData(
        at + ".indices", Required(*positions, "bufferView", at + ".indices"),
        Number(*positions, "byteOffset", at + ".indices").value_or(0), count, positionSize);
    const std::string_view valueBytes =
        PackedData(at + ".values", Required(*values, "bufferView", at + ".values"),
                   Number(*values, "byteOffset", at + ".values").value_or(0), count, valueSize);
    std::uint64_t previous = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
      const std::uint64_t position =
          ReadLittleEndian(positionBytes.data() + k * positionSize, positionSize);
      const std::uint64_t value = ReadLittleEndian(valueBytes.data() + k * valueSize, valueSize);
      // Positions must rise strictly, which also rules out duplicates: 2, 5, 5 fails at the third.
      // The test of k lets the first position be 0, equal to the initial previous.
      if (position >= accessor.count || (k > 0 && position <= previous)) {
        Fail(at + " position " + std::to_string(position) +
             (position >= accessor.count
                  ? " is past the " + std::to_string(accessor.count) + " indices"
                  : " does not follow " + std::to_string(previous)));
      }
      // Checked here as well as at the end of ReadIndices, so that the message can point to the
      // sparse data as the source.
      if (value >= mesh.vertexCount) {
        Fail(at + " value " + std::to_string(value) + " at position " + std::to_string(position) +
             " is past its " + std::to_string(mesh.vertexCount) + " vertices");
      }
      mesh.indices[static_cast<std::size_t>(position)] = static_cast<std::uint32_t>(value);
      previous = position;
    }
  }

  BufferFiles& files_;
  std::string_view binChunk_;
  bool glb_;
  std::uint64_t fileBytes_;
  Json document_;
  // Loaded buffers by index, each cut to its declared byteLength. Views returned by Buffer point
  // into these strings, so entries must not be erased or changed during parsing.
  std::map<std::uint64_t, std::string> buffers_;
  MeshFile file_;
  std::uint32_t meshNumber_ = 0;
  std::string meshName_;
};

}  // namespace

// With no BIN chunk and glb false, every buffer that is loaded needs a uri. The size of the JSON
// alone limits the count of accessors without a buffer view.
MeshFile ParseGltf(std::string_view json, BufferFiles& files) {
  return GltfParser(files, {}, false, json.size()).Parse(json);
}

// Checks the header, then walks the chunks to the end of the file, so a damaged chunk is reported
// even when it is one that would be ignored.
MeshFile ParseGlb(std::string_view bytes, BufferFiles& files) {
  // The ASCII letters JSON, and BIN with a zero byte, read as little-endian numbers like the type
  // field they are compared with.
  constexpr std::uint64_t kJsonChunk = 0x4E4F534A;
  constexpr std::uint64_t kBinChunk = 0x004E4942;
  // A 12-byte header plus one 8-byte chunk header: the fixed-offset reads below are in range and
  // the loop runs at least once.
  if (bytes.size() < 20 || bytes.substr(0, 4) != "glTF") {
    throw MeshError("it is not a GLB file (no glTF header)");
  }
  const std::uint64_t version = ReadLittleEndian(bytes.data() + 4, 4);
  if (version != 2) {
    throw MeshError("it is GLB version " + std::to_string(version) + ": only 2 is read");
  }
  const std::uint64_t total = ReadLittleEndian(bytes.data() + 8, 4);
  if (total != bytes.size()) {
    throw MeshError("its header gives a length of " + std::to_string(total) +
                    " bytes, but the file has " + std::to_string(bytes.size()));
  }
  std::string_view json;
  std::string_view bin;
  // Position never passes the end, since each length is checked before it is added. A chunk at 12
  // with length 100 puts the next one at 120.
  for (std::uint64_t at = 12, chunk = 0; at < bytes.size(); ++chunk) {
    if (bytes.size() - at < 8) {
      throw MeshError("its chunk " + std::to_string(chunk) + " at byte " + std::to_string(at) +
                      " is cut short");
    }
    const std::uint64_t length = ReadLittleEndian(bytes.data() + at, 4);
    const std::uint64_t type = ReadLittleEndian(bytes.data() + at + 4, 4);
    // At least 8 bytes remain at this point, so the subtraction cannot wrap. A length of 0 is
    // allowed.
    if (length > bytes.size() - at - 8) {
      throw MeshError("its chunk " + std::to_string(chunk) + " gives a length of " +
                      std::to_string(length) + " bytes, but only " +
                      std::to_string(bytes.size() - at - 8) + " follow");
    }
    const std::string_view data = bytes.substr(static_cast<std::size_t>(at + 8), length);
    if (chunk == 0 && type != kJsonChunk) {
      throw MeshError("its first chunk is not JSON");
    }
    if (chunk == 0) {
      json = data;
    } else if (chunk == 1 && type == kBinChunk) {
      bin = data;
    }
    at += 8 + length;
  }
  // The views json and bin point into the caller's bytes, which last through this call. The limit
  // for accessors without a view is the size of the whole file here.
  return GltfParser(files, bin, true, bytes.size()).Parse(json);
}

}  // namespace ardentis::meshes
