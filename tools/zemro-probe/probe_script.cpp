/*
 * Turns the text of a probe script into a ProbeScript, or into one line that says what is wrong.
 * The top-level fields come first, because the limits and names the steps are checked against
 * derive from them. Problems with those fields gather in one StepReader and end the read before
 * any step is looked at. The steps are then read in order through one shared context, and the
 * first bad one stops the read.
 */
#include "probe_script.h"

#include <nlohmann/json.hpp>

#include "game/core/game_settings.h"
#include "platform/storage/json_file.h"
#include "probe_maps.h"
#include "probe_night.h"
#include "probe_player_body.h"
#include "probe_session.h"
#include "step_reader.h"

namespace {
// One of a setting's level names, as its index.
template <size_t N>
void read_level(StepReader& r, const char* key, const std::array<const char*, N>& names,
                std::optional<int>& out) {
  std::string word;
  // An absent key leaves out empty, which later means that the setting stands as it is.
  if (!r.has(key) || !r.text(key, word)) return;
  for (size_t i = 0; i < N; ++i)
    if (word == names[i]) {
      out = int(i);
      return;
    }
  // Spells out the accepted names for the message, as in "LOW", "MEDIUM", "HIGH".
  std::string known;
  for (const char* n : names) known += (known.empty() ? "\"" : ", \"") + std::string(n) + "\"";
  r.fail("field \"" + std::string(key) + "\" must be one of " + known + ", got \"" + word + "\"");
}
}  // namespace

std::string ProbeScript::read(const std::string& text, ProbeScript& out) {
  // The game's own parse: nesting and number range are limited before any step reads a field.
  std::string why;
  const std::optional<JsonFile::Json> parsed = JsonFile::parse(text, &why);
  if (!parsed) return "script: " + why;
  const nlohmann::json doc(*parsed);
  StepReader r(doc);
  r.whole("seed", out.seed, false);
  if (r.text("arena", out.arena, false) && out.arena != "hall" && out.arena != "flat")
    r.fail("field \"arena\" must be \"hall\" or \"flat\", got \"" + out.arena + "\"");
  // Read ahead of "specimens" because it is the upper bound there: with "max_bodies" 10, a
  // "specimens" of 11 is out of range.
  int64_t max_bodies = ProbeSteps::DEFAULT_MAX_BODIES;
  r.whole("max_bodies", max_bodies, false, 0, ProbeSteps::MAX_BODIES_LIMIT);
  out.max_bodies = int(max_bodies);
  if (r.has("arena") && r.has("map")) r.fail("fields \"arena\" and \"map\" exclude each other");
  ProbeMaps::read_script_key(r, out.map);
  int64_t specimens = 0;
  // Set only when the key is present, since an absent "specimens" and a 0 build different
  // sessions.
  if (r.has("specimens") && r.whole("specimens", specimens, true, 0, max_bodies))
    out.specimens = int(specimens);
  read_level(r, "blood", GameSettings::BLOOD_NAMES, out.blood);
  read_level(r, "gore", GameSettings::GORE_NAMES, out.gore);
  r.flag("net_fx", out.net_fx, false);
  std::string view = "session";
  if (r.text("view", view, false) && view != "session" && view != "menu" && view != "editor")
    r.fail("field \"view\" must be \"session\", \"menu\" or \"editor\", got \"" + view + "\"");
  out.menu_view = view == "menu";
  out.editor_view = view == "editor";
  if (out.editor_view && out.map) r.fail("field \"map\" builds a play session, not the editor");
  if (out.menu_view && out.map) r.fail("field \"map\" builds a play session, not the menu");
  r.flag("gpu", out.gpu, false);
  r.flag("phone", out.phone, false);
  r.flag("battle", out.battle, false);
  r.flag("deathmatch", out.deathmatch, false);
  if (out.deathmatch && !out.battle) r.fail("field \"deathmatch\" needs \"battle\" true");
  if (out.battle && (out.menu_view || out.editor_view)) r.fail("field \"battle\" builds a play session");
  ProbePlayer::read_settings(r, out.player);
  ProbeNight::read_script_keys(r, out.night, out.pumpkins);
  // Asks whether "arena" was written rather than looking at out.arena, which holds "hall" by
  // default and cannot tell the two apart.
  if (out.night && (out.menu_view || out.editor_view || out.map || r.has("lan") || r.has("arena")))
    r.fail("field \"night\" builds its own session on the cemetery");
  if (const nlohmann::json* lan = r.raw("lan", false)) {
    // Read into a local first, so out.lan is filled only by a sound record; the checks below take
    // its presence as a LAN run.
    ProbeLan::Script s;
    if (const std::string problem = ProbeLan::read_script(*lan, s); !problem.empty())
      r.fail("lan: " + problem);
    else
      out.lan = s;
  }
  const nlohmann::json* steps = r.raw("steps");
  if (steps && !steps->is_array()) r.fail("field \"steps\" must be a list, got " + StepReader::shown(*steps));
  const std::string problem = r.finish();
  // Must return before the loop below, which dereferences steps and walks it as a list.
  if (!problem.empty()) return "script: " + problem;

  ProbeSteps::ReadContext cx;
  cx.max_bodies = out.max_bodies;
  // Names that exist before any step has run: the crawler in the menu, the player's body in a play
  // session, neither in the editor.
  if (out.menu_view) cx.names.insert(ProbeSession::CRAWLER);
  if (!out.menu_view && !out.editor_view) cx.names.insert(ProbePlayerBody::NAME);
  if (out.lan && out.lan->wire_host) cx.peers.insert(ProbeLan::WIRE_HOST);
  out.steps.clear();
  for (size_t i = 0; i < steps->size(); ++i) {
    ProbeSteps::Step step;
    const std::string step_problem = ProbeSteps::read((*steps)[i], int(i), cx, step);
    // The index counts from 0, so the third step reports as "step 2: ...". The steps before it are
    // already in out.steps, so a failed read leaves out partly filled.
    if (!step_problem.empty()) return "step " + std::to_string(i) + ": " + step_problem;
    out.steps.push_back(std::move(step));
  }
  return "";
}
