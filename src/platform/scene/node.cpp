#include "platform/scene/node.h"

#include <algorithm>
#include <cassert>

#include "platform/scene/scene.h"
#include "platform/scene/spatial_node.h"
#include "platform/scene/world3d.h"

namespace {
const MetaValue kNoMeta{};
}

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
  // A node destroyed while still in the tree (its parent was destroyed directly) leaves the
  // scene's indexes; its own hooks cannot run any more at this point.
  if (scene_) {
    for (const std::string& g : groups_) scene_->group_removed(this, g);
    scene_->node_exited(this);
  }
  // Children go first, newest last in, first out, while this node still exists for them.
  while (!children_.empty()) {
    children_.back()->parent_ = nullptr;
    children_.pop_back();
  }
}

void Node::set_name(std::string name) { name_ = std::move(name); }

void Node::add_child_node(std::unique_ptr<Node> child) {
  assert(child && !child->parent_);
  Node* raw = child.get();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  // The nearest spatial node above gains descendants that its moves must reach.
  for (Node* p = this; p; p = p->parent_)
    if (const SpatialNode* s = p->as_spatial()) {
      s->children_may_be_clean();
      break;
    }
  raw->on_parent_changed();
  if (scene_) {
    raw->propagate_enter(scene_);
    raw->propagate_ready();
    scene_->tree_changed();
  }
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  if (child->scene_) child->propagate_exit();
  // The child may have been moved by its own exit hooks; look again.
  it = std::find_if(children_.begin(), children_.end(),
                    [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  std::unique_ptr<Node> owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  owned->on_parent_changed();
  if (scene_) scene_->tree_changed();
  return owned;
}

void Node::move_child(Node* child, size_t index) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  if (it == children_.end()) return;
  std::unique_ptr<Node> owned = std::move(*it);
  children_.erase(it);
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + long(index), std::move(owned));
  touch_tree();
}

size_t Node::index_in_parent() const {
  if (!parent_) return 0;
  for (size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return i;
  return 0;
}

Node* Node::find_child(std::string_view name, bool recursive) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c.get();
  if (recursive) {
    for (const auto& c : children_)
      if (Node* n = c->find_child(name, true)) return n;
  }
  return nullptr;
}

Node* Node::get_node(std::string_view path) const {
  const Node* at = this;
  size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    while (at->parent_) at = at->parent_;
    start = 1;
    // "/root/..." names the root itself first.
    const size_t end = path.find('/', start);
    const std::string_view first = path.substr(start, end - start);
    if (first != at->name_) return nullptr;
    if (end == std::string_view::npos) return const_cast<Node*>(at);
    start = end + 1;
  }
  while (at && start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      at = at->parent_;
    } else if (!part.empty() && part != ".") {
      at = at->find_child(part);
    }
    start = end + 1;
  }
  return const_cast<Node*>(at);
}

std::string Node::path() const {
  if (!parent_) return scene_ ? "/" + name_ : name_;
  return parent_->path() + "/" + name_;
}

