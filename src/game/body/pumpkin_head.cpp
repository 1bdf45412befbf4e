#include "game/body/pumpkin_head.h"

#include <vector>

#include "game/body/block_gear.h"
#include "game/core/block_mesh.h"
#include "platform/math/math_util.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace {

// The pumpkin's blocks: ribs of two tapered halves each (wide at the waist, narrow at the
// poles), a core that closes the gaps between them, the stem and the carved face.
std::vector<BlockGear::GearPiece> pumpkin_pieces() {
  using G = BlockGear;
  std::vector<G::GearPiece> out;
  constexpr float rib_r = 0.105f;  // m from the axis to a rib's middle
  const glm::vec3 lower{0.12f, 0.13f, 0.09f}, upper{0.12f, 0.12f, 0.09f};
  for (int i = 0; i < PumpkinHead::RIBS; ++i) {
    const float yaw = kTau * float(i) / float(PumpkinHead::RIBS);
    // The rib's +z points outward; rib 0 faces the front (-Z), which carries the face.
    const glm::vec3 out_dir{-std::sin(yaw), 0, -std::cos(yaw)};
    const std::string_view mat = i % 2 ? "pumpkin_groove" : "pumpkin";
    const glm::vec3 turn{0, yaw + kPi, 0};
    out.push_back(G::_piece(lower, out_dir * rib_r + glm::vec3(0, -0.064f, 0), mat, turn, {0.55f, 0.5f},
                            {1, 1}, {0, 0}, 0.02f));
    out.push_back(G::_piece(upper, out_dir * rib_r + glm::vec3(0, 0.062f, 0), mat, turn, {1, 1},
                            {0.6f, 0.45f}, {0, 0}, 0.02f));
  }
  out.push_back(G::_piece({0.21f, 0.22f, 0.21f}, {0, 0.0f, 0}, "pumpkin_groove", {}, {0.7f, 0.7f},
                          {0.7f, 0.7f}, {0, 0}, 0.03f));
  out.push_back(G::_piece({0.028f, 0.05f, 0.028f}, {0.004f, 0.145f, 0.0f}, "stem", {0.12f, 0, -0.18f},
                          {1.15f, 1.15f}, {0.8f, 0.8f}, {0, 0}, 0.006f));
  // Carved face on the front rib: two triangular eyes, a nose, a wide mouth with one tooth gap.
  for (const float x : {-0.045f, 0.045f})
    out.push_back(G::_piece({0.042f, 0.036f, 0.014f}, {x, 0.035f, -0.146f}, "carved", {0, 0, 0}, {1, 1},
                            {0.12f, 1}, {0, 0}, 0.002f));
  out.push_back(G::_piece({0.018f, 0.018f, 0.014f}, {0, 0.0f, -0.149f}, "carved", {}, {1, 1}, {0.2f, 1},
                          {0, 0}, 0.002f));
  for (const float x : {-0.03f, 0.03f})
    out.push_back(G::_piece({0.05f, 0.022f, 0.014f}, {x, -0.042f, -0.147f}, "carved",
                            {0, 0, x > 0 ? 0.2f : -0.2f}, {1, 1}, {1, 1}, {0, 0}, 0.002f));
  return out;
}

std::shared_ptr<Mesh> build_pumpkin() {
  const std::vector<BlockGear::GearPiece> pieces = pumpkin_pieces();
  auto mesh = std::make_shared<Mesh>();
  for (const PumpkinHead::PropMaterial& pm : PumpkinHead::MATERIALS) {
    SurfaceArrays s;
    for (const BlockGear::GearPiece& p : pieces) {
      if (p.material != pm.key) continue;
      const glm::mat3 normal_m = glm::transpose(glm::inverse(p.transform.basis.m));
      for (const BlockMesh::BlockVertex& v : BlockGear::_mesh_for(p)) {
        s.positions.push_back(p.transform.xform(v.pos));
        s.normals.push_back(safe_normalized(normal_m * v.normal, v.normal));
      }
    }
    if (s.positions.empty()) continue;
    const glm::vec3 rgb = glm::vec3(pm.color) / 255.0f;
    std::shared_ptr<Material> m = Material::lit(glm::vec4(rgb, 1.0f), pm.roughness);
    if (pm.emission_energy > 0.0f) {
      m->emission = rgb;
      m->emission_energy = pm.emission_energy;
    }
    mesh->add_surface(std::move(s), std::move(m));
  }
  return mesh;
}

}  // namespace

std::shared_ptr<Mesh> PumpkinHead::mesh() {
  static const std::shared_ptr<Mesh> pumpkin = build_pumpkin();
  return pumpkin;
}
