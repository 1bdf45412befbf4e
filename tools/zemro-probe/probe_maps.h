#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class ProbeSession;
class StepReader;

/// Custom maps in the probe: the script key "map" (a session on a map, as a sandbox start
/// builds it), the step `maps` that drives the map store, and the step `level` that prints what
/// the arena laid out.
class ProbeMaps {
 public:
  /// Reads the script key "map": a map id (text) or an inline map record (an object).
  static void read_script_key(StepReader& r, std::optional<nlohmann::json>& out);
  /// The record a session builds from the script's "map": the id's map as the store loads it,
  /// or the inline record cleaned. "" on success, else why there is none.
  static std::string resolve(const nlohmann::json& map, nlohmann::json& record);

  /// {"maps": "list" | {"load": id} | {"name_of": id} | {"save": record} | {"delete": id}
  /// | {"clean": record} | {"file_name": text}}: acts on the map store of the user data folder
  /// and prints {"t", "maps": {"result"}}.
  struct Maps {
    enum class Op { LIST, LOAD, NAME_OF, SAVE, DELETE, CLEAN, FILE_NAME };
    Op op = Op::LIST;
    std::string text;       ///< the id or the name
    nlohmann::json record;  ///< the record of "save" and "clean"
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Maps& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Maps& out);
    void run(ProbeSession& s) const;
  };

  /// {"level": {"path": {"from": [x, y, z], "to": [x, y, z]}}} (the path optional): prints
  /// {"t", "level": {"half", "player_spawn", "battle_point", "spawn_points", "high_spots",
  /// "drop_points", "weapon_points", "rigid" [{"name", "pos"}], "cover", "nav": {"polygons",
  /// "area"}, "path": {"points", "length"}}}: the arena's points, its rigid bodies in child
  /// order, its cover bodies, the walking navigation map and a shortest path on it.
  struct LevelStep {
    bool has_path = false;
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, LevelStep& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, LevelStep& out);
    void run(ProbeSession& s) const;
  };
};
