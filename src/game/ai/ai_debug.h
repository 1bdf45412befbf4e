#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/mesh.h"
#include "platform/scene/handle.h"
#include "platform/scene/object.h"
#include "platform/scene/spatial_node.h"

class Label3D;
class Material;
class MeshInstance3D;
class RagdollArming;

/// The AI debug overlay: over the 3D scene, what every ragdoll's mind is doing (its route, crawl
/// goal, the threat it fears, its glance, whom it aids and where it drags him), every danger
/// zone as a fading ring, and a label over each head with its number, personality, state, mode,
/// gun, fear, alert, bleeding and aid links. It starts hidden, computes nothing while hidden and
/// changes nothing in the game: it only reads.
class AiDebug : public SpatialNode {
 public:
  // Line colours (red, green, blue), one per kind of line.
  static constexpr glm::vec3 C_GOAL{0.2f, 0.95f, 0.3f};    ///< the walking route
  static constexpr glm::vec3 C_CRAWL{0.2f, 0.7f, 0.3f};    ///< the crawl goal
  static constexpr glm::vec3 C_THREAT{1.0f, 0.2f, 0.15f};  ///< the line to the threat
  static constexpr glm::vec3 C_GLANCE{1.0f, 1.0f, 1.0f};   ///< the glance
  static constexpr glm::vec3 C_AID{0.2f, 0.9f, 1.0f};      ///< the link to the casualty aided
  static constexpr glm::vec3 C_DRAG{1.0f, 0.9f, 0.1f};     ///< the spot a casualty is dragged to
  static constexpr glm::vec3 C_DANGER{1.0f, 0.55f, 0.1f};  ///< danger zones
  /// m: width of every line.
  static constexpr float WIDTH = 0.03f;
  /// Where the eye is taken to be when the world has no camera.
  static constexpr glm::vec3 NO_CAMERA_EYE{0.0f, 10.0f, 0.0f};
  /// m: route and rings lie this far above the floor, so they do not flicker into it.
  static constexpr float FLOOR_LIFT = 0.05f;
  /// m: half-size of the cross at each route point and at a drag spot.
  static constexpr float GOAL_CROSS = 0.15f, DRAG_CROSS = 0.3f;
  /// Segments of a danger zone's ring.
  static constexpr int RING_SEGMENTS = 32;
  /// A ring's alpha is life over full life (the full life at least RING_LIFE_MIN s), kept
  /// within RING_ALPHA_MIN..1 so that a fading zone still shows until it expires.
  static constexpr float RING_LIFE_MIN = 0.01f, RING_ALPHA_MIN = 0.15f;
  /// The threat line shows once alert or fear exceed THREAT_MIND; its alpha is
  /// THREAT_ALPHA_MIN + fear, at most 1.
  static constexpr float THREAT_MIND = 0.05f, THREAT_ALPHA_MIN = 0.35f;
  /// Squared side vector (m^4) under which a segment is seen end-on and drawn as nothing.
  static constexpr float END_ON = 1e-10f;
  /// m: strips end this far short of the eye. A line to the player (the threat, the glance)
  /// ends at the camera, where its few centimetres would otherwise widen over the screen; at
  /// 2 m a strip is still some 7 px wide on a 720-line view.
  static constexpr float NEAR_EYE = 2.0f;
  /// m: labels float this far above the head.
  static constexpr float LABEL_RISE = 0.45f;
  /// The labels: metres per rasterised pixel at their fixed on-screen size, glyph size and
  /// outline (px); drawn over the strips, whose render priority is one lower.
  static constexpr float LABEL_PIXEL_SIZE = 0.0008f;
  static constexpr int LABEL_FONT_SIZE = 20, LABEL_OUTLINE_SIZE = 6, LABEL_PRIORITY = 11, MESH_PRIORITY = 10;
  /// px: the least height of the labels' font on screen. At the pixel size above a 720-line
  /// view of 75 degrees shows the font 7.5 px high, too small to read; at 13 px a line reads.
  static constexpr float LABEL_MIN_SCREEN_PX = 13.0f;
  /// ml/s above which the label names the bleeding.
  static constexpr float LABEL_BLEED = 0.3f;
  /// The texts of the body states and of the get-up phases, in value order.
  static constexpr std::array<std::string_view, 6> STATE_NAMES{"STAND", "STAGGER", "FALLING",
                                                               "DOWN",  "GETUP",   "DEAD"};
  static constexpr std::array<std::string_view, 9> GETUP_PHASE_NAMES{
      "", "roll", "all_fours", "kneel", "lunge", "rise", "aid_down", "aid_kneel", "aid_turn"};

