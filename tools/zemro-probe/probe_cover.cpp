// The probe's cover steps: `cover` boxes of the arena, `query` of a body's spatial questions,
// and `queries`, the count of the minds' scene queries.
#include "probe_cover.h"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "game/ai/mind_queries.h"
#include "game/modes/level.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/main.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/static_body.h"
#include "probe_output.h"
#include "probe_session.h"
#include "step_reader.h"

namespace {
using Record = ProbeOutput::Record;
using Kind = ProbeCover::Query::Kind;

/// How far from the origin a box or a query point may lie on each axis, and the largest box (m).
constexpr float MAX_COORD_M = 10000.0f;
constexpr float MAX_SIZE_M = 1000.0f;

// One row per accepted value of the field "kind". Query::parse looks the name up here and
// kind_list shows the same rows in its error, so a new kind needs a row, a case in ask, and its
// fields read in parse.
struct KindName {
  const char* name;
  Kind kind;
};
constexpr std::array<KindName, 10> KINDS = {{{"cands", Kind::CANDS},
                                             {"cover", Kind::COVER},
                                             {"flee", Kind::FLEE},
                                             {"path", Kind::PATH},
                                             {"dist", Kind::DIST},
                                             {"walk_spot", Kind::WALK_SPOT},
                                             {"route", Kind::ROUTE},
                                             {"next", Kind::NEXT},
                                             {"taken", Kind::TAKEN},
                                             {"hidden", Kind::HIDDEN}}};

// Joins the names in table order, as in "cands, cover, flee". The separator is added only once the
// text is no longer empty, so none leads the list.
std::string kind_list() {
  std::string out;
  for (const KindName& k : KINDS) out += std::string(out.empty() ? "" : ", ") + k.name;
  return out;
}

// JSON has no NaN or infinity, so a point with such a component is written as null. The answers of
// ask lean on this for a place that was not found.
Record point(const glm::vec3& p) {
  return is_finite(p) ? ProbeOutput::vec(p) : Record(nullptr);
}

Record number(float v) {
  return std::isfinite(v) ? Record(ProbeOutput::value(v)) : Record(nullptr);
}

// A point that is not finite stays in the list as null, so the positions in the output still match
// those in the path.
Record points(const std::vector<glm::vec3>& list) {
  Record out = Record::array();
  for (const glm::vec3& p : list) out.push_back(point(p));
  return out;
}

// A cover box by its step name, else (an arena's own) by its centre.
Record cover_name(const ProbeSession& s, const Handle<PhysicsBody>& cover) {
  // The handle yields null when there is no box behind it, and the name is then null as well.
  // Without this check the position below would be read through a null pointer.
  const PhysicsBody* box = cover.get();
  if (!box) return nullptr;
  const std::string name = s.object_name(box);
  return name.empty() ? ProbeOutput::vec(box->global_position()) : Record(name);
}

Record candidates(const ProbeSession& s, const std::vector<RagdollCover::CoverCandidate>& cands) {
  Record out = Record::array();
  for (const auto& c : cands)
    out.push_back({{"d", number(c.d)},
                   {"spot", point(c.spot)},
                   {"cover", cover_name(s, c.cover)},
                   {"out", point(c.out)}});
  return out;
}

// Answers with plain JSON: an object, a list, a number, a bool, or null where there is no answer.
// The body is not const because ROUTE changes its steering, so a "route" step can alter what later
// steps see.
Record ask(ProbeSession& s, ActiveRagdoll& b, const ProbeCover::Query& q) {
  const glm::vec3& pelvis = b.ps(RagdollBody::PELVIS).pos;
  // The default start is the pelvis dropped to the ground: a pelvis at (2, 0.9, 3) over ground at
  // 0 gives (2, 0, 3). Only PATH, DIST and NEXT use it; CANDS passes the pelvis at its real
  // height.
  const glm::vec3 from = q.has_from ? q.from : glm::vec3(pelvis.x, b.ground_y(), pelvis.z);
  switch (q.kind) {
    case Kind::CANDS: {
      std::vector<RagdollCover::CoverCandidate> cands;
      b._cover_cands(q.threat, q.fire, pelvis, cands);
      return candidates(s, cands);
    }
    case Kind::COVER: {
      const auto spot = b._cover_spot(q.threat, q.max_d, q.fire);
      if (!spot) return nullptr;
      return {{"spot", point(spot->spot)},
              {"cover", cover_name(s, spot->cover)},
              {"d", number(spot->d)},
              {"out", point(spot->out)}};
    }
    case Kind::FLEE: {
      const RagdollCover::FleeChoice flee = b._flee_choice(q.threat);
      // A spot that is not finite means there is nowhere to flee, so the whole result is null and
      // no score is printed for it.
      if (!is_finite(flee.spot)) return nullptr;
      return {{"spot", point(flee.spot)}, {"score", number(flee.score)}};
    }
    case Kind::PATH: {
      std::vector<glm::vec3> path;
      b._nav_path(from, q.to, path, q.wide);
      return points(path);
    }
    case Kind::DIST:
      return number(b._nav_dist(from, q.to));
    case Kind::WALK_SPOT:
      return point(b._walk_spot(q.spot));
    case Kind::ROUTE: {
      // This sets the body's route; the steering is read only afterwards, so the printed goal and
      // path are those the call left behind.
      b._route_to(q.to, q.wide);
      const Steering& st = b.steering();
      // The goal is printed only while has_goal is true; otherwise _goal may hold a value that is
      // not in use.
      return {{"goal", st._has_goal ? point(st._goal) : Record(nullptr)},
              {"path", points(st._path)},
              {"has_goal", st._has_goal}};
    }
    case Kind::NEXT:
      return point(b._body_next(from, q.to, q.ahead));
    case Kind::TAKEN:
      return b._spot_taken(q.spot);
    case Kind::HIDDEN: {
      MindQueries* mq = b._queries();
      // All three answers below need the query object, so without one the result is null, not
      // three false values.
      if (!mq) return nullptr;
      return {{"crouch", b._hidden_at(q.threat, q.spot, *mq)},
              {"stand", b._hidden_standing(q.threat, q.spot, *mq)},
              {"fire_line", b._fire_line_at(q.threat, q.spot, *mq)}};
    }
  }
  return nullptr;
}
}  // namespace

