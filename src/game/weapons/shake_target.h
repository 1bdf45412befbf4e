#pragma once

/// A node whose view shakes with blasts near it (the player's eye).
class ShakeTarget {
 public:
  virtual ~ShakeTarget() = default;
  /// Adds `amount` to the view's shake.
  virtual void add_shake(float amount) = 0;
};
