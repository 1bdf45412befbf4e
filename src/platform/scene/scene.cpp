#include "platform/scene/scene.h"

#include <algorithm>
#include <cmath>

namespace {
// Keeps the live entries of `list` in their order and retires the ended ones into `spare` for
// reuse, up to `cap` of them; past the cap an ended one is freed.
template <class T, class Live>
void sweep_into_spares(std::vector<std::unique_ptr<T>>& list, std::vector<std::unique_ptr<T>>& spare,
                       size_t cap, Live live) {
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    std::unique_ptr<T>& t = list[i];
    if (live(*t)) {
      if (kept != i) list[kept] = std::move(t);
      ++kept;
    } else if (spare.size() < cap) {
      t->retire();
      spare.push_back(std::move(t));
    }
  }
  list.resize(kept);
}

// Frees and deferred calls a tick or frame holds room for from the start, so that the queues do
// not grow (allocate) in play when a busy tick frees more than any before it.
constexpr size_t QUEUE_ROOM = 1024;
Scene* g_main_scene = nullptr;
const std::vector<Node*> kNoNodes;

bool runs(ProcessMode mode, bool paused) {
  switch (mode) {
    case ProcessMode::ALWAYS:
      return true;
    case ProcessMode::WHEN_PAUSED:
      return paused;
    case ProcessMode::DISABLED:
      return false;
    default:
      return !paused;
  }
}
}  // namespace

Scene::Scene() : root_(std::make_unique<Node>("root")) {
  g_main_scene = this;
  free_queue_.reserve(QUEUE_ROOM);
  free_running_.reserve(QUEUE_ROOM);
  deferred_.reserve(QUEUE_ROOM);
  deferred_running_.reserve(QUEUE_ROOM);
  // Room for as many live timers and tweens as the pools keep.
  timers_.reserve(SPARE_TIMERS);
  tweens_.reserve(SPARE_TWEENS);
  spare_timers_.reserve(SPARE_TIMERS);
  spare_tweens_.reserve(SPARE_TWEENS);
  root_->propagate_enter(this);
  root_->propagate_ready();
}

Scene::~Scene() {
  // Leave the tree properly so exit hooks run while everything still exists.
  root_->propagate_exit();
  root_.reset();
  timers_.clear();
  tweens_.clear();
  spare_timers_.clear();
  spare_tweens_.clear();
  if (g_main_scene == this) g_main_scene = nullptr;
}

Scene* Scene::main() {
  return g_main_scene;
}

// ---- main loop --------------------------------------------------------------------------

void Scene::iterate(double real_dt) {
  if (poll_hook) poll_hook();
  if (!(real_dt >= 0)) real_dt = 0;
  accumulator_ += real_dt * time_scale_;
  int ticks = 0;
  while (accumulator_ >= TICK && ticks < MAX_TICKS_PER_FRAME) {
    run_tick();
    accumulator_ -= TICK;
    ++ticks;
  }
  // Past the cap the game slows down instead of spiralling: the backlog is dropped.
  if (accumulator_ >= TICK) accumulator_ = std::fmod(accumulator_, TICK);
  // Known before the frame update, so what places itself between ticks there (the player's
  // camera) uses the fraction this frame is drawn with.
  fraction_ = accumulator_ / TICK;
  run_frame(real_dt * time_scale_);
  // The last frame was drawn while the ticks above ran; show it, then hand over this one.
  if (frame_drawn_ && present_hook) present_hook();
  frame_drawn_ = false;
  if (draw_hook) {
    draw_hook(fraction_);
    frame_drawn_ = true;
  }
}

void Scene::step() {
  run_tick();
  fraction_ = 0.0;
  run_frame(TICK);
}

void Scene::step_many(int n) {
  for (int i = 0; i < n; ++i) step();
}

void Scene::run_tick() {
  if (lists_stale_) rebuild_lists();
  ++ticks_done_;
  in_tick_ = true;
  for (size_t i = 0; i < tick_list_.size(); ++i) {
    const ListEntry e = tick_list_[i];
    if (!Object::is_alive(e.id) || !e.node->ticking_ || e.node->scene_ != this) continue;
    if (!runs(e.mode, paused_)) continue;
    e.node->tick(TICK);
  }
  in_tick_ = false;
  const double real = TICK / std::max(time_scale_, 0.05);
  advance_timers(TICK, real, true);
  advance_tweens(TICK, real, true);
  // A paused world holds still: the bodies' own ticks (muscles, balance) pause with the tree,
  // so a physics step now would let every standing body fall.
  world_.after_tick(TICK, paused_);
  flush();
}

