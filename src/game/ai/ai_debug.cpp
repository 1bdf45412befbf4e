/*
 * Draws a debugging overlay over the world: camera-facing strips for what each ragdoll in the
 * "npc" group is heading for or minding, rings around danger zones, and a text label over each
 * ragdoll's head. While switched on, every frame rebuilds the whole picture: the camera position
 * is read first, because all strips are turned towards it, then lines and rings gather in one set
 * of arrays that becomes a single mesh surface. Labels outlive a frame instead: each is marked
 * present when its ragdoll is met, and those left unmarked are freed at the end. Switching off
 * empties the mesh and drops the labels.
 */
#include "game/ai/ai_debug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/ai/ragdoll_arming.h"
#include "game/core/game.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/render/camera_3d.h"
#include "platform/render/label_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"

namespace {

// One NaN or infinite component is enough to reject a point; the drawing code tests with this
// before a position can reach the mesh or a label.
bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::vec4 opaque(const glm::vec3& c) {
  return {c, 1.0f};
}

// "#%02d" of a ragdoll's number.
std::string number(int id) {
  // Two digits are a minimum, not a limit: 7 gives "#07" and 123 gives "#123". The longest int,
  // sign included, still fits the buffer.
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02d", id);
  return buf;
}

std::string state_part(const RagdollArming& r) {
  // The enum value is the index into the name table, so the two must keep the same order.
  std::string s(AiDebug::STATE_NAMES[size_t(r.state())]);
  if (r.state() == RagdollBody::State::GETUP && r.getup_phase() != RagdollBody::GetupPhase::NONE)
    s += ":" + std::string(AiDebug::GETUP_PHASE_NAMES[size_t(r.getup_phase())]);
  return s;
}

std::string mode_part(const RagdollArming& r) {
  using Mode = RagdollSenses::Mode;
  std::string s(RagdollSenses::MODE_NAMES[size_t(r.mode)]);
  if (r.mode == Mode::AID && r._aid_phase != RagdollSenses::AidPhase::NONE)
    s += ":" + std::string(RagdollSenses::aid_phase_name(r._aid_phase));
  if (r.mode == Mode::HUNT) {
    // A hunt with a radius of 4.5 reads ":4.5m"; a radius of zero or less reads ":ring".
    char buf[32];
    if (r.hunt_radius() > 0.0f)
      std::snprintf(buf, sizeof buf, ":%.1fm", double(r.hunt_radius()));
    else
      std::snprintf(buf, sizeof buf, ":ring");
    s += buf;
  }
  if (r.mode == Mode::ARM && r.arm_phase() != RagdollSenses::ArmPhase::NONE)
    s += ":" + std::string(RagdollSenses::arm_phase_name(r.arm_phase()));
  if (const WeaponPickup* g = r.gun.get()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " [%s %d]", g->weapon().name.c_str(), g->ammo);
    s += buf;
  }
  return s;
}

}  // namespace

// Starts hidden and without frame updates, so it costs no rebuilding until `toggle` turns both on.
// The "Strips" child shares `_mesh`, which is why refilling that mesh is enough to change what is
// shown.
AiDebug::AiDebug() : SpatialNode("AiDebug") {
  _mesh = std::make_shared<Mesh>();
  _material = std::make_shared<Material>();
  _material->shading = ShadingMode::UNSHADED;
  // Colour and alpha come from the vertices, so one material and one surface serve every kind of
  // line.
  _material->vertex_color = true;
  _material->transparency = Transparency::ALPHA;
  _material->cull = CullMode::NONE;
  // Lines show through walls.
  _material->no_depth_test = true;
  _material->render_priority = MESH_PRIORITY;
  _strips = make_child<MeshInstance3D>("Strips", _mesh);
  _strips->set_material_override(_material);
  _strips->set_cast_shadow(false);
  hide();
  set_frame_updating(false);
}

void AiDebug::toggle() {
  const bool show_now = !is_visible();
  set_visible(show_now);
  set_frame_updating(show_now);
  // Switching on needs nothing more: the next `frame_update` builds the picture.
  if (show_now) return;
  _mesh->clear_surfaces();
  _segments = _rings = 0;
  _forget_labels();
}

// The tags hold plain pointers to child labels whose freeing is deferred, so the list is cleared
// at once and no tag is left pointing at a label on its way out.
void AiDebug::_forget_labels() {
  for (Tag& t : _labels) t.label->free_later();
  _labels.clear();
}

const Label3D* AiDebug::label_of(const Object* ragdoll) const {
  for (const Tag& t : _labels)
    if (ragdoll && t.ragdoll == ragdoll) return t.label;
  return nullptr;
}

