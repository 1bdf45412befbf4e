// The host's effect stream on its own: the entries that announcements become, the pours merged
// per cell, the growth kept at its latest value, and the slices of the flush by count and size.
#include "game/lan/lan_fx_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "game/health/blood.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

using Json = nlohmann::json;

glm::vec3 vec(const Json& v) {
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

/// The encoded size of a slice as it goes over the wire: the call's id byte, then its arguments.
size_t wire_size(const Json& slice) {
  return 1 + Json::to_msgpack(Json::array({slice})).size();
}

std::vector<size_t> counts(const std::vector<Json>& slices) {
  std::vector<size_t> n;
  for (const Json& s : slices) n.push_back(s.size());
  return n;
}

Json bins(float v) {
  Json b = Json::array();
  for (int i = 0; i < 24; ++i) b.push_back(v + 0.01f * float(i));
  return b;
}

}  // namespace

TEST(LanFxStream, EncodedSizesAreTheWiresOwn) {
  const std::vector<Json> values = {nullptr,
                                    true,
                                    0,
                                    127,
                                    128,
                                    255,
                                    256,
                                    65535,
                                    65536,
                                    4294967296ull,
                                    -1,
                                    -32,
                                    -33,
                                    -128,
                                    -129,
                                    -40000,
                                    -3000000000ll,
                                    0.5,
                                    0.1,
                                    1e40,
                                    std::string(31, 'a'),
                                    std::string(32, 'a'),
                                    std::string(300, 'a'),
                                    Json::array(),
                                    Json::array({1, 2, 3}),
                                    Json(std::vector<int>(16, 1)),
                                    Json::object({{"k", 1}, {"key", "v"}}),
                                    Json::binary({1, 2, 3}),
                                    Json::array({"kblood", 7, bins(0.2f), bins(0.4f)})};
  for (const Json& v : values)
    EXPECT_EQ(LanFxStream::encoded_size(v), Json::to_msgpack(v).size()) << v.dump();
}

TEST(LanFxStream, PoursMergePerCellAndGrowthKeepsItsLatestValueAtTheEnd) {
  LanFxStream fx;
  // Twenty half-millilitre pours in one 5 cm cell, and one in the next cell along x.
  for (int i = 0; i < 20; ++i)
    fx.announce("pour", Json::array({Json::array({1.01 + 0.001 * i, 0.0, 2.02}), 0.5, 0.04 + 0.001 * i}));
  fx.announce("pour", Json::array({Json::array({1.06, 0.0, 2.02}), 2.0, 0.05}));
  // A puddle grown three times, a run grown once.
  fx.announce("puddle", Json::array({Json::array({0, 0, 0}), Json::array({0, 1, 0}), 0.2, 7}));
  for (double s : {0.3, 0.4, 0.5}) fx.announce("dsize", Json::array({7, s}));
  fx.announce("dlen", Json::array({8, 0.1}));
  EXPECT_EQ(fx.pending(), 1u);
  EXPECT_EQ(fx.pour_cells(), 2u);
  EXPECT_EQ(fx.growth(), 2u);

  const std::vector<Json> slices = fx.flush();
  ASSERT_EQ(slices.size(), 1u);
  const Json& s = slices[0];
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0][0], "puddle") << "the puddle goes before its growth";
  EXPECT_EQ(s[1][0], "pour");
  EXPECT_LT(glm::distance(vec(s[1][1]), glm::vec3(1.01f, 0.0f, 2.02f)), 1e-6f) << "the first pour's place";
  EXPECT_NEAR(s[1][2].get<double>(), 10.0, 1e-5);
  EXPECT_NEAR(s[1][3].get<double>(), 0.04, 1e-6) << "the first pour's radius";
  EXPECT_NEAR(s[2][2].get<double>(), 2.0, 1e-6);
  EXPECT_EQ(s[3], Json::array({"dsize", 7, 0.5}));
  EXPECT_EQ(s[4], Json::array({"dlen", 8, 0.1}));

  // The next interval starts empty.
  EXPECT_EQ(fx.pending() + fx.pour_cells() + fx.growth(), 0u);
  EXPECT_TRUE(fx.flush().empty());
}

