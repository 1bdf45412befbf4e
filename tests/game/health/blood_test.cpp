/*
 * Checks what the blood service announces to LAN peers and what it leaves in the world when there
 * is no host. In the first test each table row makes one call while a fresh hook records the kind
 * and arguments, which are then compared with the expected array entry by entry. The second test
 * makes effects with no hook set and looks at the result itself. Both work on the one shared
 * service from Blood::get(), so each clears it at its end.
 */
#include "game/health/blood.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

// Stands for a decal's network id, which counts on over the whole run.
constexpr int ANY_ID = -1;

struct Heard {
  std::string kind;
  nlohmann::json args;
};

// Captures what the service announces to LAN peers while it lives.
struct HostHook {
  std::vector<Heard> heard;
  HostHook() {
    // The lambda keeps a pointer to this object, so the hook must be taken away before `heard` is
    // destroyed; the destructor does that.
    Game::get().net_hook = [this](const std::string& kind, const nlohmann::json& args) {
      heard.push_back({kind, args});
    };
  }
  ~HostHook() { Game::get().net_hook = nullptr; }
};

TEST(Blood, EachOperationIsAnnouncedInItsKindsArgumentOrder) {
  Scene scene;
  auto* part = scene.root()->make_child<RigidBody>("Part");
  const ObjectId id = part->id();
  // nlohmann::json reads a list made only of pairs that start with a string as an object, so this
  // is an object with the key id, not an array.
  const nlohmann::json obj = {{"id", {id.index, id.generation}}};
  const glm::vec3 p(1, 2, 3), n(0, 1, 0), d(0, 0, -1);
  const nlohmann::json P = {1.0, 2.0, 3.0}, N = {0.0, 1.0, 0.0}, D = {0.0, 0.0, -1.0};
  Blood& b = Blood::get();
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* kind;  // null: not announced
    // Left empty where `kind` is null, since the loop moves on before reading it.
    nlohmann::json args;
  };
  const Case cases[] = {
      {"spray",
       [&] { b.spray(p, d, 6, 2.5f, 0.5f, 0.015f); },
       "spray",
       {P, D, 6, 2.5, 0.5, 0.015, true, 0.65}},
      {"drip", [&] { b.drip(p); }, "spray", {P, {0.0, -1.0, 0.0}, 1, 0.4, 0.3, 0.015, true, 0.65}},
      {"pour without a film", [&] { EXPECT_FALSE(b.pour(p, 3.0f)); }, nullptr, {}},
      {"smear without a film", [&] { EXPECT_FALSE(b.smear(part, p, p, 0.1f, d, 1.0f, 0.01f)); }, nullptr, {}},
      {"splat", [&] { b.splat(p, n, 0.2f); }, "splat", {P, N, 0.2, {0.0, 0.0, 0.0}, nullptr}},
      {"pool", [&] { b.pool(p, n, 1.5f, 4.0f); }, "pool", {P, N, 1.5, 4.0}},
      {"puddle", [&] { b.puddle(p, n, 0.5f); }, "puddle", {P, N, 0.5, ANY_ID}},
      {"wound", [&] { b.wound(part, p, n); }, "wound", {obj, P, N, 0.09}},
      {"run on a wall", [&] { b.run(part, p, n, d, 0.1f); }, nullptr, {}},
      {"run on a body", [&] { b.run(part, p, n, d, 0.1f, 2); }, "run", {obj, P, N, D, 0.1, ANY_ID}},
      {"hand print", [&] { b.hand_print(p, n, d, true, 0.9f, part); }, "hand", {P, N, D, true, 0.9, obj}},
      {"foot print", [&] { b.foot_print(p, n, d, false, 0.5f); }, "foot", {P, N, D, false, 0.5}},
      {"bullet hole", [&] { b.bullet_hole(p, n, nullptr); }, "hole", {P, N, nullptr}},
      {"scorch", [&] { b.scorch(p, n); }, "scorch", {P, N, 2.6, nullptr}},
      {"mist", [&] { b.mist(p, d); }, "mist", {P, D, 24, 3.0}},
      {"sparks", [&] { b.sparks(p, n); }, "sparks", {P, N}},
      {"wipe", [&] { b.wipe(p, p, 0.2f); }, nullptr, {}},
  };
  for (const Case& c : cases) {
    // One hook per row, so `heard` holds only what this row's call announced.
    HostHook host;
    c.call();
    if (!c.kind) {
      EXPECT_TRUE(host.heard.empty()) << c.what;
      continue;
    }
    // Must stop the test on failure, as the lines below index heard[0].
    ASSERT_EQ(host.heard.size(), 1u) << c.what;
    EXPECT_EQ(host.heard[0].kind, c.kind) << c.what;
    // Floats go out as floats: compare at their precision.
    const nlohmann::json got = nlohmann::json::parse(host.heard[0].args.dump());
    ASSERT_EQ(got.size(), c.args.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      // The float case comes first because 0.015f widened to double is not the literal 0.015: the
      // two differ by less than 1e-9, which passes the 1e-6 tolerance but would fail an exact
      // comparison. Objects such as the part's id reach the last branch and must match exactly.
      if (got[i].is_number_float())
        EXPECT_NEAR(got[i].get<double>(), c.args[i].get<double>(), 1e-6) << c.what << " #" << i;
      else if (got[i].is_array() && !got[i].empty() && got[i][0].is_number())
        for (size_t k = 0; k < got[i].size(); ++k)
          EXPECT_NEAR(got[i][k].get<double>(), c.args[i][k].get<double>(), 1e-6) << c.what << " #" << i;
      else if (c.args[i] == ANY_ID)
        EXPECT_GE(got[i].get<int>(), 1) << c.what << " #" << i;  // the next network id of a decal
      else
        EXPECT_EQ(got[i], c.args[i]) << c.what << " #" << i;
    }
  }
  // The service is shared, and the next test expects exactly one live decal.
  b.clear(false);
}

TEST(Blood, WithoutAHostNothingIsAnnouncedButEverythingIsMade) {
  Scene scene;
  Blood& b = Blood::get();
  ASSERT_FALSE(Game::get().has_net_hook());
  b.mist({0, 0, 0}, {0, 1, 0});
  auto* puddle = dynamic_cast<Node*>(b.puddle({0, 0, 0}, {0, 1, 0}, 0.4f));
  ASSERT_NE(puddle, nullptr);
  EXPECT_FALSE(puddle->has_meta("net_d"));  // no network id without a host
  // The puddle alone is counted: the mist before it adds no decal.
  EXPECT_EQ(b.live_decal_count(), 1);
  b.clear(false);
}

}  // namespace