void Scene::run_frame(double game_dt) {
  if (lists_stale_) rebuild_lists();
  real_frame_delta_ = game_dt / std::max(time_scale_, 0.05);
  for (size_t i = 0; i < frame_list_.size(); ++i) {
    const ListEntry e = frame_list_[i];
    if (!Object::is_alive(e.id) || !e.node->frame_updating_ || e.node->scene_ != this) continue;
    if (!runs(e.mode, paused_)) continue;
    e.node->frame_update(game_dt);
  }
  advance_timers(game_dt, real_frame_delta_, false);
  advance_tweens(game_dt, real_frame_delta_, false);
  // The frame's own last work (on-screen taps) comes before the flush, so what it starts is
  // flushed with the frame.
  if (frame_end_hook) frame_end_hook();
  flush();
  if (view_change_pending_) apply_view_change();
}

const std::vector<Scene::ListEntry>& Scene::input_nodes() {
  if (lists_stale_) rebuild_lists();
  return input_list_;
}

bool Scene::takes_input(const ListEntry& e) const {
  // The id first: a stale entry's node must not be touched.
  if (!Object::is_alive(e.id) || !e.node->input_handling_ || e.node->scene_ != this) return false;
  return runs(e.mode, paused_);
}

void Scene::rebuild_lists() {
  tick_list_.clear();
  frame_list_.clear();
  input_list_.clear();
  collect(root_.get(), ProcessMode::PAUSABLE);
  sort_frame_list();
  sort_tick_list();
  lists_stale_ = false;
}

// Nearly every node ticks at priority 0, so an insertion sort moves the few others past them in
// one pass, stably and without the buffer a library stable sort allocates at every rebuild.
void Scene::sort_tick_list() {
  for (size_t i = 1; i < tick_list_.size(); ++i)
    for (size_t j = i; j > 0 && tick_list_[j - 1].node->tick_priority_ > tick_list_[j].node->tick_priority_; --j)
      std::swap(tick_list_[j - 1], tick_list_[j]);
}

// Tree order within a priority. The tree index breaks ties, so a plain sort keeps that order
// without the buffer a stable sort would allocate.
void Scene::sort_frame_list() {
  frame_order_.clear();
  for (size_t i = 0; i < frame_list_.size(); ++i)
    frame_order_.push_back({frame_list_[i].node->frame_priority_, i, frame_list_[i]});
  std::sort(frame_order_.begin(), frame_order_.end(), [](const FrameOrder& a, const FrameOrder& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.tree_index < b.tree_index;
  });
  for (size_t i = 0; i < frame_order_.size(); ++i) frame_list_[i] = frame_order_[i].entry;
}

// Pre-order: a parent ticks before its children, siblings in child order.
void Scene::collect(Node* node, ProcessMode inherited) {
  const ProcessMode mode = node->process_mode_ == ProcessMode::INHERIT ? inherited : node->process_mode_;
  if (node->ticking_) tick_list_.push_back({node, node->id(), mode});
  if (node->frame_updating_) frame_list_.push_back({node, node->id(), mode});
  if (node->input_handling_) input_list_.push_back({node, node->id(), mode});
  for (const auto& c : node->children_) collect(c.get(), mode);
}

void Scene::advance_timers(double game_dt, double real_dt, bool in_tick) {
  for (size_t i = 0; i < timers_.size(); ++i) {
    SceneTimer* t = timers_[i].get();
    if (!t || t->options.in_tick != in_tick || t->time_left <= -1e9) continue;
    if (paused_ && !t->options.process_always) continue;
    t->time_left -= t->options.ignore_time_scale ? real_dt : game_dt;
    if (t->time_left <= 0) {
      t->time_left = -2e9;  // fired; swept below
      t->timeout.emit();
    }
  }
  sweep_timers();
}

void Scene::sweep_timers() {
  sweep_into_spares(timers_, spare_timers_, SPARE_TIMERS, [](const SceneTimer& t) { return t.time_left > -1e9; });
}

void Scene::advance_tweens(double game_dt, double real_dt, bool in_tick) {
  for (size_t i = 0; i < tweens_.size(); ++i) {
    Tween* t = tweens_[i].get();
    if (t->in_tick() != in_tick || !t->is_running()) continue;
    if (!t->can_run(paused_)) continue;
    if (t->drawn_once() && !in_tick) {
      t->advance_drawn_once(game_time());
    } else {
      t->advance(t->ignores_time_scale() ? real_dt : game_dt);
    }
  }
  sweep_tweens();
}

void Scene::sweep_tweens() {
  sweep_into_spares(tweens_, spare_tweens_, SPARE_TWEENS, [](const Tween& t) { return t.is_running(); });
}

