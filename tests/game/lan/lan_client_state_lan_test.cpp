// The client's own player, the slow state and the host's events against a wire peer serving
// as host on 127.0.0.1: what reaches the player, the hidden heads, the players list and the
// name tags, the arena bodies the host no longer has, and what a broken host may send.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/lan/lan_puppet.h"
#include "game/lan/lan_slow_state.h"
#include "game/modes/level.h"
#include "game/player/player_inspector.h"
#include "game/shell/hud.h"
#include "lan_client_fixture.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/label_3d.h"
#include "platform/ui/label.h"

namespace {

using Json = nlohmann::json;

// Fixture for the tests here: a client already joined to the wire host, its player in `p`, and
// helpers that build puppets and player states. Input reaches the client in two ways: `hear` sends
// it through the session, while direct calls such as `client->on_me` skip the wire and take effect
// before they return.
class OwnState : public ClientMatch {
 protected:
  // The base opens first, as `open()` and `main` belong to it. A fatal failure in SetUp keeps
  // gtest from running the test body, so the tests use `p` without a check of their own.
  void SetUp() override {
    ClientMatch::SetUp();
    ASSERT_NE(open(), nullptr);
    p = main->player;
  }

  /// A puppet of the host's ragdoll `id`, standing at `x` m along X.
  LanPuppet* puppet(uint32_t id, float x = 0.0f) {
    // One flat list holds the transforms of the parts back to back, in the same order as `names`.
    std::vector<float> xf;
    std::vector<std::string> names;
    for (int part = 0; part < RagdollBody::PART_COUNT; ++part) {
      // Parts are stacked 0.1 m apart so that none coincide: part 0 sits at y = 0.2, part 15 at y
      // = 1.7.
      const std::vector<float> b = at({x, 0.2f + 0.1f * float(part), -3.0f});
      xf.insert(xf.end(), b.begin(), b.end());
      names.push_back(RagdollBody::PART_NAMES[size_t(part)]);
    }
    // A direct call, so the entity can be looked up right after it. The mask 0xFFFF has sixteen
    // bits set, one for each part.
    client->on_spawn(Json::array({{{"t", "rd"},
                                   {"id", id},
                                   {"xf", xf},
                                   {"mask", 0xFFFF},
                                   {"names", names},
                                   {"npc", false},
                                   {"look", Json::object()}}}));
    // Null comes back both when the client has no such entity and when its node is not a
    // LanPuppet.
    const LanClient::Entity* e = client->entity(id);
    return e ? dynamic_cast<LanPuppet*>(e->node.get()) : nullptr;
  }
  /// A player state as an honest host sends it, with `change` applied.
  static Json state(const std::function<void(Json&)>& change = {}) {
    // The baseline is a living player with gun kind 2 and five rounds. As the checks below show,
    // `h` is health, `rt` the time to respawn, `c` the gun, `a` its rounds, `r` reloading, `cy`
    // the cycle, `g` grenades, `sh` shake, `m` the katana and `cw` the respawn wait. An id of 0 is
    // accepted without any entity behind it.
    Json s = {{"h", 80.0},   {"d", false}, {"rt", 0.0},  {"c", 2},       {"a", 5},    {"b", Json::object()},
              {"r", 0.0},    {"cy", 0.0},  {"g", 1},     {"c4", 1},      {"sh", 0.0}, {"body", 0},
              {"corpse", 0}, {"gun", 0},   {"m", false}, {"pulse", 0.0}, {"cw", 30.0}};
    if (change) change(s);
    return s;
  }
  /// Sends `call` from the wire host and waits until the client has taken it.
  void hear(const char* call, const Json& args) {
    // The count is taken before the send, so the wait ends on a delivery that came after it. The
    // ASSERT below leaves just this helper on a timeout; the calling test is marked failed but
    // runs on.
    const uint64_t before = session->calls().delivered();
    host->send(call, args, peer);
    ASSERT_TRUE(pump([&] { return session->calls().delivered() > before; })) << call;
  }
  // The call's arguments are a list with the record as its one element, whereas `client->on_me`
  // takes the bare record.
  void hear_state(const Json& s) { hear(LanCalls::ME, Json::array({s})); }

