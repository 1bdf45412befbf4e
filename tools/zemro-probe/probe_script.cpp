#include "probe_script.h"

#include <nlohmann/json.hpp>

#include "platform/storage/json_file.h"
#include "step_reader.h"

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
  int64_t specimens = 0;
  if (r.has("specimens") && r.whole("specimens", specimens, true, 0, 1000)) out.specimens = int(specimens);
  const nlohmann::json* steps = r.raw("steps");
  if (steps && !steps->is_array()) r.fail("field \"steps\" must be a list, got " + StepReader::shown(*steps));
  const std::string problem = r.finish();
  if (!problem.empty()) return "script: " + problem;

  ProbeSteps::ReadContext cx;
  out.steps.clear();
  for (size_t i = 0; i < steps->size(); ++i) {
    ProbeSteps::Step step;
    const std::string step_problem = ProbeSteps::read((*steps)[i], int(i), cx, step);
    if (!step_problem.empty()) return "step " + std::to_string(i) + ": " + step_problem;
    out.steps.push_back(std::move(step));
  }
  return "";
}
