#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/scene/inline_function.h"
#include "platform/scene/node.h"
#include "platform/scene/scene_timer.h"
#include "platform/scene/signal.h"
#include "platform/scene/tween.h"
#include "platform/scene/world3d.h"

/// The root of a running tree: group index, pause, global time scale, timers, tweens, deferred
/// calls and frees, the top-level view, and the main loop (fixed 120 Hz ticks plus one frame
/// update per iteration).
class Scene : public Object {
 public:
  static constexpr int TICKS_PER_SECOND = 120;
  static constexpr double TICK = 1.0 / TICKS_PER_SECOND;
  /// At most this many ticks per iteration; a longer stall is dropped rather than caught up.
  static constexpr int MAX_TICKS_PER_FRAME = 8;
  /// Ended timers and tweens kept for reuse. A fight of forty fires about a shot a tick and
  /// each shot fades two looks over a few frames: some dozens run at once.
  static constexpr size_t SPARE_TIMERS = 64;
  static constexpr size_t SPARE_TWEENS = 256;

  using ViewFactory = std::function<std::unique_ptr<Node>()>;

  Scene();
  ~Scene() override;

  /// The most recently built scene that still exists (the game's running scene), or null.
  static Scene* main();

  Node* root() const { return root_.get(); }
  World3D& world() { return world_; }

  // Main loop.
  /// One iteration of the game loop for `real_dt` seconds of wall time.
  void iterate(double real_dt);
  /// Exactly one tick, then one frame update of one tick's game time (tests, headless runs).
  void step();
  /// Runs `n` steps.
  void step_many(int n);
  /// Fraction of a tick since the last tick, for drawing between two physics states.
  double interpolation_fraction() const { return fraction_; }
  uint64_t ticks_done() const { return ticks_done_; }
  /// Game seconds elapsed through ticks.
  double game_time() const { return double(ticks_done_) * TICK; }
  /// Real seconds of the frame now running (its game time divided by the time scale, scale >= 0.05).
  double real_frame_delta() const { return real_frame_delta_; }
  /// Called at the start of every iteration (input polling).
  std::function<void()> poll_hook;
  /// Called at the end of every iteration with the interpolation fraction (drawing). It should
  /// only hand the frame over (submit and flush), not wait for it to be drawn.
  std::function<void(double)> draw_hook;
  /// Shows the frame that the previous iteration's `draw_hook` handed over, called after this
  /// iteration's ticks and frame update and just before its `draw_hook`. So a driver that draws
  /// asynchronously draws frame N while the main thread runs the ticks of N + 1, and a frame
  /// costs about the longer of the two rather than their sum; what is shown is one iteration
  /// behind the simulation.
  std::function<void()> present_hook;
  /// Called at the end of every frame update, after the nodes' updates, timers and tweens and
  /// before the frame's deferred frees (the on-screen controls feed their taps there).
  std::function<void()> frame_end_hook;
  /// True while the nodes' ticks run (input reads "just pressed" per tick there, per frame elsewhere).
  bool in_tick() const { return in_tick_; }

  // Input.
  /// A node in one of the scene's lists. Its id tells whether the node is still there when the
  /// entry comes up, since the nodes run before it may have freed it.
  struct ListEntry {
    Node* node;
    ObjectId id;
    ProcessMode mode;  // resolved at rebuild; any mode change rebuilds the lists
  };
  /// A frame entry with what orders it: its priority, then its place in the tree.
  struct FrameOrder {
    int priority;
    size_t tree_index;
    ListEntry entry;
  };
  /// The input-handling nodes in tree order, brought up to date with the tree; `Input::route`
  /// offers events to them backwards. Handlers may free or add nodes while it does, so each
  /// entry goes through `takes_input` when its turn comes.
  const std::vector<ListEntry>& input_nodes();
  /// Whether the node of `e` is still alive, handling input and in this scene, and runs in the
  /// current pause state.
  bool takes_input(const ListEntry& e) const;
  /// The interface stage of input routing, between the nodes' `input` and `unhandled_input`,
  /// filled in by the interface toolkit.
  std::function<void(InputEvent&)> interface_input;

  // Pause and time.
  void set_paused(bool paused);
  bool is_paused() const { return paused_; }
  void set_time_scale(double scale) { time_scale_ = scale < 0 ? 0 : scale; }
  double time_scale() const { return time_scale_; }

  // Groups.
  /// Members of a group in the order they joined.
  const std::vector<Node*>& nodes_in_group(const std::string& group) const;
  size_t group_size(const std::string& group) const { return nodes_in_group(group).size(); }
  Node* first_in_group(const std::string& group) const;

