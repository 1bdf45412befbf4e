#pragma once

/// A value for each side of the body, addressed by the side letter 'r' or 'l' (anything that is
/// not 'l' reads the right side).
template <class T>
struct BySide {
  T r{};
  T l{};

  T& operator[](char side) { return side == 'l' ? l : r; }
  const T& operator[](char side) const { return side == 'l' ? l : r; }
};
