#pragma once
#include <cstddef>
#include <typeinfo>

#include "platform/scene/object.h"

/// A checked reference to an object that may be freed while the reference is held: resolves to
/// null once the object is gone (or when it is not a T).
///
/// Resolving is hot (bodies look up their neighbours every tick), so a handle built from a T
/// remembers the object's dynamic type and where the T sits inside it. While the live object
/// still has that dynamic type the T is found by that offset; otherwise (built from a bare id,
/// or the object is part way through being constructed or destroyed and so currently has a
/// base's type) it falls back to a full `dynamic_cast`, which gives the same answer as before.
/// Nothing is cached on resolve, so a handle stays a plain value that is safe to read anywhere.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(const T* object)
      : id_(object ? object->id() : ObjectId{}),
        type_(object ? &typeid(*static_cast<const Object*>(object)) : nullptr),
        offset_(object ? offset_in(object) : 0) {}
  explicit Handle(ObjectId id) : id_(id) {}

  T* get() const {
    Object* o = Object::from_id(id_);
    if (!o) return nullptr;
    if (type_ && &typeid(*o) == type_) return reinterpret_cast<T*>(reinterpret_cast<char*>(o) + offset_);
    return dynamic_cast<T*>(o);
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  ObjectId id() const { return id_; }
  void reset() { *this = Handle(); }
  bool operator==(const Handle& o) const { return id_ == o.id_; }
  bool operator==(const T* o) const { return o ? id_ == o->id() : get() == nullptr; }

 private:
  static std::ptrdiff_t offset_in(const T* object) {
    return reinterpret_cast<const char*>(object) -
           reinterpret_cast<const char*>(static_cast<const Object*>(object));
  }

  ObjectId id_;
  const std::type_info* type_ = nullptr;  // dynamic type when built from a T, or null
  std::ptrdiff_t offset_ = 0;             // where the T sits inside an object of that type
};
