/*
 * Stops and resumes a running session through an overlay whose buttons are chosen once, by whether
 * `Main` holds a LAN match or a battle when the node enters the tree. A cancel press comes in
 * through `input` and goes to `cancel`, which ends in `pause` or `resume` if no inner screen takes
 * it. `pause` and `_unpause` are a pair over the scene's pause flag, the player's inputs and the
 * HUD or battle, so resuming, restarting and leaving for another view all pass through `_unpause`
 * first.
 */
#include "game/shell/pause_menu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/core/game_settings.h"
#include "game/core/ui_style.h"
#include "game/core/view_paths.h"
#include "game/health/blood.h"
#include "game/lan/lan_controller.h"
#include "game/modes/battle.h"
#include "game/modes/map_editor.h"
#include "game/modes/zemro_spawner.h"
#include "game/player/arms_bench.h"
#include "game/player/arsenal.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "game/shell/game_views.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "game/shell/settings_menu.h"
#include "game/touch/touch_layout_editor.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/color_rect.h"
#include "platform/ui/label.h"
#include "platform/ui/vbox_container.h"

namespace {
// Pins a control to the left edge, vertically centred, growing both ways from the middle.
void centre_left(Control* c, float left) {
  c->set_anchor(Control::SIDE_LEFT, 0);
  c->set_anchor(Control::SIDE_RIGHT, 0);
  c->set_anchor(Control::SIDE_TOP, 0.5f);
  c->set_anchor(Control::SIDE_BOTTOM, 0.5f);
  c->set_offsets(left, 0, left, 0);
  c->set_grow_direction(Control::Grow::END, Control::Grow::BOTH);
}
}  // namespace

// Only sets up the node. The column waits for `on_enter_tree`, because its buttons depend on what
// `main` holds by then.
PauseMenu::PauseMenu(Main* main) : CanvasLayer(LAYER, "PauseMenu"), _main(main) {
  // It has to hear the cancel action and keep its buttons alive while the game is paused.
  set_process_mode(ProcessMode::ALWAYS);
  set_input_handling(true);
  set_frame_updating(true);
  set_visible(false);
}

PauseMenu::~PauseMenu() = default;

void PauseMenu::on_enter_tree() {
  // Entering the tree again keeps the first set of parts instead of adding a second one.
  if (_built) return;
  _built = true;
  // Fixed here for the life of the menu and needed by `_build`. Without a `Main` both flags are
  // false, which gives the plain sandbox column.
  _lan = _main && _main->lan;
  _battle = _main && _main->battle;
  _build();
}

void PauseMenu::_build() {
  _backdrop = add_child(std::make_unique<ColorRect>(TINT, "Tint"));
  _backdrop->set_anchors_preset(Control::Preset::FULL_RECT);

  _column = add_child(std::make_unique<VBoxContainer>("Column"));
  _column->set_mouse_filter(MouseFilter::IGNORE);
  centre_left(_column, COLUMN_LEFT);
  // LAN is tested before battle, so it decides the heading if both are set.
  const UiStyle::Heading heading = UiStyle::heading(_column, _lan ? LAN_TITLE : TITLE,
                                                    _lan      ? LAN_SUBTITLE
                                                    : _battle ? BATTLE_SUBTITLE
                                                              : SUBTITLE);
  _title = heading.title;
  _subtitle = heading.subtitle;

  _resume = _add_button(RESUME, [this] { resume(); });
  _settings_button = _add_button(SETTINGS, [this] { _open_settings(); });
  if (GameSettings::phone) _touch_button = _add_button(TOUCH_LAYOUT, [this] { _open_touch_layout(); });
  if (_lan) _respawn_button = _add_button(RESPAWN, [this] { _respawn(); });
  if (!_lan && !_battle) {
    // Starts without a text; `_relabel_play_as` fills it in. That call has to come after
    // `_arm_poses` is made, since it also sets that button's visibility.
    _play_as = _add_button("", [this] { _switch_play_as(); });
    _arm_poses = _add_button(ARM_POSES, [this] { open_arm_poses(); });
    _relabel_play_as();
  }
  if (_battle) {
    _let_go = _add_button(LET_HIM_GO, [this] { _let_him_go(); });
    // `pause` decides at each opening whether this one is shown.
    _let_go->hide();
  }
  if (!_lan) _restart_button = _add_button(RESTART, [this] { _restart(); });
  if (MapEditor::testing && !_lan) _editor_button = _add_button(BACK_TO_EDITOR, [this] { to_editor(); });
  _menu_button = _add_button(_lan ? LEAVE_MATCH : MAIN_MENU, [this] { to_main_menu(); });
  _quit_button = _add_button(QUIT, [this] { _quit(); });

  _settings = add_child(std::make_unique<SettingsMenu>());
  centre_left(_settings, COLUMN_LEFT);
  // `_open_touch_layout` passes the same name on. Every session that is not a battle, LAN
  // included, uses "sandbox".
  _settings->touch_screen = _battle ? "battle" : "sandbox";
  _settings->closed.connect(this, [this] {
    _column->show();
    UiStyle::focus_quietly(_settings_button);
  });
}

