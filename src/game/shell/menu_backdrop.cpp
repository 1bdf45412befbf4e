// The main menu's backdrop: a passive play session in which one ragdoll, shot through both
// thighs, crawls along a lane of the arena, followed at its side by the menu's own camera; the
// black cover between the picture and the interface hides every new crawler until it crawls.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "game/core/calibers.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "game/shell/menu.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/color_rect.h"

namespace {
// The rotation that looks from `from` toward `to`: -Z along the way, +X to its right, +Y up.
glm::mat3 lane_frame(const glm::vec3& from, const glm::vec3& to) {
  glm::vec3 ahead = to - from;
  ahead.y = 0;
  ahead = glm::length(ahead) > 1e-6f ? glm::normalize(ahead) : glm::vec3(0, 0, -1);
  const glm::vec3 back = -ahead;
  const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), back));
  return glm::mat3(right, glm::cross(back, right), back);
}

glm::vec2 flat(const glm::vec3& v) {
  return {v.x, v.z};
}

int part_named(std::string_view name) {
  for (int p = 0; p < RagdollBody::PART_COUNT; ++p)
    if (RagdollBody::PART_NAMES[size_t(p)] == name) return p;
  return -1;
}
}  // namespace

const char* Menu::event_name(BackdropEvent e) {
  switch (e) {
    case BackdropEvent::PLACED:
      return "placed";
    case BackdropEvent::SHOT:
      return "shot";
    case BackdropEvent::REVEAL:
      return "reveal";
    case BackdropEvent::RESTART:
      return "restart";
  }
  return "";
}

const char* Menu::why_name(BackdropWhy w) {
  switch (w) {
    case BackdropWhy::NONE:
      return "";
    case BackdropWhy::CRAWLING:
      return "crawling";
    case BackdropWhy::LATE:
      return "8 s";
    case BackdropWhy::LANE_END:
      return "lane end";
    case BackdropWhy::DEAD:
      return "dead";
    case BackdropWhy::FAINTED:
      return "fainted";
    case BackdropWhy::STALLED:
      return "stalled";
    case BackdropWhy::TIMEOUT:
      return "120 s";
  }
  return "";
}

void Menu::_build_backdrop() {
  _lane_start = _night ? NIGHT_LANE_START : LANE_START;
  _lane_end = _night ? NIGHT_LANE_END : LANE_END;
  _cam_offset = _night ? NIGHT_CAM_OFFSET : CAM_OFFSET;
  _lane = lane_frame(_lane_start, _lane_end);

  auto session = std::make_unique<Main>();
  session->initial_specimens = 0;
  session->pause_enabled = false;
  // The menu itself runs through pauses; its session stops with them.
  session->set_process_mode(ProcessMode::PAUSABLE);
  main = add_child(std::move(session));

  main->keys_enabled = false;
  if (main->hud) {
    main->hud->set_visible(false);
    main->hud->set_process_mode(ProcessMode::DISABLED);
  }
  if (Player* p = main->player) {
    p->release_mouse();
    p->set_process_mode(ProcessMode::DISABLED);
    p->hide();
    p->set_global_position(PLAYER_PARK);
  }
  // The session's default spawning placed ragdolls on the high spots; the backdrop has none.
  const std::vector<Node*> placed = scene()->nodes_in_group("npc");
  for (Node* n : placed) {
    n->remove_from_group("npc");
    n->free_later();
  }

  cam = make_child<Camera3D>("MenuCamera");
  cam->fov_deg = CAM_FOV_DEG;
  cam->dof_blur_far_enabled = true;
  cam->dof_blur_far_distance = DOF_FAR_BEGIN;
  cam->dof_blur_far_transition = DOF_FAR_TRANSITION;
  cam->dof_blur_amount = DOF_AMOUNT;
  cam->make_current();

  auto cover_layer = std::make_unique<CanvasLayer>(COVER_LAYER, "Cover");
  _cover_layer = add_child(std::move(cover_layer));
  _cover = _cover_layer->make_child<ColorRect>(glm::vec4(0, 0, 0, 1), "FadeCover");
  _cover->set_anchors_preset(Control::Preset::FULL_RECT);
  _cover->set_mouse_filter(MouseFilter::IGNORE);
}

void Menu::_next_zemro() {
  _rules = !_starting;
  if (ActiveRagdoll* old = zemro.get()) {
    old->remove_from_group("npc");
    old->free_later();
  }
  zemro = {};
  Blood::get().clear(false);
  const glm::vec3 dir = _lane_end - _lane_start;
  const float yaw = std::atan2(-dir.x, -dir.z);
  ActiveRagdoll* z = main->spawn_npc(_lane_start, yaw, !_night, nlohmann::json(), _night);
  z->set_walk_target({});
  z->set_random_personality(false);
  z->set_personality(RagdollBody::Personality::CURIOUS);
  z->ai_enabled = false;
  z->_idle_t = 999.0f;  // never starts an idle action
  zemro = Handle<ActiveRagdoll>(z);
  _placed = true;
  _t = 0;
  _stall_t = 0;
  _shown = false;
  _cam_set = false;
  backdrop_event.emit(BackdropEvent::PLACED, BackdropWhy::NONE);
}

