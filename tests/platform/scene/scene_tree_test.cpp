#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/constants.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/math_util.h"
#include "platform/scene/scene.h"
#include "platform/scene/spatial_node.h"

namespace {
std::vector<std::string> g_log;

// Records every hook it gets.
class Probe : public Node {
 public:
  explicit Probe(std::string name, bool tick = true) : Node(std::move(name)) {
    set_ticking(tick);
    set_frame_updating(tick);
  }
  int ticks = 0;
  int frames = 0;

 protected:
  void on_enter_tree() override { g_log.push_back("enter " + name()); }
  void ready() override { g_log.push_back("ready " + name()); }
  void on_exit_tree() override { g_log.push_back("exit " + name()); }
  void tick(double) override {
    ++ticks;
    g_log.push_back("tick " + name());
  }
  void frame_update(double) override { ++frames; }
};

std::unique_ptr<Probe> make_tree() {
  auto a = std::make_unique<Probe>("a");
  auto* b = a->make_child<Probe>("b");
  b->make_child<Probe>("c");
  a->make_child<Probe>("d");
  return a;
}
}  // namespace

TEST(SceneTree, EnterReadyExitAndTickOrder) {
  Scene scene;
  g_log.clear();
  scene.root()->add_child(make_tree());
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter a", "enter b", "enter c", "enter d", "ready c", "ready b",
                                             "ready d", "ready a"}));
  g_log.clear();
  scene.step();
  EXPECT_EQ(g_log, (std::vector<std::string>{"tick a", "tick b", "tick c", "tick d"}));
  g_log.clear();
  Node* a = scene.root()->find_child("a");
  auto owned = scene.root()->remove_child(a);
  EXPECT_EQ(g_log, (std::vector<std::string>{"exit d", "exit c", "exit b", "exit a"}));
  // Ready runs once: re-entering does not ready again.
  g_log.clear();
  scene.root()->add_child(std::move(owned));
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter a", "enter b", "enter c", "enter d"}));
  EXPECT_EQ(scene.root()->get_node("a/b/c")->name(), "c");
  EXPECT_EQ(a->get_node("b/../d")->name(), "d");
  EXPECT_EQ(a->get_node("/root/a/d")->name(), "d");
  EXPECT_EQ(a->get_node("nope"), nullptr);
}

// The node watcher: every node that enters is announced once per entry, after its own enter
// hook and before its children enter; nothing is announced on leaving or outside the tree.
TEST(SceneTree, EveryNodeThatEntersIsAnnouncedAfterItsEnterHook) {
  Scene scene;
  scene.node_added.connect([](Node* n) { g_log.push_back("added " + n->name()); });
  auto loose = make_tree();  // built outside the tree: nothing yet
  g_log.clear();
  scene.root()->add_child(std::move(loose));
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"enter a", "added a", "enter b", "added b", "enter c", "added c",
                                      "enter d", "added d", "ready c", "ready b", "ready d", "ready a"}));
  g_log.clear();
  Node* b = scene.root()->get_node("a/b");
  auto owned = b->parent()->remove_child(b);
  scene.root()->add_child(std::move(owned));  // moved: announced again
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"exit c", "exit b", "enter b", "added b", "enter c", "added c"}));
}

TEST(SceneTree, PauseFollowsProcessModes) {
  struct Case {
    ProcessMode parent, child;
    bool runs_unpaused, runs_paused;
  };
  const Case cases[] = {
      {ProcessMode::INHERIT, ProcessMode::INHERIT, true, false},
      {ProcessMode::PAUSABLE, ProcessMode::INHERIT, true, false},
      {ProcessMode::ALWAYS, ProcessMode::INHERIT, true, true},
      {ProcessMode::ALWAYS, ProcessMode::PAUSABLE, true, false},
      {ProcessMode::WHEN_PAUSED, ProcessMode::INHERIT, false, true},
      {ProcessMode::PAUSABLE, ProcessMode::ALWAYS, true, true},
      {ProcessMode::DISABLED, ProcessMode::INHERIT, false, false},
      {ProcessMode::DISABLED, ProcessMode::ALWAYS, true, true},
  };
  for (const Case& c : cases) {
    Scene scene;
    auto* parent = scene.root()->make_child<Probe>("p", false);
    parent->set_process_mode(c.parent);
    auto* child = parent->make_child<Probe>("c");
    child->set_process_mode(c.child);
    scene.step();
    EXPECT_EQ(child->ticks == 1, c.runs_unpaused);
    EXPECT_EQ(child->frames == 1, c.runs_unpaused);
    scene.set_paused(true);
    scene.step();
    EXPECT_EQ(child->ticks - (c.runs_unpaused ? 1 : 0) == 1, c.runs_paused);
    EXPECT_EQ(child->can_process(), c.runs_paused);
  }
}

