#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

/// The probe's report: one JSON object per line, each stamped with the game time "t" (s).
/// Keys keep the order they are written in, so "t" always comes first.
class ProbeOutput {
 public:
  using Record = nlohmann::ordered_json;

  explicit ProbeOutput(std::ostream& out) : out_(out) {}

  /// An event-log line: {"t": ..., "log": text}.
  void log(double t, const std::string& text);
  /// One body's sample: {"t": ..., "who": name, then the sample's own keys}.
  void sample(double t, const std::string& who, const Record& sample);
  /// A step's report: {"t": ..., key: value}.
  void report(double t, const std::string& key, const Record& value);
  /// A record of its own keys: {"t": ..., then each key of `fields` in order}.
  void fields(double t, const Record& fields);
  /// An effect announced for LAN peers: {"t": ..., "fx": kind, "args": [...]}, numbers rounded
  /// as measured values.
  void effect(double t, const std::string& kind, const nlohmann::json& args);
  /// The last line: {"t": ..., "end": true, "seed": ..., "bodies": {...}, "blood": {...}}.
  void end(double t, int64_t seed, const Record& bodies, const Record& blood = Record::object());

  /// Time stamps to the microsecond: a tick is 1/120 s, so whole ticks stay readable.
  static double time_value(double t);
  /// Measured values to a tenth of a millimetre (or of a thousandth of a unit).
  static double value(double v);
  static Record vec(const glm::vec3& v);

 private:
  void write(const Record& line);

  std::ostream& out_;
};
