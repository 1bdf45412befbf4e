#include "platform/render/gltf_loader.h"

#include <tiny_gltf.h>

#include <cstring>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <optional>
#include <vector>

#include "platform/render/color_space.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/system/system.h"

namespace {

std::string& search_root() {
  static std::string root;
  return root;
}

// One component of an accessor element as a float, normalised integers mapped to 0..1.
float component(const unsigned char* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return normalized ? float(*p) / 255.0f : float(*p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? float(v) / 65535.0f : float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE:
      return normalized ? std::max(float(int8_t(*p)) / 127.0f, -1.0f) : float(int8_t(*p));
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(float(v) / 32767.0f, -1.0f) : float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return float(v);
    }
    default:
      return 0.0f;
  }
}

// Index accessors hold unsigned integers of 1, 2 or 4 bytes; a float would round large ones.
uint32_t index_value(const unsigned char* p, int type) {
  if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) return *p;
  if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Where the elements of an accessor lie in its buffer, checked to fit.
struct Elements {
  const tinygltf::Accessor* acc = nullptr;
  const unsigned char* first = nullptr;
  size_t stride = 0;
  int comps = 0, csize = 0;
};
std::optional<Elements> locate(const tinygltf::Model& m, int index) {
  if (index < 0 || size_t(index) >= m.accessors.size()) return std::nullopt;
  const tinygltf::Accessor& acc = m.accessors[size_t(index)];
  if (acc.bufferView < 0 || size_t(acc.bufferView) >= m.bufferViews.size() || acc.sparse.isSparse)
    return std::nullopt;
  const tinygltf::BufferView& view = m.bufferViews[size_t(acc.bufferView)];
  if (view.buffer < 0 || size_t(view.buffer) >= m.buffers.size()) return std::nullopt;
  const std::vector<unsigned char>& data = m.buffers[size_t(view.buffer)].data;
  Elements e;
  e.acc = &acc;
  e.comps = tinygltf::GetNumComponentsInType(uint32_t(acc.type));
  e.csize = tinygltf::GetComponentSizeInBytes(uint32_t(acc.componentType));
  if (e.comps <= 0 || e.csize <= 0) return std::nullopt;
  e.stride = view.byteStride ? view.byteStride : size_t(e.comps * e.csize);
  const size_t start = view.byteOffset + acc.byteOffset;
  if (acc.count > 0 && start + e.stride * (acc.count - 1) + size_t(e.comps * e.csize) > data.size())
    return std::nullopt;
  e.first = data.data() + start;
  return e;
}

// The elements of an accessor as rows of `width` floats (missing components 0, a fourth
// component of colours 1). Empty when the accessor is absent or does not fit its buffer.
std::vector<float> read_floats(const tinygltf::Model& m, int index, int width) {
  std::vector<float> out;
  const std::optional<Elements> e = locate(m, index);
  if (!e) return out;
  out.resize(e->acc->count * size_t(width), 0.0f);
  for (size_t i = 0; i < e->acc->count; ++i) {
    const unsigned char* el = e->first + e->stride * i;
    for (int c = 0; c < width; ++c)
      out[i * size_t(width) + size_t(c)] =
          c < e->comps ? component(el + c * e->csize, e->acc->componentType, e->acc->normalized)
                       : (c == 3 ? 1.0f : 0.0f);
  }
  return out;
}

std::vector<uint32_t> read_indices(const tinygltf::Model& m, int index) {
  std::vector<uint32_t> out;
  const std::optional<Elements> e = locate(m, index);
  if (!e) return out;
  for (size_t i = 0; i < e->acc->count; ++i)
    out.push_back(index_value(e->first + e->stride * i, e->acc->componentType));
  return out;
}

