// The probe's cover steps: a cover box made by a step, a body's spatial questions about it, the
// count of the minds' queries, the arena's own boxes named by their centres, and the scripts it
// refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"
#include "support/temp_dir.h"

namespace {

using ProbeOut = ProbeProcess::Result;

// Asks the probe spatial questions about cover through scripted steps and checks the answers, the
// query counters and the error texts. A script goes in as a string and comes back as an exit code,
// parsed output lines and error text. The answers are gathered in the order of the query steps, so
// q[n] below belongs to the nth query of the script, and a query added in the middle moves the
// later indexes. Refused scripts are checked by exit code 2, by their message and by the lack of
// output.
ProbeOut probe(const std::string& script) {
  return ProbeProcess::run_script(script);
}

// The results of the query lines, in order.
std::vector<nlohmann::json> results(const ProbeOut& r, std::vector<nlohmann::json>* counts = nullptr) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& line : r.out) {
    if (line.contains("query")) out.push_back(line["query"]["result"]);
    // Counter lines are appended to the caller's list without clearing it, and are skipped when no
    // list is given.
    if (counts && line.contains("queries")) counts->push_back(line["queries"]);
  }
  return out;
}

}  // namespace

// A low box made by the `cover` step joins the group and the baked maps at once: the body beside
// it finds its three hiding lines, hides at the nearest, and walks round it.
TEST(ZemroProbeCover, CoverBoxQueriesAndTheirCount) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build the probe first";
  // The box covers x from -1.5 to 1.5 and z from -0.5 to 0.5, and is 1.2 high. The threat stands
  // at z = 10, so the hiding side is the one facing negative z.
  const ProbeOut r = probe(R"({"arena": "flat", "specimens": 0, "steps": [
    {"cover": {"as": "w", "pos": [0, 0.6, 0], "size": [3, 1.2, 1]}},
    {"spawn": {"as": "a", "pos": [-4, 0, 0], "target": null}},
    {"spawn": {"as": "b", "pos": [4, 0, 0], "target": null}},
    {"wait": 0.3},
    {"queries": {}},
    {"query": {"who": "a", "kind": "cands", "threat": [0, 1.5, 10]}},
    {"query": {"who": "a", "kind": "cover", "threat": [0, 1.5, 10]}},
    {"query": {"who": "a", "kind": "hidden", "threat": [0, 1.5, 10], "spot": [0, 0, -1.05]}},
    {"query": {"who": "a", "kind": "taken", "spot": [4, 0, 0.3]}},
    {"query": {"who": "a", "kind": "path", "to": [4, 0, -3]}},
    {"query": {"who": "a", "kind": "dist", "to": [0, 0, 6], "from": [0, 0, -6]}},
    {"query": {"who": "a", "kind": "route", "to": [0, 0, 3]}},
    {"query": {"who": "a", "kind": "walk_spot", "spot": [2, 0, 5]}},
    {"query": {"who": "a", "kind": "next", "to": [-4, 0, 5], "ahead": 0.5}},
    {"query": {"who": "a", "kind": "flee", "threat": [-4, 1.5, 4]}},
    {"queries": {}}]})");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<nlohmann::json> counts;
  const std::vector<nlohmann::json> q = results(r, &counts);
  ASSERT_EQ(q.size(), 10u);

  ASSERT_EQ(q[0].size(), 3u);
  for (const nlohmann::json& c : q[0]) {
    EXPECT_EQ(c["cover"], "w");
    // The back face is at z = -0.5, so a hiding spot lies 0.55 behind it.
    EXPECT_NEAR(c["spot"][2].get<double>(), -1.05, 1e-3);
    EXPECT_TRUE(c["out"].is_null());
  }
  EXPECT_EQ(q[1]["cover"], "w");
  EXPECT_NEAR(q[1]["spot"][0].get<double>(), -1.15, 1e-3);
  EXPECT_TRUE(q[1]["out"].is_null());
  // From a at x = -4 to the spot at (-1.15, -1.05) the straight distance is sqrt(2.85² + 1.05²),
  // about 3.04, which leaves a little room above the limit.
  EXPECT_GT(q[1]["d"].get<double>(), 2.9);
  // The box hides a crouching body but not a standing one, and this spot still has a line to fire
  // along.
  EXPECT_EQ(q[2], (nlohmann::json{{"crouch", true}, {"stand", false}, {"fire_line", true}}));
  // The spot asked about is only 0.3 from where b was spawned.
  EXPECT_EQ(q[3], true) << "b stands there";
  ASSERT_GE(q[4].size(), 2u);
  EXPECT_NEAR(q[4].back()[0].get<double>(), 4.0, 0.05);
  // The straight line from z = -6 to z = 6 is 12 long and crosses the box. Going round by its
  // corners takes at least 2 * sqrt(1.5² + 5.5²) + 1, about 12.4, so 12.2 tells the two ways
  // apart.
  EXPECT_GT(q[5].get<double>(), 12.2) << "round the box, not through it";
  EXPECT_TRUE(q[6]["has_goal"].get<bool>());
  EXPECT_FALSE(q[6]["goal"].is_null());
  EXPECT_NEAR(q[7][0].get<double>(), 2.0, 0.05);
  EXPECT_EQ(q[8], nlohmann::json::array({-4.0, 0.0, 5.0})) << "a straight way: the target itself";
  EXPECT_GT(q[9]["score"].get<double>(), 0.0);

  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0]["ray"]["total"], 0) << "minds that watch nothing and meet nothing ask nothing";
  EXPECT_GT(counts[1]["ray"]["total"].get<int>(), 0);
  EXPECT_GT(counts[1]["path"]["total"].get<int>(), 0);
  EXPECT_GT(counts[1]["closest"]["total"].get<int>(), 0);
  EXPECT_EQ(counts[1]["ray"]["refused"], 0);
  // This holds because the script has no wait between the two counter steps; a wait among the
  // queries could spread them over several ticks.
  EXPECT_EQ(counts[1]["ray"]["max_tick"], counts[1]["ray"]["total"]) << "all asked between two ticks";
}

