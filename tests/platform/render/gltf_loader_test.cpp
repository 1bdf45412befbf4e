// The glTF loader against the gear models the build writes, and against small files of its own.
#include "platform/render/gltf_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/system/system.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {

// An empty ZEMRO_BUILD_DIR falls back to the parent of the executable's directory, which assumes
// the test binary sits one level below the build root. The result serves both as the loader's
// search root and as the prefix for reading the .glb files directly.
std::string build_dir() {
  const std::string build = System::env("ZEMRO_BUILD_DIR");
  return build.empty() ? System::executable_dir() + "/.." : build;
}

// The JSON chunk of a glTF binary file: what the file itself declares.
nlohmann::json glb_json(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
  // Twenty bytes are the 12-byte file header plus the 8-byte header of the first chunk. A shorter
  // file or another magic gives a null JSON value.
  if (b.size() < 20 || std::memcmp(b.data(), "glTF", 4) != 0) return {};
  uint32_t len;
  // The length of the first chunk sits at byte 12. It is copied as raw bytes, so the host must be
  // little-endian like the format.
  std::memcpy(&len, b.data() + 12, 4);
  return nlohmann::json::parse(std::string(b.data() + 20, len));
}

// Searches depth first, the node itself before its children, and returns nullptr when no mesh is
// found. The start node must not be null, and the result belongs to the tree, so the tree must
// outlive it.
const MeshInstance3D* first_mesh_node(const Node* n) {
  if (auto* m = dynamic_cast<const MeshInstance3D*>(n)) return m;
  for (const auto& c : n->children())
    if (const MeshInstance3D* m = first_mesh_node(c.get())) return m;
  return nullptr;
}

