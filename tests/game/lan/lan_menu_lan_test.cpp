// The LAN page on a headless scene: its two pages, the games list, joining by address or by a
// heard game against a scripted wire host on 127.0.0.1, the join's time-out, hosting, and
// opening, closing and the cancel action while a join is under way.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/lan/lan_menu.h"
#include "game/modes/map_row.h"
#include "lan_session_fixture.h"
#include "platform/storage/user_data.h"
#include "platform/ui/button.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/label.h"
#include "platform/ui/line_edit.h"
#include "platform/ui/ui_root.h"
#include "support/temp_dir.h"

namespace {
using Json = nlohmann::json;

class LanPage : public LanSessionTest {
 protected:
  // The base class comes first because it makes the scene and the session that the page works
  // with. The page's two signals are only recorded, so no match is built when it asks for one, and
  // a player name is set because the page refuses to join or host without it.
  void SetUp() override {
    LanSessionTest::SetUp();
    UiRoot::of(scene).set_window_size({1600, 900});
    // The scene's root owns the page; the fixture keeps a plain pointer that is good as long as
    // the scene holds it.
    page = scene.root()->add_child(std::make_unique<LanMenu>());
    page->start_match.connect([this](LanMode m) { starts.push_back(m); });
    page->closed.connect([this] { ++closings; });
    LanSession::player_name = "ANN";
  }

  /// Opens the page with a listener of its own (the fixture's sink holds the usual port).
  void open() {
    // Port 0 lets the system choose a free one. With the usual port, held by the sink, the page
    // would open with CANT_LISTEN in its status line.
    LanSession::discovery_port = 0;
    page->open();
  }
  /// Types `text` into a field as the keyboard does, after clearing it.
  static void type(LineEdit* field, const std::string& text) {
    // Going through the field's editing calls, and not setting its text, keeps the length limit
    // and the change handling in play: 20 letters typed into the name field leave 16.
    field->select_all();
    field->delete_backward();
    field->insert_text_at_caret(text);
  }
  /// A wire host on 127.0.0.1 for the page to join.
  WirePeer& wire_host() {
    // The vector holds pointers, so the reference returned here stays good when a later peer makes
    // the vector grow.
    peers.push_back(std::make_unique<WirePeer>([this] { return scene.game_time(); }));
    WirePeer& h = *peers.back();
    EXPECT_TRUE(h.host(0, 4));
    return h;
  }
  /// Types the address and presses JOIN.
  void join(const std::string& address) {
    type(page->address_field(), address);
    page->join_chip()->pressed.emit();
  }
  /// Joins `h` by its address and waits for the hello.
  int join_and_hello(WirePeer& h) {
    // The count is taken before the join, so that a second attempt at the same host waits for its
    // own hello and is not satisfied by an earlier one.
    const size_t hellos = h.count("_c_hello");
    join("127.0.0.1:" + std::to_string(h.port()));
    EXPECT_TRUE(pump([&] { return h.count("_c_hello") > hellos; }));
    // Searched from the newest arrival backwards, since each attempt is a connection of its own
    // and a reply must go to the latest. The result is 0 when no hello came.
    for (auto a = h.arrivals().rbegin(); a != h.arrivals().rend(); ++a)
      if (a->what == "_c_hello") return a->from;
    return 0;
  }
  const std::string& status() const { return page->status_line()->text(); }
  Control* focused() { return UiRoot::of(scene).focused(); }
  /// The games list's shown texts and whether each entry can be pressed.
  std::vector<std::pair<std::string, bool>> entries() const {
    // The entries keep the order of the list's children. A label, such as the line shown while no
    // game is heard, counts as an entry that cannot be pressed.
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& c : page->games_list()->children()) {
      if (auto* b = dynamic_cast<Button*>(c.get())) out.emplace_back(b->text(), !b->is_disabled());
      if (auto* l = dynamic_cast<Label*>(c.get())) out.emplace_back(l->text(), false);
    }
    return out;
  }

  TempDir temp;
  LanMenu* page = nullptr;
  std::vector<LanMode> starts;
  int closings = 0;
};