  Player* p = nullptr;
};

// Counts the arena's rigid bodies that are staying: one queued for deletion is still among the
// children but is left out.
size_t arena_bodies(const Level& level) {
  size_t n = 0;
  for (const auto& c : level.children())
    if (dynamic_cast<RigidBody*>(c.get()) && !c->is_queued_for_deletion()) ++n;
  return n;
}

}  // namespace

// ---- the own player ------------------------------------------------------------------------

TEST_F(OwnState, TheHostsWordReachesThePlayerAndTheHeadsFollowTheOwnBodies) {
  LanPuppet* first = puppet(3);
  LanPuppet* second = puppet(4, 2.0f);
  // The gun has to exist on the client before a state names it as `gun`: it is the one extra entry
  // in `net_rids` checked below.
  client->on_spawn(
      Json::array({{{"t", "gun"}, {"id", 5}, {"xf", at({0, 1, -3})}, {"mask", 1}, {"kind", 2}}}));
  ASSERT_TRUE(first && second && client->entity(5));
  EXPECT_FLOAT_EQ(client->respawn_wait(), LanClient::UNKNOWN_WAIT) << "before the first state";

  // Each value differs from the baseline, so a key that is not applied shows. Grenades go to 0
  // while `c4` stays 1, which would also reveal the two being swapped.
  hear_state(state([](Json& s) {
    s["body"] = 3;
    s["gun"] = 5;
    s["h"] = 64.5;
    s["r"] = 1.25;
    s["cy"] = 0.5;
    s["g"] = 0;
    s["sh"] = 0.4;
    s["pulse"] = 0.75;
    s["cw"] = 12.5;
  }));
  EXPECT_FLOAT_EQ(p->health(), 64.5f);
  EXPECT_FALSE(p->dead());
  EXPECT_EQ(p->current(), 2);
  EXPECT_EQ(p->ammo()[2], 5);
  EXPECT_FLOAT_EQ(p->reloading(), 1.25f);
  EXPECT_FLOAT_EQ(p->cycle(), 0.5f);
  EXPECT_EQ(p->grenades(), 0);
  EXPECT_EQ(p->c4s(), 1);
  EXPECT_GE(p->shake(), 0.3f) << "the host's shake, decaying here";
  EXPECT_FLOAT_EQ(client->respawn_wait(), 12.5f);
  EXPECT_EQ(p->net_body(), first);
  EXPECT_FLOAT_EQ(first->pulse(), 0.75f);
  // Its own traces pass through the body's sixteen parts and the gun.
  EXPECT_EQ(p->net_rids().size(), size_t(RagdollBody::PART_COUNT) + 1);
  EXPECT_TRUE(first->head_hidden());
  EXPECT_FALSE(second->head_hidden());

  // The same gun again leaves the aim and a larger shake of its own alone; the katana drawn
  // starts the aim over.
  PlayerInspector::ads(*p) = 0.6f;
  PlayerInspector::shake(*p) = 0.9f;
  // Called directly so that no pumping comes between setting aim and shake and reading them back;
  // shake decays with time. The larger shake wins: 0.9 here against the host's 0.4.
  client->on_me(state([](Json& s) {
    s["body"] = 3;
    s["sh"] = 0.4;
  }));
  EXPECT_FLOAT_EQ(p->ads(), 0.6f);
  EXPECT_FLOAT_EQ(p->shake(), 0.9f);
  client->on_me(state([](Json& s) {
    s["body"] = 3;
    s["m"] = true;
  }));
  EXPECT_TRUE(p->melee_on());
  EXPECT_EQ(p->ads(), 0.0f);

  // A voluntary respawn: the new body's head is hidden, the old one, still there, shows its own.
  hear_state(state([](Json& s) { s["body"] = 4; }));
  EXPECT_TRUE(second->head_hidden());
  EXPECT_FALSE(first->head_hidden());
  EXPECT_EQ(p->net_body(), second);
  // The list holds exactly one id: taking on body 4 also removed 3 from it.
  EXPECT_EQ(client->hidden_heads(), std::vector<uint32_t>{4});

  client->request_respawn();
  EXPECT_TRUE(pump([&] { return host->first(LanCalls::RESPAWN) != nullptr; }));
}