namespace {
// A node that runs a callback from its destructor, after its subclass part is gone.
struct Watched : Node {
  std::function<void()> on_gone;
  ~Watched() override {
    if (on_gone) on_gone();
  }
};
struct Chosen : Watched {};
// The node sits behind another base, so the node part and the object's start differ.
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 7;
};
struct TaggedNode : Tagged, Node {};
}  // namespace

TEST(SceneTree, HandlesResolveOnlyToTheirTypeEvenMidDestruction) {
  auto chosen = std::make_unique<Chosen>();
  Handle<Chosen> as_chosen(chosen.get());
  Handle<Watched> as_watched(chosen.get());
  Handle<Chosen> by_id(chosen->id());
  Handle<Chosen> plain_as_chosen(Handle<Node>(chosen.get()).id());
  EXPECT_EQ(as_chosen.get(), chosen.get());
  EXPECT_EQ(by_id.get(), chosen.get());
  EXPECT_EQ(plain_as_chosen.get(), chosen.get());
  Watched plain;
  EXPECT_EQ(Handle<Chosen>(plain.id()).get(), nullptr);  // not a Chosen

  // Inside the base destructor the object is no longer a Chosen, but still a Watched.
  Chosen* seen_chosen = chosen.get();
  Watched* seen_watched = nullptr;
  chosen->on_gone = [&] {
    seen_chosen = as_chosen.get();
    seen_watched = as_watched.get();
  };
  Watched* const address = chosen.get();
  chosen.reset();
  EXPECT_EQ(seen_chosen, nullptr);
  EXPECT_EQ(seen_watched, address);
  EXPECT_FALSE(as_chosen);
  EXPECT_FALSE(as_watched);

  TaggedNode tagged;
  Handle<TaggedNode> h(&tagged);
  ASSERT_EQ(h.get(), &tagged);
  EXPECT_EQ(h->tag, 7);
  EXPECT_EQ(Handle<Node>(static_cast<Node*>(&tagged)).get(), static_cast<Node*>(&tagged));
}

TEST(SceneTree, FreeLaterEndsHandlesAtTheEndOfTheTick) {
  Scene scene;
  auto* a = scene.root()->make_child<Probe>("a");
  auto* b = a->make_child<Probe>("b");
  Handle<Probe> ha(a), hb(b);
  a->add_to_group("npc");
  // Freed from inside its own tick: the subtree still runs to the end of the tick.
  struct Suicide : Node {
    Suicide() : Node("s") { set_ticking(true); }
    void tick(double) override { parent()->parent()->free_later(); }
  };
  b->make_child<Suicide>();
  EXPECT_EQ(scene.group_size("npc"), 1u);
  scene.step();
  EXPECT_FALSE(ha);
  EXPECT_FALSE(hb);
  EXPECT_EQ(scene.group_size("npc"), 0u);
  EXPECT_EQ(scene.root()->child_count(), 0u);
}

TEST(SceneTree, SignalConnectionsEndWithTheirReceiver) {
  Signal<int> sig;
  int sum = 0;
  auto receiver = std::make_unique<Node>("r");
  sig.connect(receiver.get(), [&](int v) { sum += v; });
  sig.connect([&](int v) { sum += 10 * v; });
  sig.emit(1);
  EXPECT_EQ(sum, 11);
  receiver.reset();
  sig.emit(1);
  EXPECT_EQ(sum, 21);
  EXPECT_EQ(sig.connection_count(), 1u);
  // Connecting and disconnecting from inside a callback is safe.
  Signal<> s2;
  int calls = 0;
  Signal<>::Connection self = 0;
  self = s2.connect([&] {
    ++calls;
    s2.disconnect(self);
    s2.connect([&] { calls += 100; });
  });
  s2.emit();
  s2.emit();
  EXPECT_EQ(calls, 101);
}

