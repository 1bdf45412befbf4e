#pragma once
#include <array>
#include <glm/glm.hpp>
#include <vector>

#include "game/body/ragdoll_body.h"
#include "platform/scene/handle.h"
#include "platform/ui/control.h"

class ActiveRagdoll;

/// The HUD's small front view of one body: sixteen bevelled blocks, one per part, coloured by
/// the part's condition, flashing white when a part worsens, glowing with the heart beat while
/// hurt, and a dashed ghost outline where a part is gone. It reads only the body's part
/// conditions, whether it is dead and its pulse; it takes no pointer input. Its follow and fade
/// run on real time, so slow motion does not slow them.
class BodyChart : public Control {
 public:
  static constexpr float HEIGHT = 190.0f;         ///< px drawn for TOP_M of body
  static constexpr float TOP_M = 1.8f;            ///< m of body mapped onto HEIGHT
  static constexpr float SCALE = HEIGHT / TOP_M;  ///< px per m
  static constexpr float PAD = 12.0f;             ///< px round the figure
  static constexpr float GAP = 0.011f;            ///< m off each block's half-height, so blocks do not touch
  static constexpr float BEVEL_K = 1.6f;          ///< corner cut over the look's bevel
  static constexpr float MIN_H = 0.075f;          ///< m, smallest block height
  static constexpr float ARM_SPLAY = 0.09f;       ///< rad the arm blocks turn outward about the shoulder
  static constexpr float LEG_SPLAY = 0.035f;      ///< rad the leg blocks turn outward about the hip
  static constexpr glm::vec2 SHOULDER{0.245f, 1.5f};         ///< m, pivot of the right arm (x, height)
  static constexpr glm::vec2 HIP{0.1f, 0.92f};               ///< m, pivot of the right leg
  static constexpr glm::vec4 FILL{0.0f, 0.0f, 0.0f, 0.55f};  ///< block fill of a sound part
  static constexpr glm::vec4 GHOST{1.0f, 1.0f, 1.0f, 0.2f};  ///< outline of a lost part
  /// Condition to colour.
  struct Stop {
    float k;
    glm::vec3 rgb;
  };
  static constexpr std::array<Stop, 5> STOPS = {{{0.0f, {0.55f, 0.02f, 0.02f}},
                                                 {0.18f, {1.0f, 0.14f, 0.08f}},
                                                 {0.45f, {1.0f, 0.52f, 0.12f}},
                                                 {0.75f, {1.0f, 0.86f, 0.3f}},
                                                 {0.95f, {0.82f, 0.92f, 0.87f}}}};
  static constexpr float FOLLOW = 10.0f;     ///< per s the shown condition follows the real one
  static constexpr float FLASH_FADE = 2.2f;  ///< per s the worsening flash fades
  /// A fall of the condition larger than this in one frame flashes the part.
  static constexpr float FLASH_DROP = 0.02f;
  // The panel.
  static constexpr glm::vec4 PANEL_BG{0.04f, 0.05f, 0.06f, 0.72f};
  static constexpr glm::vec4 PANEL_BORDER{1.0f, 1.0f, 1.0f, 0.22f};
  static constexpr float PANEL_RADIUS = 2.0f;  ///< px
  // The strokes (px).
  static constexpr float GHOST_WIDTH = 1.0f;
  static constexpr float GHOST_DASH = 3.0f;
  static constexpr float LINE_WIDTH = 1.4f;
  static constexpr float GLOW_WIDTH = 4.0f;
  static constexpr float GLOW_FLASH_WIDTH = 3.0f;  ///< added at a full flash
  static constexpr float GLOW_ALPHA = 0.16f;
  static constexpr float GLOW_PULSE = 0.3f;        ///< alpha added at the top of a heart beat
  static constexpr float GLOW_PULSE_BELOW = 0.9f;  ///< parts at or above this condition do not pulse
  static constexpr float GLOW_FLASH = 0.45f;       ///< alpha added at a full flash
  static constexpr float GLOW_WHITE = 0.6f;        ///< glow blend toward white at a full flash
  static constexpr float LINE_WHITE = 0.7f;        ///< line blend toward white at a full flash
  static constexpr float FILL_TINT = 0.22f;        ///< fill blend toward the colour of a ruined part
  static constexpr float DEAD_DARKEN = 0.35f;

  /// A block's eight corners in metres in the body's front plane (x to the body's right, y up).
  using Outline = std::array<glm::vec2, 8>;
  /// How one part is drawn now.
  struct PartLook {
    bool ghost = false;  ///< a dashed outline in GHOST, nothing else
    glm::vec4 fill{0.0f};
    glm::vec4 glow{0.0f};
    float glow_width = 0.0f;
    glm::vec4 line{0.0f};
  };

  BodyChart();

  /// The body shown, or none (written by the HUD every frame).
  void set_body(ActiveRagdoll* body);
  ActiveRagdoll* body() const;

  /// The colour of a condition.
  static glm::vec3 colour(float k);
  /// The sixteen outlines, in part order (built once).
  static const std::array<Outline, RagdollBody::PART_COUNT>& outlines();
  /// Width and height the chart takes (px at interface scale 1).
  static glm::vec2 chart_size();

  /// Whether the chart holds shown conditions (it draws only then).
  bool has_shown() const { return _has_shown; }
  /// The condition shown for a part (1 when none is held).
  float shown(int part) const { return _has_shown ? _shown[size_t(part)] : 1.0f; }
  /// The worsening flash of a part, 0 to 1.
  float flash(int part) const { return _has_shown ? _flash[size_t(part)] : 0.0f; }
  /// How a part is drawn with what the chart holds now.
  PartLook look(int part) const;
  /// Follows the body's conditions over `real_dt` seconds of real time (one frame's work).
  void follow(double real_dt);

  void frame_update(double dt) override;
  void draw(Canvas& canvas) override;

 private:
  Handle<ActiveRagdoll> body_;
  /// The body the shown values belong to.
  Handle<ActiveRagdoll> _shown_of;
  bool _has_shown = false;
  std::array<float, RagdollBody::PART_COUNT> _shown{};
  std::array<float, RagdollBody::PART_COUNT> _flash{};
  // The panel's outline, rebuilt each draw in storage kept from the last.
  std::vector<glm::vec2> _panel_loop;
};
