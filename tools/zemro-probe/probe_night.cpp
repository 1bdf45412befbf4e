// The solo night in a probe run: its script keys, the pumpkins by tag, `free` and `night`.
#include "probe_night.h"

#include <cstdio>

#include "game/modes/halloween_mode.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "platform/scene/scene.h"
#include "probe_output.h"
#include "probe_session.h"
#include "step_reader.h"

// Leaves `pumpkins` as the caller set it when the key is absent or out of range, so the caller's
// own default stands.
void ProbeNight::read_script_keys(StepReader& r, bool& night, int& pumpkins) {
  r.flag("night", night, false);
  if (!r.has("pumpkins")) return;
  // A pumpkin count without a night is an error of the script, not a value to drop quietly.
  if (!night) {
    r.fail("field \"pumpkins\" needs \"night\": true");
    return;
  }
  int64_t n = HalloweenMode::DEFAULT_COUNT;
  if (r.whole("pumpkins", n, true, 1, HalloweenMode::MAX_COUNT)) pumpkins = int(n);
}

// Both values are statics that outlive the session, so `after_build` must follow the build, or a
// later session would also start with the night flag set.
void ProbeNight::before_build(bool night, int pumpkins) {
  if (!night) return;
  Main::halloween = true;
  HalloweenMode::count = pumpkins;
}

void ProbeNight::after_build() {
  Main::halloween = false;
}

// Looks at the prefix alone: whether "Pumpkin #03" has risen is only known once the step runs.
bool ProbeNight::is_pumpkin_name(const std::string& name) {
  return name.starts_with(TAG_PREFIX);
}

// Searches the live group on every call, so the result is null before the tag appears and after
// its body leaves the group.
ActiveRagdoll* ProbeNight::body(const ProbeSession& s, const std::string& name) {
  if (!s.main()) return nullptr;
  for (Node* n : s.main()->scene()->nodes_in_group("npc")) {
    auto* r = dynamic_cast<ActiveRagdoll*>(n);
    if (r && r->tag() == name) return r;
  }
  return nullptr;
}

std::string ProbeNight::Free::parse(const nlohmann::json& v, Free& out) {
  StepReader r(v);
  r.text("who", out.who);
  return r.finish();
}

void ProbeNight::Free::run(ProbeSession& s) const {
  if (ActiveRagdoll* b = s.body(who)) b->free_later();
}

// The type is tested first because get<std::string> throws on a value that is not a string.
std::string ProbeNight::Night::parse(const nlohmann::json& v, Night&) {
  if (v.is_string() && v.get<std::string>() == "read") return "";
  return "must be \"read\", got " + StepReader::shown(v);
}

void ProbeNight::Night::run(ProbeSession& s) const {
  Main* m = s.main();
  // Without the mode the step warns on stderr and writes no "night" line.
  auto* mode = m ? dynamic_cast<HalloweenMode*>(m->find_child("Halloween")) : nullptr;
  if (!mode) {
    std::fprintf(stderr, "zemro-probe: night: the session runs no night mode; step skipped\n");
    return;
  }
  // Handles whose body is gone are skipped, so this list can be shorter than the mode's own.
  ProbeOutput::Record pumpkins = ProbeOutput::Record::array();
  for (const auto& h : mode->pumpkins())
    if (const ActiveRagdoll* p = h.get()) pumpkins.push_back(p->tag());
  ProbeOutput::Record pending = ProbeOutput::Record::array();
  for (double t : mode->pending()) pending.push_back(ProbeOutput::value(float(t)));
  char score[48];
  // SCORE is the format string itself; the result is cut at 47 characters.
  std::snprintf(score, sizeof score, HalloweenMode::SCORE, mode->kills());
  ProbeOutput::Record r = {{"started", mode->started()},
                           {"kills", mode->kills()},
                           {"score", score},
                           {"pumpkins", pumpkins},
                           {"pending", pending}};
  // A default Record is JSON null, which stands for "no player".
  r["spawn_point"] = m->player ? ProbeOutput::vec(m->player->spawn_point()) : ProbeOutput::Record();
  ProbeOutput::Record rises = ProbeOutput::Record::array();
  for (const HalloweenMode::Rise& rise : mode->rises())
    rises.push_back({{"at", ProbeOutput::vec(rise.at)},
                     {"distance", ProbeOutput::value(rise.distance)},
                     {"hidden", rise.hidden}});
  r["rises"] = rises;
  s.out().report(s.time(), "night", r);
}