TEST(LanPageAddress, TypedAddressesReadAsAddressAndPort) {
  struct Case {
    const char* typed;
    const char* why;
    const char* host;
    uint16_t port;
  };
  const Case cases[] = {
      {"192.0.2.7", "", "192.0.2.7", 47810},
      {"  192.0.2.7\t", "", "192.0.2.7", 47810},
      {"192.0.2.7:5000", "", "192.0.2.7", 5000},
      {"192.0.2.7:5000:junk", "", "192.0.2.7", 5000},
      {"192.0.2.7:65535", "", "192.0.2.7", 65535},
      {"192.0.2.7:abc", LanSession::NO_SUCH_ADDRESS, "", 0},
      {":0", LanSession::NO_SUCH_ADDRESS, "", 0},
      {"192.0.2.7:65536", LanSession::NO_SUCH_ADDRESS, "", 0},
      {"192.0.2.7:", LanSession::NO_SUCH_ADDRESS, "", 0},
      {"192.0.2.7:-5", LanSession::NO_SUCH_ADDRESS, "", 0},
      {"", LanMenu::TYPE_ADDRESS, "", 0},
      {"   ", LanMenu::TYPE_ADDRESS, "", 0},
  };
  for (const Case& c : cases) {
    LanMenu::Address a;
    EXPECT_EQ(LanMenu::read_address(c.typed, 47810, a), c.why) << c.typed;
    // For a refused address only the message is checked; what is left in `a` is not part of the
    // contract tested here.
    if (*c.why) continue;
    EXPECT_EQ(a.host, c.host) << c.typed;
    EXPECT_EQ(a.port, c.port) << c.typed;
  }
}

TEST(LanPageList, EntriesReadNameModeOrMapPlayersBotsAddressAndFull) {
  struct Case {
    LanHeardGame game;
    const char* text;
  };
  // The part after the name appears only for a mode or a map worth naming, and HALLOWEEN takes the
  // place of the map's name when both are set. FULL is added when the players reach the maximum,
  // as with 4 of 4, and a game with no bots still says 0 BOTS.
  const Case cases[] = {
      {{.name = "HALL GAME", .ip = "192.0.2.4", .players = 1, .max = 4, .bots = 6},
       "HALL GAME   ·   1/4 PLAYERS   ·   6 BOTS   ·   192.0.2.4"},
      {{.name = "ARENA", .ip = "192.0.2.5", .players = 2, .max = 8, .bots = 0, .map = "THE ARENA"},
       "ARENA   ·   THE ARENA   ·   2/8 PLAYERS   ·   0 BOTS   ·   192.0.2.5"},
      {{.name = "NIGHT",
        .ip = "192.0.2.6",
        .players = 3,
        .max = 6,
        .bots = 16,
        .mode = LanMatchMode::HALLOWEEN,
        .map = "THE ARENA"},
       "NIGHT   ·   HALLOWEEN   ·   3/6 PLAYERS   ·   16 BOTS   ·   192.0.2.6"},
      {{.name = "PACKED", .ip = "192.0.2.8", .players = 4, .max = 4, .bots = 2},
       "PACKED   ·   4/4 PLAYERS   ·   2 BOTS   ·   192.0.2.8   ·   FULL"},
  };
  for (const Case& c : cases) EXPECT_EQ(LanMenu::entry_text(c.game), c.text) << c.game.name;
}