  AiDebug();

  /// Shows the overlay when hidden, hides it when shown; hiding empties the strips and frees
  /// every label.
  void toggle();
  bool visible() const { return is_visible(); }

  /// The text over one ragdoll's head: number and personality, state and mode; unless dead,
  /// fear and alert, then bleeding and aid links when there are any.
  static std::string label_text(const RagdollArming& r);

  /// The two triangles (a - side, a + side, b + side) and (a - side, b + side, b - side) of a
  /// strip `width` m wide from `a` to `b` turned toward `eye`; false, and nothing written, when
  /// the strip is seen end-on or an end is not a finite point.
  static bool strip(const glm::vec3& a, const glm::vec3& b, const glm::vec3& eye, float width,
                    std::array<glm::vec3, 6>& corners);
  /// Pulls an end of the segment from `a` to `b` that lies within NEAR_EYE of `eye` back along
  /// the segment to that distance; false when both ends lie that close or a point is not finite.
  static bool clear_of_eye(glm::vec3& a, glm::vec3& b, const glm::vec3& eye);

  /// The strips' mesh, rebuilt every frame while shown.
  const Mesh& mesh() const { return *_mesh; }
  /// Strips drawn in the last frame (the transparent first one and each ring's included), and
  /// the rings among them.
  int segments() const { return _segments; }
  int rings() const { return _rings; }
  /// The label over a ragdoll, or null when it has none.
  const Label3D* label_of(const Object* ragdoll) const;
  /// Labels kept now, one per ragdoll seen in the last frame.
  size_t label_count() const { return _labels.size(); }
  /// Every label kept now with the ragdoll it names (for readouts).
  struct Tag {
    Handle<Object> ragdoll;
    Label3D* label = nullptr;
    bool present = false;  ///< seen in the frame being built
  };
  const std::vector<Tag>& labels() const { return _labels; }

 protected:
  void frame_update(double dt) override;

 private:
  /// One frame of the overlay: strips, labels and rings.
  void _rebuild();
  /// Moves `end` back toward `from` until it lies NEAR_EYE from `eye`; false when `from` lies
  /// closer than that too.
  static bool pull_back(const glm::vec3& from, glm::vec3& end, const glm::vec3& eye);
  void _forget_labels();
  void _draw_lines(const RagdollArming& r);
  void _draw_route(const RagdollArming& r);
  void _draw_aid(const RagdollArming& r);
  void _place_label(const RagdollArming& r);
  void _drop_absent();
  glm::vec3 _camera_eye() const;
  /// A flat strip from `from` to `to` turned toward the eye, kept clear of the eye; nothing
  /// when seen end-on, within NEAR_EYE of the eye or when an end is not a finite point.
  void _segment(const glm::vec3& from, const glm::vec3& to, const glm::vec4& c);
  /// The strip from `a` to `b` as it is.
  void _add_strip(const glm::vec3& a, const glm::vec3& b, const glm::vec4& c);
  void _cross(const glm::vec3& p, float s, const glm::vec4& c);
  void _ring(const glm::vec3& p, float r, const glm::vec4& c);
  Tag& _tag_for(const RagdollArming& r);

  std::shared_ptr<Mesh> _mesh;
  std::shared_ptr<Material> _material;
  MeshInstance3D* _strips = nullptr;
  std::vector<Tag> _labels;
  glm::vec3 _eye{NO_CAMERA_EYE};
  SurfaceArrays _arrays;  ///< the surface being built this frame
  int _segments = 0;
  int _rings = 0;
};