// The hall's own cover boxes print as their centres.
TEST(ZemroProbeCover, ArenaBoxesAreNamedByTheirCentres) {
  const ProbeOut r = probe(R"({"arena": "hall", "specimens": 0, "steps": [
    {"spawn": {"as": "a", "pos": [0, 0, 0]}},
    {"wait": 0.3},
    {"query": {"who": "a", "kind": "cover", "threat": [0, 1.6, 17]}}]})");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<nlohmann::json> q = results(r);
  ASSERT_EQ(q.size(), 1u);
  // The box made by a step in the test above was reported by its name, a string. Here the answer
  // must be an array of three coordinates.
  ASSERT_TRUE(q[0]["cover"].is_array());
  EXPECT_EQ(q[0]["cover"].size(), 3u);
}

// Steps are numbered from 0 and the valid spawn comes first, so each expected message speaks of
// step 1. The spawn also takes the name "a", which the query cases need and the duplicate name
// case collides with.
TEST(ZemroProbeCover, BadStepsStopTheScript) {
  struct Case {
    // Shown in the trace of a failing case, to tell which row of the table it was.
    const char* what;
    const char* step;
    const char* message;
  };
  const Case cases[] = {
      {"unknown kind", R"({"query": {"who": "a", "kind": "hide", "threat": [0, 1, 5]}})",
       "step 1: query: unknown query kind \"hide\""},
      {"no threat", R"({"query": {"who": "a", "kind": "cover"}})", "step 1: query: missing field \"threat\""},
      {"a field of another kind",
       R"({"query": {"who": "a", "kind": "path", "to": [1, 0, 0], "spot": [0, 0, 0]}})",
       "step 1: query: unknown field \"spot\""},
      {"nobody", R"({"query": {"who": "z", "kind": "taken", "spot": [0, 0, 0]}})",
       "step 1: query: no earlier step spawned \"z\""},
      {"negative limit", R"({"query": {"who": "a", "kind": "cover", "threat": [0, 1, 5], "max_d": -1}})",
       "step 1: query: field \"max_d\" must be between 0 and 10000"},
      {"flat box", R"({"cover": {"as": "w", "pos": [0, 0, 0], "size": [1, 0, 1]}})",
       "step 1: cover: field \"size\" must be above 0"},
      {"name taken", R"({"cover": {"as": "a", "pos": [0, 0, 0], "size": [1, 1, 1]}})",
       "step 1: cover: an earlier step made \"a\" already"},
      {"queries with a field", R"({"queries": {"who": "a"}})", "step 1: queries: unknown field \"who\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProbeOut r = probe(
        std::string(
            R"({"arena": "flat", "specimens": 0, "steps": [{"spawn": {"as": "a", "pos": [0, 0, 0]}}, )") +
        c.step + "]}");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Even the valid spawn at step 0 leaves no output, so the script is checked as a whole before
    // it starts.
    EXPECT_TRUE(r.out.empty()) << "nothing runs";
  }
}
