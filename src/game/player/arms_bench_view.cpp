// The pose screen's camera and screen geometry: framing, orbiting, zooming, the eye view, the
// handles and the gizmo on screen, and picking what lies under the pointer.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/player/arm_pose_editor.h"
#include "game/player/arms_bench.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

namespace {
// A turning axis shorter than this has no direction.
constexpr float AXIS_MIN = 1e-4f;
// The least depth and height that metres per pixel are taken at.
constexpr float DEPTH_MIN = 0.01f;
constexpr float HEIGHT_MIN = 1.0f;
// The least squared length of a segment that a distance is taken to.
constexpr float SEGMENT_MIN2 = 0.001f;
}  // namespace

// ---- the camera ----------------------------------------------------------------------------

void ArmsBench::_frame() {
  SpatialNode* gun = _handle(0);
  SpatialNode* right = _handle(1);
  SpatialNode* left = _handle(4);
  // The focus is halfway between the gun and the midpoint of handles 1 and 4, so the gun weighs
  // one half and each hand a quarter. If one is missing, the old focus stays.
  if (gun && right && left) {
    const glm::vec3 hands = (right->global_position() + left->global_position()) * 0.5f;
    _focus = (gun->global_position() + hands) * 0.5f;
  }
  _place_camera();
}

void ArmsBench::_place_camera() {
  if (!_cam) return;
  // The tilt is applied first and the yaw then swings the result about the vertical. At zero for
  // both, the camera sits at `_dist` along +Z from the focus; a positive tilt raises it.
  const Basis turn = Basis::from_axis_angle({0, 1, 0}, _yaw) * Basis::from_axis_angle({1, 0, 0}, -_tilt);
  const glm::vec3 pos = _focus + turn * glm::vec3(0, 0, _dist);
  // Up is fixed, so the tilt has to stay short of vertical, where the view direction would run
  // parallel to it.
  _cam->set_transform(Transform3D::looking_at(pos, _focus, {0, 1, 0}));
}

glm::vec3 ArmsBench::camera_position() const {
  return _cam ? _cam->global_position() : glm::vec3(0.0f);
}

void ArmsBench::_orbit(glm::vec2 d) {
  if (_eye_view) return;
  // The yaw wraps because the orbit may go round without end; the tilt is clamped instead.
  _yaw = wrap_angle(_yaw - d.x * TURN);
  _tilt = std::clamp(_tilt + d.y * TURN, -TILT_MAX, TILT_MAX);
  _place_camera();
}

void ArmsBench::_zoom(float k) {
  // Written as a negation so that NaN is turned away too, along with zero, negative and infinite
  // factors.
  if (!(k > 0.0f) || !std::isfinite(k)) return;
  // A factor below 1 brings the camera closer, within the nearest and farthest distance held in
  // `DIST`.
  _dist = std::clamp(_dist * k, DIST.x, DIST.y);
  _place_camera();
}

void ArmsBench::set_eye_view(bool on) {
  _eye_view = on;
  Camera3D* eye = _ed ? _ed->get_node_as<Camera3D>("Eye") : nullptr;
  // Without an eye camera the orbit camera takes over, the same fallback as in `_current_camera`.
  if (on && eye) {
    eye->make_current();
  } else if (_cam) {
    _cam->make_current();
  }
  // What lay under the pointer was found through the other camera and no longer holds.
  _hover = {};
}

Camera3D* ArmsBench::_current_camera() const {
  if (_eye_view && _ed)
    if (Camera3D* eye = _ed->get_node_as<Camera3D>("Eye")) return eye;
  return _cam;
}

// ---- handles -------------------------------------------------------------------------------

SpatialNode* ArmsBench::_handle(int i) const {
  if (!_ed || i < 0 || i >= int(HANDLES.size())) return nullptr;
  return _ed->get_node_as<SpatialNode>(std::string(HANDLES[size_t(i)].node));
}

