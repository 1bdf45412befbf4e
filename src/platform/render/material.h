#pragma once
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class Image;
class Shader;

/// Whether a surface takes light.
enum class ShadingMode { LIT, UNSHADED };
/// Which faces are not drawn. Front faces are the clockwise ones.
enum class CullMode { BACK, FRONT, NONE };
/// How a surface covers what lies behind it.
enum class Transparency { OPAQUE, ALPHA };

/// A value for a named uniform of a custom shader; a list of floats fills a `float name[N]`
/// array from its first element (values beyond N are ignored).
using UniformValue = std::variant<float, int, glm::vec2, glm::vec3, glm::vec4, glm::mat4,
                                  std::shared_ptr<Image>, std::vector<float>>;

/// How a surface looks. Colours are sRGB as seen on screen; the renderer shades in linear light.
/// Changes take effect on the next frame; materials are shared by pointer between meshes.
class Material {
 public:
  ShadingMode shading = ShadingMode::LIT;
  Transparency transparency = Transparency::OPAQUE;
  CullMode cull = CullMode::BACK;
  bool no_depth_test = false;  ///< drawn over everything, after the opaque surfaces
  /// Draw order among surfaces of the same pass: higher is drawn later (on top when blended).
  int render_priority = 0;

  glm::vec4 albedo{1.0f};                 ///< colour and alpha
  bool vertex_color = false;              ///< multiply the albedo by the vertex colours
  std::shared_ptr<Image> albedo_texture;  ///< multiplied into the albedo
  /// Maps the texture in world space from the three axes, blended by the normal, instead of UV.
  bool triplanar = false;
  glm::vec3 uv_scale{1.0f};  ///< texture repeats per unit of UV, or per metre when triplanar
  float roughness = 1.0f;
  float metallic = 0.0f;
  glm::vec3 emission{0.0f};  ///< emitted colour, added after lighting
  float emission_energy = 1.0f;

  /// A custom program from `shaders/` that adjusts the surface before lighting; its uniforms
  /// are set by name.
  std::shared_ptr<Shader> shader;
  void set_uniform(const std::string& name, UniformValue value) { uniforms_[name] = std::move(value); }
  const std::map<std::string, UniformValue>& uniforms() const { return uniforms_; }
  /// A set uniform's value, to refill in place (a list changed so allocates nothing); null when
  /// unset.
  UniformValue* uniform(const std::string& name) {
    auto it = uniforms_.find(name);
    return it == uniforms_.end() ? nullptr : &it->second;
  }

  /// A plain lit colour.
  static std::shared_ptr<Material> lit(const glm::vec4& color, float roughness = 1.0f, float metallic = 0.0f);
  /// A colour that ignores light.
  static std::shared_ptr<Material> unshaded(const glm::vec4& color);

 private:
  std::map<std::string, UniformValue> uniforms_;
};
