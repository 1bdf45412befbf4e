// The katana fighters' samples and swing lines, and the spawn panel's step.
#include "probe_blade.h"

#include <cstdio>
#include <cstdlib>

#include "game/modes/blade_zemro.h"
#include "game/modes/kit_panel.h"
#include "game/modes/zemro_spawner.h"
#include "game/shell/main.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/input/input.h"
#include "platform/scene/scene.h"
#include "probe_session.h"

namespace {

using Record = ProbeOutput::Record;

// Pairs a key's spelling in a script with the code the input layer takes.
struct KeyName {
  const char* name;
  Key key;
};
// Both parse and run read this table: parse rejects a name that isn't in it, and run presses the
// key listed beside the name. A new key goes here and also into the texts of parse's messages,
// which spell the names out by hand.
constexpr KeyName KEYS[] = {
    {"Enter", Key::RETURN}, {"KP_Enter", Key::KP_ENTER}, {"N", Key::N}, {"Escape", Key::ESCAPE}};

// Describes the figure the panel is previewing, or gives JSON null when there is none, so the
// "preview" field is printed either way.
nlohmann::json preview_of(ProbeSession& s, const ZemroSpawner& sp) {
  const ActiveRagdoll* r = sp.preview();
  if (!r) return nullptr;
  const WeaponPickup* g = r->gun.get();
  Record o;
  o["name"] = r->name();
  o["tag"] = r->tag();
  // The cast tests the object's real type, so a class derived from BladeZemro also reads "blade".
  o["kind"] = dynamic_cast<const BladeZemro*>(r) ? "blade" : "ragdoll";
  o["gun"] = g ? nlohmann::json(g->weapon().name) : nlohmann::json(nullptr);
  o["kit"] = sp.kit() ? sp.kit()->stored() : nlohmann::json(nullptr);
  (void)s;
  return o;
}

}  // namespace

// Writes "tuning" for whatever body comes in, then "blade" if the cast to BladeZemro succeeds.
void ProbeBlade::add_body_sample(const ActiveRagdoll& b, Record& r) {
  const PhysiologyTuning t = b.tuning();
  r["tuning"] = {
      {"max_health", ProbeOutput::value(b.max_health())}, {"tissue_mult", ProbeOutput::value(t.tissue_mult)},
      {"shred_at", ProbeOutput::value(t.shred_at)},       {"bleed_mult", ProbeOutput::value(t.bleed_mult)},
      {"pain_mult", ProbeOutput::value(t.pain_mult)},     {"ai_enabled", b.ai_enabled}};
  const auto* f = dynamic_cast<const BladeZemro*>(&b);
  if (!f) return;
  // The handle can be empty, and then "foe" is written as null instead of a tag.
  const ActiveRagdoll* foe = f->foe.get();
  const nlohmann::json foe_name = foe ? nlohmann::json(foe->tag()) : nlohmann::json(nullptr);
  r["blade"] = {{"katana", std::string(KatanaHold::grip_name(f->katana.grip()))},
                {"in_reach", f->_in_reach},
                {"foe", foe_name},
                {"mind_on", f->mind_on},
                {"possessed", f->possessed}};
}

// Does nothing for a null body or one that isn't a BladeZemro, so callers needn't check first.
void ProbeBlade::watch(ProbeSession& s, const std::string& as, ActiveRagdoll* b) {
  auto* f = dynamic_cast<BladeZemro*>(b);
  if (!f) return;
  ProbeSession* session = &s;
  // The callback runs long after this call returns, so it holds its own copy of the name. The
  // session is held by pointer and must outlive the connection.
  f->swung.connect(f, [session, as](const MeleeWielder::SwingReport& rep) {
    Record e;
    e["who"] = as;
    e["event"] = swing_event_name(rep.event);
    e["kind"] = rep.kind;
    e["clock"] = ProbeOutput::value(rep.clock);
    // Only these two events report what the blade met; "start" and "end" lines stop after "clock".
    if (rep.event == MeleeWielder::SwingEvent::STRIKE || rep.event == MeleeWielder::SwingEvent::STOPPED) {
      e["what"] = TraceResult::what_name(rep.what);
      e["name"] = rep.name;
      // A negative part means no body part, and cast to size_t it would index far outside the
      // table.
      if (rep.part >= 0) e["part"] = RagdollBody::PART_NAMES[size_t(rep.part)];
      e["z"] = ProbeOutput::value(rep.z);
    }
    session->out().report(session->time(), "swing", e);
  });
}

std::string ProbeBlade::Spawner::parse(const nlohmann::json& v, Spawner& out) {
  if (v.is_string()) {
    out.what = v.get<std::string>();
    if (out.what == "open" || out.what == "confirm" || out.what == "cancel" || out.what == "read") return "";
    return "\"spawner\" must be \"open\", \"confirm\", \"cancel\", \"read\" or {\"key\": name}, got \"" +
           out.what + "\"";
  }
  // The order matters: the type, size and presence checks come before v["key"], because reading a
  // missing key of a const object is undefined. {"key": "N", "x": 1} has size 2 and is refused.
  if (!v.is_object() || v.size() != 1 || !v.contains("key") || !v["key"].is_string())
    return "\"spawner\" must be \"open\", \"confirm\", \"cancel\", \"read\" or {\"key\": name}";
  out.what = "key";
  out.key = v["key"].get<std::string>();
  // The match is exact, so "enter" fails where "Enter" passes.
  for (const KeyName& k : KEYS)
    if (out.key == k.name) return "";
  return "\"key\" must be \"Enter\", \"KP_Enter\", \"N\" or \"Escape\", got \"" + out.key + "\"";
}

// Carries out the action, then prints the panel's state as it stands afterwards. "read" matches
// none of the branches and so only prints. Without a panel the whole probe ends with exit status
// 1.
void ProbeBlade::Spawner::run(ProbeSession& s) const {
  Main* main = s.main();
  ZemroSpawner* sp = main ? main->spawner : nullptr;
  if (!sp) {
    std::fprintf(stderr, "zemro-probe: spawner: this session has no spawn panel\n");
    std::exit(1);
  }
  if (what == "open") {
    // As the N key does: the specimen limit first.
    main->session_command("spawn", false);
  } else if (what == "confirm") {
    sp->confirm();
  } else if (what == "cancel") {
    sp->cancel();
  } else if (what == "key") {
    for (const KeyName& k : KEYS) {
      if (key != k.name) continue;
      // One step is a full tap: "N" dispatches a press and then its release, with no scene step
      // between them.
      for (bool down : {true, false}) {
        InputEvent e;
        e.type = InputEventType::KEY;
        e.key = k.key;
        e.pressed = down;
        Input::get().dispatch(e, &s.scene());
      }
    }
  }
  Record o;
  o["open"] = sp->is_open();
  o["paused"] = s.scene().is_paused();
  o["spot"] = ProbeOutput::vec(sp->spot());
  o["yaw"] = ProbeOutput::value(sp->yaw());
  o["preview"] = preview_of(s, *sp);
  o["last"] = ZemroSpawner::last;
  s.out().report(s.time(), "spawner", o);
}

const char* ProbeBlade::swing_event_name(MeleeWielder::SwingEvent e) {
  switch (e) {
    case MeleeWielder::SwingEvent::START:
      return "start";
    case MeleeWielder::SwingEvent::STRIKE:
      return "strike";
    case MeleeWielder::SwingEvent::STOPPED:
      return "stopped";
    case MeleeWielder::SwingEvent::END:
      return "end";
  }
  // Reached only by a value outside the four enumerators.
  return "";
}
