#pragma once
#include <nlohmann/json.hpp>
#include <string>

class ActiveRagdoll;
class ProbeSession;
class StepReader;

/// The solo night in a probe run: the script keys "night" and "pumpkins", the pumpkins the night
/// rules raise (known to the steps by their tags, "Pumpkin #03"), and the steps `free` and
/// `night`.
class ProbeNight {
 public:
  static constexpr const char* TAG_PREFIX = "Pumpkin #";

  /// Reads "night" (a solo night session) and "pumpkins" (1..20, only with "night").
  static void read_script_keys(StepReader& r, bool& night, int& pumpkins);
  /// Sets the session root up for a night session before it is built.
  static void before_build(bool night, int pumpkins);
  /// Clears what `before_build` set.
  static void after_build();
  /// Whether `name` is a pumpkin's tag: the night names them as they rise.
  static bool is_pumpkin_name(const std::string& name);
  /// The ragdoll of the session with that tag, null when there is none.
  static ActiveRagdoll* body(const ProbeSession& s, const std::string& name);

  /// {"free": {"who"}}: frees the body without killing it.
  struct Free {
    std::string who;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, Free& out) {
      std::string problem = parse(v, out);
      if (problem.empty() && !cx.names.count(out.who) && !is_pumpkin_name(out.who))
        problem = "no earlier step spawned \"" + out.who + "\"";
      return problem;
    }
    static std::string parse(const nlohmann::json& v, Free& out);
    void run(ProbeSession& s) const;
  };
  /// {"night": "read"}: prints {"t", "night": {"started", "kills", "score", "pumpkins",
  /// "pending", "spawn_point"}}.
  struct Night {
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Night& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Night& out);
    void run(ProbeSession& s) const;
  };
};