// ---- cover --------------------------------------------------------------------------------

std::string ProbeCover::CoverBox::parse(const nlohmann::json& v, const std::set<std::string>& bodies,
                                        const std::set<std::string>& objects, CoverBox& out) {
  // Only checks and fills `out`; the caller, read, adds the name to the known objects once this
  // returns an empty text. A refused box therefore leaves its name free.
  StepReader r(v);
  // The name must be new among both bodies and boxes, since later output names a cover by it.
  // "player" is refused even when no step has used it.
  if (r.text("as", out.as)) {
    if (out.as.empty()) {
      r.fail("field \"as\" must not be empty");
    } else if (out.as == "player") {
      r.fail("\"player\" is the player's name");
    } else if (bodies.count(out.as) || objects.count(out.as)) {
      r.fail("an earlier step made \"" + out.as + "\" already");
    }
  }
  r.vec3("pos", out.pos, true, MAX_COORD_M);
  // The size is judged only after it was read, which also guards v["size"]: on a const JSON object
  // that lookup needs the key to exist. A size of (2, 0, 1) is refused for its y. The test is
  // written as "not all above 0", so a NaN would fail it too.
  if (r.vec3("size", out.size, true, MAX_SIZE_M) && !(out.size.x > 0 && out.size.y > 0 && out.size.z > 0))
    r.fail("field \"size\" must be above 0 on every axis, got " + StepReader::shown(v["size"]));
  r.number("yaw", out.yaw, false, -MAX_COORD_M, MAX_COORD_M);
  r.flag("cover", out.cover, false);
  return r.finish();
}

// Does nothing when the session has no main or no level, and reports nothing either.
void ProbeCover::CoverBox::run(ProbeSession& s) const {
  Level* level = s.main() ? s.main()->level : nullptr;
  if (!level) return;
  StaticBody* box = level->box(size, pos, level->block_mat(), {0.0f, yaw, 0.0f}, cover, true);
  box->set_name(as);
  // Registers the box with the session, where cover_name finds it by its pointer and prints `as`
  // instead of the centre.
  s.name_object(as, box);
  // Has to come after the box is in the level, so that the bake can take it in. Every cover step
  // bakes again, so many boxes mean as many bakes.
  level->bake_navigation();
}