void Menu::_shoot_thighs(ActiveRagdoll* z) {
  z->set_health(CRAWLER_HEALTH);
  // The rounds come from the camera's side: in on the crawler's left, out on its right.
  const glm::vec3 right = _lane[0];
  for (const char* name : SHOT_PARTS) {
    RigidBody* thigh = z->part(size_t(part_named(name)));
    if (!thigh) continue;
    const glm::vec3 at = thigh->global_position() - right * SHOT_SIDE;
    z->bullet_hit(thigh, at, -right, right, Calibers::NINE_MM);
  }
  backdrop_event.emit(BackdropEvent::SHOT, BackdropWhy::NONE);
}

void Menu::_restart_scene(BackdropWhy why) {
  backdrop_event.emit(BackdropEvent::RESTART, why);
  _fade_to(1.0f, [this] { _next_zemro(); });
}

void Menu::_reveal(ActiveRagdoll* z, BackdropWhy why) {
  _shown = true;
  _crawl_from = z->center();
  Sfx::get().mute(false);
  _fade_to(0.0f);
  backdrop_event.emit(BackdropEvent::REVEAL, why);
}

void Menu::_fade_to(float alpha, std::function<void()> then) {
  if (Tween* old = _fade_tween.get()) old->kill();
  _fading = true;
  ColorRect* cover = _cover;
  Tween* t = scene()->create_tween(this);
  t->set_ignore_time_scale(true);
  const glm::vec4 from = cover->rect_color();
  t->tween_vec4([cover](glm::vec4 c) { cover->set_color(c); }, from, glm::vec4(0, 0, 0, alpha), FADE);
  t->tween_callback([this, then = std::move(then)] {
    _fading = false;
    if (then) then();
  });
  _fade_tween = t;
}

void Menu::tick(double dt) {
  if (!_rules || scene()->is_paused()) return;
  // A crawler freed by anything but these rules leaves the backdrop standing still.
  ActiveRagdoll* z = zemro.get();
  if (!z) return;
  const double before = _t;
  _t += dt;
  if (before < SHOT_AT && _t >= SHOT_AT) _shoot_thighs(z);
  if (_t < SHOT_AT) return;

  // With its legs gone and no threat in mind it crawls for the lane's end, never for cover.
  z->forget_threat();
  z->_crawl_dest = _lane_end;
  z->top_up_blood(BLOOD_FLOOR * RagdollPhysiology::BLOOD_MAX);

  if (!_shown) {
    if (z->crawling() && z->crawl_time() > REVEAL_CRAWL) {
      _reveal(z, BackdropWhy::CRAWLING);
    } else if (_t > REVEAL_LATEST) {
      _reveal(z, BackdropWhy::LATE);
    }
  }
  if (!_shown || _fading) return;
  const BackdropWhy why = _end_check(z, dt);
  if (why != BackdropWhy::NONE) _restart_scene(why);
}

Menu::BackdropWhy Menu::_end_check(ActiveRagdoll* z, double dt) {
  const glm::vec3 chest = z->center();
  _stall_t += float(dt);
  if (_stall_t > STALL_T) {
    _stall_t = 0;
    if (glm::distance(flat(chest), flat(_crawl_from)) < STALL_MIN) return BackdropWhy::STALLED;
    _crawl_from = chest;
  }
  const glm::vec2 lane = flat(_lane_end) - flat(_lane_start);
  const float along = glm::dot(flat(chest) - flat(_lane_start), -flat(_lane[2]));
  if (along > glm::length(lane) - LANE_END_MARGIN) return BackdropWhy::LANE_END;
  if (z->is_dead()) return BackdropWhy::DEAD;
  if (!z->conscious()) return BackdropWhy::FAINTED;
  if (_t > CRAWL_MAX) return BackdropWhy::TIMEOUT;
  return BackdropWhy::NONE;
}

void Menu::frame_update(double dt) {
  if (_fade_in == FadeIn::WAITING) {
    // This frame's time was spent before the menu was first shown: the rise starts once the
    // tweens have been advanced by it.
    _fade_in = FadeIn::QUEUED;
    scene()->call_deferred(
        [this] {
          if (_fade_in == FadeIn::QUEUED) _fade_music_in();
        },
        this);
  }
  if (scene()->is_paused()) return;
  _update_camera(dt);
}

void Menu::_update_camera(double dt) {
  const ActiveRagdoll* z = zemro.get();
  if (!cam || !z || !z->part(RagdollBody::PELVIS)) return;
  // The pelvis as drawn, at the lane start's height: the camera neither bobs nor sinks.
  glm::vec3 followed =
      z->part(RagdollBody::PELVIS)->interpolated_transform(scene()->interpolation_fraction()).origin;
  followed.y = _lane_start.y;
  const glm::vec3 wanted = followed + _lane * _cam_offset;
  glm::vec3 pos = wanted;
  if (_cam_set) {
    const glm::vec3 now = cam->global_position();
    pos = now + (wanted - now) * (1.0f - std::exp(-CAM_FOLLOW_RATE * float(dt)));
  }
  _cam_set = true;
  cam->set_global_position(pos);
  cam->look_at(pos - _lane * _cam_offset + _lane * CAM_LOOK);
}