TEST_F(LanPage, BothPagesShowTheirRowsAndTheCreatePageEditsTheSettingsAtOnce) {
  open();
  EXPECT_TRUE(page->is_visible());
  EXPECT_EQ(page->page(), LanMenu::Page::LIST);
  EXPECT_EQ(focused(), page->create_button());
  EXPECT_EQ(page->name_field()->text(), "ANN");
  EXPECT_EQ(page->address_field()->max_length(), 40u);
  EXPECT_GE(page->games_list()->custom_minimum_size().y, 150.0f);
  // With no game heard the list is not empty: it holds one line of text that cannot be pressed.
  EXPECT_EQ(entries(), (std::vector<std::pair<std::string, bool>>{{LanMenu::LOOKING, false}}));

  // Each edit stores the stripped text, never more than the field holds.
  type(page->name_field(), "  bob  ");
  EXPECT_EQ(LanSession::player_name, "bob");
  type(page->name_field(), "ABCDEFGHIJKLMNOPQRST");
  // Of the 20 letters typed the first 16, A to P, are kept.
  EXPECT_EQ(LanSession::player_name, "ABCDEFGHIJKLMNOP");

  page->create_button()->pressed.emit();
  EXPECT_EQ(page->page(), LanMenu::Page::CREATE);
  EXPECT_EQ(focused(), page->start_button());
  // 32 characters are typed and 24 are stored, all of them the letter G.
  type(page->game_field(), std::string(30, 'G') + "  ");
  EXPECT_EQ(LanSession::game_name, std::string(24, 'G'));

  // The sliders write straight to the session's static settings, with no button to confirm them.
  // These values are kept until the end of the test, where they are read back from the saved file.
  page->players_slider()->set_value(2);
  page->bots_slider()->set_value(0);
  EXPECT_EQ(LanSession::max_players, 2);
  EXPECT_EQ(LanSession::bots, 0);
  EXPECT_EQ(page->players_slider()->min_value(), 2);
  EXPECT_EQ(page->players_slider()->max_value(), 8);
  EXPECT_EQ(page->bots_slider()->max_value(), 16);

  EXPECT_TRUE(page->mode_chip(0)->is_pressed());
  EXPECT_TRUE(page->map_row()->is_visible());
  EXPECT_EQ(page->note()->text(), LanMenu::MODE_NOTES[0]);
  page->mode_chip(1)->press();
  EXPECT_EQ(LanSession::mode, LanMatchMode::HALLOWEEN);
  EXPECT_FALSE(page->mode_chip(0)->is_pressed());
  EXPECT_FALSE(page->map_row()->is_visible()) << "a night game is always on the cemetery";
  EXPECT_EQ(page->note()->text(), LanMenu::MODE_NOTES[1]);
  // Back to the first mode, since the second hides the map row that is stepped next.
  page->mode_chip(0)->press();
  page->map_row()->step();
  EXPECT_EQ(LanSession::map_id, "builtin:arena");

  // The cancel action steps back to the list, then closes; closing saves.
  EXPECT_TRUE(page->handle_cancel());
  EXPECT_EQ(page->page(), LanMenu::Page::LIST);
  EXPECT_EQ(focused(), page->create_button());
  // Going back from the create page only changes the page; the session goes on listening until the
  // page closes.
  EXPECT_TRUE(session->listening());
  EXPECT_TRUE(page->handle_cancel());
  EXPECT_FALSE(page->is_visible());
  EXPECT_EQ(closings, 1);
  EXPECT_FALSE(session->listening());
  // The return value says whether the page took the action: true for the step back and for the
  // closing, false once it is hidden, so that something else may handle it.
  EXPECT_FALSE(page->handle_cancel()) << "hidden";
  // The settings are static and still hold the edited values. Resetting them first means that what
  // is checked below can only have come from the file.
  LanSession::init_settings();
  LanSession::load_saved();
  EXPECT_EQ(LanSession::max_players, 2);
  EXPECT_EQ(LanSession::bots, 0);
  EXPECT_EQ(LanSession::map_id, "builtin:arena");
  EXPECT_EQ(LanSession::player_name, "ABCDEFGHIJKLMNOP");
}

