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
#include "platform/storage/atomic_file.h"
#include "platform/storage/json_file.h"
#include "platform/system/system.h"

namespace {

// Gear models are a few hundred kilobytes; a file past this is not one of ours.
constexpr size_t MAX_FILE_BYTES = size_t(256) << 20;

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

// Sizes in a model file are the file's own claims; every sum and product of them is checked
// so that a crafted count cannot wrap around to a small number that passes a bounds check.
bool add_fits(size_t a, size_t b, size_t& out) {
  return !__builtin_add_overflow(a, b, &out);
}
bool mul_fits(size_t a, size_t b, size_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}

// Where the elements of an accessor lie in its buffer.
struct Elements {
  const tinygltf::Accessor* acc = nullptr;
  const unsigned char* first = nullptr;
  size_t stride = 0;
  int comps = 0, csize = 0;
};

// The elements of an accessor, or the reason they cannot be read: the accessor, its view and
// the view's buffer must each lie inside the next.
std::string locate(const tinygltf::Model& m, int index, Elements& e) {
  const std::string name = "accessor " + std::to_string(index);
  if (index < 0 || size_t(index) >= m.accessors.size()) return name + " does not exist";
  const tinygltf::Accessor& acc = m.accessors[size_t(index)];
  if (acc.sparse.isSparse) return name + " is sparse";
  if (acc.bufferView < 0 || size_t(acc.bufferView) >= m.bufferViews.size())
    return name + " has no buffer view";
  const tinygltf::BufferView& view = m.bufferViews[size_t(acc.bufferView)];
  if (view.buffer < 0 || size_t(view.buffer) >= m.buffers.size())
    return "buffer view " + std::to_string(acc.bufferView) + " has no buffer";
  const std::vector<unsigned char>& data = m.buffers[size_t(view.buffer)].data;
  size_t view_end = 0;
  if (!add_fits(view.byteOffset, view.byteLength, view_end) || view_end > data.size())
    return "buffer view " + std::to_string(acc.bufferView) + " does not fit its buffer";
  e.acc = &acc;
  e.comps = tinygltf::GetNumComponentsInType(uint32_t(acc.type));
  e.csize = tinygltf::GetComponentSizeInBytes(uint32_t(acc.componentType));
  if (e.comps <= 0 || e.csize <= 0) return name + " has an unknown type";
  const size_t element = size_t(e.comps * e.csize);
  e.stride = view.byteStride ? view.byteStride : element;
  if (e.stride < element) return name + " has a stride shorter than its elements";
  size_t span = 0, end = 0;
  if (acc.count > 0 && (!mul_fits(e.stride, acc.count - 1, span) || !add_fits(span, element, span) ||
                        !add_fits(acc.byteOffset, span, end) || end > view.byteLength))
    return name + " does not fit its buffer view";
  if (acc.byteOffset > view.byteLength) return name + " does not fit its buffer view";
  e.first = data.data() + view.byteOffset + acc.byteOffset;
  return "";
}

// The elements of an accessor as rows of `width` floats (missing components 0, a fourth
// component of colours 1). Only called on accessors `check` has passed.
std::vector<float> read_floats(const tinygltf::Model& m, int index, int width) {
  std::vector<float> out;
  Elements e;
  if (!locate(m, index, e).empty()) return out;
  out.resize(e.acc->count * size_t(width), 0.0f);  // count <= the buffer's size in bytes
  for (size_t i = 0; i < e.acc->count; ++i) {
    const unsigned char* el = e.first + e.stride * i;
    for (int c = 0; c < width; ++c)
      out[i * size_t(width) + size_t(c)] =
          c < e.comps ? component(el + c * e.csize, e.acc->componentType, e.acc->normalized)
                      : (c == 3 ? 1.0f : 0.0f);
  }
  return out;
}

std::vector<uint32_t> read_indices(const tinygltf::Model& m, int index) {
  std::vector<uint32_t> out;
  Elements e;
  if (!locate(m, index, e).empty()) return out;
  out.reserve(e.acc->count);
  for (size_t i = 0; i < e.acc->count; ++i)
    out.push_back(index_value(e.first + e.stride * i, e.acc->componentType));
  return out;
}

// Whether the model can be built: every view inside its buffer, every accessor a triangle
// primitive reads inside its view (indices as unsigned scalars), every node reached from the
// roots once only and not nested deeper than MAX_NODE_DEPTH. "" when it can, else the first
// problem.
constexpr int MAX_NODE_DEPTH = 64;

std::string check_nodes(const tinygltf::Model& m, int index, int depth, std::vector<bool>& seen) {
  if (index < 0 || size_t(index) >= m.nodes.size())
    return "node " + std::to_string(index) + " does not exist";
  if (seen[size_t(index)]) return "node " + std::to_string(index) + " is reached twice (a loop of children)";
  if (depth > MAX_NODE_DEPTH) return "nodes nested deeper than " + std::to_string(MAX_NODE_DEPTH);
  seen[size_t(index)] = true;
  for (const int child : m.nodes[size_t(index)].children)
    if (std::string why = check_nodes(m, child, depth + 1, seen); !why.empty()) return why;
  return "";
}

std::vector<int> root_nodes(const tinygltf::Model& m) {
  const int scene = m.defaultScene >= 0 ? m.defaultScene : 0;
  if (size_t(scene) < m.scenes.size()) return m.scenes[size_t(scene)].nodes;
  // No scene: every node that is nobody's child is a root.
  std::vector<bool> is_child(m.nodes.size(), false);
  for (const tinygltf::Node& g : m.nodes)
    for (const int c : g.children)
      if (c >= 0 && size_t(c) < is_child.size()) is_child[size_t(c)] = true;
  std::vector<int> roots;
  for (size_t n = 0; n < m.nodes.size(); ++n)
    if (!is_child[n]) roots.push_back(int(n));
  return roots;
}

std::string check(const tinygltf::Model& m) {
  for (size_t v = 0; v < m.bufferViews.size(); ++v) {
    const tinygltf::BufferView& view = m.bufferViews[v];
    size_t end = 0;
    if (view.buffer < 0 || size_t(view.buffer) >= m.buffers.size() ||
        !add_fits(view.byteOffset, view.byteLength, end) || end > m.buffers[size_t(view.buffer)].data.size())
      return "buffer view " + std::to_string(v) + " does not fit its buffer";
  }
  for (const tinygltf::Mesh& mesh : m.meshes)
    for (const tinygltf::Primitive& prim : mesh.primitives) {
      if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
      Elements e;
      for (const auto& [name, index] : prim.attributes)
        if (std::string why = locate(m, index, e); !why.empty()) return why + " (" + name + ")";
      if (prim.indices < 0) continue;
      if (std::string why = locate(m, prim.indices, e); !why.empty()) return why + " (indices)";
      const int t = e.acc->componentType;
      if (e.comps != 1 ||
          (t != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && t != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
           t != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        return "accessor " + std::to_string(prim.indices) + " is not a list of unsigned indices";
    }
  std::vector<bool> seen(m.nodes.size(), false);
  for (const int n : root_nodes(m))
    if (std::string why = check_nodes(m, n, 0, seen); !why.empty()) return why;
  return "";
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

  std::unique_ptr<SpatialNode> node(int index) {  // on a model `check` passed
    const tinygltf::Node& g = model.nodes[size_t(index)];
    std::shared_ptr<Mesh> m = mesh(g.mesh);
    std::unique_ptr<SpatialNode> out;
    if (m && m->surface_count() > 0)
      out = std::make_unique<MeshInstance3D>(g.name, std::move(m));
    else
      out = std::make_unique<SpatialNode>(g.name);
    out->set_transform(node_transform(g));
    for (const int child : g.children) out->add_child(node(child));
    return out;
  }
};

// The JSON chunk of a glTF binary file, or "" when the header does not hold one (the library
// then says what is wrong).
std::string glb_json_chunk(const std::string& bytes) {
  if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0 || bytes.compare(16, 4, "JSON") != 0) return "";
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  if (length > bytes.size() - 20) return "";
  return bytes.substr(20, length);
}

bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                void*) {
  return true;
}

// Files a text model names (its buffers) are read as the game reads every file: regular files
// only, and no shell-style expansion of the name.
tinygltf::FsCallbacks file_access() {
  tinygltf::FsCallbacks fs{};
  fs.FileExists = [](const std::string& path, void*) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
  };
  fs.ExpandFilePath = [](const std::string& path, void*) { return path; };
  fs.ReadWholeFile = [](std::vector<unsigned char>* out, std::string* err, const std::string& path, void*) {
    std::string bytes;
    if (!AtomicFile::read(path, bytes) || bytes.size() > MAX_FILE_BYTES) {
      if (err) *err += "cannot read " + path + "\n";
      return false;
    }
    out->assign(bytes.begin(), bytes.end());
    return true;
  };
  fs.WriteWholeFile = [](std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
  };
  return fs;
}

