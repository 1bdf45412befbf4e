// The store and bench steps: the workbench's store of builds and presets, and the column of
// the session's workbench.
#include "game/player/player.h"
#include "game/shell/main.h"
#include "game/weapons/guns.h"
#include "game/weapons/workbench.h"
#include "platform/ui/button.h"
#include "platform/ui/line_edit.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;

// A step that is one word or an object of one key; "" and the key's value.
bool one_key(const nlohmann::json& v, std::string& key, const nlohmann::json*& value) {
  if (v.is_string()) {
    key = v.get<std::string>();
    value = nullptr;
    return true;
  }
  if (!v.is_object() || v.size() != 1) return false;
  key = v.begin().key();
  value = &v.begin().value();
  return true;
}

const char* tone_name(Workbench::StatTone t) {
  switch (t) {
    case Workbench::StatTone::BETTER:
      return "green";
    case Workbench::StatTone::WORSE:
      return "red";
    case Workbench::StatTone::SAME:
      break;
  }
  return "white";
}
}  // namespace

std::string ProbeSteps::Store::read(const nlohmann::json& v, ReadContext&, Store& out) {
  std::string key;
  const nlohmann::json* value = nullptr;
  if (!one_key(v, key, value))
    return "takes \"load\", \"read\" or an object of one key, got " + StepReader::shown(v);
  if (!value && key == "load") {
    out.op = Op::LOAD;
    return "";
  }
  if (!value && key == "read") {
    out.op = Op::READ;
    return "";
  }
  if (!value || (key != "save_preset" && key != "delete_preset"))
    return "takes \"load\", \"read\", {\"save_preset\": ...} or {\"delete_preset\": ...}, got " +
           StepReader::shown(v);
  out.op = key == "save_preset" ? Op::SAVE_PRESET : Op::DELETE_PRESET;
  StepReader r(*value);
  int gun = -1;
  if (const nlohmann::json* g = r.raw("gun")) read_gun(r, *g, "gun", gun);
  if (gun >= 0) out.gun = Guns::WEAPONS[size_t(gun)].name;
  r.text("name", out.name);
  if (out.op == Op::SAVE_PRESET) {
    // A build from outside goes through the one check of the catalogue.
    if (const nlohmann::json* b = r.raw("build", false); b && read_build(r, *b, out.build) && gun >= 0) {
      const std::string problem = Guns::check(gun, out.build);
      if (!problem.empty()) r.fail("field \"build\": " + problem);
    }
  }
  const std::string problem = r.finish();
  return problem.empty() ? "" : key + ": " + problem;
}

void ProbeSteps::Store::run(ProbeSession& s) const {
  std::string result;
  switch (op) {
    case Op::LOAD:
      Workbench::load_saved();
      break;
    case Op::READ:
      break;
    case Op::SAVE_PRESET:
      result = Workbench::save_preset(gun, name, build);
      break;
    case Op::DELETE_PRESET:
      result = Workbench::delete_preset(gun, name);
      break;
  }
  Record info;
  info["result"] = result;
  Record builds = Record::object();
  for (int i = 0; i < Guns::COUNT; ++i)
    builds[Guns::WEAPONS[size_t(i)].name] = Player::builds[size_t(i)].to_json();
  info["builds"] = builds;
  Record presets = Record::array();
  for (const GunPreset& p : Workbench::presets)
    presets.push_back({{"gun", p.gun}, {"name", p.name}, {"build", p.build.to_json()}});
  info["presets"] = presets;
  s.out().report(s.time(), "store", info);
}

std::string ProbeSteps::Bench::read(const nlohmann::json& v, ReadContext&, Bench& out) {
  std::string key;
  const nlohmann::json* value = nullptr;
  if (!one_key(v, key, value))
    return "takes \"read\", \"cancel\" or an object of one key, got " + StepReader::shown(v);
  if (!value && (key == "read" || key == "cancel")) {
    out.op = key == "read" ? Op::READ : Op::CANCEL;
    return "";
  }
  const auto text_value = [&](Op op) -> std::string {
    if (!value->is_string()) return key + ": takes a text, got " + StepReader::shown(*value);
    out.op = op;
    out.text = value->get<std::string>();
    return "";
  };
  if (value && key == "open") {
    StepReader r(nlohmann::json::object());
    out.op = Op::OPEN;
    return read_gun(r, *value, "open", out.gun) ? "" : r.finish();
  }
  if (value && key == "save_as") return text_value(Op::SAVE_AS);
  if (value && key == "load_preset") return text_value(Op::LOAD_PRESET);
  if (value && key == "delete") return text_value(Op::DELETE);
  if (value && key == "pick") {
    out.op = Op::PICK;
    StepReader r(*value);
    r.text("slot", out.slot);
    r.text("id", out.text);
    const std::string problem = r.finish();
    return problem.empty() ? "" : "pick: " + problem;
  }
  return "takes \"read\", \"cancel\" or one of {\"open\"}, {\"pick\"}, {\"save_as\"}, {\"load_preset\"}, "
         "{\"delete\"}, got " +
         StepReader::shown(v);
}

void ProbeSteps::Bench::run(ProbeSession& s) const {
  Workbench* w = s.main() ? s.main()->workbench : nullptr;
  if (w) {
    switch (op) {
      case Op::READ:
        break;
      case Op::CANCEL:
        w->cancel();
        break;
      case Op::OPEN:
        w->open_on(gun);
        break;
      case Op::PICK:
        w->pick(slot, text);
        break;
      case Op::SAVE_AS:
        if (w->name_edit()) w->name_edit()->set_text(text);
        w->save_as();
        break;
      case Op::LOAD_PRESET:
        w->load_preset(text);
        break;
      case Op::DELETE:
        w->delete_shown_preset(text);
        break;
    }
  }
  Record info;
  info["open"] = w && w->is_open();
  info["tab"] = w ? w->tab : -1;
  Record stats = Record::object();
  if (w)
    for (const Workbench::StatRow& row : Workbench::stat_rows(w->weapon()))
      stats[row.name] = Record::array({w->stat_text(row.name), tone_name(w->stat_tone(row.name))});
  info["stats"] = stats;
  info["presets_title"] = w ? w->presets_title() : "";
  Record presets = Record::array();
  if (w) {
    for (const GunPreset* p : Workbench::presets_for(Guns::WEAPONS[size_t(w->tab)].name)) {
      const Button* chip = w->preset_chip(p->name);
      presets.push_back({{"name", p->name},
                         {"pressed", chip && chip->is_pressed()},
                         {"tooltip", chip ? chip->tooltip_text() : ""}});
    }
  }
  info["presets"] = presets;
  info["note"] = w ? w->note() : "";
  info["field"] = w && w->name_edit() ? w->name_edit()->text() : "";
  s.out().report(s.time(), "bench", info);
}
