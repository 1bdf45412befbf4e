/*
 * Lays out the battle's setup column from top to bottom and shows the state handed to it. The
 * constructor wires the buttons to the callbacks in Actions and keeps plain pointers to controls
 * that their parent containers own. State comes in through refresh(), so a change to the counts,
 * the team or the point shows only after the owner calls it.
 */
#include "game/modes/battle_setup_panel.h"

#include <cstdio>

#include "game/body/ragdoll_body.h"
#include "game/core/ui_style.h"
#include "game/modes/advanced_panel.h"
#include "game/modes/kit_panel.h"
#include "platform/ui/button.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"
#include "platform/ui/style_box.h"
#include "platform/ui/vbox_container.h"

namespace {

/// The kit a battle's panel starts with: CURIOUS with the Rifle, no gear, the parts as they
/// come, and no RANDOM chip.
constexpr int FIRST_GUN = 1;

}  // namespace

// Each channel is raised by 0.3 and capped: 0.5 becomes 0.8, while 0.9 becomes 1.0 and not 1.2. A
// team other than 1 gets the colour of team 0.
glm::vec4 BattleSetupPanel::ui_color(int team) {
  const glm::vec3 c = RagdollBody::TEAM_COLORS[size_t(team == 1 ? 1 : 0)];
  return {glm::min(c + glm::vec3(UI_LIGHTEN), glm::vec3(1.0f)), 1.0f};
}

BattleSetupPanel::BattleSetupPanel(bool deathmatch, const nlohmann::json& adv, Actions actions)
    : PanelContainer("SetupPanel") {
  set_panel_style(StyleBox::flat(PANEL_COLOR, glm::vec4(MARGIN)));
  set_anchors_preset(Control::Preset::LEFT_WIDE);
  set_offsets(0, 0, SETUP_W, 0);
  auto* column = add_child(std::make_unique<VBoxContainer>("Column"));
  UiStyle::heading(column, TITLE, deathmatch ? DM_SUBTITLE : SUBTITLE);
  // 2.
  column->add_child(UiStyle::caption("TEAM"));
  auto* teams = column->add_child(std::make_unique<HBoxContainer>("Teams"));
  for (int t = 0; t < 2; ++t)
    _teams[size_t(t)] = teams->add_child(UiStyle::chip(t == 0 ? "RED" : "BLUE", [pick = actions.pick_team, t] {
      // Calling an empty std::function throws, so an unset callback is skipped.
      if (pick) pick(t);
    }, ui_color(t)));
  // Stays null in a deathmatch, which is why refresh() tests it.
  if (!deathmatch) _move_point = teams->add_child(UiStyle::chip(MOVE_POINT, actions.toggle_point));
  // 3.
  _kit = column->add_child(std::make_unique<KitPanel>(KitPanel::Personality::CURIOUS, FIRST_GUN));
  // 4.
  column->add_child(UiStyle::caption("ADVANCED"));
  _advanced = column->add_child(std::make_unique<AdvancedPanel>(adv, false, true));
  // Takes the height left over, which keeps the count line and the buttons at the bottom of the
  // column.
  _advanced->set_v_size_flags(Control::SIZE_EXPAND_FILL);
  // 5.
  _count = column->add_child(UiStyle::label("", COUNT_SIZE));
  // 6.
  auto* buttons = column->add_child(std::make_unique<HBoxContainer>("Buttons"));
  _start = buttons->add_child(UiStyle::button(START, actions.start, BUTTON_SIZE, BUTTON_MIN));
  _repeat = buttons->add_child(UiStyle::button(REPEAT, actions.repeat, BUTTON_SIZE, BUTTON_MIN));
  _clear = buttons->add_child(UiStyle::button(CLEAR, actions.clear, BUTTON_SIZE, BUTTON_MIN));
}

void BattleSetupPanel::refresh(int red, int blue, int team, bool has_last, bool placing_point) {
  char buf[64];
  // The fixed text is 19 characters and a 32-bit int prints as 11 at most, so 64 bytes hold any
  // two counts.
  std::snprintf(buf, sizeof buf, COUNT, red, blue);
  _count->set_text(buf);
  // A team other than 0 or 1 leaves both chips unlit.
  for (int t = 0; t < 2; ++t) _teams[size_t(t)]->set_pressed_no_signal(t == team);
  _start->set_disabled(red == 0 || blue == 0);
  _repeat->set_visible(has_last);
  if (_move_point) {
    _move_point->set_pressed_no_signal(placing_point);
    _move_point->set_text(placing_point ? CLICK_FLOOR : MOVE_POINT);
  }
}
