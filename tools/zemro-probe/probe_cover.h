#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

class ProbeSession;

/// Cover and navigation in the probe: arena boxes that join the group "cover" and the
/// navigation maps, the minds' spatial questions asked of a body, and the count of the scene
/// queries the minds made.
class ProbeCover {
 public:
  /// {"cover": {"as", "pos" (the centre), "size", "yaw": 0, "cover": true}}: a drawn static box
  /// of the arena (in the group "cover" unless `cover` is false); both navigation maps are
  /// baked again at once.
  struct CoverBox {
    std::string as;
    glm::vec3 pos{0.0f};
    glm::vec3 size{1.0f};
    float yaw = 0.0f;
    bool cover = true;
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, CoverBox& out) {
      const std::string problem = parse(v, cx.names, cx.objects, out);
      if (problem.empty()) cx.objects.insert(out.as);
      return problem;
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& bodies,
                             const std::set<std::string>& objects, CoverBox& out);
    void run(ProbeSession& s) const;
  };

  /// {"query": {"who", "kind", "threat", "fire": false, "max_d": 32, "to", "from", "wide": false,
  /// "ahead": 0.5, "spot"}}: asks the body one question and prints {"t", "query": {"who",
  /// "kind", "result"}}. The kinds and what they read: "cands" (threat, fire), "cover" (threat,
  /// max_d, fire), "flee" (threat), "path" (to, from, wide), "dist" (to, from), "walk_spot"
  /// (spot), "route" (to, wide; routes the body and prints its goal, path and has_goal), "next"
  /// (to, from, ahead), "taken" (spot), "hidden" (threat, spot: crouch, stand, fire_line). `from`
  /// is the body's pelvis at its ground height when left out. Covers print as their step
  /// names, an arena's own box as its centre; no point prints as null.
  struct Query {
    enum class Kind { CANDS, COVER, FLEE, PATH, DIST, WALK_SPOT, ROUTE, NEXT, TAKEN, HIDDEN };
    std::string who;
    Kind kind = Kind::CANDS;
    std::string kind_name;
    glm::vec3 threat{0.0f};
    bool fire = false;
    float max_d = 32.0f;
    glm::vec3 to{0.0f};
    bool has_from = false;
    glm::vec3 from{0.0f};
    bool wide = false;
    float ahead = 0.5f;
    glm::vec3 spot{0.0f};
    template <class Context>
    static std::string read(const nlohmann::json& v, Context& cx, Query& out) {
      return parse(v, cx.names, out);
    }
    static std::string parse(const nlohmann::json& v, const std::set<std::string>& bodies, Query& out);
    void run(ProbeSession& s) const;
  };

  /// {"queries": {}}: prints {"t", "queries": {kind: {"total", "max_tick", "refused"}}}, the
  /// minds' scene queries since the last such step.
  struct Queries {
    template <class Context>
    static std::string read(const nlohmann::json& v, Context&, Queries& out) {
      return parse(v, out);
    }
    static std::string parse(const nlohmann::json& v, Queries& out);
    void run(ProbeSession& s) const;
  };
};
