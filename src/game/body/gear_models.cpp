// The older vest and helmet looks, loaded from the model files under assets/gear.

#include <cstdio>
#include <glm/gtc/matrix_access.hpp>

#include "game/body/gear.h"
#include "game/body/ragdoll_body.h"
#include "game/core/block_mesh.h"
#include "platform/math/math_util.h"
#include "platform/render/gltf_loader.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"

namespace {

// Half a turn about the vertical: model files face +Z, the body faces -Z.
glm::vec3 half_turn(const glm::vec3& v) {
  // Negating two axes is a rotation, not a mirror, so the triangles keep their winding.
  return {-v.x, v.y, -v.z};
}

// The model's first mesh with hard edges, or null (reported) when the file gives none.
std::shared_ptr<Mesh> load_model(const char* path) {
  std::string err;
  std::unique_ptr<SpatialNode> tree = GltfLoader::load(path, &err);
  // The node tree is gone after this call; the shared pointer alone keeps the mesh alive.
  std::shared_ptr<Mesh> mesh = tree ? Gear::first_mesh(std::move(tree)) : nullptr;
  if (!mesh || mesh->surface_count() == 0) {
    std::fprintf(stderr, "Gear: no mesh in %s%s%s\n", path, err.empty() ? "" : ": ", err.c_str());
    return nullptr;
  }
  return BlockMesh::hard_edges(*mesh, Gear::MODEL_CREASE_DEG);
}

// A centre given by the caller wins over the one in the ragdoll's build data.
glm::vec3 center_of(const Gear::PartCenters& centers, const char* part) {
  const auto it = centers.find(part);
  return it != centers.end() ? it->second : Gear::part_center(part);
}

}  // namespace

glm::vec3 Gear::part_center(std::string_view part) {
  for (const RagdollBody::BodyRow& row : RagdollBody::build_data().rows)
    if (row.name == part) return row.centre;
  return glm::vec3(0.0f);
}

std::shared_ptr<Mesh> Gear::first_mesh(const Node& tree) {
  // The node itself is tried before its children. An instance without a mesh does not end the
  // search; its children are still looked at.
  if (const auto* m = dynamic_cast<const MeshInstance3D*>(&tree); m && m->mesh()) return m->mesh();
  for (const auto& child : tree.children())
    if (std::shared_ptr<Mesh> found = first_mesh(*child)) return found;
  return nullptr;
}

// Taking the tree by value is what frees it: it is destroyed when the call is over, after the mesh
// pointer has been copied out.
std::shared_ptr<Mesh> Gear::first_mesh(std::unique_ptr<Node> tree) {
  return tree ? first_mesh(*tree) : nullptr;
}

Gear::VestHalves Gear::cut_vest(const Mesh& model, const PartCenters& centers) {
  if (model.surface_count() == 0) return {};
  const MeshSurface& src = model.surface(0);
  const SurfaceArrays& a = src.arrays;
  if (a.positions.empty()) return {};
  glm::vec3 lo(a.positions[0]), hi(a.positions[0]);
  for (const glm::vec3& p : a.positions) lo = glm::min(lo, p), hi = glm::max(hi, p);
  const glm::vec3 box_center = (lo + hi) * 0.5f;
  const glm::vec3 extent = hi - lo;
  // Each axis is scaled on its own, so the model's proportions may change: a model 0.8 m wide gets
  // 0.4 / 0.8 = 0.5 in x. A flat axis keeps scale 1, which avoids dividing by zero.
  glm::vec3 scale(1.0f);
  for (int i = 0; i < 3; ++i)
    if (extent[i] > 1e-6f) scale[i] = VEST_SIZE[i] / extent[i];

  // The fitted vertices, in the build frame.
  SurfaceArrays fitted = a;
  for (size_t i = 0; i < fitted.positions.size(); ++i)
    fitted.positions[i] = half_turn((a.positions[i] - box_center) * scale) + VEST_CENTER;
  // Normals go through the inverse scale, tangents (directions along the surface) through the scale.
  for (glm::vec3& n : fitted.normals) n = safe_normalized(half_turn(n / scale), half_turn(n));
  for (glm::vec4& t : fitted.tangents)
    t = glm::vec4(safe_normalized(half_turn(glm::vec3(t) * scale), half_turn(glm::vec3(t))), t.w);
  std::vector<uint32_t> order = a.indices;
  // A model without indices lists its triangles vertex by vertex, so 0, 1, 2 and so on lets the
  // split below treat both kinds alike.
  if (order.empty())
    for (uint32_t i = 0; i < uint32_t(a.positions.size()); ++i) order.push_back(i);

  std::vector<uint32_t> chest, abdomen;
  // Triangles are shared out whole, never clipped. One goes to the chest if its top is above 1.24
  // and to the abdomen if its bottom is below 1.28, so one spanning 1.25 to 1.27 lands in both,
  // one from 1.30 to 1.35 only in the chest, and none is lost.
  for (size_t k = 0; k + 2 < order.size(); k += 3) {
    float top = -1e9f, bottom = 1e9f;
    for (size_t c = 0; c < 3; ++c) {
      const float y = fitted.positions[order[k + c]].y;
      top = std::max(top, y);
      bottom = std::min(bottom, y);
    }
    std::vector<uint32_t>* halves[2] = {top > VEST_SEAM - VEST_OVERLAP ? &chest : nullptr,
                                        bottom < VEST_SEAM + VEST_OVERLAP ? &abdomen : nullptr};
    for (std::vector<uint32_t>* h : halves)
      if (h) h->insert(h->end(), order.begin() + long(k), order.begin() + long(k) + 3);
  }

  VestHalves out;
  const std::pair<const char*, std::vector<uint32_t>*> parts[2] = {{"chest", &chest}, {"abdomen", &abdomen}};
  for (const auto& [part, indices] : parts) {
    // Both halves carry the full vertex set and differ in their indices and in the origin, which
    // moves to the part's centre.
    SurfaceArrays half = fitted;
    const glm::vec3 c = center_of(centers, part);
    for (glm::vec3& p : half.positions) p -= c;
    half.indices = std::move(*indices);
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(std::move(half), src.material);
    out.emplace(part, std::move(mesh));
  }
  return out;
}

const Gear::VestHalves& Gear::vest(const PartCenters& centers) {
  // The static is filled once, so centres passed on later calls have no effect. A failed load is
  // kept too, as an empty map, and is not tried again.
  static const VestHalves halves = [&] {
    const std::shared_ptr<Mesh> model = load_model(VEST_SCENE);
    return model ? cut_vest(*model, centers) : VestHalves{};
  }();
  return halves;
}

const Gear::HelmetModel& Gear::helmet() {
  static const HelmetModel model = [] {
    // Unlike the vest, whose fit is baked into its vertices, the helmet keeps its turn and scale
    // in the local transform, and whoever places the mesh must apply it.
    const Basis turned = Basis::from_axis_angle({0, 1, 0}, kPi) * Basis::from_scale(glm::vec3(HELMET_SCALE));
    return HelmetModel{load_model(HELMET_SCENE), Transform3D(turned, HELMET_AT)};
  }();
  return model;
}
