// The probe's LAN key and steps on 127.0.0.1: a hosted game that wire peers join, are refused
// by and misbehave in, a probe that joins a game hosted by the test, and the scripts refused.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/lan/lan_session_fixture.h"
#include "support/probe_process.h"

namespace {
using Json = nlohmann::json;

// Tests the probe's LAN play from both ends. In one test the probe hosts and scripted wire peers
// join, get refused or send bad calls; in another it joins a session pumped by the test; in the
// last it follows a stream from its own wire host. The results are picked from the output by key,
// then compared with the expected seats, counters, events and positions. Scripts with unusable
// settings have to end with code 2 and print nothing.
std::vector<Json> lines_with(const std::vector<Json>& out, const char* key) {
  std::vector<Json> found;
  for (const Json& l : out)
    if (l.is_object() && l.contains(key)) found.push_back(l);
  return found;
}

/// The arrivals of one wire peer, by what arrived.
std::map<std::string, Json> peer_lines(const std::vector<Json>& out, const std::string& as) {
  // Only the first arrival of each kind is kept, so a repeated call does not replace it. The whole
  // line is stored, not just its "peer" part, because the test also needs the time "t".
  std::map<std::string, Json> found;
  for (const Json& l : lines_with(out, "peer"))
    if (l["peer"]["as"] == as && !found.count(l["peer"]["what"])) found[l["peer"]["what"]] = l;
  return found;
}

TEST(ProbeLan, AHostedGameSeatsRefusesAndCountsWhatItsPeersSend) {
  // The match comes up after 0.5 s, so "early" knocks too soon and the others join after the 0.8 s
  // wait. The limit of 3 includes the host: BOB, b and c fill it, and "full" is the fourth.
  const std::string script = R"({"arena": "flat", "specimens": 0,
    "lan": {"role": "host", "port": 0, "discovery_port": 0, "name": "BOB", "max_players": 3, "match_after": 0.5},
    "steps": [
      {"lan_listen": {"on": true}},
      {"peer": {"as": "early", "name": "ann"}},
      {"wait": 0.8},
      {"peer": {"as": "b", "name": "bob", "ready": true}},
      {"wait": 0.2},
      {"peer": {"as": "c", "name": "  "}},
      {"wait": 0.2},
      {"peer": {"as": "full", "name": "dan"}},
      {"wait": 0.8},
      {"peer_log": {"as": "b", "calls": "all"}},
      {"peer_send": {"as": "b", "call": "_s_refuse", "args": ["GO"]}},
      {"peer_send": {"as": "b", "call": "_c_hello", "args": ["EVE", "zemro-lan-5"]}},
      {"peer_raw": {"as": "b", "channel": 0, "reliable": true, "hex": "c8"}},
      {"wait": 1.3},
      {"lan_status": {}}
    ]})";
  std::vector<Json> out;
  ASSERT_EQ(ProbeProcess::run(script, out), 0);
  const auto early = peer_lines(out, "early");
  ASSERT_TRUE(early.count("_s_refuse"));
  EXPECT_EQ(early.at("_s_refuse")["peer"]["args"][0], LanSession::NOT_UP_YET);
  ASSERT_TRUE(early.count("disconnected"));
  // The refused peer gets the reason first and is cut off about half a second later.
  EXPECT_NEAR(early.at("disconnected")["t"].get<double>() - early.at("_s_refuse")["t"].get<double>(), 0.5,
              0.05);
  // The host is already called BOB, so names are compared without regard to case and the newcomer
  // gets a number after his own spelling.
  EXPECT_EQ(peer_lines(out, "b").at("_s_welcome")["peer"]["args"][0]["you"], "bob 2");
  // A name of blanks alone is replaced by a default.
  EXPECT_EQ(peer_lines(out, "c").at("_s_welcome")["peer"]["args"][0]["you"], "PLAYER");
  EXPECT_EQ(peer_lines(out, "c").at("_s_welcome")["peer"]["args"][0]["color"], 2);
  EXPECT_EQ(peer_lines(out, "full").at("_s_refuse")["peer"]["args"][0], LanSession::GAME_FULL);

  const std::vector<Json> status = lines_with(out, "lan_status");
  ASSERT_EQ(status.size(), 1u);
  const Json& s = status[0]["lan_status"];
  EXPECT_EQ(s["state"], "hosting, running");
  // The host is not listed among the peers, and neither are the two that were refused. That leaves
  // b, who said he was ready, and c, who did not.
  ASSERT_EQ(s["peers"].size(), 2u);
  EXPECT_EQ(s["peers"][0]["ready"], true);
  EXPECT_EQ(s["peers"][1]["ready"], false);
  // Each of the three bad sends from b raises a counter of its own by one: a host's call sent by a
  // peer, a second hello from someone already seated, and a raw packet that matches no call.
  EXPECT_EQ(s["dropped"]["direction"], 1);
  EXPECT_EQ(s["dropped"]["state"], 1);
  EXPECT_EQ(s["dropped"]["unknown"], 1);
  EXPECT_EQ(s["game"]["you"], "BOB");
  EXPECT_EQ(s["games"].size(), 1u) << "the listener hears the probe's own adverts";
  // The advert counts the host along with the two seated peers.
  EXPECT_EQ(s["games"].begin().value()["players"], 3);
  EXPECT_GT(s["traffic"]["received"]["bytes"].get<int>(), 0);
}

