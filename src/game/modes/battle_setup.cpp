/*
 * Shows the battle's map and mode in the menu and keeps both choices in a small config file. The
 * choices are static, so they outlast the panel, and the constructor loads them before it builds
 * the controls that show them. A pick changes the static value first and then calls
 * _save_and_report(); a mode pick last redraws the chips, the subtitle and the note.
 */
#include "game/modes/battle_setup.h"

#include <cstdio>

#include "game/core/ui_style.h"
#include "game/modes/map_row.h"
#include "game/modes/sandbox_setup.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"
#include "platform/ui/button.h"
#include "platform/ui/hbox_container.h"
#include "platform/ui/label.h"

BattleSetup::BattleSetup() : SetupPanel("BattleSetup", "ZEMRO VS ZEMRO", POINT_SUBTITLE) {
  load_saved();
  _map = rows()->add_child(SandboxSetup::map_row([] { return map_id; },
                                                 [this](const std::string& id) {
                                                   map_id = id;
                                                   _save_and_report();
                                                 }));
  rows()->add_child(UiStyle::caption("MODE"));
  auto* row = rows()->add_child(std::make_unique<HBoxContainer>("Mode"));
  // Index 0 is POINT and 1 is DEATHMATCH, the order of MODE_TEXTS; _show_mode() and mode_chip()
  // count on it too.
  for (size_t i = 0; i < _modes.size(); ++i)
    _modes[i] = row->add_child(UiStyle::chip(MODE_TEXTS[i], [this, i] { _pick_mode(i == 1); }));
  _note = rows()->add_child(UiStyle::label("", NOTE_SIZE, NOTE_COLOR));
  _show_mode();
}

void BattleSetup::load_saved() {
  if (_loaded) return;
  // Set before the read, so a missing or damaged file is not tried again.
  _loaded = true;
  ConfigFile cfg;
  cfg.load(UserData::file(FILE));  // a damaged file still gives what it could read
  map_id = cfg.get_string(SECTION, "map", "");
  const auto* dm = cfg.get(SECTION, "deathmatch");
  deathmatch = dm && dm->is_boolean() && dm->get<bool>();
}

std::string BattleSetup::save() {
  const std::string path = UserData::file(FILE);
  ConfigFile cfg;
  // Read first, so that other entries in the file are kept when it is written back.
  cfg.load(path);
  cfg.set(SECTION, "map", map_id);
  cfg.set(SECTION, "deathmatch", deathmatch);
  return cfg.save(path);
}

void BattleSetup::init() {
  map_id.clear();
  deathmatch = false;
  // With this cleared, the next load_saved() reads the file again and replaces the two defaults
  // above.
  _loaded = false;
}

void BattleSetup::_pick_mode(bool dm) {
  deathmatch = dm;
  _save_and_report();
  _show_mode();
}

void BattleSetup::_show_mode() {
  // With deathmatch false, chip 0 gives false == false and lights, chip 1 gives true == false and
  // does not.
  for (size_t i = 0; i < _modes.size(); ++i) _modes[i]->set_pressed_no_signal((i == 1) == deathmatch);
  char buf[320];
  if (deathmatch) {
    std::snprintf(buf, sizeof buf, DM_SUBTITLE, DM_SCORE);
    heading().subtitle->set_text(buf);
    std::snprintf(buf, sizeof buf, DM_NOTE, DM_SCORE, MAX_CORPSES);
    _note->set_text(buf);
  } else {
    heading().subtitle->set_text(POINT_SUBTITLE);
    _note->set_text(POINT_NOTE);
  }
}

const std::string& BattleSetup::subtitle_text() const {
  return heading().subtitle->text();
}

const std::string& BattleSetup::note_text() const {
  return _note->text();
}