bool Node::is_ancestor_of(const Node* other) const {
  for (const Node* p = other ? other->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

void Node::add_to_group(const std::string& group) {
  if (is_in_group(group)) return;
  groups_.push_back(group);
  if (scene_) scene_->group_added(this, group);
}

void Node::remove_from_group(const std::string& group) {
  auto it = std::find(groups_.begin(), groups_.end(), group);
  if (it == groups_.end()) return;
  groups_.erase(it);
  if (scene_) scene_->group_removed(this, group);
}

bool Node::is_in_group(const std::string& group) const {
  return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

// A node holds a handful of entries at most, so they sit in a plain list: a look-up is a short
// walk, and an entry removed and set again (a wobble's rest placement, say) reuses the list's
// room instead of making a new hash node each time.
auto Node::find_meta(const std::string& key) const -> std::vector<MetaEntry>::const_iterator {
  return std::find_if(meta_.begin(), meta_.end(), [&key](const MetaEntry& e) { return e.first == key; });
}

void Node::set_meta(const std::string& key, MetaValue value) {
  auto it = find_meta(key);
  if (it != meta_.end())
    meta_[size_t(it - meta_.begin())].second = std::move(value);
  else
    meta_.emplace_back(key, std::move(value));
}
bool Node::has_meta(const std::string& key) const { return find_meta(key) != meta_.end(); }
const MetaValue& Node::get_meta(const std::string& key) const {
  auto it = find_meta(key);
  return it == meta_.end() ? kNoMeta : it->second;
}
void Node::remove_meta(const std::string& key) {
  auto it = find_meta(key);
  if (it == meta_.end()) return;
  const size_t i = size_t(it - meta_.begin());
  if (i + 1 != meta_.size()) meta_[i] = std::move(meta_.back());
  meta_.pop_back();
}

World3D* Node::world3d() const {
  for (const Node* n = this; n; n = n->parent_)
    if (n->own_world_) return n->own_world_.get();
  return scene_ ? &scene_->world() : nullptr;
}

void Node::set_own_world(std::unique_ptr<World3D> world) { own_world_ = std::move(world); }

void Node::set_process_mode(ProcessMode mode) {
  process_mode_ = mode;
  touch_tree();
}

ProcessMode Node::effective_process_mode() const {
  for (const Node* n = this; n; n = n->parent_)
    if (n->process_mode_ != ProcessMode::INHERIT) return n->process_mode_;
  return ProcessMode::PAUSABLE;
}

bool Node::can_process() const {
  if (!scene_) return false;
  const bool paused = scene_->is_paused();
  switch (effective_process_mode()) {
    case ProcessMode::ALWAYS: return true;
    case ProcessMode::WHEN_PAUSED: return paused;
    case ProcessMode::DISABLED: return false;
    default: return !paused;
  }
}

void Node::set_ticking(bool on) {
  if (ticking_ == on) return;
  ticking_ = on;
  if (on) {
    touch_tree();
  } else if (scene_) {
    scene_->tree_changed();  // the scene's lists pass over it from now on, as they stand
  }
}

void Node::set_frame_updating(bool on) {
  if (frame_updating_ == on) return;
  frame_updating_ = on;
  if (on) {
    touch_tree();
  } else if (scene_) {
    scene_->tree_changed();  // the scene's lists pass over it from now on, as they stand
  }
}

void Node::set_frame_priority(int priority) {
  if (frame_priority_ == priority) return;
  frame_priority_ = priority;
  touch_tree();
}

void Node::set_tick_priority(int priority) {
  if (tick_priority_ == priority) return;
  tick_priority_ = priority;
  touch_tree();
}

void Node::set_input_handling(bool on) {
  if (input_handling_ == on) return;
  input_handling_ = on;
  if (on) {
    touch_tree();
  } else if (scene_) {
    scene_->tree_changed();  // the scene's lists pass over it from now on, as they stand
  }
}

void Node::free_later() {
  if (queued_free_) return;
  queued_free_ = true;
  Scene* s = scene_ ? scene_ : Scene::main();
  if (s) s->queue_free(this);
}

void Node::propagate_enter(Scene* scene) {
  scene_ = scene;
  scene->node_entered(this);
  for (const std::string& g : groups_) scene->group_added(this, g);
  on_enter_tree();
  // Announced after its own hook (which may have set what watchers look at), unless that hook
  // took it out of the tree again.
  if (scene_ == scene) scene->node_added.emit(this);
  // Index loop: an enter hook may add children, which then enter through add_child.
  for (size_t i = 0; i < children_.size(); ++i)
    if (!children_[i]->scene_) children_[i]->propagate_enter(scene);
}

void Node::propagate_ready() {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->propagate_ready();
  if (!ready_done_ && scene_) {
    ready_done_ = true;
    ready();
  }
}

void Node::propagate_exit() {
  for (size_t i = children_.size(); i-- > 0;)
    if (i < children_.size() && children_[i]->scene_) children_[i]->propagate_exit();
  on_exit_tree();
  if (scene_) {
    for (const std::string& g : groups_) scene_->group_removed(this, g);
    scene_->node_exited(this);
  }
  scene_ = nullptr;
}

void Node::touch_tree() {
  if (!scene_) return;
  scene_->tree_changed();
  scene_->lists_changed();
}
