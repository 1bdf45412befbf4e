// The arsenal step: opens, closes and drives the session's weapon chooser and prints its tiles.
#include "game/player/arsenal.h"
#include "game/player/player.h"
#include "game/shell/main.h"
#include "platform/scene/scene.h"
#include "probe_session.h"
#include "probe_steps.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;

Record tile_record(const Arsenal::TileText& t) {
  return {{"name", t.name}, {"line", t.line}, {"in_hand", t.in_hand}, {"lit", t.lit}, {"chip", t.chip}};
}
}  // namespace

// Returns "" for an accepted step and the problem otherwise. Unknown words, unknown keys and
// objects with several keys all fall through to the one message at the end.
std::string ProbeSteps::ArsenalStep::read(const nlohmann::json& v, ReadContext&, ArsenalStep& out) {
  if (v.is_string()) {
    const std::string word = v.get<std::string>();
    if (word == "open" || word == "close" || word == "read") {
      out.op = word == "open" ? Op::OPEN : word == "close" ? Op::CLOSE : Op::READ;
      return "";
    }
  } else if (v.is_object() && v.size() == 1) {
    const std::string key = v.begin().key();
    const nlohmann::json& value = v.begin().value();
    if (key == "select" || key == "select_melee" || key == "modify") {
      // Only JSON integers pass: 2 is taken, but 2.0 is a floating-point value to the parser and
      // is refused.
      if (!value.is_number_integer()) return key + ": takes a whole number, got " + StepReader::shown(value);
      out.op = key == "select" ? Op::SELECT : key == "select_melee" ? Op::SELECT_MELEE : Op::MODIFY;
      // A gun tile of the six, or one of the melee tiles.
      const int most = (out.op == Op::SELECT_MELEE ? Arsenal::MELEE_COUNT : Guns::COUNT) - 1;
      // The range is checked on the JSON value before get<int>, so a number too large for an int
      // is refused and not cut down to a valid index. For the six guns `most` is 5, so 5 passes
      // and 6 does not.
      if (!StepReader::whole_within(value, 0, most))
        return key + ": must be between 0 and " + std::to_string(most) + ", got " + StepReader::shown(value);
      out.index = value.get<int>();
      return "";
    }
  }
  return "takes \"open\", \"close\", \"read\" or one of {\"select\": i}, {\"select_melee\": i}, "
         "{\"modify\": i}, got " +
         StepReader::shown(v);
}

void ProbeSteps::ArsenalStep::run(ProbeSession& s) const {
  Main* m = s.main();
  Arsenal* a = m ? m->arsenal : nullptr;
  // Without a session or a chooser the operation is skipped, yet the record is still printed:
  // closed, with an empty title and no tiles.
  if (a) {
    switch (op) {
      case Op::OPEN:
        a->open();
        break;
      case Op::CLOSE:
        a->close();
        break;
      case Op::READ:
        break;
      case Op::SELECT:
        a->select(index);
        break;
      case Op::SELECT_MELEE:
        a->select_melee(index);
        break;
      case Op::MODIFY:
        a->modify(index);
        break;
    }
  }
  Record info;
  // Everything from here on is read after the operation, so the line shows its outcome. Pausing is
  // read from the scene and not derived from the chooser being open.
  info["open"] = a && a->is_open();
  info["paused"] = m && m->scene() && m->scene()->is_paused();
  info["title"] = a ? a->title_text() : "";
  // Both lists start as arrays so that they print as [] when there is no chooser.
  Record tiles = Record::array();
  Record melee = Record::array();
  if (a) {
    for (int i = 0; i < Guns::COUNT; ++i) tiles.push_back(tile_record(a->tile(i)));
    for (int i = 0; i < Arsenal::MELEE_COUNT; ++i) melee.push_back(tile_record(a->melee_tile(i)));
  }
  info["tiles"] = tiles;
  info["melee"] = melee;
  info["sway"] = a ? a->sway() : 0.0f;
  const Player* p = m ? m->player : nullptr;
  // -1 also stands for "no player", so a reader of the line has to allow for it.
  info["current"] = p ? p->current() : -1;
  info["melee_on"] = p && p->melee_on();
  s.out().report(s.time(), "arsenal", info);
}