TEST(LanFxStream, CellsFollowTheFloorOfThePositionNotItsRounding) {
  LanFxStream fx;
  // -0.01 and 0.01 lie in the cells -1 and 0; 0.049 and 0.0 share cell 0.
  for (double x : {-0.01, 0.01, 0.049, 0.0})
    fx.announce("pour", Json::array({Json::array({x, 0.0, 0.0}), 1.0, 0.05}));
  EXPECT_EQ(fx.pour_cells(), 2u);
}

TEST(LanFxStream, SlicesHoldSixteenEntriesAndStayUnderTheirByteBound) {
  LanFxStream fx;
  for (int i = 0; i < 35; ++i)
    fx.announce("sparks", Json::array({Json::array({i, 0, 0}), Json::array({0, 1, 0})}));
  std::vector<Json> slices = fx.flush();
  EXPECT_EQ(counts(slices), (std::vector<size_t>{16, 16, 3}));
  EXPECT_EQ(slices[1][0][1][0], 16) << "in the order of the announcements";

  // Sixteen entries as large as blade blood's would be several kilobytes in one packet.
  LanFxStream host([](uint32_t, Json) { return true; });
  Json wide_args = Json::array({Json::array({1, 0, 0}), Json::array({0, 1, 0})});
  for (int i = 0; i < 300; ++i) wide_args.push_back(0.1 * i);
  for (int i = 0; i < 16; ++i) host.announce("blade_drip", Json::array({i, bins(0.2f), bins(0.4f)}));
  host.announce("wide", wide_args);  // one entry larger than a slice's bound
  host.announce("sparks", Json::array({Json::array({0, 0, 0}), Json::array({0, 1, 0})}));
  slices = host.flush();
  size_t entries = 0, alone = 0;
  for (const Json& s : slices) {
    entries += s.size();
    if (s.size() == 1 && s[0][0] == "wide") {
      ++alone;
      EXPECT_GT(wire_size(s), LanFxStream::FX_BYTES);
      continue;
    }
    EXPECT_LE(wire_size(s), LanFxStream::FX_BYTES);
    EXPECT_EQ(LanFxStream::packet_size(s.size(), LanFxStream::encoded_size(s) - 1), wire_size(s));
  }
  EXPECT_EQ(entries, 18u);
  EXPECT_EQ(alone, 1u) << "the large entry goes alone";
  EXPECT_GT(slices.size(), 3u);
}

