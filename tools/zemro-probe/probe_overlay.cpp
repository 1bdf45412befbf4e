// The overlay step: what the AI debug overlay drew in its last frame.
#include "probe_overlay.h"

#include "game/ai/ai_debug.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/hud.h"
#include "game/shell/main.h"
#include "platform/render/label_3d.h"
#include "platform/ui/label.h"
#include "probe_output.h"
#include "probe_session.h"
#include "step_reader.h"

std::string ProbeOverlay::Overlay::parse(const nlohmann::json& v, Overlay&) {
  StepReader r(v);
  // No field is read, so `finish` alone decides whether the value is accepted.
  return r.finish();
}

// Prints one line whatever is missing: without the session root, overlay or HUD the fields fall
// back to false, empty text, an empty object and 0.
void ProbeOverlay::Overlay::run(ProbeSession& s) const {
  using Record = ProbeOutput::Record;
  const Main* main = s.main();
  const AiDebug* overlay = main ? main->ai_debug : nullptr;
  Record out = Record::object();
  out["shown"] = overlay && overlay->visible();
  const Label* notice = main && main->hud ? main->hud->notice_label() : nullptr;
  out["notice"] = notice ? notice->text() : "";
  Record labels = Record::object();
  if (overlay)
    for (const AiDebug::Tag& t : overlay->labels()) {
      const ActiveRagdoll* body = dynamic_cast<const ActiveRagdoll*>(t.ragdoll.get());
      // Skips a tag whose ragdoll is gone or whose label is missing or hidden, so "labels" holds
      // just the texts marked visible.
      if (!body || !t.label || !t.label->is_visible()) continue;
      // By script name; a body no step spawned by its number.
      std::string name = s.name_of(body);
      // Specimen 7 without a script name is listed as "#7", which keeps unnamed bodies apart under
      // their own keys.
      if (name.empty()) name = "#" + std::to_string(body->specimen_id());
      labels[name] = t.label->text;
    }
  out["labels"] = labels;
  out["segments"] = overlay ? overlay->segments() : 0;
  out["rings"] = overlay ? overlay->rings() : 0;
  s.out().report(s.time(), "overlay", out);
}
