// The map editor's view: the orbit camera, the spot and the piece under the pointer, and the
// preview that follows it.

#include <algorithm>
#include <cmath>

#include "game/core/layers.h"
#include "game/modes/custom_level.h"
#include "game/modes/map_editor.h"
#include "game/modes/map_pieces.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/world3d.h"
#include "platform/ui/control.h"
#include "platform/ui/ui_root.h"

namespace {
// The world layer alone for spots; props and markers too for picking pieces.
constexpr uint32_t SPOT_MASK = Layers::WORLD;
constexpr uint32_t PICK_MASK = Layers::WORLD | Layers::PROPS | Layers::MARKER;

float snap(float v, float step) {
  return std::round(v / step) * step;
}
}  // namespace

// ---------------------------------------------------------------- the orbit

void MapEditor::frame_camera() {
  const float h = MapPieces::half_of(map_);
  // A half side of 20 puts the focus at z = 5 and the camera 27 m away; a half side of 4 asks for
  // 5.4 m and gets MIN_DISTANCE.
  focus_ = {0.0f, 0.0f, h * FRAME_FOCUS_Z};
  distance_ = std::clamp(h * FRAME_DISTANCE, MIN_DISTANCE, MAX_DISTANCE);
  yaw_deg_ = 0.0f;
  _clamp_focus();
  _place_camera();
}

// Changes the focus alone and leaves the camera where it is, so pan_by and frame_camera clamp
// first and place the camera after. The limit follows map_.size, so a smaller arena can pull the
// focus in.
void MapEditor::_clamp_focus() {
  const float h = MapPieces::half_of(map_);
  focus_.x = std::clamp(focus_.x, -h, h);
  focus_.z = std::clamp(focus_.z, -h, h);
}

void MapEditor::_place_camera() {
  if (!camera_) return;
  const float pitch = glm::radians(PITCH_DEG), yaw = glm::radians(yaw_deg_);
  // A unit vector from the focus to the camera at yaw 0, about (0, 0.82, 0.57), so distance_ is
  // the true distance in metres. A yaw of 90 turns it to (0.57, 0.82, 0), on the +x side.
  const glm::vec3 off{0.0f, std::sin(pitch), std::cos(pitch)};
  const glm::vec3 turned{off.x * std::cos(yaw) + off.z * std::sin(yaw), off.y,
                         -off.x * std::sin(yaw) + off.z * std::cos(yaw)};
  camera_->set_position(focus_ + turned * distance_);
  camera_->look_at(focus_, {0.0f, 1.0f, 0.0f});
}

void MapEditor::pan_by(glm::vec2 px) {
  const float yaw = glm::radians(yaw_deg_);
  // The camera's right and forward laid flat on the floor; with y at 0 a pan never changes the
  // focus height. The focus moves against the pointer: at yaw 0 and distance 10, 100 px to the
  // right take 1.6 m off focus_.x.
  const glm::vec3 right{std::cos(yaw), 0.0f, -std::sin(yaw)};
  const glm::vec3 forward{-std::sin(yaw), 0.0f, -std::cos(yaw)};
  focus_ += (-right * px.x + forward * px.y) * distance_ * PAN_PER_PX;
  _clamp_focus();
  _place_camera();
}

void MapEditor::zoom_by(float factor) {
  distance_ = std::clamp(distance_ * factor, MIN_DISTANCE, MAX_DISTANCE);
  _place_camera();
}

void MapEditor::turn_view(float deg) {
  yaw_deg_ = std::fmod(yaw_deg_ + deg, 360.0f);
  // fmod keeps the sign of its input, so a turn from 0 by -45 gives -45 and becomes 315; the yaw
  // stays in 0 to 360.
  if (yaw_deg_ < 0.0f) yaw_deg_ += 360.0f;
  _place_camera();
}

// ---------------------------------------------------------------- the pointer

namespace {
glm::vec2 window_size(const Node& n) {
  const UiRoot* root = UiRoot::find(n.scene());
  return root ? root->window_size() : glm::vec2(1.0f);
}
}  // namespace

// On false, from and dir are left unset, so callers must test the result before using them.
bool MapEditor::_ray(glm::vec2 pointer, glm::vec3& from, glm::vec3& dir) const {
  if (!camera_ || !is_inside_tree()) return false;
  const glm::vec2 size = window_size(*this);
  from = camera_->project_ray_origin(pointer, size);
  dir = camera_->project_ray_normal(pointer, size);
  return true;
}