void Scene::flush() {
  // Deferred calls may defer more calls or free nodes; run until both queues are empty.
  for (int round = 0; round < 16 && (!deferred_.empty() || !free_queue_.empty()); ++round) {
    deferred_running_.swap(deferred_);
    for (Deferred& d : deferred_running_)
      if (!d.bound || Object::is_alive(d.receiver)) d.fn();
    deferred_running_.clear();

    free_running_.swap(free_queue_);
    for (ObjectId id : free_running_) {
      Node* n = dynamic_cast<Node*>(Object::from_id(id));
      if (!n) continue;  // freed with an ancestor already
      if (n == current_view_) {
        current_view_ = nullptr;
        current_view_path_.clear();
      }
      if (n->parent_) n->parent_->remove_child(n);  // the returned owner dies here
    }
    free_running_.clear();
  }
}

// ---- pause, groups ----------------------------------------------------------------------

void Scene::set_paused(bool paused) {
  paused_ = paused;
}

const std::vector<Node*>& Scene::nodes_in_group(const std::string& group) const {
  auto it = groups_.find(group);
  return it == groups_.end() ? kNoNodes : it->second;
}

Node* Scene::first_in_group(const std::string& group) const {
  const auto& v = nodes_in_group(group);
  return v.empty() ? nullptr : v.front();
}

void Scene::node_entered(Node* node) {
  ++tree_version_;
  if (node->ticking_ || node->frame_updating_ || node->input_handling_) lists_stale_ = true;
}
void Scene::node_exited(Node*) {
  ++tree_version_;
}

void Scene::group_added(Node* node, const std::string& group) {
  auto& v = groups_[group];
  if (std::find(v.begin(), v.end(), node) == v.end()) v.push_back(node);
}

void Scene::group_removed(Node* node, const std::string& group) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  std::erase(it->second, node);
}

// ---- timers, tweens, deferred ----------------------------------------------------------

SceneTimer* Scene::create_timer(double seconds, TimerOptions options) {
  if (spare_timers_.empty()) {
    timers_.push_back(std::make_unique<SceneTimer>(seconds, options));
  } else {
    timers_.push_back(std::move(spare_timers_.back()));
    spare_timers_.pop_back();
    timers_.back()->restart(seconds, options);
  }
  return timers_.back().get();
}

Handle<SceneTimer> Scene::after(double seconds, const Object* receiver, InlineFunction<void()> fn,
                                TimerOptions options) {
  SceneTimer* t = create_timer(seconds, options);
  if (receiver) {
    t->timeout.connect(receiver, std::move(fn));
  } else {
    t->timeout.connect(std::move(fn));
  }
  return Handle<SceneTimer>(t);
}

Tween* Scene::create_tween(const Node* bound_to) {
  if (spare_tweens_.empty()) {
    tweens_.push_back(std::make_unique<Tween>());
  } else {
    tweens_.push_back(std::move(spare_tweens_.back()));
    spare_tweens_.pop_back();
  }
  Tween* t = tweens_.back().get();
  t->set_made_at(game_time());
  if (bound_to) t->bind_node(bound_to);
  return t;
}

void Scene::ready_tweens(size_t count) {
  const size_t wanted = std::min(count, SPARE_TWEENS);
  while (spare_tweens_.size() < wanted) spare_tweens_.push_back(std::make_unique<Tween>());
}

void Scene::call_deferred(InlineFunction<void()> fn, const Object* receiver) {
  deferred_.push_back({std::move(fn), receiver ? receiver->id() : ObjectId{}, receiver != nullptr});
}

void Scene::queue_free(Node* node) {
  if (node && node != root_.get()) free_queue_.push_back(node->id());
}

// ---- views -----------------------------------------------------------------------------

void Scene::register_view(const std::string& path, ViewFactory factory) {
  views_[path] = std::move(factory);
}

bool Scene::change_view(const std::string& path) {
  if (!has_view(path)) return false;
  pending_view_ = path;
  view_change_pending_ = true;
  return true;
}

bool Scene::reload_view() {
  if (current_view_path_.empty()) return false;
  return change_view(current_view_path_);
}

void Scene::apply_view_change() {
  view_change_pending_ = false;
  const std::string path = pending_view_;
  time_scale_ = 1.0;
  view_changing.emit();
  if (current_view_) {
    // The old view goes whole before the new one is built.
    Node* old = current_view_;
    current_view_ = nullptr;
    root_->remove_child(old);
    flush();
  }
  auto it = views_.find(path);
  if (it == views_.end()) return;
  std::unique_ptr<Node> view = it->second();
  if (!view) return;
  current_view_path_ = path;
  current_view_ = root_->add_child(std::move(view));
}