TEST_F(LanPage, AnAddressJoinsItsPortOrTheGamePortAndBadOnesSendNothing) {
  WirePeer& h = wire_host();
  open();
  join("127.0.0.1:abc");
  EXPECT_EQ(status(), LanSession::NO_SUCH_ADDRESS);
  join("  ");
  EXPECT_EQ(status(), LanMenu::TYPE_ADDRESS);
  // Neither bad address got as far as the session, so there is no attempt to wait for or to leave.
  EXPECT_EQ(session->state(), LanSession::State::IDLE);
  EXPECT_FALSE(page->busy());

  join_and_hello(h);
  EXPECT_TRUE(page->busy());
  EXPECT_EQ(status(), "CONNECTING TO 127.0.0.1...");
  // The hello's first argument is the player's name.
  EXPECT_EQ(h.first("_c_hello")->args[0], "ANN");

  // Joining again is refused while busy; once the attempt failed, the address alone joins
  // the game port.
  page->join("127.0.0.1", h.port());
  // Gives a second connection time to reach the host, so that the count of 1 below means that none
  // was made.
  run_for(0.2);
  EXPECT_EQ(h.count("peer_connected"), 1u);
  EXPECT_EQ(status(), "CONNECTING TO 127.0.0.1...");
  // A refusal ends the attempt at once, which spares the test the whole join wait.
  h.send("_s_refuse", Json::array({"GO AWAY"}), h.first("_c_hello")->from);
  ASSERT_TRUE(pump([&] { return !page->busy(); }));
  // The wire host has a port chosen by the system, so the game port is pointed at it; an address
  // typed without a port then leads there.
  LanSession::game_port = h.port();
  const size_t hellos = h.count("_c_hello");
  join("127.0.0.1");
  EXPECT_TRUE(pump([&] { return h.count("_c_hello") > hellos; }));
}

TEST_F(LanPage, WithoutANameNothingGoesOutAndTheNameFieldTakesTheFocus) {
  WirePeer& h = wire_host();
  open();
  // A name of blanks only counts as no name, because the text is stripped before it is stored.
  type(page->name_field(), "   ");
  join("127.0.0.1:" + std::to_string(h.port()));
  EXPECT_EQ(status(), LanMenu::TYPE_NAME);
  EXPECT_EQ(focused(), page->name_field());
  EXPECT_EQ(session->state(), LanSession::State::IDLE);

  // Starting a game without a name leads back from the create page to the list, where the name
  // field can take the focus.
  page->create_button()->pressed.emit();
  page->start_button()->pressed.emit();
  EXPECT_EQ(status(), LanMenu::TYPE_NAME);
  EXPECT_EQ(page->page(), LanMenu::Page::LIST);
  EXPECT_EQ(focused(), page->name_field());
  EXPECT_FALSE(session->hosting());
  EXPECT_TRUE(starts.empty());
  // Time for a stray connection to show up at the host before the count of 0 is trusted.
  run_for(0.2);
  EXPECT_EQ(h.count("peer_connected"), 0u);
}

TEST_F(LanPage, NoWelcomeWithinSixSecondsLeavesAndSaysSo) {
  WirePeer& h = wire_host();
  open();
  // Taken before the join, so the span measured below includes the few steps that the hello needs;
  // the tolerance of 0.05 s has to cover them.
  const double joined_at = scene.game_time();
  join_and_hello(h);
  // The limit counts wall time while the join wait runs in scene time, hence more than the usual
  // 10 s.
  ASSERT_TRUE(pump([&] { return !page->busy(); }, std::chrono::seconds(30)));
  EXPECT_NEAR(scene.game_time() - joined_at, LanMenu::JOIN_WAIT_S, 0.05);
  EXPECT_EQ(status(), "NO ANSWER FROM 127.0.0.1");
  EXPECT_EQ(session->state(), LanSession::State::IDLE);
  EXPECT_TRUE(pump([&] { return h.count("peer_disconnected") == 1; })) << "the host hears the leaving";
  // The page has shown the time-out itself, so nothing may be left over that the next opening
  // would show again.
  EXPECT_EQ(LanSession::last_error, "");
}

TEST_F(LanPage, AnOldAttemptsTimerLeavesALaterAttemptAlone) {
  WirePeer& h = wire_host();
  open();
  // All times in this test are counted from here. The first attempt starts at 0 and would time out
  // at 6; it is refused at about 1. The second starts at about 5 and is due at about 11. At 6.5
  // the first timer's moment has passed while the second still has some 4.5 s to go.
  const double t0 = scene.game_time();
  const int first = join_and_hello(h);
  // The time already spent is taken off, so the steps used by waiting do not push the later marks
  // back.
  run_for(1.0 - (scene.game_time() - t0));
  h.send("_s_refuse", Json::array({LanSession::GAME_FULL}), first);
  ASSERT_TRUE(pump([&] { return !page->busy(); }));
  EXPECT_EQ(status(), LanSession::GAME_FULL);
  EXPECT_EQ(LanSession::last_error, "") << "the page showed the reason";

  run_for(5.0 - (scene.game_time() - t0));
  join_and_hello(h);
  // Read after the hello, a few steps later than the join itself, which the tolerance of the last
  // check allows for.
  const double second_at = scene.game_time();
  run_for(6.5 - (scene.game_time() - t0));
  EXPECT_TRUE(page->busy()) << "the first attempt's timer must not end the second";
  EXPECT_EQ(status(), "CONNECTING TO 127.0.0.1...");
  ASSERT_TRUE(pump([&] { return !page->busy(); }, std::chrono::seconds(30)));
  EXPECT_NEAR(scene.game_time() - second_at, LanMenu::JOIN_WAIT_S, 0.05);
  EXPECT_EQ(status(), "NO ANSWER FROM 127.0.0.1");
}

