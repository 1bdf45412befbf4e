#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/scene/inline_function.h"
#include "platform/scene/object.h"

/// A list of callbacks raised together. A connection made with a receiver ends by itself when
/// that receiver is freed, so a callback never runs on a dead object. Connecting or
/// disconnecting from inside a callback is safe; new connections first run on the next emit.
/// An ended connection's slot is kept for the next connection (at most `SPARE_SLOTS` of them),
/// so a signal that is connected and disconnected again and again (a pooled timer's timeout)
/// allocates nothing once it has had as many connections at once as it needs.
template <class... Args>
class Signal {
 public:
  using Connection = uint64_t;
  using Callback = InlineFunction<void(Args...)>;
  /// Ended slots kept for reuse; past this many they are freed.
  static constexpr size_t SPARE_SLOTS = 8;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  /// Connects a callback that lives as long as the signal (or until disconnected).
  Connection connect(Callback fn) { return add(ObjectId{}, false, std::move(fn)); }
  /// Connects a callback that ends when `receiver` is freed.
  Connection connect(const Object* receiver, Callback fn) {
    return add(receiver ? receiver->id() : ObjectId{}, receiver != nullptr, std::move(fn));
  }
  /// Like connect, but the callback runs once and is then disconnected.
  Connection connect_once(const Object* receiver, Callback fn) {
    const Connection c = connect(receiver, std::move(fn));
    slots_.back()->once = true;
    return c;
  }
  void disconnect(Connection c) {
    for (auto& s : slots_)
      if (s->key == c) s->dead = true;
    compact();
  }
  void disconnect_all(const Object* receiver) {
    for (auto& s : slots_)
      if (s->bound && receiver && s->receiver == receiver->id()) s->dead = true;
    compact();
  }
  void disconnect_all() {
    for (auto& s : slots_) s->dead = true;
    compact();
  }
  bool is_connected(Connection c) const {
    for (auto& s : slots_)
      if (s->key == c && live(*s)) return true;
    return false;
  }
  /// Number of connections whose receivers are alive.
  size_t connection_count() const {
    return size_t(std::count_if(slots_.begin(), slots_.end(), [](auto& s) { return live(*s); }));
  }

  void emit(Args... args) {
    ++emitting_;
    const size_t n = slots_.size();
    for (size_t i = 0; i < n && i < slots_.size(); ++i) {
      std::shared_ptr<Slot> s = slots_[i];  // kept alive even if a callback disconnects it
      if (!live(*s)) {
        s->dead = true;
        continue;
      }
      if (s->once) s->dead = true;
      s->fn(args...);
    }
    --emitting_;
    compact();
  }
  void operator()(Args... args) { emit(args...); }

 private:
  struct Slot {
    Connection key = 0;
    ObjectId receiver;
    bool bound = false;
    bool once = false;
    bool dead = false;
    Callback fn;
  };

  static bool live(const Slot& s) { return !s.dead && (!s.bound || Object::is_alive(s.receiver)); }

  Connection add(ObjectId receiver, bool bound, Callback fn) {
    std::shared_ptr<Slot> s;
    if (spare_.empty()) {
      s = std::make_shared<Slot>();
    } else {
      s = std::move(spare_.back());
      spare_.pop_back();
    }
    s->key = ++next_key_;
    s->receiver = receiver;
    s->bound = bound;
    s->once = false;
    s->dead = false;
    s->fn = std::move(fn);
    slots_.push_back(std::move(s));
    return next_key_;
  }
  void compact() {
    if (emitting_ > 0) return;
    size_t kept = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (live(*slots_[i])) {
        if (kept != i) slots_[kept] = std::move(slots_[i]);
        ++kept;
        continue;
      }
      retire(std::move(slots_[i]));
    }
    slots_.resize(kept);
  }
  // An ended slot drops its callback (and what that captured) now, and waits for reuse unless
  // the spares are full or an emit still holds it.
  void retire(std::shared_ptr<Slot> s) {
    s->fn.reset();
    s->dead = true;
    if (spare_.size() < SPARE_SLOTS && s.use_count() == 1) spare_.push_back(std::move(s));
  }

  std::vector<std::shared_ptr<Slot>> slots_;
  std::vector<std::shared_ptr<Slot>> spare_;
  Connection next_key_ = 0;
  int emitting_ = 0;
};