  // Timers, tweens, deferred work.
  /// A one-shot timer; connect to its `timeout`. The timer is freed after it fires.
  SceneTimer* create_timer(double seconds, TimerOptions options = {});
  /// Calls `fn` after `seconds`, unless `receiver` is freed first.
  Handle<SceneTimer> after(double seconds, const Object* receiver, InlineFunction<void()> fn,
                           TimerOptions options = {});
  /// A new tween, running from the next update. Kept by the scene until finished or killed.
  Tween* create_tween(const Node* bound_to = nullptr);
  /// Makes spare tweens until `count` (at most `SPARE_TWEENS`) are ready for `create_tween`, for
  /// an owner about to start many at random times that should not allocate while it plays.
  void ready_tweens(size_t count);
  /// Runs `fn` at the end of the current tick or frame, unless `receiver` is freed first.
  void call_deferred(InlineFunction<void()> fn, const Object* receiver = nullptr);
  void queue_free(Node* node);

  // Views.
  void register_view(const std::string& path, ViewFactory factory);
  bool has_view(const std::string& path) const { return views_.count(path) > 0; }
  /// Replaces the current view by the one registered at `path`, at the end of this frame.
  /// Returns false (and changes nothing) when no view is registered there.
  bool change_view(const std::string& path);
  /// Rebuilds the current view from its factory, at the end of this frame.
  bool reload_view();
  Node* current_view() const { return current_view_; }
  const std::string& current_view_path() const { return current_view_path_; }
  /// Raised just before a view is replaced or reloaded (the time scale is then already back to 1).
  Signal<> view_changing;
  /// Raised for every node that enters the tree, after its own enter hook and before its
  /// children enter; so a node that enters again (moved to another parent) is raised again.
  Signal<Node*> node_added;

  // Used by Node.
  void node_entered(Node* node);
  void node_exited(Node* node);
  void group_added(Node* node, const std::string& group);
  void group_removed(Node* node, const std::string& group);
  void tree_changed() { ++tree_version_; }
  /// A node's ticking, frame update, input handling, priority or mode changed, or a node moved
  /// among its siblings: the lists are rebuilt before they are next walked.
  void lists_changed() { lists_stale_ = true; }
  /// Advances whenever a node enters, leaves or moves in the tree (caches of the tree watch it).
  uint64_t tree_version() const { return tree_version_; }

 private:
  struct Deferred {
    InlineFunction<void()> fn;
    ObjectId receiver;
    bool bound;
  };

  void run_tick();
  void run_frame(double game_dt);
  void rebuild_lists();
  void sort_tick_list();
  void sort_frame_list();
  void collect(Node* node, ProcessMode inherited);
  void advance_timers(double game_dt, double real_dt, bool in_tick);
  /// Takes the ended timers and tweens out of the running lists, keeping them while the spares
  /// have room.
  void sweep_timers();
  void sweep_tweens();
  void advance_tweens(double game_dt, double real_dt, bool in_tick);
  void flush();
  void apply_view_change();

  std::unique_ptr<Node> root_;
  World3D world_;
  std::unordered_map<std::string, std::vector<Node*>> groups_;
  std::vector<ListEntry> tick_list_;
  std::vector<ListEntry> frame_list_;
  std::vector<ListEntry> input_list_;    // tree order; routing walks it backwards
  std::vector<FrameOrder> frame_order_;  // kept for the sort, so a rebuild allocates only to grow
  uint64_t tree_version_ = 1;
  // Only a node that runs something entering changes the lists: one that leaves stays listed
  // until the next rebuild and is passed over, so plain nodes (marks, meshes, shapes) coming
  // and going in play do not walk the whole tree again.
  bool lists_stale_ = true;

  std::vector<std::unique_ptr<SceneTimer>> timers_;
  std::vector<std::unique_ptr<Tween>> tweens_;
  // Fired timers and finished tweens, kept to make the next ones from (a fight makes a tracer's
  // and a muzzle flash's fade for every shot). At most `SPARE_TIMERS` and `SPARE_TWEENS`: past
  // that, one that ends is freed as it would be without the pool.
  std::vector<std::unique_ptr<SceneTimer>> spare_timers_;
  std::vector<std::unique_ptr<Tween>> spare_tweens_;
  std::vector<Deferred> deferred_;
  std::vector<Deferred> deferred_running_;
  std::vector<ObjectId> free_queue_;
  std::vector<ObjectId> free_running_;

  std::unordered_map<std::string, ViewFactory> views_;
  Node* current_view_ = nullptr;
  std::string current_view_path_;
  std::string pending_view_;
  bool view_change_pending_ = false;

  bool paused_ = false;
  double time_scale_ = 1.0;
  double accumulator_ = 0.0;
  double fraction_ = 0.0;
  double real_frame_delta_ = 0.0;
  uint64_t ticks_done_ = 0;
  bool in_tick_ = false;
  bool frame_drawn_ = false;  // a frame was handed over and is not shown yet
};
