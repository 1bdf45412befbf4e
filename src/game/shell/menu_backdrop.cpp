// The main menu's backdrop: a passive play session watched by the menu's own camera, which
// drifts along a lane of the arena; the black cover between the picture and the interface
// hides every start and restart of the watch.
#include <cmath>
#include <memory>
#include <vector>

#include "game/player/player.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "game/shell/menu.h"
#include "game/shell/sfx.h"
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
}  // namespace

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

void Menu::_next_watch() {
  _along = 0;
  _t = 0;
  _shown = false;
  _cam_set = false;
  _rules = !_starting;
}

void Menu::_restart_scene() {
  _fade_to(1.0f, [this] { _next_watch(); });
}

void Menu::_reveal() {
  _shown = true;
  Sfx::get().mute(false);
  _fade_to(0.0f);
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
  _t += dt;
  _along += DRIFT_SPEED * float(dt);
  if (!_shown && _t > REVEAL_AFTER) _reveal();
  if (!_shown || _fading) return;
  const float length = glm::length(glm::vec2(_lane_end.x - _lane_start.x, _lane_end.z - _lane_start.z));
  if (_along > length - LANE_END_MARGIN) _restart_scene();
}

glm::vec3 Menu::_followed_point() const {
  // The lane's -Z axis points along it; the height stays the lane start's.
  return _lane_start - _lane[2] * _along;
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
  if (!cam) return;
  const glm::vec3 followed = _followed_point();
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
