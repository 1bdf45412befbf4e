#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/handle.h"
#include "platform/scene/meta_value.h"
#include "platform/scene/object.h"

class Scene;
class World3D;
class InputEvent;
class SpatialNode;

/// How a node behaves while the scene is paused.
enum class ProcessMode {
  INHERIT,      ///< as its parent (the root counts as PAUSABLE)
  PAUSABLE,     ///< runs only while not paused
  ALWAYS,       ///< runs paused or not
  WHEN_PAUSED,  ///< runs only while paused
  DISABLED,     ///< never runs
};

/// A member of the scene tree: named, owning its children in order, in groups, carrying
/// metadata, with hooks for entering and leaving the tree, the per-frame update and the 120 Hz tick.
class Node : public Object {
 public:
  explicit Node(std::string name = "");
  ~Node() override;

  const std::string& name() const { return name_; }
  void set_name(std::string name);
  Node* parent() const { return parent_; }
  /// This node as a spatial node, or null: lets the transform walks skip a cast per child.
  virtual SpatialNode* as_spatial() { return nullptr; }
  virtual const SpatialNode* as_spatial() const { return nullptr; }

  /// Takes ownership of `child` and appends it (entering the tree at once if this node is in it).
  template <class T>
  T* add_child(std::unique_ptr<T> child) {
    T* raw = child.get();
    add_child_node(std::unique_ptr<Node>(std::move(child)));
    return raw;
  }
  /// Builds a child in place and appends it.
  template <class T, class... A>
  T* make_child(A&&... args) {
    return add_child(std::make_unique<T>(std::forward<A>(args)...));
  }
  /// Detaches a direct child (leaving the tree first) and hands its ownership back.
  std::unique_ptr<Node> remove_child(Node* child);
  void move_child(Node* child, size_t index);
  size_t child_count() const { return children_.size(); }
  Node* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  size_t index_in_parent() const;
  /// First child with this name, searching the whole subtree when `recursive`.
  Node* find_child(std::string_view name, bool recursive = false) const;
  /// A node by relative path ("a/b", "../c"), or null.
  Node* get_node(std::string_view path) const;
  template <class T>
  T* get_node_as(std::string_view path) const {
    return dynamic_cast<T*>(get_node(path));
  }
  /// Path from the scene root ("/root/a/b"), or the name alone outside the tree.
  std::string path() const;
  bool is_ancestor_of(const Node* other) const;

  void add_to_group(const std::string& group);
  void remove_from_group(const std::string& group);
  bool is_in_group(const std::string& group) const;
  const std::vector<std::string>& groups() const { return groups_; }

  void set_meta(const std::string& key, MetaValue value);
  bool has_meta(const std::string& key) const;
  /// The stored value, or monostate when missing.
  const MetaValue& get_meta(const std::string& key) const;
  void remove_meta(const std::string& key);
  /// The object a metadata reference points to, null when missing, freed or not a T.
  template <class T>
  T* meta_object(const std::string& key) const {
    const MetaValue& v = get_meta(key);
    if (auto* id = std::get_if<ObjectId>(&v)) return dynamic_cast<T*>(Object::from_id(*id));
    return nullptr;
  }

  bool is_inside_tree() const { return scene_ != nullptr; }
  /// The scene this node is in, null outside the tree.
  Scene* scene() const { return scene_; }
  bool is_ready() const { return ready_done_; }
  /// The 3D world of the nearest ancestor that owns one, else the scene's main world.
  World3D* world3d() const;
  /// Makes this node the root of a world of its own (an off-screen view).
  void set_own_world(std::unique_ptr<World3D> world);

  void set_process_mode(ProcessMode mode);
  ProcessMode process_mode() const { return process_mode_; }
  /// The mode after resolving INHERIT up the tree.
  ProcessMode effective_process_mode() const;
  /// Whether the node's updates run now, given the scene's pause state.
  bool can_process() const;
  /// Turns the 120 Hz `tick` on or off.
  void set_ticking(bool on);
  /// Turns the per-frame `frame_update` on or off.
  void set_frame_updating(bool on);
  /// Orders the per-frame updates: a lower priority runs first; equal priorities keep tree
  /// order. 0 by default.
  void set_frame_priority(int priority);
  int frame_priority() const { return frame_priority_; }
  /// Orders the 120 Hz ticks the same way: a lower priority ticks first, equal priorities keep
  /// tree order. 0 by default; a node that must see this tick's results of others takes more.
  void set_tick_priority(int priority);
  int tick_priority() const { return tick_priority_; }
  /// Turns the input hooks on or off.
  void set_input_handling(bool on);
  bool is_ticking() const { return ticking_; }
  bool is_frame_updating() const { return frame_updating_; }
  bool is_input_handling() const { return input_handling_; }

  /// Frees this node (and its subtree) at the end of the current tick or frame.
  void free_later();
  bool is_queued_for_deletion() const { return queued_free_; }

  /// Input hooks. `Input::route` offers an event first to `input` in reverse tree order, then
  /// to the interface, then to `unhandled_input`; a hook marks the event handled to stop it.
  virtual void input(InputEvent& event) { (void)event; }
  virtual void unhandled_input(InputEvent& event) { (void)event; }

 protected:
  /// Takes back a `free_later` not yet carried out: for a pooled node that leaves the tree to be
  /// reused and whose id is renewed, so that the scene's free queue finds nothing under the old one.
  void cancel_free() { queued_free_ = false; }
  /// Called on entering the tree, parent before children.
  virtual void on_enter_tree() {}
  /// Called once, after the node and all its children entered the tree (children first).
  virtual void ready() {}
  /// Called on leaving the tree, children before parent.
  virtual void on_exit_tree() {}
  /// The fixed 120 Hz update; dt is 1/120 s of game time.
  virtual void tick(double dt) { (void)dt; }
  /// The per-frame update; dt is game time (scaled by the time scale).
  virtual void frame_update(double dt) { (void)dt; }
  /// Called on this node after it was given a new parent (or none).
  virtual void on_parent_changed() {}

 private:
  friend class Scene;
  void add_child_node(std::unique_ptr<Node> child);
  void propagate_enter(Scene* scene);
  void propagate_ready();
  void propagate_exit();
  void touch_tree();
  using MetaEntry = std::pair<std::string, MetaValue>;
  std::vector<MetaEntry>::const_iterator find_meta(const std::string& key) const;

  std::string name_;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::string> groups_;
  std::vector<MetaEntry> meta_;  // a handful at most: a list, not a hash map
  Scene* scene_ = nullptr;
  std::unique_ptr<World3D> own_world_;
  ProcessMode process_mode_ = ProcessMode::INHERIT;
  bool ready_done_ = false;
  bool ticking_ = false;
  bool frame_updating_ = false;
  int frame_priority_ = 0;
  int tick_priority_ = 0;
  bool input_handling_ = false;
  bool queued_free_ = false;
};