// Packs three bytes at a time into the top 24 bits of a group and cuts that into four 6-bit
// digits. The single byte 0xFF gives v = 0xFF0000, digits 63 and 48, and so "/w==".
std::string base64(const std::vector<uint8_t>& data) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t n = std::min<size_t>(3, data.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v |= uint32_t(data[i + k]) << (16 - 8 * k);
    // A group of n bytes fills n + 1 digits; the remaining places become '='.
    for (size_t k = 0; k < 4; ++k) out += k <= n ? abc[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

struct GearModel {
  // Relative to the search root and without an extension; the test adds ".glb" itself when it
  // reads the file directly.
  const char* path;
  const char* node;
  // Compared only as ratios to the y extent, so y must not be zero.
  glm::vec3 size;  // authored extent in file units
  glm::vec3 srgb;  // base colour as written
};

}  // namespace

TEST(GltfLoader, GeneratedGearModelsRoundTripWithUnitNormalsUvsAndClockwiseFronts) {
  GltfLoader::set_search_root(build_dir());
  const GearModel models[] = {
      {"assets/gear/plate_carrier", "plate_carrier", {0.4f, 0.46f, 0.46f}, {0.52f, 0.44f, 0.31f}},
      {"assets/gear/helmet", "helmet", glm::vec3(0.85f, 1.0f, 1.0f), {0.33f, 0.35f, 0.26f}},
  };
  for (const GearModel& g : models) {
    SCOPED_TRACE(g.path);
    // Starts non-empty so that the check for "" below proves a successful load clears the message.
    std::string err = "unset";
    std::unique_ptr<SpatialNode> tree = GltfLoader::load(g.path, &err);
    ASSERT_NE(tree, nullptr) << err;
    EXPECT_EQ(err, "");
    // The loader puts a node of its own above the file's root node, hence exactly one child here.
    ASSERT_EQ(tree->child_count(), 1u);
    EXPECT_EQ(tree->child(0)->name(), g.node);  // the file's root node, above its mesh node
    const MeshInstance3D* node = first_mesh_node(tree.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), tree->child(0));
    ASSERT_EQ(node->mesh()->surface_count(), 1);
    const SurfaceArrays& s = node->mesh()->surface(0).arrays;

    // Counts as the file declares them; every block is 96 vertices (its 26 flat faces) and 132 indices.
    const nlohmann::json j = glb_json(build_dir() + "/" + g.path + ".glb");
    // Attributes and indices hold accessor numbers, so each count is found by a second lookup in
    // the accessors array.
    const auto& prim = j["meshes"][0]["primitives"][0];
    EXPECT_EQ(s.positions.size(),
              j["accessors"][prim["attributes"]["POSITION"].get<int>()]["count"].get<size_t>());
    EXPECT_EQ(s.indices.size(), j["accessors"][prim["indices"].get<int>()]["count"].get<size_t>());
    EXPECT_EQ(s.positions.size() % 96, 0u);
    // 18 quads and 8 triangles make 26 faces with 72 + 24 = 96 vertices, and 36 + 8 = 44
    // triangles, or 132 indices. Two blocks would give 192 and 264.
    EXPECT_EQ(s.indices.size(), s.positions.size() / 96 * 132);
    // Must hold before the winding loop, which looks up normals with position indices.
    ASSERT_EQ(s.normals.size(), s.positions.size());
    ASSERT_EQ(s.uvs.size(), s.positions.size());
    EXPECT_TRUE(s.tangents.empty());

    int outward = 0;
    for (const glm::vec3& n : s.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
    for (size_t k = 0; k < s.indices.size(); k += 3) {
      const glm::vec3 a = s.positions[s.indices[k]], b = s.positions[s.indices[k + 1]],
                      c = s.positions[s.indices[k + 2]];
      // The operands are swapped against the usual counter-clockwise normal. With a at the origin,
      // b at +Y and c at +X, the corners run clockwise seen from +Z, and the product points to +Z.
      const glm::vec3 front = glm::cross(c - a, b - a);  // the renderer's clockwise front
      // The first corner's normal stands for the whole triangle because the faces are flat. A
      // triangle without area gives zero and is not counted, so it would fail the total below.
      outward += glm::dot(front, s.normals[s.indices[k]]) > 0.0f;
    }
    EXPECT_EQ(outward, int(s.indices.size() / 3));  // the file's counter-clockwise fronts came in reversed

    // Dividing by the height tests the proportions alone; a uniform scale would pass here.
    const glm::vec3 extent = node->mesh()->aabb().size;
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(extent[axis] / extent.y, g.size[axis] / g.size.y, 0.02f) << axis;
    const Material* mat = node->mesh()->surface_material(0).get();
    ASSERT_NE(mat, nullptr);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(mat->albedo[c], g.srgb[c], 2e-3f);  // written linear, read as sRGB
  }
  // The carrier's front (its magazine pouches) faces +Z in the file, as glTF models face.
  const auto vest = GltfLoader::load("assets/gear/plate_carrier");
  const Aabb box = first_mesh_node(vest.get())->mesh()->aabb();
  // Position plus size is the box's far corner. 0.23 is half the authored depth of 0.46, so this
  // also pins the absolute scale, which the ratios above leave open.
  EXPECT_NEAR(box.position.z + box.size.z, 0.23f, 0.005f);
  // The search root outlives this test, so the build directory must not stay set for later ones.
  GltfLoader::set_search_root("");
}

TEST(GltfLoader, TextFileWithNodeTransformsAndNoIndices) {
  TempDir dir(false);
  // One triangle, counter-clockwise from +Z, in a node moved by 2 m along x and scaled by 3.
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<uint8_t> bytes(sizeof(tri));
  std::memcpy(bytes.data(), tri, sizeof(tri));
  // The 36 position bytes travel inside the JSON as a data URI, so no second file is needed. The
  // primitive has no indices, and its material sets the two flags checked at the end.
  nlohmann::json j = {
      {"asset", {{"version", "2.0"}}},
      {"buffers",
       {{{"byteLength", bytes.size()}, {"uri", "data:application/octet-stream;base64," + base64(bytes)}}}},
      {"bufferViews", {{{"buffer", 0}, {"byteLength", bytes.size()}}}},
      {"accessors",
       {{{"bufferView", 0},
         {"componentType", 5126},
         {"count", 3},
         {"type", "VEC3"},
         {"min", {0, 0, 0}},
         {"max", {1, 1, 0}}}}},
      {"materials", {{{"doubleSided", true}, {"alphaMode", "BLEND"}}}},
      {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"material", 0}}}}}}},
      {"nodes", {{{"name", "Tri"}, {"mesh", 0}, {"translation", {2, 0, 0}}, {"scale", {3, 3, 3}}}}},
      {"scenes", {{{"nodes", {0}}}}},
      {"scene", 0},
  };
  const std::string file = dir.file("tri.gltf");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // loader opens it.
  std::ofstream(file) << j.dump();
  std::string err;
  auto tree = GltfLoader::load_file(file, &err);
  ASSERT_NE(tree, nullptr) << err;
  // The top node is named after the file without its extension, while the mesh node keeps the name
  // written in the file.
  EXPECT_EQ(tree->name(), "tri");
  const MeshInstance3D* node = first_mesh_node(tree.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->name(), "Tri");
  // The transform stays on the node instead of being baked into the vertices, and the scale does
  // not touch the translation.
  EXPECT_EQ(node->transform().origin, glm::vec3(2, 0, 0));
  EXPECT_EQ(node->transform().basis.xform({1, 0, 0}), glm::vec3(3, 0, 0));
  const SurfaceArrays& s = node->mesh()->surface(0).arrays;
  // With no indices in the file the corners count as 0, 1, 2; swapping the last two reverses the
  // winding.
  EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 2, 1}));  // clockwise from +Z now
  EXPECT_EQ(node->mesh()->surface_material(0)->cull, CullMode::NONE);
  EXPECT_EQ(node->mesh()->surface_material(0)->transparency, Transparency::ALPHA);
}