TEST(SceneTree, TimersAndTweensUnderSlowMotionAndPause) {
  Scene scene;
  scene.set_time_scale(0.25);
  bool game_fired = false, real_fired = false;
  scene.after(1.0, nullptr, [&] { game_fired = true; });
  scene.after(1.0, nullptr, [&] { real_fired = true; }, {.ignore_time_scale = true});
  float value = 0;
  scene.create_tween()->tween_float([&](float v) { value = v; }, 0, 10, 2.0);
  // One real second at 0.25x is a quarter game second.
  for (int i = 0; i < 60; ++i) scene.iterate(1.0 / 60);
  EXPECT_TRUE(real_fired);
  EXPECT_FALSE(game_fired);
  EXPECT_NEAR(value, 1.25, 0.1);
  EXPECT_NEAR(scene.game_time(), 0.25, 1.5 / 120);
  // Paused: game timers and unbound tweens stop.
  scene.set_time_scale(1.0);
  scene.set_paused(true);
  for (int i = 0; i < 120; ++i) scene.iterate(1.0 / 60);
  EXPECT_FALSE(game_fired);
  EXPECT_NEAR(value, 1.25, 0.1);
  scene.set_paused(false);
  for (int i = 0; i < 50; ++i) scene.iterate(1.0 / 60);
  EXPECT_TRUE(game_fired);
  Tween* t = scene.create_tween();
  t->tween_float([&](float v) { value = v; }, 0, 1, 1.0);
  t->kill();
  scene.step();
  EXPECT_NE(value, 0.0f);  // the killed tween never ran
}

TEST(SceneTree, TweenChainsParallelStepsAndEases) {
  Scene scene;
  std::vector<std::string> order;
  float x = -1, y = -1;
  Tween* t = scene.create_tween();
  t->tween_float([&](float v) { x = v; }, 0, 1, 0.5);
  t->parallel()
      .tween_float([&](float v) { y = v; }, 0, 1, 0.5)
      .set_trans(TransitionType::SINE)
      .set_ease(EaseType::IN);
  t->tween_callback([&] { order.push_back("done"); });
  scene.step_many(30);  // 0.25 s
  EXPECT_NEAR(x, 0.5, 0.02);
  EXPECT_NEAR(y, 1.0 - std::cos(0.5 * glm::pi<double>() / 2), 0.02);
  EXPECT_TRUE(order.empty());
  scene.step_many(31);
  EXPECT_EQ(order, std::vector<std::string>{"done"});
  EXPECT_DOUBLE_EQ(Tween::ease(0.5, TransitionType::QUAD, EaseType::IN_OUT), 0.5);
  EXPECT_DOUBLE_EQ(Tween::ease(0.5, TransitionType::QUAD, EaseType::OUT), 0.75);
  // A tween bound to a node dies with it.
  auto* n = scene.root()->make_child<Node>("n");
  float z = 0;
  scene.create_tween(n)->tween_float([&](float v) { z = v; }, 0, 1, 1.0);
  n->free_later();
  scene.step_many(10);
  EXPECT_EQ(z, 0.0f);
}

TEST(SceneTree, LoopRunsTicksForRealTimeWithACap) {
  struct Case {
    double real_dt, scale;
    uint64_t ticks;
  };
  const Case cases[] = {{1.0 / 120, 1.0, 1}, {1.0 / 60, 1.0, 2}, {0.05, 1.0, 6},    {0.5, 1.0, 8},
                        {1.0 / 60, 0.25, 0}, {0.04, 0.25, 1},    {1.0 / 30, 0.0, 0}};
  for (const Case& c : cases) {
    Scene scene;
    auto* p = scene.root()->make_child<Probe>("p");
    scene.set_time_scale(c.scale);
    scene.iterate(c.real_dt + 1e-9);
    EXPECT_EQ(uint64_t(p->ticks), c.ticks) << c.real_dt << " x" << c.scale;
    EXPECT_EQ(p->frames, 1);
  }
  // Real frame time for interface timers: game time divided by max(scale, 0.05).
  Scene scene;
  scene.set_time_scale(0.25);
  scene.iterate(0.1);
  EXPECT_NEAR(scene.real_frame_delta(), 0.1, 1e-9);
  scene.set_time_scale(0.0);
  scene.iterate(0.1);
  EXPECT_NEAR(scene.real_frame_delta(), 0.0, 1e-9);
}

