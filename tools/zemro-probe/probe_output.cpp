/*
 * Builds the report's lines. Each public writer starts a fresh record with the rounded time stamp,
 * adds its own keys and hands it to `write`, the one place that touches the stream. `effect`
 * rounds its arguments itself; the other writers put values down as given, so callers round
 * measured numbers through `value` or `vec` first.
 */
#include "probe_output.h"

#include <cmath>

void ProbeOutput::log(double t, const std::string& text) {
  Record line;
  line["t"] = time_value(t);
  line["log"] = text;
  write(line);
}

void ProbeOutput::sample(double t, const std::string& who, const Record& sample) {
  Record line;
  line["t"] = time_value(t);
  line["who"] = who;
  // A sample key named "t" or "who" would overwrite the value set above.
  for (const auto& [key, v] : sample.items()) line[key] = v;
  write(line);
}

void ProbeOutput::report(double t, const std::string& key, const Record& value) {
  Record line;
  line["t"] = time_value(t);
  line[key] = value;
  write(line);
}

void ProbeOutput::fields(double t, const Record& fields) {
  Record line;
  line["t"] = time_value(t);
  for (const auto& [key, v] : fields.items()) line[key] = v;
  write(line);
}

namespace {
// Walks arrays and objects to any depth and rounds only floats: [1.23456, 3, "a"] becomes [1.2346,
// 3, "a"].
ProbeOutput::Record rounded(const nlohmann::json& v) {
  if (v.is_number_float()) return ProbeOutput::value(v.get<double>());
  if (v.is_array()) {
    ProbeOutput::Record out = ProbeOutput::Record::array();
    for (const nlohmann::json& e : v) out.push_back(rounded(e));
    return out;
  }
  if (v.is_object()) {
    ProbeOutput::Record out = ProbeOutput::Record::object();
    for (const auto& [key, e] : v.items()) out[key] = rounded(e);
    return out;
  }
  // Integers, strings, booleans and null pass through text, which carries them unchanged from the
  // sorted json type to the ordered one.
  return ProbeOutput::Record::parse(v.dump());
}
}  // namespace

void ProbeOutput::effect(double t, const std::string& kind, const nlohmann::json& args) {
  Record line;
  line["t"] = time_value(t);
  line["fx"] = kind;
  line["args"] = rounded(args);
  write(line);
}

void ProbeOutput::end(double t, int64_t seed, const Record& bodies, const Record& blood) {
  Record line;
  line["t"] = time_value(t);
  line["end"] = true;
  line["seed"] = seed;
  // A run without bodies may pass a null record; readers still get an object.
  line["bodies"] = bodies.is_null() ? Record::object() : bodies;
  line["blood"] = blood;
  write(line);
}

// One tick, 0.00833333 s, is written as 0.008333.
double ProbeOutput::time_value(double t) {
  return std::round(t * 1e6) / 1e6;
}

double ProbeOutput::value(double v) {
  if (!std::isfinite(v)) return v;         // dumped as null, which a reader sees as "no value"
  return std::round(v * 1e4) / 1e4 + 0.0;  // + 0.0 turns a rounded -0 into 0
}

ProbeOutput::Record ProbeOutput::vec(const glm::vec3& v) {
  return Record::array({value(v.x), value(v.y), value(v.z)});
}

void ProbeOutput::write(const Record& line) {
  // A long run is watched while it goes: every line reaches the pipe at once.
  out_ << line.dump() << '\n' << std::flush;
}