Button* PauseMenu::_add_button(const std::string& text, std::function<void()> on_press) {
  return _column->add_child(UiStyle::button(text, std::move(on_press)));
}

Button* PauseMenu::button(const std::string& text) const {
  if (!_column) return nullptr;
  for (const auto& c : _column->children()) {
    auto* b = dynamic_cast<Button*>(c.get());
    if (!b) continue;
    if (b->text() == text) return b;
    // This button's text carries the embodiment's name and the respawn button's may carry a
    // countdown, so both also answer to their fixed word. Either field may be null, which never
    // equals `b`.
    if (b == _play_as && text == "PLAY AS") return b;
    if (b == _respawn_button && text == RESPAWN) return b;
  }
  return nullptr;
}

// ---- opening and closing ------------------------------------------------------------------

void PauseMenu::pause() {
  if (!_built) return;
  Player* player = _main ? _main->player : nullptr;
  if (!_lan) scene()->set_paused(true);
  set_visible(true);
  // Offered only while the battle is being played with a living player, and worked out anew at
  // each opening. `_main` needs no check: the button exists only if `_battle` was set, which
  // requires it.
  if (_let_go) _let_go->set_visible(_main->battle && _main->battle->playing && player && !player->dead());
  if (player) player->block_inputs(true);
  if (_battle && _main->battle) {
    _main->battle->set_paused(true);
  } else {
    if (_main && _main->hud) _main->hud->hide();
    if (player) player->release_mouse();
  }
  // Brings the text and state up to date before the menu is first drawn, without waiting for
  // `frame_update`.
  if (_respawn_button) _update_respawn();
  UiStyle::focus_quietly(_resume);
}

// Capturing the pointer is kept out of `_unpause`, so leaving or restarting does not grab it.
void PauseMenu::resume() {
  _unpause();
  if (!_battle && _main && _main->player) _main->player->capture_mouse();
}

void PauseMenu::_unpause() {
  if (!_built) return;
  _settings->close();
  // The settings or the touch layout may have hidden the column; showing it here makes the next
  // `pause` open on the buttons.
  _column->show();
  // Needs no LAN test: `pause` did not stop the scene there, so this changes nothing.
  if (scene()) scene()->set_paused(false);
  set_visible(false);
  if (_main && _main->player) _main->player->block_inputs(false);
  if (_battle && _main->battle) {
    _main->battle->set_paused(false);
  } else if (_main && _main->hud) {
    _main->hud->show();
  }
}

void PauseMenu::to_main_menu() {
  _unpause();
  // The match is left before the view changes, while `_main` and its LAN controller are still in
  // place.
  if (_lan && _main->lan) _main->lan->leave();
  _leave_for(ViewPaths::MENU);
}

void PauseMenu::to_editor() {
  _unpause();
  _leave_for(ViewPaths::MAP_EDITOR);
}

void PauseMenu::_leave_for(const std::string& view) {
  // The time scale is set on the scene, which carries on into the next view, so a slowed session
  // would slow that one too. Unpausing is left to the callers, which do it first.
  scene()->set_time_scale(1.0);
  Blood::get().clear(false);
  scene()->change_view(view);
}

void PauseMenu::_restart() {
  _unpause();
  _main->restart();
}

void PauseMenu::_quit() {
  // The hook gets the whole job if it is set. Otherwise `_Exit` ends the process without running
  // destructors or exit handlers.
  if (quit_program) {
    quit_program();
    return;
  }
  // Every setting is written when it changes, so nothing is lost by stopping here.
  std::_Exit(EXIT_SUCCESS);
}

// ---- the cancel chain ---------------------------------------------------------------------

void PauseMenu::input(InputEvent& event) {
  // Repeats from a held key are dropped; otherwise holding it would open and close the menu over
  // and over.
  if (!event.is_action_pressed(CANCEL_ACTION) || event.echo) return;
  // The touch layout editor closes on the cancel action itself.
  if (_touch_editing) return;
  // Stops the press from reaching other listeners as well. The return above leaves it unmarked, so
  // the touch editor can still receive it.
  event.set_handled();
  cancel();
}