// ---- query --------------------------------------------------------------------------------

std::string ProbeCover::Query::parse(const nlohmann::json& v, const std::set<std::string>& bodies,
                                     Query& out) {
  // Reads in two stages: "who" and "kind" first, then the fields that this kind uses.
  StepReader r(v);
  if (r.text("who", out.who) && !bodies.count(out.who)) r.fail("no earlier step spawned \"" + out.who + "\"");
  if (r.text("kind", out.kind_name)) {
    bool found = false;
    for (const KindName& k : KINDS)
      if (out.kind_name == k.name) {
        out.kind = k.kind;
        found = true;
      }
    if (!found) r.fail("unknown query kind \"" + out.kind_name + "\" (known: " + kind_list() + ")");
  }
  // Stops here on a bad name or kind. An unknown kind leaves out.kind at its default CANDS, and
  // going on would then ask for a threat that the step never needed.
  if (!r.ok()) return r.finish();
  const Kind k = out.kind;
  if (k == Kind::CANDS || k == Kind::COVER || k == Kind::FLEE || k == Kind::HIDDEN)
    r.vec3("threat", out.threat, true, MAX_COORD_M);
  if (k == Kind::CANDS || k == Kind::COVER) r.flag("fire", out.fire, false);
  if (k == Kind::COVER) r.number("max_d", out.max_d, false, 0.0f, MAX_COORD_M);
  if (k == Kind::PATH || k == Kind::DIST || k == Kind::ROUTE || k == Kind::NEXT)
    r.vec3("to", out.to, true, MAX_COORD_M);
  if (k == Kind::PATH || k == Kind::DIST || k == Kind::NEXT) {
    // Presence is kept apart from the value because (0, 0, 0) is a valid start. Without the flag,
    // ask could not tell a given origin from a field left out.
    out.has_from = r.has("from");
    r.vec3("from", out.from, false, MAX_COORD_M);
  }
  if (k == Kind::PATH || k == Kind::ROUTE) r.flag("wide", out.wide, false);
  if (k == Kind::NEXT) r.number("ahead", out.ahead, false, 0.0f, MAX_COORD_M);
  if (k == Kind::WALK_SPOT || k == Kind::TAKEN || k == Kind::HIDDEN)
    r.vec3("spot", out.spot, true, MAX_COORD_M);
  return r.finish();
}

// A body that the session no longer finds prints no line at all, while a question without an
// answer still prints one with a null result.
void ProbeCover::Query::run(ProbeSession& s) const {
  ActiveRagdoll* b = s.body(who);
  if (!b) return;
  Record r;
  r["who"] = who;
  r["kind"] = kind_name;
  r["result"] = ask(s, *b, *this);
  s.out().report(s.time(), "query", r);
}

// ---- queries ------------------------------------------------------------------------------

std::string ProbeCover::Queries::parse(const nlohmann::json& v, Queries& out) {
  (void)out;
  // Refuses anything but an object before the reader sees it, so {"queries": 5} fails with the
  // value shown.
  if (!v.is_object()) return "must be an object, got " + StepReader::shown(v);
  StepReader r(v);
  return r.finish();
}

void ProbeCover::Queries::run(ProbeSession& s) const {
  World3D* world = s.main() ? s.main()->world3d() : nullptr;
  if (!world) return;
  // The counts belong to the world's MindQueries. They are taken only after the world is known to
  // exist, so a step without one leaves them alone.
  const MindQueries::Counts counts = MindQueries::of(*world).take_counts();
  Record r = Record::object();
  for (int i = 0; i < MindQueries::KIND_COUNT; ++i) {
    // The counts and KIND_NAMES share one index, so their order must stay the same or numbers
    // would be printed under the wrong kind.
    const MindQueries::Count& c = counts[size_t(i)];
    r[MindQueries::KIND_NAMES[size_t(i)]] = {
        {"total", c.total}, {"max_tick", c.max_tick}, {"refused", c.refused}};
  }
  s.out().report(s.time(), "queries", r);
}