TEST_F(LanPage, AWelcomeStartsTheMatchAsAClient) {
  WirePeer& h = wire_host();
  open();
  const int id = join_and_hello(h);
  // The welcome goes to the id the hello came from, and carries only some of the fields a host can
  // send.
  h.send("_s_welcome", Json::array({Json::object({{"name", "G"}, {"peer", id}, {"mode", "pvp"}})}), id);
  ASSERT_TRUE(pump([&] { return !starts.empty(); }));
  EXPECT_EQ(starts, std::vector<LanMode>{LanMode::CLIENT});
  EXPECT_EQ(status(), LanMenu::STARTING);
  EXPECT_FALSE(session->listening());
  EXPECT_TRUE(page->busy());
  // Runs past the moment at which an unanswered join would be given up. The state stays WELCOMED
  // and does not become IN_MATCH, because the fixture only records the start and builds no match.
  run_for(LanMenu::JOIN_WAIT_S + 0.5);
  EXPECT_EQ(session->state(), LanSession::State::WELCOMED) << "a welcomed join is not timed out";
}

TEST_F(LanPage, WhileConnectingCancelDoesNothingAndBackClosesWithoutLeaving) {
  WirePeer& h = wire_host();
  open();
  const int id = join_and_hello(h);
  // True although nothing changes: the page swallows the action while it is busy, so nothing
  // behind it reacts.
  EXPECT_TRUE(page->handle_cancel());
  EXPECT_TRUE(page->is_visible());
  EXPECT_EQ(page->page(), LanMenu::Page::LIST);
  page->create_button()->pressed.emit();
  EXPECT_EQ(page->page(), LanMenu::Page::LIST) << "no create page while busy";

  // Closing only hides the page. The session is still JOINING afterwards, which is why a welcome
  // can arrive with nobody there to start the match.
  page->back_button()->pressed.emit();
  EXPECT_FALSE(page->is_visible());
  EXPECT_EQ(closings, 1);
  EXPECT_EQ(session->state(), LanSession::State::JOINING);

  // The welcome arrives with no page to play it from: the seat is given back.
  h.send("_s_welcome", Json::array({Json::object({{"name", "G"}, {"peer", id}, {"mode", "pvp"}})}), id);
  ASSERT_TRUE(pump([&] { return h.count("peer_disconnected") == 1; }));
  EXPECT_EQ(session->state(), LanSession::State::IDLE);
  EXPECT_TRUE(starts.empty());
}

TEST_F(LanPage, TheHeldDiscoveryPortIsSaidAndJoiningByAddressStillWorks) {
  WirePeer& h = wire_host();
  page->open();  // the fixture's sink holds the discovery port
  EXPECT_EQ(status(), LanMenu::CANT_LISTEN);
  EXPECT_FALSE(session->listening());
  // Listening only fills the games list; a typed address needs none of it.
  join_and_hello(h);
  EXPECT_TRUE(page->busy());
}

TEST_F(LanPage, TheLastErrorIsShownOnceAndFailuresAreShownAsTheyCome) {
  // Set before the page opens, because opening is what shows the text and clears it.
  LanSession::last_error = LanSession::HOST_LEFT;
  open();
  EXPECT_EQ(status(), LanSession::HOST_LEFT);
  EXPECT_EQ(LanSession::last_error, "");
  page->close();
  // The discovery port is still 0 from the first opening, so the page can listen again and no
  // listening error hides the empty status.
  page->open();
  EXPECT_EQ(status(), "");

  // Emitted by hand with no join under way: the page shows whatever reason the session reports.
  session->failed.emit(LanSession::LET_GO);
  EXPECT_EQ(status(), LanSession::LET_GO);
}