TEST(GltfLoader, MissingAndBrokenFilesLoadNothingAndSayWhy) {
  TempDir dir(false);
  GltfLoader::set_search_root(dir.path());
  std::string err;
  EXPECT_EQ(GltfLoader::load("assets/gear/nothing_here", &err), nullptr);
  EXPECT_NE(err.find("nothing_here"), std::string::npos);
  // The magic is right but the text is only 16 bytes, enough for the file header and too short for
  // a chunk header.
  std::ofstream(dir.file("broken.glb")) << "glTF this is not";
  err.clear();
  EXPECT_EQ(GltfLoader::load("broken", &err), nullptr);
  // The call gave only "broken", so the message must name the file with its extension.
  EXPECT_NE(err.find("broken.glb"), std::string::npos);
  GltfLoader::set_search_root("");
}

namespace {

// A glTF binary file of a JSON text and a binary chunk, each padded to four bytes as the
// format asks.
std::string glb_bytes(std::string json, std::string bin) {
  // Rounds up to a multiple of four, so 42 becomes 44 and 44 stays. Spaces keep the JSON valid,
  // where zero bytes would not.
  json.resize((json.size() + 3) / 4 * 4, ' ');
  bin.resize((bin.size() + 3) / 4 * 4, '\0');
  std::string out;
  auto u32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  out += "glTF";
  u32(2);
  // The total counts the 12-byte file header and 8 bytes of header for each chunk present; an
  // empty binary part leaves out its whole chunk.
  u32(uint32_t(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size())));
  u32(uint32_t(json.size()));
  out += "JSON" + json;
  if (!bin.empty()) {
    u32(uint32_t(bin.size()));
    // The explicit length keeps the zero byte that ends the chunk type; a plain C string would
    // stop before it.
    out += std::string("BIN\0", 4) + bin;
  }
  return out;
}
std::string glb_bytes(const nlohmann::json& doc, const std::string& bin) {
  return glb_bytes(doc.dump(), bin);
}

// One triangle: three float positions (bytes 0..35) and three 16-bit indices (36..41), in one
// node of one scene. The crafted cases below each break one thing in it.
struct Triangle {
  nlohmann::json doc;
  std::string bin;
  Triangle() {
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t idx[3] = {0, 1, 2};
    // 36 bytes of positions and 6 of indices make 42. The document declares 44, the size after
    // glb_bytes has padded the chunk.
    bin.assign(reinterpret_cast<const char*>(pos), sizeof pos);
    bin.append(reinterpret_cast<const char*>(idx), sizeof idx);
    doc = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"byteLength", 44}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
          {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 6}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
          {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}}}}}},
        {"nodes", {{{"name", "Tri"}, {"mesh", 0}}}},
        {"scenes", {{{"nodes", {0}}}}},
        {"scene", 0},
    };
  }
};

std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace

