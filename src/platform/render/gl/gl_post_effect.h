#pragma once
#include <glm/glm.hpp>

class Camera3D;
class GlRenderTarget;

/// What a post effect works on: the scene in linear light with its depth, and a spare target of
/// the same size to write into.
struct GlPostContext {
  GlRenderTarget* color = nullptr;  ///< the current image (floating point)
  GlRenderTarget* spare = nullptr;  ///< same size and format, free to overwrite
  unsigned depth_texture = 0;       ///< the scene's depth (window depth 0..1)
  glm::ivec2 size{0};
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  float near = 0.05f;
  float far = 4000.0f;
  const Camera3D* camera = nullptr;  ///< the camera the frame is seen from
  /// Set by an effect that wrote its result into `spare`: the two are swapped afterwards.
  bool swap = false;
};

/// One stage of the chain between drawing the scene and tone mapping (glow, ambient occlusion,
/// depth of field ...). Stages run in the order they were added.
class GlPostEffect {
 public:
  virtual ~GlPostEffect() = default;
  /// Whether the stage runs this frame.
  virtual bool enabled() const { return true; }
  virtual void apply(GlPostContext& context) = 0;
};
