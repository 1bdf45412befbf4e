#include "platform/scene/object.h"

#include <vector>

namespace {
struct Slot {
  Object* object = nullptr;
  uint32_t generation = 0;
};

// The object registry: one process-wide table, single-threaded like the game itself.
struct Registry {
  std::vector<Slot> slots{Slot{}};  // slot 0 stays empty so index 0 is never valid
  std::vector<uint32_t> free_slots;
  size_t live = 0;
};

// Never destroyed: objects held by other statics may outlive any destruction order.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}
}  // namespace

Object::Object() {
  Registry& r = registry();
  uint32_t index;
  if (!r.free_slots.empty()) {
    index = r.free_slots.back();
    r.free_slots.pop_back();
  } else {
    index = uint32_t(r.slots.size());
    r.slots.push_back(Slot{});
  }
  Slot& s = r.slots[index];
  s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
  s.object = this;
  id_ = ObjectId{index, s.generation};
  ++r.live;
}

void Object::renew_id() {
  // The same slot under the next generation: what held the old id finds nothing there.
  Slot& s = registry().slots[id_.index];
  s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
  id_ = ObjectId{id_.index, s.generation};
}

Object::~Object() {
  Registry& r = registry();
  Slot& s = r.slots[id_.index];
  s.object = nullptr;
  r.free_slots.push_back(id_.index);
  --r.live;
}

Object* Object::from_id(ObjectId id) {
  const Registry& r = registry();
  if (id.generation == 0 || id.index >= r.slots.size()) return nullptr;
  const Slot& s = r.slots[id.index];
  return s.generation == id.generation ? s.object : nullptr;
}

size_t Object::live_count() {
  return registry().live;
}
