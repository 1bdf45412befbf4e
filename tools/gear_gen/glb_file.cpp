/*
 * Lays a built mesh out as a glTF 2.0 model in memory and saves it as a single binary file. The
 * vertex arrays and the indices are packed one after another into buffer 0, and the primitive
 * refers to each by the accessor index that add_array() returns. Material, mesh and nodes also
 * refer to one another by position in their lists, so the order of the pushes must match the
 * numbers written here. Failure comes back as text, success as an empty string.
 */
#include "glb_file.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>

#include "model_builder.h"

namespace {

// Undoes the sRGB curve for a channel in 0..1, because glTF keeps base colour factors linear. For
// example 0.52 becomes about 0.233.
float to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Appends a tightly packed array to the buffer as its own view and accessor; returns the accessor.
template <typename T>
int add_array(tinygltf::Model& m, const std::vector<T>& data, int component_type, int type, int target) {
  // Buffer 0 must exist before the first call. The padding after this keeps each view's offset a
  // multiple of four, as 4-byte components need: 10 bytes would grow to 12.
  tinygltf::Buffer& buf = m.buffers[0];
  while (buf.data.size() % 4) buf.data.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buf.data.size();
  view.byteLength = data.size() * sizeof(T);
  view.target = target;
  // The old size is kept because resize() moves the end, and the pointer is taken only after it,
  // as the storage may have moved.
  const size_t at = buf.data.size();
  buf.data.resize(at + view.byteLength);
  std::memcpy(buf.data.data() + at, data.data(), view.byteLength);
  m.bufferViews.push_back(view);

  tinygltf::Accessor acc;
  acc.bufferView = int(m.bufferViews.size() - 1);
  acc.componentType = component_type;
  acc.type = type;
  acc.count = data.size();
  m.accessors.push_back(acc);
  return int(m.accessors.size() - 1);
}

}  // namespace

std::string GlbFile::write(const std::string& path, const std::string& model_name, const ModelBuilder& model,
                           const Look& look) {
  tinygltf::Model m;
  m.asset.version = "2.0";
  m.asset.generator = "zemro gear_gen";
  m.buffers.emplace_back();

  tinygltf::Primitive prim;
  prim.mode = TINYGLTF_MODE_TRIANGLES;
  const int pos = add_array(m, model.positions(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                            TINYGLTF_TARGET_ARRAY_BUFFER);
  // The bounds start inside out, so the first point replaces both.
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  for (const glm::vec3& p : model.positions()) lo = glm::min(lo, p), hi = glm::max(hi, p);
  m.accessors[size_t(pos)].minValues = {lo.x, lo.y, lo.z};  // required of positions
  m.accessors[size_t(pos)].maxValues = {hi.x, hi.y, hi.z};
  prim.attributes["POSITION"] = pos;
  prim.attributes["NORMAL"] = add_array(m, model.normals(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                        TINYGLTF_TARGET_ARRAY_BUFFER);
  prim.attributes["TEXCOORD_0"] = add_array(m, model.uvs(), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2,
                                            TINYGLTF_TARGET_ARRAY_BUFFER);
  // Indices are 32-bit, so a mesh may exceed 65,536 vertices.
  prim.indices = add_array(m, model.indices(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                           TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  // Index of the material pushed below, the only one in the file.
  prim.material = 0;

  tinygltf::Material mat;
  mat.name = look.name;
  mat.pbrMetallicRoughness.baseColorFactor = {to_linear(look.srgb.x), to_linear(look.srgb.y),
                                              to_linear(look.srgb.z), 1.0};
  mat.pbrMetallicRoughness.roughnessFactor = look.roughness;
  mat.pbrMetallicRoughness.metallicFactor = look.metallic;
  m.materials.push_back(mat);

  tinygltf::Mesh mesh;
  mesh.name = model_name;
  mesh.primitives.push_back(prim);
  m.meshes.push_back(mesh);

  // A root node above the mesh node, as modelling tools export them.
  tinygltf::Node root, shape;
  root.name = model_name;
  root.children = {1};
  shape.name = model_name + "_mesh";
  shape.mesh = 0;
  // The order matters: root is node 0, which the scene names, and shape is node 1, which root
  // names as its child.
  m.nodes = {root, shape};
  tinygltf::Scene scene;
  scene.name = model_name;
  scene.nodes = {0};
  m.scenes.push_back(scene);
  m.defaultScene = 0;

  tinygltf::TinyGLTF gltf;
  // The flags embed images and buffers, turn off pretty printing and choose the binary form, so
  // the file needs no companions.
  if (!gltf.WriteGltfSceneToFile(&m, path, true, true, false, true)) return "cannot write " + path;
  return "";
}