// The frame update already sees the interpolation fraction that the frame is drawn with.
TEST(SceneTree, FrameUpdateSeesTheFractionTheFrameIsDrawnWith) {
  class FractionReader : public Node {
   public:
    FractionReader() : Node("f") { set_frame_updating(true); }
    double seen = -1.0;

   protected:
    void frame_update(double) override { seen = scene()->interpolation_fraction(); }
  };
  Scene scene;
  auto* f = scene.root()->make_child<FractionReader>();
  double drawn = -1.0;
  scene.draw_hook = [&](double fraction) { drawn = fraction; };
  for (double dt : {0.7 / 120, 1.0 / 60, 1.6 / 120}) {
    scene.iterate(dt);
    EXPECT_NEAR(f->seen, drawn, 1e-12) << dt;
  }
  EXPECT_GT(drawn, 0.0);
}

TEST(SceneTree, ViewsChangeAtTheEndOfTheFrameAndFreeTheOldViewWhole) {
  Scene scene;
  int built = 0;
  scene.register_view("scenes/a", [&] {
    ++built;
    auto n = std::make_unique<Probe>("A");
    n->make_child<Probe>("inner");
    return n;
  });
  scene.register_view("scenes/b", [] { return std::make_unique<Node>("B"); });
  EXPECT_FALSE(scene.change_view("scenes/missing"));
  EXPECT_TRUE(scene.change_view("scenes/a"));
  EXPECT_EQ(scene.current_view(), nullptr);
  scene.step();
  ASSERT_NE(scene.current_view(), nullptr);
  Handle<Node> inner(scene.current_view()->find_child("inner"));
  scene.set_time_scale(0.25);
  int changes = 0;
  scene.view_changing.connect([&] { ++changes; });
  scene.reload_view();
  scene.step();
  EXPECT_EQ(built, 2);
  EXPECT_FALSE(inner);
  EXPECT_EQ(scene.time_scale(), 1.0);
  scene.change_view("scenes/b");
  scene.step();
  EXPECT_EQ(scene.current_view()->name(), "B");
  EXPECT_EQ(scene.current_view_path(), "scenes/b");
  EXPECT_EQ(scene.root()->child_count(), 1u);
  EXPECT_EQ(changes, 2);
}

TEST(SceneTree, SpatialTransformsFollowParents) {
  Scene scene;
  auto* a = scene.root()->make_child<SpatialNode>("a");
  auto* plain = a->make_child<Node>("plain");
  auto* b = plain->make_child<SpatialNode>("b");
  a->set_position({1, 0, 0});
  b->set_position({0, 2, 0});
  EXPECT_EQ(b->global_position(), glm::vec3(1, 2, 0));
  a->set_rotation({0, kHalfPi, 0});
  const glm::vec3 g = b->global_transform().xform({0, 0, -1});
  EXPECT_NEAR(g.x, 0.0f, 1e-5);
  EXPECT_NEAR(g.z, 0.0f, 1e-5);
  b->set_global_position({5, 5, 5});
  EXPECT_NEAR(glm::length(b->global_position() - glm::vec3(5, 5, 5)), 0.0f, 1e-5);
  a->set_visible(false);
  EXPECT_FALSE(b->is_visible_in_tree());
  b->set_meta("part", std::string("head"));
  b->set_meta("ragdoll", a->id());
  EXPECT_EQ(std::get<std::string>(b->get_meta("part")), "head");
  EXPECT_EQ(b->meta_object<SpatialNode>("ragdoll"), a);
}

