/*
 * Checks how an input event travels through a scene: nodes hear it in reverse tree order, then the
 * scene's interface callback, then the nodes again as unhandled input, and a handled event goes no
 * further. Handler nodes and the callback append to the shared g_log, which is cleared just before
 * routing and compared with the expected sequence. The later tests cover the filling of actions in
 * dispatch, a node freed while an event is being routed, and pulses delivered at the end of a
 * frame through Input::get().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"

namespace {
std::vector<std::string> g_log;

// Logs the stages it sees; handles the event in the stage named by `stop`.
class Handler : public Node {
 public:
  // A `stop` that names neither stage makes a pure observer: it logs and lets the event pass.
  Handler(std::string name, std::string stop = "") : Node(std::move(name)), stop_(std::move(stop)) {
    set_input_handling(true);
  }
  void input(InputEvent& e) override { see("input", e); }
  void unhandled_input(InputEvent& e) override { see("unhandled", e); }

 private:
  // Logs before handling, so the node that stops the event is itself the last entry in the log.
  void see(const std::string& stage, InputEvent& e) {
    g_log.push_back(stage + " " + name());
    if (stop_ == stage) e.set_handled();
  }
  std::string stop_;
};

InputEvent click() {
  InputEvent e;
  e.type = InputEventType::MOUSE_BUTTON;
  e.pressed = true;
  e.button = 1;
  return e;
}
}  // namespace

// Depth-first tree order here is a, b, c, d, so both node stages run d, c, b, a.
TEST(InputRouting, InputInReverseTreeOrderThenInterfaceThenUnhandled) {
  Scene scene;
  Node* a = scene.root()->make_child<Handler>("a");
  a->make_child<Handler>("b")->make_child<Handler>("c");
  scene.root()->make_child<Handler>("d");
  scene.interface_input = [](InputEvent&) { g_log.push_back("interface"); };
  g_log.clear();
  InputEvent e = click();
  Input::route(e, scene);
  const std::vector<std::string> want = {"input d",     "input c",     "input b",
                                         "input a",     "interface",   "unhandled d",
                                         "unhandled c", "unhandled b", "unhandled a"};
  EXPECT_EQ(g_log, want);
  EXPECT_FALSE(e.handled);
}

TEST(InputRouting, HandledStopsTheEventAtEveryStage) {
  struct Case {
    const char* stop_at;  // where "b" handles it, or "interface"
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"input", {"input c", "input b"}},
      {"interface", {"input c", "input b", "input a", "interface"}},
      {"unhandled", {"input c", "input b", "input a", "interface", "unhandled c", "unhandled b"}},
  };
  for (const Case& c : cases) {
    Scene scene;
    const std::string stop = c.stop_at;
    // make_child returns the new child, so the chained call nests "b" inside "a"; the next line
    // walks back down to "b" to hang "c" below it. In the "interface" case "b" only observes and
    // the callback handles the event.
    scene.root()->make_child<Handler>("a")->make_child<Handler>("b", stop == "interface" ? "" : stop);
    scene.root()->child(0)->child(0)->make_child<Handler>("c");
    scene.interface_input = [&](InputEvent& e) {
      g_log.push_back("interface");
      if (stop == "interface") e.set_handled();
    };
    // The log outlives each case's scene, so entries of the previous case must go first.
    g_log.clear();
    InputEvent e = click();
    Input::route(e, scene);
    EXPECT_EQ(g_log, c.log) << c.stop_at;
    EXPECT_TRUE(e.handled);
  }
}

TEST(InputRouting, PausedAndSilentNodesAreSkipped) {
  Scene scene;
  // ALWAYS keeps this node listening while the scene is paused; "paused" stays in its default mode
  // and drops out of both stages.
  scene.root()->make_child<Handler>("runs")->set_process_mode(ProcessMode::ALWAYS);
  scene.root()->make_child<Handler>("paused");
  scene.root()->make_child<Handler>("silent")->set_input_handling(false);
  scene.set_paused(true);
  g_log.clear();
  InputEvent e = click();
  Input::route(e, scene);
  EXPECT_EQ(g_log, (std::vector<std::string>{"input runs", "unhandled runs"}));
}

TEST(InputRouting, DispatchFillsTheActionsBeforeRouting) {
  Scene scene;
  Input in;
  in.actions().bind_mouse_button("fire", 1);
  std::vector<std::string> seen;
  // Copies the actions as the callback sees them, which shows they were filled in before routing
  // reached it.
  scene.interface_input = [&](InputEvent& e) { seen = e.actions; };
  InputEvent e = click();
  in.dispatch(e, &scene);
  EXPECT_EQ(seen, std::vector<std::string>{"fire"});
  EXPECT_TRUE(in.actions().is_pressed("fire"));
}

// "victim" is the earlier sibling, so reverse order offers the event to the freer first. Routing
// must then notice that the victim is gone instead of calling it through a stale pointer.
TEST(InputRouting, AHandlerMayFreeANodeStillToBeOffered) {
  Scene scene;
  class Freer : public Node {
   public:
    Node* victim = nullptr;
    Freer() : Node("freer") { set_input_handling(true); }
    void input(InputEvent&) override {
      if (victim) victim->parent()->remove_child(victim);  // gone at once, not later
      // The pointer dangles after the removal; clearing it keeps a second event from using it.
      victim = nullptr;
    }
  };
  Node* victim = scene.root()->make_child<Handler>("victim");
  auto* f = scene.root()->make_child<Freer>();
  f->victim = victim;
  g_log.clear();
  InputEvent e = click();
  Input::route(e, scene);
  EXPECT_TRUE(g_log.empty());
}

TEST(InputRouting, APulseArrivesAtTheEndOfTheFrameAsOnePressThenARelease) {
  Scene scene;
  Input& in = Input::get();
  // This is the shared instance, because Reader::tick and the hook read it too. Its actions are
  // cleared at both ends of the test so that nothing leaks between tests.
  in.actions().clear();
  in.actions().add_action("c4");
  // Notes the events it is offered and, in every tick, whether "c4" is a fresh press.
  class Reader : public Node {
   public:
    std::vector<std::string> events;
    std::vector<bool> fresh;
    Reader() : Node("reader") {
      set_input_handling(true);
      set_ticking(true);
    }
    void input(InputEvent& e) override {
      events.push_back((e.pressed ? "+" : "-") + (e.actions.empty() ? std::string("?") : e.actions[0]));
    }
    void tick(double) override { fresh.push_back(Input::get().actions().is_just_pressed("c4")); }
  };
  auto* r = scene.root()->make_child<Reader>();
  // Whoever pulses feeds the pulses at the end of each frame.
  scene.frame_end_hook = [&scene] { Input::get().feed_pulses(&scene); };
  in.pulse("c4");
  in.pulse("unbound");
  EXPECT_EQ(in.pending_pulses().size(), 2u);
  scene.step();  // the tick runs before the frame's end: it has not seen the pulse yet
  EXPECT_EQ(r->events, (std::vector<std::string>{"+c4", "-c4", "+unbound", "-unbound"}));
  EXPECT_TRUE(in.pending_pulses().empty());
  EXPECT_FALSE(in.actions().is_pressed("c4"));
  EXPECT_FALSE(in.actions().has_action("unbound"));  // routed, but not made an action
  scene.step_many(2);
  // Tick 1 ran before the pulse was fed, tick 2 sees the press as fresh although its release has
  // already arrived, and tick 3 finds it old.
  EXPECT_EQ(r->fresh, (std::vector<bool>{false, true, false}));
  in.actions().clear();
}
