#pragma once
#include <cstdint>
#include <functional>

/// Identifies an object slot: the slot index plus a generation that advances every time the
/// slot is reused, so an id of a freed object is detected instead of resolving to a new one.
struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live object

  bool is_null() const { return generation == 0; }
  bool operator==(const ObjectId& o) const = default;
  uint64_t packed() const { return (uint64_t(generation) << 32) | index; }
};

template <>
struct std::hash<ObjectId> {
  size_t operator()(const ObjectId& id) const noexcept { return std::hash<uint64_t>()(id.packed()); }
};

/// Base of everything that others may refer to beyond one call: it carries an id that
/// `Handle<T>` and signal connections resolve to null once the object is gone.
class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId id() const { return id_; }
  /// The live object with this id, or null.
  static Object* from_id(ObjectId id);
  static bool is_alive(ObjectId id) { return from_id(id) != nullptr; }
  /// Number of live objects (for leak checks in tests).
  static size_t live_count();

 protected:
  /// Takes a fresh id, as a new object would: every handle to what it was reads as gone. For
  /// pooled objects coming back into use.
  void renew_id();

 private:
  ObjectId id_;
};
