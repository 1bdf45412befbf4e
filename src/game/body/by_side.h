#pragma once
#include "game/body/side.h"

/// A value for each side of the body.
template <class T>
struct BySide {
  T r{};
  T l{};

  T& operator[](Side side) { return side == Side::L ? l : r; }
  const T& operator[](Side side) const { return side == Side::L ? l : r; }
};