template <typename V>
std::vector<V> read_vectors(const tinygltf::Model& m, const tinygltf::Primitive& prim, const char* name) {
  const auto it = prim.attributes.find(name);
  if (it == prim.attributes.end()) return {};
  const std::vector<float> f = read_floats(m, it->second, V::length());
  std::vector<V> out(f.size() / size_t(V::length()));
  for (size_t i = 0; i < out.size(); ++i)
    for (int c = 0; c < V::length(); ++c) out[i][c] = f[i * size_t(V::length()) + size_t(c)];
  return out;
}

std::shared_ptr<Material> make_material(const tinygltf::Material& g) {
  auto mat = std::make_shared<Material>();
  const auto& pbr = g.pbrMetallicRoughness;
  const glm::vec3 base(float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]),
                       float(pbr.baseColorFactor[2]));
  mat->albedo = glm::vec4(ColorSpace::to_srgb(base), float(pbr.baseColorFactor[3]));
  mat->metallic = float(pbr.metallicFactor);
  mat->roughness = float(pbr.roughnessFactor);
  if (g.emissiveFactor.size() == 3) {
    const glm::vec3 e(float(g.emissiveFactor[0]), float(g.emissiveFactor[1]), float(g.emissiveFactor[2]));
    if (e != glm::vec3(0.0f)) {
      mat->emission = ColorSpace::to_srgb(e);
      mat->emission_energy = 1.0f;
    }
  }
  if (g.alphaMode == "BLEND") mat->transparency = Transparency::ALPHA;
  if (g.doubleSided) mat->cull = CullMode::NONE;
  return mat;
}

// One surface of a triangle primitive, or nothing for other primitive kinds or missing positions.
bool make_surface(const tinygltf::Model& m, const tinygltf::Primitive& prim, SurfaceArrays& s) {
  if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) return false;
  s.positions = read_vectors<glm::vec3>(m, prim, "POSITION");
  if (s.positions.empty()) return false;
  const size_t n = s.positions.size();
  auto fits = [n](auto& v) {
    if (v.size() != n) v.clear();
  };
  s.normals = read_vectors<glm::vec3>(m, prim, "NORMAL");
  s.tangents = read_vectors<glm::vec4>(m, prim, "TANGENT");
  s.uvs = read_vectors<glm::vec2>(m, prim, "TEXCOORD_0");
  s.uv2s = read_vectors<glm::vec2>(m, prim, "TEXCOORD_1");
  s.colors = read_vectors<glm::vec4>(m, prim, "COLOR_0");
  fits(s.normals), fits(s.tangents), fits(s.uvs), fits(s.uv2s), fits(s.colors);
  for (glm::vec4& c : s.colors) c = glm::vec4(ColorSpace::to_srgb(glm::vec3(c)), c.w);

  if (prim.indices >= 0) {
    s.indices = read_indices(m, prim.indices);
  } else {
    for (uint32_t i = 0; i < uint32_t(n); ++i) s.indices.push_back(i);
  }
  s.indices.resize(s.indices.size() - s.indices.size() % 3);
  for (const uint32_t i : s.indices)
    if (i >= n) return false;
  for (size_t k = 0; k < s.indices.size(); k += 3) std::swap(s.indices[k + 1], s.indices[k + 2]);
  return !s.indices.empty();
}

Transform3D node_transform(const tinygltf::Node& g) {
  if (g.matrix.size() == 16) {
    glm::mat4 mat;
    for (int i = 0; i < 16; ++i) glm::value_ptr(mat)[i] = float(g.matrix[size_t(i)]);  // column major
    return Transform3D(Basis(glm::mat3(mat)), glm::vec3(mat[3]));
  }
  Transform3D t;
  if (g.rotation.size() == 4)
    t.basis = Basis(
        glm::quat(float(g.rotation[3]), float(g.rotation[0]), float(g.rotation[1]), float(g.rotation[2])));
  if (g.scale.size() == 3)
    t.basis = t.basis * Basis::from_scale({float(g.scale[0]), float(g.scale[1]), float(g.scale[2])});
  if (g.translation.size() == 3)
    t.origin = {float(g.translation[0]), float(g.translation[1]), float(g.translation[2])};
  return t;
}