class ProbeJoins : public LanSessionTest {};

TEST_F(ProbeJoins, TheProbeJoinsAGameAndItsClientRootSaysItIsReady) {
  ASSERT_EQ(session->host(), "");
  RecordingMatch& match = start_match(*session);
  const std::string script = R"({"lan": {"role": "join", "port": )" +
                             std::to_string(session->game_port_bound()) +
                             R"(, "name": "ann", "wait": 5},
    "steps": [{"wait": 0.5}, {"lan_status": {}}]})";
  std::vector<Json> out;
  std::atomic<int> code{-2};
  // The session lives in this process and answers only while it is pumped, so the probe has to run
  // beside it on another thread. The value -2 marks a run that has not finished.
  std::thread probe([&] { code = ProbeProcess::run(script, out); });
  pump([&] { return code != -2; }, std::chrono::seconds(30));
  probe.join();
  ASSERT_EQ(code, 0);
  std::vector<std::string> events;
  for (const Json& l : lines_with(out, "lan")) events.push_back(l["lan"]["event"]);
  // Comparing the full list fixes the order too: joining is reported before the match, and no
  // other event appears.
  EXPECT_EQ(events, (std::vector<std::string>{"joined", "match"}));
  const std::vector<Json> status = lines_with(out, "lan_status");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0]["lan_status"]["state"], "in a match");
  EXPECT_EQ(status[0]["lan_status"]["game"]["you"], "ann");
  EXPECT_EQ(match.added.size(), 1u) << "the client's match node said it is ready";
}

// Some cases declare peer "p" properly first, so that the fault lies in what follows: an unknown
// call, or a hex string with an odd number of digits. Another sends from a peer that was never
// declared.
TEST(ProbeLan, ScriptsThatWouldLeaveThisMachineOrMakeNoSenseAreRefused) {
  const char* bad[] = {
      R"({"lan": {"role": "join", "port": 47810, "address": "198.51.100.20"}})",
      R"({"lan": {"role": "join", "port": 0}})",
      R"({"lan": {"role": "serve"}})",
      R"({"lan": {"role": "host", "max_players": 9}})",
      R"({"lan": {"role": "host"}, "steps": [{"peer_send": {"as": "nobody", "call": "_c_ready"}}]})",
      R"({"lan": {"role": "host"}, "steps": [{"peer": {"as": "p"}}, {"peer_send": {"as": "p", "call": "_x"}}]})",
      R"({"lan": {"role": "host"}, "steps": [{"peer": {"as": "p"}}, {"peer_raw": {"as": "p", "hex": "abc"}}]})",
  };
  for (const char* script : bad) {
    std::vector<Json> out;
    EXPECT_EQ(ProbeProcess::run(script, out), 2) << script;
    EXPECT_TRUE(out.empty()) << script;
  }
}

}  // namespace

namespace {
// A client against the probe's own wire host: the streamed box is shown where it was at the
// shown host time, the delay settles at its smallest on a quiet link, and stalls lift it.
TEST(ProbeLan, AClientOfAWireHostShowsTheStreamAtTheShownTime) {
  // The exit code is checked with EXPECT because the lambda returns a value, and a fatal ASSERT
  // works only in functions returning void.
  auto run = [](const std::string& stream) {
    const std::string script = R"({"lan": {"role": "join", "wire_host": true, "port": 0, "name": "BEA"},
      "steps": [{"peer_stream": )" + stream + R"(}, {"copies": {"every": 0.25}}, {"wait": 3.6}]})";
    std::vector<Json> out;
    EXPECT_EQ(ProbeProcess::run(script, out), 0);
    return lines_with(out, "copies");
  };
  const std::vector<Json> quiet = run(R"({"as": "host", "id": 7, "from": [0, 1, 0], "vel": [0, 0, -1.3]})");
  // One record every 0.25 s over 3.6 s makes about 14, so more than 12 allows for a late start.
  ASSERT_GT(quiet.size(), 12u);
  const Json& last = quiet.back()["copies"];
  EXPECT_NEAR(last["delay"].get<double>(), 0.075, 1e-4);
  ASSERT_EQ(last["copies"].size(), 1u);
  EXPECT_EQ(last["copies"][0]["t"], "box");
  // The box starts at z = 0 and moves -1.3 per second, so at a shown time of 2.0 it has to be at
  // -2.6. The check uses the record's own "rt", which keeps it independent of when the last record
  // was taken.
  EXPECT_NEAR(last["copies"][0]["pos"][2].get<double>(), -1.3 * last["rt"].get<double>(), 0.001);
  EXPECT_FALSE(last["starving"].get<bool>());

  const std::vector<Json> stalled =
      run(R"({"as": "host", "id": 7, "from": [0, 1, 0], "vel": [0, 0, -1.3], "every": 0.5, "stall": 125})");
  ASSERT_FALSE(stalled.empty());
  // The motion is the same as on the quiet link, so the rise from 0.075 to above 0.14 comes from
  // the stalls.
  EXPECT_GT(stalled.back()["copies"]["delay"].get<double>(), 0.14);
}
}  // namespace