void AiDebug::frame_update(double dt) {
  (void)dt;
  _rebuild();
}

glm::vec3 AiDebug::_camera_eye() const {
  const World3D* world = world3d();
  const RenderWorld* render = world ? world->find_service<RenderWorld>() : nullptr;
  const Camera3D* cam = render ? render->current_camera() : nullptr;
  // Without a world, a renderer or a current camera, a fixed eye still gives the strips something
  // to face.
  return cam ? cam->global_position() : NO_CAMERA_EYE;
}

void AiDebug::_rebuild() {
  _mesh->clear_surfaces();
  _eye = _camera_eye();
  _arrays.positions.clear();
  _arrays.normals.clear();
  _arrays.colors.clear();
  _arrays.indices.clear();
  _segments = _rings = 0;
  // A transparent first strip, so that the surface is never empty.
  _add_strip({0, 0, 0}, {0.001f, 0, 0}, glm::vec4(0.0f));

  for (Tag& t : _labels) t.present = false;
  if (Scene* s = scene()) {
    for (Node* n : s->nodes_in_group("npc")) {
      const RagdollArming* r = dynamic_cast<const RagdollArming*>(n);
      // A ragdoll about to be deleted is skipped, so its tag stays unmarked and `_drop_absent`
      // removes the label in this same rebuild.
      if (!r || r->is_queued_for_deletion()) continue;
      _draw_lines(*r);
      _place_label(*r);
    }
  }
  for (const DangerZone& z : Game::get().danger_zones) {
    // The ring fades as the zone runs out: 1 s left of 4 gives 0.25, before the lower bound
    // applies. The floor under `max_life` keeps the division away from zero.
    const float alpha = std::clamp(z.life / std::max(z.max_life, RING_LIFE_MIN), RING_ALPHA_MIN, 1.0f);
    _ring(z.pos, z.radius, {C_DANGER, alpha});
  }
  // The surface keeps the arrays; the next frame starts from their sizes.
  SurfaceArrays built;
  // After the swap `built` holds this frame's vertices and `_arrays` is empty with room for as
  // many, so a similar next frame fills it without growing step by step.
  built.positions.reserve(_arrays.positions.size());
  built.normals.reserve(_arrays.normals.size());
  built.colors.reserve(_arrays.colors.size());
  built.indices.reserve(_arrays.indices.size());
  std::swap(built, _arrays);
  _mesh->add_surface(std::move(built));
  _drop_absent();
}

void AiDebug::_drop_absent() {
  // The test also frees the label, which works because `remove_if` applies it exactly once to each
  // tag.
  auto gone = [](const Tag& t) {
    if (t.present) return false;
    if (t.label) t.label->free_later();
    return true;
  };
  _labels.erase(std::remove_if(_labels.begin(), _labels.end(), gone), _labels.end());
}

// ---------------------------------------------------------------- lines

void AiDebug::_draw_lines(const RagdollArming& r) {
  // The dead get no lines, but `_rebuild` still places their label.
  if (r.is_dead()) return;
  _draw_route(r);
  const RigidBody* pelvis = r.part(RagdollBody::PELVIS);
  const glm::vec3 pelvis_at = pelvis ? pelvis->global_position() : r.global_position();
  const glm::vec3 head = r.head_position();
  if (r.state() == RagdollBody::State::DOWN && r.crawling() && finite(r.crawl_goal()))
    _segment(pelvis_at, r.crawl_goal() + glm::vec3(0, FLOOR_LIFT, 0), opaque(C_CRAWL));
  if (r.alert() > THREAT_MIND || r.fear() > THREAT_MIND) {
    if (const std::optional<glm::vec3> threat = r.threat_point())
      _segment(head, *threat, {C_THREAT, std::clamp(THREAT_ALPHA_MIN + r.fear(), THREAT_ALPHA_MIN, 1.0f)});
  }
  // A glance point of exactly zero counts as no point.
  if (r.glance_time() > 0.0f && r.glance_at() != glm::vec3(0.0f))
    _segment(head, r.glance_at(), opaque(C_GLANCE));
  _draw_aid(r);
}