// One press takes one branch. With the settings open over the menu, the first press closes the
// settings and the second resumes play. `handle_cancel` both tests and acts, so it has to come
// before the `is_shown` branch, which would otherwise resume at once.
void PauseMenu::cancel() {
  if (!_main || !_built) return;
  if (_main->spawner && _main->spawner->is_open()) {
    _main->spawner->cancel();
  } else if (_main->workbench && _main->workbench->is_open()) {
    _main->workbench->cancel();
  } else if (_main->arsenal && _main->arsenal->is_open()) {
    _main->arsenal->close();
  } else if (arms_bench && arms_bench->is_open()) {
    arms_bench->close();
  } else if (_settings->handle_cancel()) {
    // The panel's `closed` brings the column back with the focus on "SETTINGS".
  } else if (is_shown()) {
    resume();
  } else {
    pause();
  }
}

// ---- the buttons --------------------------------------------------------------------------

void PauseMenu::_open_settings() {
  _column->hide();
  _settings->open();
}

void PauseMenu::_open_touch_layout() {
  _column->hide();
  // From now on `input` lets cancel presses through, until the editor's `closed` clears the flag.
  _touch_editing = true;
  TouchLayoutEditor* editor = TouchLayoutEditor::open_on(*scene(), _settings->touch_screen);
  editor->closed.connect(this, [this] {
    _touch_editing = false;
    _column->show();
    UiStyle::focus_quietly(_touch_button);
  });
}

void PauseMenu::_switch_play_as() {
  // Steps to the next name and wraps round: with two names, 0 goes to 1 and 1 back to 0.
  GameSettings::play_as = (GameSettings::play_as + 1) % int(GameSettings::PLAY_AS_NAMES.size());
  GameSettings::save();
  if (_main && _main->player)
    _main->player->set_arms_view(GameSettings::play_as == GameSettings::PLAY_AS_ARMS);
  _relabel_play_as();
}

void PauseMenu::_relabel_play_as() {
  // Null in LAN and battle sessions. `_arm_poses` is made together with it, so this one test
  // covers both.
  if (!_play_as) return;
  // The label follows the embodiment in force, which may differ from the setting when the
  // player could not switch.
  const bool arms = _main && _main->player && _main->player->view();
  char buf[64];
  std::snprintf(buf, sizeof buf, PLAY_AS, GameSettings::PLAY_AS_NAMES[arms ? GameSettings::PLAY_AS_ARMS : 0]);
  _play_as->set_text(buf);
  _arm_poses->set_visible(arms);
}

void PauseMenu::open_arm_poses() {
  // Made on first use and then kept under `Main`, so `closed` is connected just once.
  if (!arms_bench) {
    auto bench = std::make_unique<ArmsBench>();
    bench->set_name("ArmPoses");
    arms_bench = _main->add_child(std::move(bench));
    arms_bench->closed.connect(this, [this] {
      set_visible(true);
      UiStyle::focus_quietly(_arm_poses);
    });
  }
  // Only the visibility changes; the scene stays paused behind the bench.
  set_visible(false);
  const Player* p = _main->player;
  // True only for an index from 0 to GUN_COUNT - 1 with melee off; anything else opens the bench
  // with -1.
  const bool gun = p && !p->melee_on() && p->current() >= 0 && p->current() < Player::GUN_COUNT;
  arms_bench->open_on(gun ? p->current() : -1);
}

void PauseMenu::_let_him_go() {
  // Resuming comes first, so the battle is running again when control is released.
  resume();
  if (_main->battle) _main->battle->_release_control();
}

void PauseMenu::frame_update(double dt) {
  (void)dt;
  // Keeps the countdown moving while the menu is open.
  if (is_shown() && _respawn_button) _update_respawn();
}

void PauseMenu::_update_respawn() {
  const float wait = _main->lan ? _main->lan->respawn_wait() : 0.0f;
  _respawn_button->set_disabled(wait > 0);
  // A wait of 2.3 shows 3 s with the button disabled, 0 shows the plain word enabled, and 1000
  // shows the plain word but disabled. Rounding up means the number never reads 0 while there is
  // still a wait.
  if (wait > 0 && wait <= RESPAWN_UNKNOWN_S) {
    char buf[48];
    std::snprintf(buf, sizeof buf, RESPAWN_WAIT, int(std::ceil(wait)));
    _respawn_button->set_text(buf);
  } else {
    _respawn_button->set_text(RESPAWN);
  }
}

void PauseMenu::_respawn() {
  // Asks for the wait again, since it may have changed since the button was last updated.
  if (!_main->lan || _main->lan->respawn_wait() > 0) return;
  resume();
  _main->lan->request_respawn();
}
