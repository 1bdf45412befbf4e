#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/probe_process.h"

namespace {
// Triangles per finish of each prop the script asks for, and each prop's "same" flags.
struct PropRun {
  std::map<std::string, std::map<std::string, int>> tris;
  std::map<std::string, std::vector<bool>> same;
  std::map<std::string, std::string> hash;
};

PropRun run_props(bool phone) {
  const std::string script = std::string(R"({"arena": "flat", "specimens": 0, "phone": )") +
                             (phone ? "true" : "false") +
                             R"(, "steps": [{"props": {"mesh": "pumpkin"}}, {"props": {"mesh": "fence_wood"}},
                               {"props": {"mesh": "pumpkin"}}, {"props": {"mesh": "tree_2"}}]})";
  std::vector<nlohmann::json> out;
  EXPECT_EQ(ProbeProcess::run(script, out), 0);
  PropRun r;
  for (const nlohmann::json& line : out) {
    if (!line.contains("props")) continue;
    const nlohmann::json& p = line["props"];
    const std::string name = p["name"];
    for (const nlohmann::json& s : p["surfaces"]) r.tris[name][s["finish"]] = s["triangles"];
    r.same[name].push_back(p["same"]);
    r.hash[name] = p["hash"];
  }
  return r;
}
}  // namespace

TEST(ZemroProbeProps, PhonesBuildTheSmallestBevelsPlain) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  const PropRun desk = run_props(false), phone = run_props(true);
  EXPECT_EQ(desk.same.at("pumpkin"), (std::vector<bool>{false, true}));
  // The pumpkin's two stem blocks and three teeth lose their chamfers on a phone: 44 to 12
  // triangles each; its face still glows.
  EXPECT_EQ(desk.tris.at("pumpkin").at("matte") - phone.tris.at("pumpkin").at("matte"), 5 * (44 - 12));
  EXPECT_GT(phone.tris.at("pumpkin").at("glow"), 0);
  // The fence's posts (6 mm) and rails (5 mm) keep theirs; its 24 picket pieces (3 mm) do not.
  EXPECT_EQ(phone.tris.at("fence_wood").at("wood"), 4 * 44 + 24 * 12);
  EXPECT_EQ(desk.tris.at("fence_wood").at("wood"), 4 * 44 + 24 * 44);
  // A tree is the same from run to run.
  EXPECT_EQ(desk.hash.at("tree_2"), run_props(false).hash.at("tree_2"));
}