TEST_F(OwnState, DeadTheViewStaysInTheCorpseTheCountdownShowsAndRespawnWaitsUnknown) {
  LanPuppet* corpse = puppet(3);
  ASSERT_NE(corpse, nullptr);
  // Two states in a row show the countdown moving on for a player who is already dead: 2.4 s reads
  // as "back in 3", 1.2 s as "back in 2". Rounding up leaves room for the little time that passes
  // before the check.
  for (double rt : {2.4, 1.2}) {
    // `body` keeps its baseline 0 and just `corpse` names the puppet, so the view has to come from
    // the corpse id.
    hear_state(state([rt](Json& s) {
      s["d"] = true;
      s["h"] = 0.0;
      s["rt"] = rt;
      s["corpse"] = 3;
      s["g"] = 0;
      s["c4"] = 0;
      s["cw"] = 999.0;
    }));
    scene.step();
    EXPECT_TRUE(p->dead());
    EXPECT_EQ(p->net_body(), corpse) << "the view stays in its corpse";
    EXPECT_TRUE(corpse->head_hidden());
    EXPECT_TRUE(p->net_rids().empty()) << "a corpse is no own body to shoot through";
    EXPECT_FLOAT_EQ(client->respawn_wait(), 999.0f);
    EXPECT_EQ(main->hud->death_label()->text(),
              std::string(Hud::DEATH_TEXT) + "\nback in " + std::to_string(int(std::ceil(rt))));
  }
  // Back in a new body: the corpse left behind shows its head again.
  LanPuppet* fresh = puppet(6, 2.0f);
  // The baseline brings `d` back to false and `corpse` to 0, so this one state both revives the
  // player and lets go of the corpse.
  hear_state(state([](Json& s) { s["body"] = 6; }));
  EXPECT_FALSE(corpse->head_hidden());
  EXPECT_TRUE(fresh->head_hidden());
  EXPECT_FALSE(p->dead());
}

// ---- the slow state ------------------------------------------------------------------------

TEST_F(OwnState, TheSlowStateReachesThePuppetsTheListAndTheTags) {
  LanPuppet* bot = puppet(3);
  // A "pl" entity carries two transforms in one flat list, here one at the ground and one 1.6 m
  // above it.
  std::vector<float> two = at({0, 0, 0});
  for (float v : at({0, 1.6f, 0})) two.push_back(v);
  client->on_spawn(Json::array(
      {{{"t", "pl"}, {"id", 7}, {"xf", two}, {"mask", 1}, {"peer", 1}, {"name", "ANN"}, {"color", 0}}}));
  const LanClient::Entity* ann = client->entity(7);
  ASSERT_TRUE(bot && ann && ann->tag.get());
  // Every part starts whole at 1.0; the two changed below prove that values land on the part they
  // are named for, including the special value GONE.
  Json parts = Json::object();
  for (const char* name : RagdollBody::PART_NAMES) parts[name] = 1.0;
  parts["head"] = 0.25;
  parts["l_hand"] = PartConditionMap::GONE;
  const Json tele = {{"id", 4}, {"state", "DOWN"}, {"blood", 61.0}, {"wounds", {"CHEST - MINOR BLEED"}}};
  // `k` maps an id, written as text because JSON keys are strings, to a list of state, conscious
  // flag, readout and part conditions; state 3 is DOWN. A player is a name, a number and two
  // flags, both set for ANN, who is therefore shown as host and as dead.
  const Json slow = {{"k", {{"3", {3, false, tele, parts}}}},
                     {"players", {{"ANN", 0, true, true}, {"BEA", 2, false, false}}},
                     {"kb", Json::object()}};
  hear(LanCalls::SLOW, Json::array({slow}));
  EXPECT_EQ(bot->state(), RagdollBody::State::DOWN);
  EXPECT_FALSE(bot->conscious());
  EXPECT_EQ(bot->telemetry(), tele);
  EXPECT_FLOAT_EQ(bot->part_conditions().of("head"), 0.25f);
  EXPECT_EQ(bot->part_conditions().of("l_hand"), PartConditionMap::GONE);
  char net[32];
  // The delay is measured on the live connection, so the expected line is built from the client's
  // own figure: 0.0124 s would read "NET  12 ms".
  std::snprintf(net, sizeof net, "NET  %d ms", int(std::lround(client->delay() * 1000.0)));
  EXPECT_EQ(main->hud->lan_players->text(), std::string("PLAYERS 2\nANN  (HOST)  - DEAD\nBEA\r\n") + net);
  EXPECT_FALSE(client->entity(7)->alive) << "ANN is dead by the list";
  EXPECT_EQ(client->refused_state().slow, 0u);
}