struct Builder {
  const tinygltf::Model& model;
  std::vector<std::shared_ptr<Material>> materials;
  std::vector<std::shared_ptr<Mesh>> meshes;  // built on first use, shared by nodes that repeat one

  std::shared_ptr<Mesh> mesh(int index) {
    if (index < 0 || size_t(index) >= model.meshes.size()) return nullptr;
    if (meshes[size_t(index)]) return meshes[size_t(index)];
    auto mesh = std::make_shared<Mesh>();
    for (const tinygltf::Primitive& prim : model.meshes[size_t(index)].primitives) {
      SurfaceArrays s;
      if (!make_surface(model, prim, s)) continue;
      const bool has_mat = prim.material >= 0 && size_t(prim.material) < materials.size();
      mesh->add_surface(std::move(s), has_mat ? materials[size_t(prim.material)] : nullptr);
    }
    return meshes[size_t(index)] = mesh;
  }

  std::unique_ptr<SpatialNode> node(int index, int depth) {
    const tinygltf::Node& g = model.nodes[size_t(index)];
    std::shared_ptr<Mesh> m = mesh(g.mesh);
    std::unique_ptr<SpatialNode> out;
    if (m && m->surface_count() > 0)
      out = std::make_unique<MeshInstance3D>(g.name, std::move(m));
    else
      out = std::make_unique<SpatialNode>(g.name);
    out->set_transform(node_transform(g));
    if (depth < 64)  // a broken file may link its nodes in a loop
      for (const int child : g.children)
        if (child >= 0 && size_t(child) < model.nodes.size()) out->add_child(node(child, depth + 1));
    return out;
  }
};

}  // namespace

void GltfLoader::set_search_root(const std::string& dir) {
  search_root() = dir;
}

std::unique_ptr<SpatialNode> GltfLoader::load(const std::string& path, std::string* error) {
  const std::string roots[3] = {search_root(), System::executable_dir(), System::executable_dir() + "/.."};
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    for (const char* ext : {".glb", ".gltf"}) {
      const std::string file = root + "/" + path + ext;
      if (std::filesystem::is_regular_file(file)) return load_file(file, error);
    }
  }
  if (error) *error = "no model file " + path + ".glb or .gltf";
  return nullptr;
}

std::unique_ptr<SpatialNode> GltfLoader::load_file(const std::string& file, std::string* error) {
  tinygltf::Model model;
  tinygltf::TinyGLTF gltf;
  std::string err, warn;
  const bool binary = std::filesystem::path(file).extension() == ".glb";
  const bool ok = binary ? gltf.LoadBinaryFromFile(&model, &err, &warn, file)
                         : gltf.LoadASCIIFromFile(&model, &err, &warn, file);
  if (!ok) {
    if (error) *error = file + ": " + (err.empty() ? "not a glTF file" : err);
    return nullptr;
  }
  Builder b{model, {}, std::vector<std::shared_ptr<Mesh>>(model.meshes.size())};
  for (const tinygltf::Material& g : model.materials) b.materials.push_back(make_material(g));

  auto root = std::make_unique<SpatialNode>(std::filesystem::path(file).stem().string());
  const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
  if (size_t(scene) < model.scenes.size()) {
    for (const int n : model.scenes[size_t(scene)].nodes)
      if (n >= 0 && size_t(n) < model.nodes.size()) root->add_child(b.node(n, 0));
  } else {
    // No scene: every node that is nobody's child is a root.
    std::vector<bool> is_child(model.nodes.size(), false);
    for (const tinygltf::Node& g : model.nodes)
      for (const int c : g.children)
        if (c >= 0 && size_t(c) < is_child.size()) is_child[size_t(c)] = true;
    for (size_t n = 0; n < model.nodes.size(); ++n)
      if (!is_child[n]) root->add_child(b.node(int(n), 0));
  }
  if (error) error->clear();
  return root;
}