void AiDebug::_draw_route(const RagdollArming& r) {
  const Steering& walk = r.steering();
  if (!walk._has_goal) return;
  const float y = r.ground_y() + FLOOR_LIFT;
  const RigidBody* pelvis = r.part(RagdollBody::PELVIS);
  const glm::vec3 under = pelvis ? pelvis->global_position() : r.global_position();
  // The route is flattened to one height just above the ragdoll's ground, starting below the
  // pelvis, so height differences along the path do not show.
  glm::vec3 from{under.x, y, under.z};
  auto leg = [&](const glm::vec3& p) {
    const glm::vec3 to{p.x, y, p.z};
    _segment(from, to, opaque(C_GOAL));
    _cross(to, GOAL_CROSS, opaque(C_GOAL));
    from = to;
  };
  // The first leg runs to `_goal` and the points of `_path` follow on from there, each leg
  // starting where the last one ended.
  leg(walk._goal);
  for (const glm::vec3& p : walk._path) leg(p);
}

void AiDebug::_draw_aid(const RagdollArming& r) {
  const RagdollSenses* cas = r._aid.get();
  if (r.mode != RagdollSenses::Mode::AID || !cas) return;
  _segment(r.center(), cas->center(), opaque(C_AID));
  if (r._aid_phase != RagdollSenses::AidPhase::DRAG || !finite(r.drag_spot())) return;
  const glm::vec3 spot = r.drag_spot() + glm::vec3(0, FLOOR_LIFT, 0);
  _cross(spot, DRAG_CROSS, opaque(C_DRAG));
  _segment(cas->center(), spot, opaque(C_DRAG));
}

// ---------------------------------------------------------------- geometry

bool AiDebug::strip(const glm::vec3& a, const glm::vec3& b, const glm::vec3& eye, float width,
                    std::array<glm::vec3, 6>& corners) {
  if (!finite(a) || !finite(b)) return false;
  // Perpendicular to both the line and the sight line to its middle, so the strip shows its full
  // width to the eye. For a line from (0,0,0) to (2,0,0), an eye at (1,0,5) and a width of 0.02,
  // this is (0,-10,0), scaled below to (0,-0.01,0).
  glm::vec3 side = glm::cross(b - a, eye - (a + b) * 0.5f);
  const float len2 = glm::dot(side, side);
  // The length nears zero when the line points straight at the eye or has no length, and no side
  // can be derived. The negated comparison also catches NaN.
  if (!(len2 >= END_ON) || !std::isfinite(len2)) return false;
  side *= (width * 0.5f) / std::sqrt(len2);
  // Two triangles sharing the diagonal from `a - side` to `b + side`.
  corners = {a - side, a + side, b + side, a - side, b + side, b - side};
  return true;
}

// Keeps line ends out of a ball of radius NEAR_EYE around the eye. With one end inside, that end
// moves to the surface; with both inside, the segment is refused. A line that merely passes
// through the ball with both ends outside is left as it is.
bool AiDebug::clear_of_eye(glm::vec3& a, glm::vec3& b, const glm::vec3& eye) {
  if (!finite(a) || !finite(b) || !finite(eye)) return false;
  return pull_back(a, b, eye) && pull_back(b, a, eye);
}

bool AiDebug::pull_back(const glm::vec3& from, glm::vec3& end, const glm::vec3& eye) {
  const float r2 = NEAR_EYE * NEAR_EYE;
  const glm::vec3 f = from - eye, d = end - from;
  if (glm::dot(end - eye, end - eye) >= r2) return true;
  const float c = glm::dot(f, f) - r2;
  if (c < 0.0f) return false;
  // `from` lies on or outside the ball and `end` inside: the first crossing of its surface.
  const float dd = glm::dot(d, d), fd = glm::dot(f, d);
  if (!(dd > 0.0f)) return false;
  // The smaller root of |f + t d|² = r². With a radius of 1, the eye at the origin, `from` at
  // (3,0,0) and `end` at the origin: dd = 9, fd = -9, c = 8, so t = (9 - 3) / 9 = 2/3 and the end
  // moves to (1,0,0).
  const float t = (-fd - std::sqrt(std::max(fd * fd - dd * c, 0.0f))) / dd;
  end = from + d * std::clamp(t, 0.0f, 1.0f);
  return true;
}

void AiDebug::_segment(const glm::vec3& from, const glm::vec3& to, const glm::vec4& c) {
  glm::vec3 a = from, b = to;
  if (clear_of_eye(a, b, _eye)) _add_strip(a, b, c);
}

void AiDebug::_add_strip(const glm::vec3& a, const glm::vec3& b, const glm::vec4& c) {
  std::array<glm::vec3, 6> corners;
  if (!strip(a, b, _eye, WIDTH, corners)) return;
  const glm::vec3 up{0.0f, 1.0f, 0.0f};  // unshaded: the normal only spares its computation
  // Indexed in order: the strips share no corners worth finding, and a surface without
  // indices would have the renderer search every vertex for a twin each frame.
  for (const glm::vec3& p : corners) {
    // Taken before the position is pushed, so the index is that of this very corner.
    _arrays.indices.push_back(uint32_t(_arrays.positions.size()));
    _arrays.positions.push_back(p);
    _arrays.normals.push_back(up);
    _arrays.colors.push_back(c);
  }
  // Counts the strips really added, the transparent first one among them, not those `strip` turned
  // down.
  ++_segments;
}