// Crafted and damaged model files: each is refused with a reason naming the file, and none
// crashes, overflows a buffer or hangs (the watchdog ends the program if one does).
TEST(GltfLoader, CraftedModelsAreRefusedWithAReason) {
  using Json = nlohmann::json;
  struct Case {
    const char* what;
    // Called only when its case runs, so the large inputs are not all held in memory together.
    std::function<std::string()> file;
  };
  // Wraps an edit into a builder that starts from a fresh Triangle on each call, so no case sees
  // another's damage.
  auto edited = [](std::function<void(Triangle&)> edit) {
    return [edit] {
      Triangle t;
      edit(t);
      return glb_bytes(t.doc, t.bin);
    };
  };
  // Positions take 12 bytes each: 2^62 + 1 of them wrap in 64 bits to just 12, which would seem to
  // fit the 36-byte view, while 2^60 + 1 do not wrap. Four indices need 8 bytes of a 6-byte view.
  // The view offset 2^64 - 4 plus its length 6 wraps to 2.
  const Case cases[] = {
      {"a position count of 2^62 + 1 (its byte size wraps)",
       edited([](Triangle& t) { t.doc["accessors"][0]["count"] = (uint64_t(1) << 62) + 1; })},
      {"a position count of 2^60 + 1 (too large to allocate)",
       edited([](Triangle& t) { t.doc["accessors"][0]["count"] = (uint64_t(1) << 60) + 1; })},
      {"an index count past its view", edited([](Triangle& t) { t.doc["accessors"][1]["count"] = 4; })},
      {"an accessor offset past its view",
       edited([](Triangle& t) { t.doc["accessors"][0]["byteOffset"] = 40; })},
      {"a view past its buffer", edited([](Triangle& t) { t.doc["bufferViews"][0]["byteLength"] = 400; })},
      {"a view offset that wraps around",
       edited([](Triangle& t) { t.doc["bufferViews"][1]["byteOffset"] = uint64_t(0) - 4; })},
      {"a stride shorter than an element",
       edited([](Triangle& t) { t.doc["bufferViews"][0]["byteStride"] = 4; })},
      {"signed 16-bit indices (read as 32 bits past the end)",
       edited([](Triangle& t) { t.doc["accessors"][1]["componentType"] = 5122; })},
      {"a missing accessor", edited([](Triangle& t) { t.doc["meshes"][0]["primitives"][0]["indices"] = 7; })},
      {"a node that is its own child", edited([](Triangle& t) { t.doc["nodes"][0]["children"] = {0}; })},
      {"a node twice its own child (2^64 visits)", edited([](Triangle& t) {
         t.doc["nodes"][0]["children"] = {0, 0};
       })},
      {"two nodes in a loop", edited([](Triangle& t) {
         t.doc["nodes"][0]["children"] = {1};
         t.doc["nodes"].push_back({{"children", {0}}});
       })},
      {"a child listed under two parents", edited([](Triangle& t) {
         // Nodes 0 and 1 both claim node 2, and the scene lists both, so node 2 is reached twice
         // without any loop.
         t.doc["nodes"] = Json::array({{{"children", {2}}}, {{"children", {2}}}, {{"mesh", 0}}});
         t.doc["scenes"][0]["nodes"] = {0, 1};
       })},
      {"nodes nested 10,000 deep", edited([](Triangle& t) {
         t.doc["nodes"] = Json::array();
         // Node i holds node i + 1, up to node 10000 with the mesh. There is no loop or shared
         // child, so depth is the only fault.
         for (int i = 0; i < 10000; ++i) t.doc["nodes"].push_back({{"children", {i + 1}}});
         t.doc["nodes"].push_back({{"mesh", 0}});
       })},
      {"extras nested 100,000 deep",
       [] {
         // Spliced in as text: the library's own tree could not be built this deep.
         Triangle t;
         t.doc["extras"] = "@";
         std::string json = t.doc.dump();
         // The three characters replaced are the placeholder with its quotes, so the arrays land
         // as a bare JSON value.
         json.replace(json.find("\"@\""), 3, nested_arrays(100000));
         return glb_bytes(json, t.bin);
       }},
      {"a JSON chunk longer than the file",
       [] {
         Triangle t;
         std::string bytes = glb_bytes(t.doc, t.bin);
         const uint32_t huge = 0x7fffffff;
         // Overwrites only the JSON chunk's length; the total in the file header stays true.
         std::memcpy(bytes.data() + 12, &huge, 4);
         return bytes;
       }},
      {"cut in the middle of the binary chunk",
       [] {
         Triangle t;
         std::string bytes = glb_bytes(t.doc, t.bin);
         // Leaves 24 of the 44 binary bytes while both length fields still promise the whole.
         bytes.resize(bytes.size() - 20);
         return bytes;
       }},
      {"only the header", [] { return std::string("glTF\2\0\0\0\14\0\0\0", 12); }},
  };
  TempDir dir(false);
  // One limit covers the good file and all the cases together, as the guard lives to the end of
  // the test.
  Watchdog guard("crafted glTF files", std::chrono::seconds(120));
  {
    // The untouched triangle loads, so each case fails for its own fault only.
    Triangle t;
    std::ofstream(dir.file("good.glb"), std::ios::binary) << glb_bytes(t.doc, t.bin);
    std::string err;
    auto tree = GltfLoader::load_file(dir.file("good.glb"), &err);
    ASSERT_NE(tree, nullptr) << err;
    ASSERT_NE(first_mesh_node(tree.get()), nullptr);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.file("crafted.glb");
    // The cases share one file name, so each write must replace the whole file, or the tail of a
    // longer one would remain.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.file();
    std::string err;
    EXPECT_EQ(GltfLoader::load_file(file, &err), nullptr);
    // The colon and space pin the form of the message: file name first, then the reason.
    EXPECT_NE(err.find("crafted.glb: "), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;  // one line
  }
}
