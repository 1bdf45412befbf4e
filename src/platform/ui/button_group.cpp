/*
 * Keeps a group's buttons as handles, passes over those whose button is gone, and releases the
 * others when one is to stay down.
 */
#include "platform/ui/button_group.h"

#include <algorithm>

#include "platform/ui/button.h"

Button* ButtonGroup::pressed_button() const {
  for (const Handle<Button>& h : members_)
    if (Button* b = h.get(); b && b->is_pressed()) return b;
  return nullptr;
}

std::vector<Button*> ButtonGroup::buttons() const {
  std::vector<Button*> out;
  for (const Handle<Button>& h : members_)
    if (Button* b = h.get()) out.push_back(b);
  return out;
}

void ButtonGroup::add(Button* button) {
  // Clearing dead handles here and in remove() stops the list growing as buttons are freed. Adding
  // a member twice keeps its first place.
  std::erase_if(members_, [](const Handle<Button>& h) { return !h; });
  if (std::find(members_.begin(), members_.end(), button) == members_.end()) members_.emplace_back(button);
}

void ButtonGroup::remove(Button* button) {
  std::erase_if(members_, [button](const Handle<Button>& h) { return !h || h == button; });
}

void ButtonGroup::release_others(Button* keep) {
  // Copy first: a toggled handler may change the group.
  for (Button* b : buttons())
    if (b != keep) b->set_pressed(false);
}
