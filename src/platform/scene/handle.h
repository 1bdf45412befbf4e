#pragma once
#include "platform/scene/object.h"

/// A checked reference to an object that may be freed while the reference is held: resolves to
/// null once the object is gone (or when it is not a T).
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(const T* object) : id_(object ? object->id() : ObjectId{}) {}
  explicit Handle(ObjectId id) : id_(id) {}

  T* get() const { return dynamic_cast<T*>(Object::from_id(id_)); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  ObjectId id() const { return id_; }
  void reset() { id_ = {}; }
  bool operator==(const Handle& o) const { return id_ == o.id_; }
  bool operator==(const T* o) const { return o ? id_ == o->id() : get() == nullptr; }

 private:
  ObjectId id_;
};