TEST_F(LanPage, HeardGamesAreListedAndOneJoinsByItsButtonUntilItIsFull) {
  open();
  ASSERT_TRUE(session->listening());
  LanSession::discovery_port = session->listen_port();  // where the other host's adverts go
  // The settings are static and shared by both sessions of this process. They are given the host's
  // values before host() is called, and the name is then set back to the one the page joins with.
  LanSession::player_name = "BOB";
  // The host takes one of the two places, so a single join fills the game.
  LanSession::max_players = 2;
  LanSession::bots = 3;
  LanSession::game_name = "BOB'S GAME";
  LanSession& other = second_session("OtherHost");
  ASSERT_EQ(other.host(), "");
  // A host whose match is not up refuses those who join, so it is started before the page presses
  // the entry.
  start_match(other);
  LanSession::player_name = "ANN";
  // Waits for an entry that can be pressed, since the line shown while looking is an entry too.
  ASSERT_TRUE(pump([&] { return entries().size() == 1 && entries()[0].second; }));
  EXPECT_EQ(entries()[0].first, "BOB'S GAME   ·   1/2 PLAYERS   ·   3 BOTS   ·   127.0.0.1");

  dynamic_cast<Button*>(page->games_list()->children()[0].get())->pressed.emit();
  ASSERT_TRUE(pump([&] { return !starts.empty(); }));
  EXPECT_EQ(starts, std::vector<LanMode>{LanMode::CLIENT});

  // Listening again, the game now reads full and cannot be pressed.
  ASSERT_TRUE(session->listen(true));
  ASSERT_TRUE(pump([&] { return !entries().empty() && !entries()[0].second; }));
  EXPECT_EQ(entries()[0].first, "BOB'S GAME   ·   2/2 PLAYERS   ·   3 BOTS   ·   127.0.0.1   ·   FULL");
}

TEST_F(LanPage, HostingNamesABlankGameForThePlayerAndStartsTheMatch) {
  open();
  type(page->name_field(), "bob");
  page->create_button()->pressed.emit();
  // Blanks count as no name for the game, and the player's name fills in, in capitals: "bob" gives
  // BOB'S GAME.
  type(page->game_field(), "   ");
  page->start_button()->pressed.emit();
  EXPECT_EQ(LanSession::game_name, "BOB'S GAME");
  EXPECT_TRUE(session->hosting());
  EXPECT_EQ(session->game["name"], "BOB'S GAME");
  EXPECT_EQ(starts, std::vector<LanMode>{LanMode::HOST});
  EXPECT_TRUE(page->busy());
  EXPECT_FALSE(session->listening());
  // Starting a game saves the settings as closing the page does, so they are kept although the
  // page was never closed.
  EXPECT_TRUE(std::filesystem::exists(UserData::file(LanSession::FILE)));
  EXPECT_TRUE(page->handle_cancel());
  EXPECT_TRUE(page->is_visible()) << "busy: the cancel action is swallowed";
}

TEST_F(LanPage, AGamePortThatIsTakenTakesThePageBackToTheList) {
  LanSession& other = second_session("OtherHost");
  ASSERT_EQ(other.host(), "");
  // The port the other session really got is set as the game port, which makes this session's
  // attempt to host collide with it.
  LanSession::game_port = other.game_port_bound();
  open();
  page->create_button()->pressed.emit();
  page->start_button()->pressed.emit();
  EXPECT_EQ(page->page(), LanMenu::Page::LIST);
  EXPECT_EQ(status(),
            "PORT " + std::to_string(LanSession::game_port) + " IS TAKEN (ANOTHER GAME ON THIS MACHINE?)");
  EXPECT_FALSE(page->busy());
  EXPECT_TRUE(starts.empty());
  // Back on the list the page must be able to hear games again, so a failed start may not leave
  // the session deaf.
  EXPECT_TRUE(session->listening());
}
}  // namespace