void AiDebug::_cross(const glm::vec3& p, float s, const glm::vec4& c) {
  _segment(p + glm::vec3(-s, 0, -s), p + glm::vec3(s, 0, s), c);
  _segment(p + glm::vec3(-s, 0, s), p + glm::vec3(s, 0, -s), c);
}

void AiDebug::_ring(const glm::vec3& p, float r, const glm::vec4& c) {
  if (!finite(p) || !std::isfinite(r)) return;
  auto at = [&](int i) {
    const float a = 2.0f * float(M_PI) * float(i) / float(RING_SEGMENTS);
    return p + glm::vec3(r * std::cos(a), FLOOR_LIFT, r * std::sin(a));
  };
  // The last chord ends at a full turn and so closes the ring. Each chord is checked against the
  // eye alone, so a ring around the camera can lose some and keep the rest.
  for (int i = 0; i < RING_SEGMENTS; ++i) _segment(at(i), at(i + 1), c);
  ++_rings;
}

// ---------------------------------------------------------------- labels

AiDebug::Tag& AiDebug::_tag_for(const RagdollArming& r) {
  // Tags are matched by the ragdoll's address. The reference returned points into `_labels` and
  // holds only until the list next changes.
  for (Tag& t : _labels)
    if (t.ragdoll == &r) return t;
  auto label = std::make_unique<Label3D>("", "Label_" + r.name());
  label->billboard = true;
  label->no_depth_test = true;
  label->fixed_size = true;
  label->pixel_size = LABEL_PIXEL_SIZE;
  label->font_size = LABEL_FONT_SIZE;
  label->outline_size = LABEL_OUTLINE_SIZE;
  label->min_screen_font_px = LABEL_MIN_SCREEN_PX;
  label->one_picture = true;
  label->modulate = glm::vec4(1.0f);
  label->outline_modulate = {0.0f, 0.0f, 0.0f, 1.0f};
  label->render_priority = LABEL_PRIORITY;
  Tag tag;
  tag.ragdoll = &r;
  // The node tree takes ownership of the label; the tag keeps only a pointer to it.
  tag.label = add_child(std::move(label));
  _labels.push_back(tag);
  return _labels.back();
}

void AiDebug::_place_label(const RagdollArming& r) {
  const glm::vec3 head = r.head_position();
  Tag& tag = _tag_for(r);
  tag.present = true;
  // A head that is no point gets no label this frame; the label is kept for the next.
  if (!finite(head)) {
    tag.label->hide();
    return;
  }
  // Undoes the hiding of an earlier frame in which the head had no finite position.
  tag.label->show();
  tag.label->set_global_position(head + glm::vec3(0.0f, LABEL_RISE, 0.0f));
  tag.label->text = label_text(r);
}

// Two lines for the dead, who stop after state and mode; the living add fear and alert, then one
// more line if there is anything extra to tell.
std::string AiDebug::label_text(const RagdollArming& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "#%02d %s", r.specimen_id(), r.personality_name().c_str());
  std::string text = buf;
  text += "\n" + state_part(r) + " / " + mode_part(r);
  if (r.is_dead()) return text;
  std::snprintf(buf, sizeof buf, "fear %d%%  alert %.1f", int(std::lround(r.fear() * 100.0f)),
                double(r.alert()));
  text += "\n";
  text += buf;
  std::vector<std::string> extra;
  if (r.bleed_rate() > LABEL_BLEED) {
    std::snprintf(buf, sizeof buf, "bleed %.1f ml/s", double(r.bleed_rate()));
    extra.push_back(buf);
  }
  // Named in whatever mode the ragdoll is, whereas `_draw_aid` draws its line only in AID mode.
  if (const RagdollSenses* cas = r._aid.get()) extra.push_back("-> " + number(cas->specimen_id()));
  if (const RagdollSenses* helper = r.aided_by.get())
    extra.push_back("helped by " + number(helper->specimen_id()));
  // All extras share one line, as in "bleed 2.0 ml/s  -> #03"; with none, no empty line is left
  // behind.
  for (size_t i = 0; i < extra.size(); ++i) text += (i == 0 ? "\n" : "  ") + extra[i];
  return text;
}
