#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// An enum whose values are seen as texts (in files, on screens, by peers) keeps one table of those
// texts in value order beside its declaration; both writing and reading go through that table, so
// the two directions can never disagree.

/// The text of `e` in `names`; "" for a value past the end of the table.
template <class E, size_t N>
constexpr std::string_view enum_name(const std::array<std::string_view, N>& names, E e) {
  const auto i = size_t(e);
  return i < N ? names[i] : std::string_view();
}

/// The value whose text in `names` is exactly `text`, or nothing for a text the table lacks.
template <class E, size_t N>
constexpr std::optional<E> enum_parse(const std::array<std::string_view, N>& names, std::string_view text) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == text) return E(i);
  return std::nullopt;
}