bool ArmsBench::_turns(int i) const {
  return i >= 0 && i < int(HANDLES.size()) && HANDLES[size_t(i)].turns;
}

std::optional<glm::vec2> ArmsBench::handle_at(int i) const {
  const SpatialNode* h = _handle(i);
  if (!h) return std::nullopt;
  return _screen(h->global_position());
}

// ---- screen geometry -----------------------------------------------------------------------

glm::vec2 ArmsBench::_view_size() const {
  // The stage spans the whole window, so its pixels are the window's.
  const UiRoot* ui = UiRoot::find(scene());
  return ui ? ui->window_size() : glm::vec2(1280, 720);
}

ArmsBench::Lens ArmsBench::_lens() const {
  // Gathers what projecting needs, so that drawing or picking many points looks the camera up
  // once. Without a camera it returns before `ok` is set, and users of the lens test that.
  Lens lens;
  const Camera3D* c = _current_camera();
  if (!c) return lens;
  lens.size = _view_size();
  lens.view = c->view_transform();
  lens.fov_deg = c->fov_deg;
  // As the camera projects a point (its own `unproject_position`), built once for many points.
  const float aspect = lens.size.y > 0 ? lens.size.x / lens.size.y : 1.0f;
  lens.clip = c->projection(aspect) * lens.view.affine_inverse().to_mat4();
  lens.ok = true;
  return lens;
}

std::optional<glm::vec2> ArmsBench::_screen(const glm::vec3& p) const {
  return _screen(_lens(), p);
}

std::optional<glm::vec2> ArmsBench::_screen(const Lens& lens, const glm::vec3& p) {
  // The camera looks along its -Z, so a negative product means the point lies behind it and has no
  // place on screen.
  if (!lens.ok || glm::dot(p - lens.view.origin, -lens.view.basis.z()) < 0.0f) return std::nullopt;
  const glm::vec4 clip = lens.clip * glm::vec4(p, 1.0f);
  // Keeps the division below away from a w of nearly zero.
  if (std::abs(clip.w) < 1e-6f) return glm::vec2(0.0f);
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  // Y is flipped because pixels count downwards: on 1280 x 720, (0, 0) lands at (640, 360) and (0,
  // 1) at (640, 0).
  return glm::vec2((ndc.x * 0.5f + 0.5f) * lens.size.x, (0.5f - ndc.y * 0.5f) * lens.size.y);
}

float ArmsBench::_px(const glm::vec3& p) const {
  const Lens lens = _lens();
  if (!lens.ok) return 0.0f;
  const float depth = std::max(glm::dot(p - lens.view.origin, -lens.view.basis.z()), DEPTH_MIN);
  const float half = glm::radians(lens.fov_deg) * 0.5f;
  // Metres covered by one pixel at the point's depth: 2 m away, with a 90 degree view and 800
  // pixels of height, 2 * 2 * 1 / 800 = 0.005.
  return depth * 2.0f * std::tan(half) / std::max(lens.size.y, HEIGHT_MIN);
}

ArmsBench::Gizmo ArmsBench::_gizmo() const {
  return _gizmo(_lens());
}

ArmsBench::Gizmo ArmsBench::_gizmo(const Lens& lens) const {
  Gizmo g;
  const SpatialNode* h = _handle(_sel);
  if (!h || !lens.ok) return g;
  const Transform3D t = h->global_transform();
  g.o = t.origin;
  // Scale in the handle's transform is removed, so `l` alone sets the arrows' length.
  g.axes = t.basis.orthonormalized();
  const float depth = std::max(glm::dot(g.o - lens.view.origin, -lens.view.basis.z()), DEPTH_MIN);
  const float px =
      depth * 2.0f * std::tan(glm::radians(lens.fov_deg) * 0.5f) / std::max(lens.size.y, HEIGHT_MIN);
  // The length grows with the depth, so the gizmo keeps about the same size on screen however far
  // the camera is.
  g.l = GIZMO_PX * px;
  return g;
}