// ---- events --------------------------------------------------------------------------------

TEST_F(OwnState, EventsReachTheLogThePlayersSignalsAndTheArena) {
  std::vector<std::string> lines;
  Game::get().logged.connect(&scene, [&](const std::string& line) { lines.push_back(line); });
  std::vector<bool> hits;
  std::vector<float> hurts;
  p->hit_confirmed.connect(&scene, [&](bool killed) { hits.push_back(killed); });
  p->damaged.connect(&scene, [&](float amount) { hurts.push_back(amount); });

  // An event is a list of two: its kind, then the list of that kind's arguments.
  hear(LanCalls::EVENT, Json::array({"log", {"BOB killed a ZEMRO"}}));
  hear(LanCalls::EVENT, Json::array({"hit", {true}}));
  hear(LanCalls::EVENT, Json::array({"hurt", {12.5}}));
  // Read right before "fired", so that the change checked below is not owed to the earlier "hurt"
  // or "hit".
  const glm::vec2 recoil = p->recoil();
  hear(LanCalls::EVENT, Json::array({"fired", Json::array()}));
  EXPECT_EQ(lines.back(), "BOB killed a ZEMRO");
  EXPECT_EQ(hits, std::vector<bool>{true});
  EXPECT_EQ(hurts, std::vector<float>{12.5f});
  EXPECT_NE(p->recoil(), recoil) << "one's own shot kicks the view";

  // "level" [0, 2]: of the arena's bodies only the first and the third stay.
  Level* level = main->level;
  // Collected in child order, which is the order the indices of a "level" event count in.
  std::vector<RigidBody*> bodies;
  for (const auto& c : level->children())
    if (auto* b = dynamic_cast<RigidBody*>(c.get())) bodies.push_back(b);
  // Five bodies are needed so that index 4 exists: index 1 is a gap between the kept ones, index 4
  // lies past the last one listed, and both must go.
  ASSERT_GE(bodies.size(), 5u);
  // Handles rather than the raw pointers, because two of these bodies are destroyed below; a
  // handle then yields null instead of dangling.
  const Handle<RigidBody> kept0(bodies[0]), gone1(bodies[1]), kept2(bodies[2]), gone4(bodies[4]);
  hear(LanCalls::EVENT, Json::array({"level", Json::array({0, 2})}));
  scene.step();
  EXPECT_TRUE(kept0.get() && kept2.get());
  EXPECT_FALSE(gone1.get() || gone4.get());
  EXPECT_EQ(arena_bodies(*level), 2u);
  EXPECT_EQ(client->refused_state().events, 0u);
}

// ---- a broken host -------------------------------------------------------------------------