namespace {
// Makes one drawn-once fade of `length_s` from 1 to 0 in its tick number `at_tick`, the way a
// shot makes its tracer, and frees its look at the end.
class Flasher : public Node {
 public:
  Flasher(double length_s, uint64_t at_tick) : Node("flasher"), length_s_(length_s), at_tick_(at_tick) {
    set_ticking(true);
  }
  float alpha = -1;  ///< -1: not made yet, or freed at the end of its fade
 protected:
  void tick(double) override {
    if (scene()->ticks_done() != at_tick_) return;
    alpha = 1;
    Tween* t = scene()->create_tween(this);
    t->set_drawn_once(true);
    t->tween_float([this](float a) { alpha = a; }, 1, 0, length_s_);
    t->tween_callback([this] { alpha = -1; });
  }

 private:
  double length_s_;
  uint64_t at_tick_;
};
}  // namespace

// A fade shorter than a frame, made in the first or the last tick of a 20 fps frame, is in the
// frame drawn after it (at no less than half its opacity) and in none after that, while one
// that outlives the frame it was made in is in the next too, by its own age.
TEST(SceneTree, ADrawnOnceTweenShorterThanAFrameIsDrawnOnceAtTwentyFramesASecond) {
  constexpr double FRAME = 0.05;  // six ticks
  struct Case {
    double length_s;
    uint64_t at_tick;  ///< 1 to 6: the first frame's ticks
    int drawn;         ///< frames drawn with it
  };
  const Case cases[] = {
      {0.02, 1, 1}, {0.02, 6, 1}, {0.049, 1, 1}, {0.049, 6, 1}, {0.06, 1, 1}, {0.06, 6, 2}, {0.2, 6, 4},
  };
  for (const Case& c : cases) {
    Scene scene;
    auto* f = scene.root()->make_child<Flasher>(c.length_s, c.at_tick);
    std::vector<float> seen;
    scene.draw_hook = [&](double) {
      if (f->alpha > 0) seen.push_back(f->alpha);
    };
    for (int i = 0; i < 8; ++i) scene.iterate(FRAME);
    SCOPED_TRACE(testing::Message() << c.length_s << " s made in tick " << c.at_tick);
    ASSERT_EQ(int(seen.size()), c.drawn);
    EXPECT_GE(seen[0], 0.5f);
    EXPECT_EQ(f->alpha, -1.0f) << "freed at the end";
  }
}

// Under slow motion the same fade runs on game time: a quarter as fast, as long as its length
// in game seconds.
TEST(SceneTree, ADrawnOnceTweenRunsOnGameTimeUnderSlowMotion) {
  Scene scene;
  scene.set_time_scale(0.25);
  auto* f = scene.root()->make_child<Flasher>(0.06, 1);
  int drawn = 0;
  scene.draw_hook = [&](double) { drawn += f->alpha > 0; };
  double real = 0;
  while (f->alpha != -1.0f || drawn == 0) {
    scene.iterate(1.0 / 20);
    real += 1.0 / 20;
    ASSERT_LT(real, 2.0);
  }
  // Made in the first frame, gone by the frame after its 0.24 real seconds.
  EXPECT_NEAR(real, 1.0 / 20 + 0.06 / 0.25, 1.0 / 20 + 1e-9);
  EXPECT_GE(drawn, 4);
}

// A node with a lower frame priority has its frame update first; equal priorities keep tree
// order, and a change of priority takes effect at the next frame. Ticks keep tree order.
TEST(SceneTree, FramePriorityOrdersFrameUpdatesOnly) {
  struct Order : Node {
    explicit Order(std::string n) : Node(std::move(n)) {
      set_frame_updating(true);
      set_ticking(true);
    }
    void frame_update(double) override { g_log.push_back("frame " + name()); }
    void tick(double) override { g_log.push_back("tick " + name()); }
  };
  Scene scene;
  auto* a = scene.root()->add_child(std::make_unique<Order>("a"));
  auto* b = scene.root()->add_child(std::make_unique<Order>("b"));
  auto* c = a->add_child(std::make_unique<Order>("c"));
  g_log.clear();
  scene.step();
  EXPECT_EQ(g_log, (std::vector<std::string>{"tick a", "tick c", "tick b", "frame a", "frame c", "frame b"}));
  b->set_frame_priority(-10);
  c->set_frame_priority(-10);
  g_log.clear();
  scene.step();
  EXPECT_EQ(g_log, (std::vector<std::string>{"tick a", "tick c", "tick b", "frame c", "frame b", "frame a"}));
}

