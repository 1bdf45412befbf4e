#pragma once
#include <vector>

#include "platform/scene/handle.h"
#include "platform/scene/signal.h"

class Button;

/// Toggle buttons of which at most one is pressed: pressing one releases the others. Unless
/// `allow_unpress`, pressing the pressed member again keeps it pressed, so one stays chosen.
/// Shared by its members (std::shared_ptr); members are held by handle, so a freed button just
/// drops out.
class ButtonGroup {
 public:
  bool allow_unpress = false;

  /// The member that is pressed now, or null.
  Button* pressed_button() const;
  /// The live members in the order they joined.
  std::vector<Button*> buttons() const;
  /// Raised with the member that was pressed.
  Signal<Button*> pressed;

 private:
  friend class Button;
  void add(Button* button);
  void remove(Button* button);
  /// Releases every member other than `keep`.
  void release_others(Button* keep);

  std::vector<Handle<Button>> members_;
};