TEST_F(OwnState, BadInputIsDroppedAndCountedAndNeverReachesThePlayer) {
  // Health is set to 50 while the baseline says 80, so a refused state that was applied even in
  // part would move it.
  hear_state(state([](Json& s) { s["h"] = 50.0; }));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Whole states refused.
  const std::vector<std::pair<const char*, std::function<void(Json&)>>> refused_states = {
      {"a gun kind beyond the six", [](Json& s) { s["c"] = 6; }},
      {"a negative gun kind", [](Json& s) { s["c"] = -1; }},
      {"a gun kind that is no whole number", [](Json& s) { s["c"] = 1.5; }},
      {"a NaN health", [nan](Json& s) { s["h"] = nan; }},
      {"an infinite shake", [](Json& s) { s["sh"] = INFINITY; }},
      {"a text for a wait", [](Json& s) { s["cw"] = "soon"; }},
      {"a missing key", [](Json& s) { s.erase("rt"); }},
      {"an id that is no whole number", [](Json& s) { s["body"] = 3.5; }},
      {"a negative id", [](Json& s) { s["gun"] = -2; }},
      {"an id beyond 32 bits", [](Json& s) { s["corpse"] = 1ll << 33; }},
      {"rounds that are no whole number", [](Json& s) { s["a"] = 2.5; }},
  };
  uint64_t n = 0;
  // Each state is honest but for one key, and the counter must rise by exactly one each time.
  // Direct calls matter here: nlohmann writes NaN and infinity as null in JSON text. The id 1 <<
  // 33 would become 0, an acceptable id, if it were cut to 32 bits.
  for (const auto& [what, change] : refused_states) {
    client->on_me(state(change));
    EXPECT_EQ(client->refused_state().states, ++n) << what;
    EXPECT_FLOAT_EQ(p->health(), 50.0f) << what;
  }
  client->on_me(Json::array({1, 2}));
  EXPECT_EQ(client->refused_state().states, ++n) << "a list for a record";

  // Numbers beyond their ranges are clamped; a build that is none keeps the build.
  const GunBuild build = p->weapon_build(2);
  // Unlike a wrong type, a number of the right type outside its range does not cost the whole
  // state: the refusal count stays at `n`. For example, health 250 becomes 100 and a wait of -4
  // becomes 0. The bad build is ignored by itself.
  client->on_me(state([](Json& s) {
    s["h"] = 250.0;
    s["rt"] = -4.0;
    s["cw"] = 1e9;
    s["sh"] = 40.0;
    s["r"] = 1e6;
    s["a"] = 100000;
    s["g"] = -1;
    s["c4"] = 500;
    s["b"] = {{"sight", 7}};
  }));
  EXPECT_EQ(client->refused_state().states, n);
  EXPECT_FLOAT_EQ(p->health(), 100.0f);
  EXPECT_FLOAT_EQ(p->respawn_t(), 0.0f);
  EXPECT_FLOAT_EQ(client->respawn_wait(), 999.0f);
  EXPECT_FLOAT_EQ(p->shake(), 1.5f);
  EXPECT_FLOAT_EQ(p->reloading(), 60.0f);
  EXPECT_EQ(p->ammo()[2], 999);
  EXPECT_EQ(p->grenades(), 0);
  EXPECT_EQ(p->c4s(), 99);
  EXPECT_EQ(p->weapon_build(2), build);

  // Slow-state entries, each dropped alone.
  puppet(3);
  Json parts = Json::object();
  for (const char* name : RagdollBody::PART_NAMES) parts[name] = 1.0;
  // A valid entry, used below under a bad key, so that the key is the one possible reason for its
  // refusal.
  const Json good = {0, true, {{"blood", 90.0}}, parts};
  Json bad_parts = parts;
  bad_parts["head"] = 1.5;
  // Each entry breaks one thing in the order state, flag, readout, parts. The flag must be a real
  // boolean: the number 1 does not pass for true.
  const std::vector<std::pair<const char*, Json>> bad_k = {
      {"a state beyond DEAD", {6, true, Json::object(), parts}},
      {"no flag", {0, 1, Json::object(), parts}},
      {"a readout that is no record", {0, true, "FINE", parts}},
      {"a part beyond whole", {0, true, Json::object(), bad_parts}},
      {"three values", {0, true, Json::object()}},
  };
  uint64_t slow = client->refused_state().slow;
  for (const auto& [what, entry] : bad_k) {
    // `players` and `kb` are empty but well formed, so the one added refusal can come from nothing
    // but the `k` entry.
    client->on_slow({{"k", {{"3", entry}}}, {"players", Json::array()}, {"kb", Json::object()}});
    EXPECT_EQ(client->refused_state().slow, ++slow) << what;
    EXPECT_EQ(dynamic_cast<LanPuppet*>(client->entity(3)->node.get())->state(), RagdollBody::State::STAND)
        << what;
  }
  // The key must be a plain decimal number; "0x3" is not read as 0 or as 3.
  client->on_slow({{"k", {{"0x3", good}}}, {"players", Json::array()}, {"kb", Json::object()}});
  EXPECT_EQ(client->refused_state().slow, ++slow) << "an id key that is no number";

  // A readout keeps only its known keys, cleaned and cut.
  const Json wild = {{"state", std::string("DOWN\n\x1b[2J") + std::string(100, 'X')},
                     {"wounds", Json(std::vector<std::string>(40, "CHEST"))},
                     {"blood", "lots"},
                     {"script", "rm -rf"}};
  // A record always yields a readout here, however bad its fields; compare the text "FINE" above,
  // which refused the entry.
  const Json kept = *LanSlowState::clean_telemetry(wild);
  EXPECT_EQ(kept["state"].get<std::string>().size(), LanSlowState::TEXT_CHARS);
  EXPECT_EQ(kept["state"].get<std::string>().find_first_of("\n\x1b"), std::string::npos);
  EXPECT_EQ(kept["wounds"].size(), LanSlowState::LIST_ENTRIES);
  // Two different reasons: `blood` is a known key but holds text instead of a number, `script` is
  // no known key at all.
  EXPECT_FALSE(kept.contains("blood"));
  EXPECT_FALSE(kept.contains("script"));

  // The players list: at most eight, names cleaned, bad entries dropped.
  Json players =
      Json::array({{"ANN\n  (HOST)", 0, false, true}, {"", 1, false, false}, {"X", 99, false, false}});
  for (int i = 0; i < 10; ++i) players.push_back({"P" + std::to_string(i), 1, false, false});
  const LanSlowState read = *LanSlowState::from_json({{"players", players}});
  // Thirteen entries go in. The empty name and the number 99 are dropped as bad, leaving eleven;
  // eight fit and the other three count as dropped too, hence 2 + 3 below.
  ASSERT_EQ(read.players.size(), LanSlowState::MAX_PLAYERS);
  EXPECT_EQ(read.players[0].name, "ANN  (HOST)");
  EXPECT_EQ(read.dropped, 2u + 3u);
  // Blade blood of a wrong length is no blood; its numbers clamp.
  Json blood(std::vector<double>(24, 2.0));
  // Each id maps to a pair of lists, and 24 numbers is the accepted length. Entry 5 clamps 2.0 to
  // 1.0. Entry 6 stays, but its three numbers are ignored, so the first reads 0 rather than 0.5.
  // Entry 7 is no pair and is the one counted as dropped.
  const LanSlowState blades = *LanSlowState::from_json(
      {{"kb", {{"5", {blood, blood}}, {"6", {Json(std::vector<double>(3, 0.5)), blood}}, {"7", "red"}}}});
  EXPECT_EQ(blades.kb.at(5).blood[0], 1.0f);
  EXPECT_EQ(blades.kb.at(6).blood[0], 0.0f);
  EXPECT_EQ(blades.dropped, 1u);

  // Events: only the five kinds, each of its shape.
  Level* level = main->level;
  const size_t bodies = arena_bodies(*level);
  // The last case lists one index more than there are bodies. Had it been obeyed, just body 0
  // would remain, which the body count after the loop would show.
  const std::vector<std::pair<const char*, Json>> bad_events = {
      {"teleport", Json::array({1})}, {"log", Json::array({3})},
      {"hit", Json::array({"yes"})},  {"hurt", Json::array({nan})},
      {"hurt", Json::array({250.0})}, {"fired", Json::array({1})},
      {"level", Json::array({0.5})},  {"level", Json(std::vector<int>(bodies + 1, 0))},
  };
  uint64_t events = 0;
  for (const auto& [kind, args] : bad_events) {
    client->on_event(kind, args);
    EXPECT_EQ(client->refused_state().events, ++events) << kind << " " << args.dump();
  }
  scene.step();
  EXPECT_EQ(arena_bodies(*level), bodies);
  // A log line loses what could forge a line of its own and is cut to 160 characters.
  std::vector<std::string> lines;
  // Connected after the refused events, so `lines` holds nothing but what the next call logs.
  Game::get().logged.connect(&scene, [&](const std::string& line) { lines.push_back(line); });
  // The text is 319 characters long, 318 without its line break, so it is well past the limit and
  // must be cut.
  client->on_event("log", Json::array({"BOB\nYOU WERE KICKED" + std::string(300, '!')}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find('\n'), std::string::npos);
  EXPECT_EQ(lines[0].size(), LanClient::LOG_CHARS);
  EXPECT_TRUE(std::isfinite(p->health()) && std::isfinite(p->shake()) && std::isfinite(p->reloading()));
}
