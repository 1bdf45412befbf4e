#include "probe_script.h"

#include <nlohmann/json.hpp>

#include "step_reader.h"

std::string ProbeScript::read(const std::string& text, ProbeScript& out) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's message names the line and column; its own tag in brackets is noise here.
    std::string why = e.what();
    if (const size_t tag_end = why.find("] "); why.rfind("[json.", 0) == 0 && tag_end != std::string::npos)
      why = why.substr(tag_end + 2);
    return "script: not valid JSON: " + why;
  }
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