TEST(LanFxStream, MarksTravelInTheirBodysFrameOrInWorldTermsWithoutOne) {
  Scene scene;
  auto* crate = scene.root()->add_child(std::make_unique<RigidBody>("Crate"));
  crate->set_meta("net_id", int64_t(12));
  crate->set_global_transform(
      Transform3D(Basis::from_axis_angle({0, 1, 0}, glm::half_pi<float>()), glm::vec3(5.0f, 1.0f, 0.0f)));
  auto* stranger = scene.root()->add_child(std::make_unique<RigidBody>("Stranger"));
  const Json on_crate = Blood::object_arg(crate), unknown = Blood::object_arg(stranger);

  LanFxStream fx;
  fx.announce("hole", Json::array({Json::array({5.0, 1.5, -0.5}), Json::array({1, 0, 0}), on_crate}));
  fx.announce("hole", Json::array({Json::array({3.0, 0.0, 4.0}), Json::array({0, 1, 0}), unknown}));
  fx.announce("hole", Json::array({Json::array({3.0, 0.0, 4.0}), Json::array({0, 1, 0}), nullptr}));
  fx.announce("wound", Json::array({unknown, Json::array({0, 1, 0}), Json::array({0, 0, 1}), 0.09}));
  fx.announce("run", Json::array({nullptr, Json::array({0, 1, 0}), Json::array({0, 0, 1}),
                                  Json::array({0, -1, 0}), 0.02, 3}));
  fx.announce("flash", Json::array({unknown}));
  fx.announce("smear", Json::array({on_crate, Json::array({5, 1, 0}), Json::array({5, 1, 1}), 0.05,
                                    Json::array({0, 0, 1}), 0.2, 0.008}));
  fx.announce("swing", Json::array({on_crate, "side"}));
  fx.announce("boom", Json::array({Json::array({1, 2, 3})}));
  fx.announce("later_kind", Json::array({1, "x"}));
  const std::vector<Json> slices = fx.flush();
  ASSERT_EQ(slices.size(), 1u);
  const Json& s = slices[0];
  ASSERT_EQ(s.size(), 7u) << "the wound, the run and the flash of bodies no peer knows are dropped";

  // In the crate's frame: 0.5 m up, and 0.5 m along -z of the world is +x of the turned crate.
  EXPECT_EQ(s[0][1], Json::array({12, ""}));
  EXPECT_LT(glm::distance(vec(s[0][2]), glm::vec3(0.5f, 0.5f, 0.0f)), 1e-5f);
  EXPECT_LT(glm::distance(vec(s[0][3]), glm::vec3(0.0f, 0.0f, 1.0f)), 1e-5f);
  EXPECT_EQ(s[0][4], 0.0) << "a hole carries no size";
  // A collider that is not replicated, and none, leave the hole in world terms.
  for (int i : {1, 2}) {
    EXPECT_EQ(s[size_t(i)][1], Json::array());
    EXPECT_LT(glm::distance(vec(s[size_t(i)][2]), glm::vec3(3.0f, 0.0f, 4.0f)), 1e-6f);
  }
  // A smear names its body but stays in world terms; a swing keeps the id alone.
  EXPECT_EQ(s[3][0], "smear");
  EXPECT_EQ(s[3][1], Json::array({12, ""}));
  EXPECT_LT(glm::distance(vec(s[3][2]), glm::vec3(5.0f, 1.0f, 0.0f)), 1e-6f);
  EXPECT_EQ(s[4], Json::array({"swing", 12, "side"}));
  EXPECT_EQ(s[5], Json::array({"boom", Json::array({1, 2, 3})}));
  EXPECT_EQ(s[6], Json::array({"later_kind", 1, "x"}));
}

TEST(LanFxStream, ACutIsRecordedOnThePiecesEntityInTheCutBodysFrame) {
  Scene scene;
  auto* body = scene.root()->add_child(std::make_unique<RigidBody>("Arm"));
  body->set_meta("net_id", int64_t(4));
  body->set_global_transform(Transform3D(glm::vec3(0.0f, 1.0f, 0.0f)));
  auto* piece = scene.root()->add_child(std::make_unique<RigidBody>("Piece"));
  piece->set_meta("net_id", int64_t(9));
  auto* loose = scene.root()->add_child(std::make_unique<RigidBody>("Loose"));

  std::vector<std::pair<uint32_t, Json>> recorded;
  LanFxStream fx([&](uint32_t id, Json cut) {
    recorded.emplace_back(id, std::move(cut));
    return true;
  });
  const Json axis = Json::array({Json::array({0, 0, 0}), Json::array({0, 1, 0})});
  // The plane y = 1.2 of the world is y = 0.2 of the body; the keep point 1 m below is 1 m below.
  fx.announce("cut", Json::array({Blood::object_arg(body), Json::array({0, 1, 0, 1.2}),
                                  Json::array({0, 0.5, 0}), Blood::object_arg(piece), axis}));
  // Into a piece the peers do not know, or from a body they do not: nothing.
  fx.announce("cut", Json::array({Blood::object_arg(body), Json::array({0, 1, 0, 1.2}),
                                  Json::array({0, 0.5, 0}), Blood::object_arg(loose), axis}));
  fx.announce("cut", Json::array({Blood::object_arg(loose), Json::array({0, 1, 0, 1.2}),
                                  Json::array({0, 0.5, 0}), Blood::object_arg(piece), axis}));
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].first, 9u);
  const Json& cut = recorded[0].second;
  EXPECT_EQ(cut[0], Json::array({4, ""}));
  EXPECT_NEAR(cut[1][3].get<double>(), 0.2, 1e-6);
  EXPECT_LT(glm::distance(vec(cut[2]), glm::vec3(0.0f, -0.5f, 0.0f)), 1e-6f);
  EXPECT_EQ(cut[3], axis);
  EXPECT_EQ(fx.cuts(), 1u);
  EXPECT_EQ(fx.pending(), 0u) << "a cut is no entry of its own";
}
