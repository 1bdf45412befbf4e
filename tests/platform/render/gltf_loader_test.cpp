// The glTF loader against the gear models the build writes, and against small files of its own.
#include "platform/render/gltf_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/system/system.h"
#include "support/temp_dir.h"

namespace {

std::string build_dir() {
  const std::string build = System::env("ZEMRO_BUILD_DIR");
  return build.empty() ? System::executable_dir() + "/.." : build;
}

// The JSON chunk of a glTF binary file: what the file itself declares.
nlohmann::json glb_json(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 20 || std::memcmp(b.data(), "glTF", 4) != 0) return {};
  uint32_t len;
  std::memcpy(&len, b.data() + 12, 4);
  return nlohmann::json::parse(std::string(b.data() + 20, len));
}

const MeshInstance3D* first_mesh_node(const Node* n) {
  if (auto* m = dynamic_cast<const MeshInstance3D*>(n)) return m;
  for (const auto& c : n->children())
    if (const MeshInstance3D* m = first_mesh_node(c.get())) return m;
  return nullptr;
}

std::string base64(const std::vector<uint8_t>& data) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t n = std::min<size_t>(3, data.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v |= uint32_t(data[i + k]) << (16 - 8 * k);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? abc[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

struct GearModel {
  const char* path;
  const char* node;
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
    std::string err = "unset";
    std::unique_ptr<SpatialNode> tree = GltfLoader::load(g.path, &err);
    ASSERT_NE(tree, nullptr) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(tree->child_count(), 1u);
    EXPECT_EQ(tree->child(0)->name(), g.node);  // the file's root node, above its mesh node
    const MeshInstance3D* node = first_mesh_node(tree.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), tree->child(0));
    ASSERT_EQ(node->mesh()->surface_count(), 1);
    const SurfaceArrays& s = node->mesh()->surface(0).arrays;

    // Counts as the file declares them; every block is 96 vertices (its 26 flat faces) and 132 indices.
    const nlohmann::json j = glb_json(build_dir() + "/" + g.path + ".glb");
    const auto& prim = j["meshes"][0]["primitives"][0];
    EXPECT_EQ(s.positions.size(),
              j["accessors"][prim["attributes"]["POSITION"].get<int>()]["count"].get<size_t>());
    EXPECT_EQ(s.indices.size(), j["accessors"][prim["indices"].get<int>()]["count"].get<size_t>());
    EXPECT_EQ(s.positions.size() % 96, 0u);
    EXPECT_EQ(s.indices.size(), s.positions.size() / 96 * 132);
    ASSERT_EQ(s.normals.size(), s.positions.size());
    ASSERT_EQ(s.uvs.size(), s.positions.size());
    EXPECT_TRUE(s.tangents.empty());

    int outward = 0;
    for (const glm::vec3& n : s.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
    for (size_t k = 0; k < s.indices.size(); k += 3) {
      const glm::vec3 a = s.positions[s.indices[k]], b = s.positions[s.indices[k + 1]],
                      c = s.positions[s.indices[k + 2]];
      const glm::vec3 front = glm::cross(c - a, b - a);  // the renderer's clockwise front
      outward += glm::dot(front, s.normals[s.indices[k]]) > 0.0f;
    }
    EXPECT_EQ(outward, int(s.indices.size() / 3));  // the file's counter-clockwise fronts came in reversed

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
  EXPECT_NEAR(box.position.z + box.size.z, 0.23f, 0.005f);
  GltfLoader::set_search_root("");
}

TEST(GltfLoader, TextFileWithNodeTransformsAndNoIndices) {
  TempDir dir(false);
  // One triangle, counter-clockwise from +Z, in a node moved by 2 m along x and scaled by 3.
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<uint8_t> bytes(sizeof(tri));
  std::memcpy(bytes.data(), tri, sizeof(tri));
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
  std::ofstream(file) << j.dump();
  std::string err;
  auto tree = GltfLoader::load_file(file, &err);
  ASSERT_NE(tree, nullptr) << err;
  EXPECT_EQ(tree->name(), "tri");
  const MeshInstance3D* node = first_mesh_node(tree.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->name(), "Tri");
  EXPECT_EQ(node->transform().origin, glm::vec3(2, 0, 0));
  EXPECT_EQ(node->transform().basis.xform({1, 0, 0}), glm::vec3(3, 0, 0));
  const SurfaceArrays& s = node->mesh()->surface(0).arrays;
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
  std::ofstream(dir.file("broken.glb")) << "glTF this is not";
  err.clear();
  EXPECT_EQ(GltfLoader::load("broken", &err), nullptr);
  EXPECT_NE(err.find("broken.glb"), std::string::npos);
  GltfLoader::set_search_root("");
}