std::vector<glm::vec2> ArmsBench::_ring(const Gizmo& g, int k) const {
  return _ring(_lens(), g, k);
}

std::vector<glm::vec2> ArmsBench::_ring(const Lens& lens, const Gizmo& g, int k) const {
  // The ring around axis k lies in the plane of the other two: k = 1 takes axes 2 and 0.
  const glm::vec3 u = g.axes.m[(k + 1) % 3];
  const glm::vec3 v = g.axes.m[(k + 2) % 3];
  std::vector<glm::vec2> out;
  out.reserve(RING_STEPS + 1);
  // The last step repeats the first point, which closes the ring.
  for (int s = 0; s <= RING_STEPS; ++s) {
    const float t = kTau * float(s) / float(RING_STEPS);
    const std::optional<glm::vec2> q = _screen(lens, g.o + (u * std::cos(t) + v * std::sin(t)) * g.l * RING);
    // One point behind the camera discards the whole ring; drawing and picking both treat an empty
    // ring as nothing there.
    if (!q) return {};
    out.push_back(*q);
  }
  return out;
}

float ArmsBench::_to_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
  const glm::vec2 ab = b - a;
  // Clamping keeps the nearest point on the segment, and the minimum avoids dividing by zero when
  // both ends coincide. For p (3, 4) and a segment from (0, 0) to (10, 0), t is 0.3 and the
  // distance 4.
  const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), SEGMENT_MIN2), 0.0f, 1.0f);
  return glm::distance(p, a + ab * t);
}

// ---- picking -------------------------------------------------------------------------------

ArmsBench::Pick ArmsBench::_pick(glm::vec2 p, bool finger) const {
  const float pick_px = PICK_PX[finger ? 1 : 0];
  const float dot_px = DOT_PX[finger ? 1 : 0];
  const Lens lens = _lens();
  // 1.
  Pick best;
  float best_d = std::numeric_limits<float>::infinity();
  // 2.
  for (int i = 0; i < int(HANDLES.size()); ++i) {
    const SpatialNode* h = _handle(i);
    const std::optional<glm::vec2> s = h ? _screen(lens, h->global_position()) : std::nullopt;
    if (!s) continue;
    const float d = glm::distance(p, *s);
    if (d < dot_px && d < best_d) {
      best = {Target::HANDLE, i};
      best_d = d;
    }
  }
  // 3.
  const Gizmo g = _gizmo(lens);
  const std::optional<glm::vec2> o2 = _screen(lens, g.o);
  if (!o2) return best;
  const float centre_d = glm::distance(p, *o2);
  // The selected handle's dot and the gizmo's centre share one point, so their distances tie; `<=`
  // gives the tie to the centre.
  if (centre_d < dot_px && centre_d <= best_d) {
    best = {Target::CENTRE, -1};
    best_d = centre_d;
  }
  // 4.
  for (int k = 0; k < 3; ++k) {
    const std::optional<glm::vec2> e = _screen(lens, g.o + g.axes.m[k] * g.l);
    if (!e) continue;
    const float d = _to_segment(p, *o2, *e);
    // The three arrows meet at the centre, so none is picked within half a dot radius of it.
    if (d < pick_px && d < best_d && centre_d > dot_px * 0.5f) {
      best = {Target::ARROW, k};
      best_d = d;
    }
  }
  // 5.
  if (!_turns(_sel)) return best;
  for (int k = 0; k < 3; ++k) {
    const std::vector<glm::vec2> ring = _ring(lens, g, k);
    // `s + 1` keeps the test right for an empty ring, where `size() - 1` would wrap around.
    for (size_t s = 0; s + 1 < ring.size(); ++s) {
      const float d = _to_segment(p, ring[s], ring[s + 1]);
      if (d < pick_px && d < best_d) {
        best = {Target::RING, k};
        best_d = d;
      }
    }
  }
  // 6.
  return best;
}