// The reason a file is refused, as one line (the library ends its messages with line breaks).
std::nullptr_t refuse(const std::string& file, std::string why, std::string* error) {
  for (char& c : why)
    if (c == '\n' || c == '\r') c = ' ';
  while (!why.empty() && why.back() == ' ') why.pop_back();
  if (error) *error = file + ": " + why;
  return nullptr;
}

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
  std::string bytes;
  if (!AtomicFile::read(file, bytes)) return refuse(file, "cannot read the file", error);
  if (bytes.size() > MAX_FILE_BYTES) return refuse(file, "larger than any model the game reads", error);
  const bool binary = std::filesystem::path(file).extension() == ".glb";
  // The JSON part goes through the game's own depth-limited parse before the library sees it.
  std::string json_error;
  if (!JsonFile::parse(binary ? glb_json_chunk(bytes) : bytes, &json_error))
    return refuse(file, json_error, error);

  tinygltf::Model model;
  tinygltf::TinyGLTF gltf;
  gltf.SetImageLoader(skip_image, nullptr);
  gltf.SetFsCallbacks(file_access());  // textures are not read, so never decoded
  std::string err, warn;
  const std::string base_dir = std::filesystem::path(file).parent_path().string();
  const bool ok =
      binary ? gltf.LoadBinaryFromMemory(&model, &err, &warn,
                                         reinterpret_cast<const unsigned char*>(bytes.data()),
                                         unsigned(bytes.size()), base_dir)
             : gltf.LoadASCIIFromString(&model, &err, &warn, bytes.data(), unsigned(bytes.size()), base_dir);
  if (!ok) return refuse(file, err.empty() ? "not a glTF file" : err, error);
  if (const std::string problem = check(model); !problem.empty()) return refuse(file, problem, error);

  Builder b{model, {}, std::vector<std::shared_ptr<Mesh>>(model.meshes.size())};
  for (const tinygltf::Material& g : model.materials) b.materials.push_back(make_material(g));
  auto root = std::make_unique<SpatialNode>(std::filesystem::path(file).stem().string());
  for (const int n : root_nodes(model)) root->add_child(b.node(n));
  if (error) error->clear();
  return root;
}
