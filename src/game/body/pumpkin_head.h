#pragma once
#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>
#include <memory>
#include <string_view>

class Mesh;

/// The pumpkin head that pumpkin-headed ragdolls wear: a ribbed pumpkin of bevelled blocks with a
/// stem and a glowing carved face, one surface per material, built on first request and kept for
/// the run.
class PumpkinHead {
 public:
  /// The pumpkin's offset on the head (head frame, m).
  static constexpr glm::vec3 ON_HEAD{0, 0.005f, 0};

  struct PropMaterial {
    std::string_view key;
    glm::u8vec3 color;  // 8-bit sRGB
    float roughness;
    float emission_energy;  // 0: no glow
  };
  static constexpr std::array<PropMaterial, 4> MATERIALS = {{
      {"pumpkin", {222, 110, 26}, 0.62f, 0.0f},
      {"pumpkin_groove", {188, 84, 18}, 0.7f, 0.0f},
      {"stem", {92, 98, 50}, 0.85f, 0.0f},
      {"carved", {255, 186, 72}, 0.5f, 1.4f},  // the candle light through the cut face
  }};
  /// Ribs round the pumpkin.
  static constexpr int RIBS = 8;

  /// The cached pumpkin mesh, facing -Z, centred on its middle.
  static std::shared_ptr<Mesh> mesh();
};