// A higher tick priority ticks later, whatever the tree order; equal priorities keep tree order,
// and frame updates keep their own order.
TEST(SceneTree, TickPriorityOrdersTicksOnly) {
  struct Order : Node {
    explicit Order(std::string n) : Node(std::move(n)) {
      set_frame_updating(true);
      set_ticking(true);
    }
    void frame_update(double) override { g_log.push_back("frame " + name()); }
    void tick(double) override { g_log.push_back("tick " + name()); }
  };
  Scene scene;
  auto* a = scene.root()->add_child(std::make_unique<Order>("a"));
  scene.root()->add_child(std::make_unique<Order>("b"));
  a->add_child(std::make_unique<Order>("c"));
  a->set_tick_priority(1);
  g_log.clear();
  scene.step();
  EXPECT_EQ(g_log, (std::vector<std::string>{"tick c", "tick b", "tick a", "frame a", "frame c", "frame b"}));
}

// The scene keeps its tick list between changes: plain nodes coming and going leave it alone,
// while a ticking node that leaves stops ticking, and one that comes back or moves ticks in its
// new place in the tree.
TEST(SceneTree, TickOrderFollowsTheTreeAsNodesComeAndGo) {
  Scene scene;
  Node* root = scene.root();
  auto* a = root->make_child<Probe>("a");
  auto* b = root->make_child<Probe>("b");
  auto* c = root->make_child<Probe>("c");
  auto ticks = [&] {
    g_log.clear();
    scene.step();
    return g_log;
  };
  using Log = std::vector<std::string>;
  EXPECT_EQ(ticks(), (Log{"tick a", "tick b", "tick c"}));
  for (int i = 0; i < 3; ++i) root->make_child<Node>("mark")->free_later();
  EXPECT_EQ(ticks(), (Log{"tick a", "tick b", "tick c"}));
  std::unique_ptr<Node> held = root->remove_child(a);
  EXPECT_EQ(ticks(), (Log{"tick b", "tick c"}));
  c->add_child(std::move(held));
  EXPECT_EQ(ticks(), (Log{"tick b", "tick c", "tick a"}));
  root->move_child(c, 0);
  EXPECT_EQ(ticks(), (Log{"tick c", "tick a", "tick b"}));
  b->set_ticking(false);
  c->remove_child(a).reset();  // gone for good before the next tick
  EXPECT_EQ(ticks(), (Log{"tick c"}));
}

// A node's move reaches its spatial descendants whether or not they were read since the last
// move, and every move reaches a child that asks to be told.
TEST(SceneTree, MovesReachSpatialDescendantsHoweverTheyAreRead) {
  struct Told : SpatialNode {
    int told = 0;
    void global_transform_changed() override { ++told; }
  };
  Scene scene;
  auto* a = scene.root()->make_child<SpatialNode>("a");
  auto* b = a->make_child<Node>("plain")->make_child<SpatialNode>("b");
  b->set_position({0, 1, 0});
  auto* c = b->make_child<SpatialNode>("c");
  c->set_position({0, 0, 1});
  auto* told = a->make_child<Told>();
  told->set_notify_transform(true);
  a->set_position({1, 0, 0});
  a->set_position({2, 0, 0});  // nothing read between the two moves
  EXPECT_EQ(c->global_position(), glm::vec3(2, 1, 1));
  for (float x = 3; x < 6; ++x) {  // the grandchild read after every move
    a->set_position({x, 0, 0});
    EXPECT_EQ(c->global_position(), glm::vec3(x, 1, 1));
  }
  a->set_position({6, 0, 0});
  EXPECT_EQ(b->global_position(), glm::vec3(6, 1, 0));  // only the child read
  a->set_position({7, 0, 0});
  EXPECT_EQ(c->global_position(), glm::vec3(7, 1, 1));
  const int before = told->told;
  for (int i = 0; i < 3; ++i) a->set_position({0, float(i), 0});
  EXPECT_EQ(told->told, before + 3);
}
