#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "platform/render/environment.h"
#include "platform/render/gl/gl_render_target.h"

class RenderWorld;
class Shader;

/// The last picture of a world that its owner keeps still (a paused game under an overlay),
/// shown again in place of drawing the world anew. For every frame of such a world the renderer
/// writes down all it would read of it: the camera, the environment, every instance, light,
/// decal, label, particle burst and instanced mesh, the unpaused ticks, the size and its own
/// settings. While that record stays the same from frame to frame, the kept picture stands;
/// anything that moves, changes, comes or goes, or a world no longer kept still, draws afresh.
/// A frame whose look moves on by itself (a shader that reads the time, a post effect of the
/// caller's) is never kept. A picture is shown only after `settle` frames alike were drawn, so
/// that what the renderer carries from frame to frame (a shadow cascade kept a frame, the
/// indirect light of the last frame) has caught up with the still world. What the record
/// holds of materials and images is which ones are used, not what is in them: keeping a world
/// still promises that nothing edits them in place meanwhile (a paused game does not tick).
class GlStillFrame {
 public:
  /// Frames alike drawn before the picture stands in for them, with indirect light from the
  /// last frame's image (which takes some frames to settle after a change).
  static constexpr int INDIRECT_SETTLE = 8;

  /// The renderer's settings that shape a picture.
  struct Settings {
    float render_scale = 1.0f;
    int upscaler = 0;
    int msaa = 0;
    glm::vec3 clear_color{0.0f};
    int sun_shadow_size = 0;
    float max_anisotropy = 1.0f;
    bool depth_prepass = false;
    int level = 0;
    int settle = 2;             ///< drawn frames alike before the picture is shown
    bool post_effects = false;  ///< effects of the caller's run on the frame
  };

  /// What a frame of a world does with the kept picture.
  enum class Use {
    DRAW,       ///< draw the world, keep nothing
    DRAW_KEEP,  ///< draw the world, then `keep` its picture
    SHOW,       ///< `show` the kept picture instead of drawing the world
  };

  GlStillFrame() = default;
  GlStillFrame(const GlStillFrame&) = delete;
  GlStillFrame& operator=(const GlStillFrame&) = delete;

  /// The fraction past its last tick that a frame of `world` is drawn at: while the world is
  /// kept still and ticks no more, the one its first still frame was drawn at. A paused game
  /// still runs ticks that move nothing, with a fraction that changes from frame to frame, and
  /// blending a pose with itself at another fraction differs in the last bits.
  double fraction_for(const RenderWorld* world, double fraction);
  /// Decides the frame of `world` (null: none) `fraction` past its last tick at `size`, and
  /// notes it down as drawn unless it shows the picture.
  Use decide(const RenderWorld* world, double fraction, glm::ivec2 size, const Settings& settings);
  /// Whether `decide` would answer SHOW now, without noting anything down.
  bool would_show(const RenderWorld* world, double fraction, glm::ivec2 size, const Settings& settings);
  /// Copies the finished picture of the world (before the interface) from `framebuffer`.
  void keep(unsigned framebuffer, glm::ivec2 size);
  /// Draws the kept picture into `framebuffer`.
  void show(unsigned framebuffer, glm::ivec2 size) const;
  /// Forgets the picture and the record.
  void drop();
  /// Frames that showed the kept picture since the start.
  uint64_t shown() const { return shown_; }

 private:
  /// Writes down what a frame would read into `record_` (and `env_now_`); false when the frame
  /// may not be kept at all.
  bool note(const RenderWorld& world, double fraction, glm::ivec2 size, const Settings& settings);
  bool same_as_kept() const;
  /// Whether a material's or the sky's shader reads the time, so its look moves on by itself.
  static bool reads_time(const Shader* shader);

  std::vector<uint32_t> record_;  // this frame's
  std::vector<uint32_t> kept_;    // the frames drawn alike so far
  Environment env_now_;
  Environment env_kept_;
  bool has_env_now_ = false;
  bool has_env_kept_ = false;
  int alike_ = 0;                              // frames drawn with `kept_`
  const RenderWorld* pinned_world_ = nullptr;  // whose fraction is pinned, at which tick
  uint64_t pinned_ticks_ = 0;
  double pinned_fraction_ = 0.0;
  int settle_ = 2;
  bool has_picture_ = false;
  uint64_t shown_ = 0;
  GlRenderTarget picture_;
};