glm::vec2 MapEditor::screen_of(const glm::vec3& world) const {
  return camera_ ? camera_->unproject_position(world, window_size(*this)) : glm::vec2(0.0f);
}

bool MapEditor::over_interface(glm::vec2 pointer) const {
  const UiRoot* root = UiRoot::find(scene());
  // The pointer comes in window pixels while the panel rects are compared in scaled interface
  // units: at a content scale of 2, pixel 400 is tested as 200.
  const glm::vec2 p = pointer / (root ? root->content_scale() : 1.0f);
  return (panel_ && panel_->is_visible() && panel_->global_rect().contains(p)) ||
         (view_plate_ && view_plate_->is_visible() && view_plate_->global_rect().contains(p));
}

std::optional<glm::vec3> MapEditor::spot_at(glm::vec2 pointer) const {
  glm::vec3 from, dir;
  if (!_ray(pointer, from, dir)) return std::nullopt;
  RayQuery q;
  q.from = from;
  q.to = from + dir * RAY_LENGTH;
  q.mask = SPOT_MASK;
  RayHit hit;
  glm::vec3 at;
  // A normal above 0.7 allows slopes up to about 45 degrees. A ray that strikes the side of a
  // piece fails this and goes on to the floor plane below, as if the piece were not there.
  if (world3d()->service<PhysicsWorld>().intersect_ray(q, hit) && hit.normal.y > FLAT_UP) {
    at = hit.position;
  } else if (dir.y < -DOWN_EPSILON) {
    // Follows the ray to y = 0: from a height of 10 with dir.y = -0.5 the factor is 20. The test
    // on dir.y keeps out level and rising rays, which would divide by zero or meet the floor
    // behind the camera.
    at = from + dir * (-from.y / dir.y);
  } else {
    return std::nullopt;
  }
  at = {snap(at.x, MapPieces::GRID), std::max(0.0f, snap(at.y, HEIGHT_SNAP)), snap(at.z, MapPieces::GRID)};
  // Tested after snapping, since rounding to the grid can carry a point over the edge. place()
  // applies the same limit.
  const float reach = MapPieces::half_of(map_) - EDGE_MARGIN;
  if (std::abs(at.x) > reach || std::abs(at.z) > reach) return std::nullopt;
  // A base above the highest allowed is dropped by the cleaning: it is no spot at all, so
  // what shows is what a save writes.
  if (at.y > float(MapPieces::MAX_Y)) return std::nullopt;
  return at;
}

std::optional<size_t> MapEditor::piece_at(glm::vec2 pointer) const {
  glm::vec3 from, dir;
  CustomLevel* level = level_.get();
  if (!level || !_ray(pointer, from, dir)) return std::nullopt;
  RayQuery q;
  q.from = from;
  q.to = from + dir * RAY_LENGTH;
  q.mask = PICK_MASK;
  RayHit hit;
  if (!world3d()->service<PhysicsWorld>().intersect_ray(q, hit)) return std::nullopt;
  // The hit body may sit deep inside a piece, while pieces_nodes lists direct children of the
  // level, so climb until the parent is the level. Reaching the top without that means the hit
  // belongs to something else.
  const Node* n = hit.body;
  while (n && n->parent() != level) n = n->parent();
  if (!n) return std::nullopt;
  // pieces_nodes runs parallel to map_.pieces, so the index found here is the one remove_piece
  // takes.
  for (size_t i = 0; i < level->pieces_nodes.size(); ++i)
    for (const Handle<Node>& h : level->pieces_nodes[i])
      if (h.get() == n) return i;
  return std::nullopt;  // the shell
}

void MapEditor::_update_ghost() {
  SpatialNode* g = ghost_.get();
  if (!g) return;
  const glm::vec2 p = pointer_;
  bool dragging = false;
  for (const Press& press : presses_) dragging = dragging || (press.held && press.drag);
  std::optional<glm::vec3> spot;
  // pointer_ starts at -1, which keeps the preview hidden until a mouse event sets it. The ray is
  // cast last, once the cheaper tests have passed.
  if (!erase_ && !dragging && p.x >= 0.0f && !over_interface(p)) spot = spot_at(p);
  g->set_visible(spot.has_value());
  if (spot) g->set_position(*spot);
}
