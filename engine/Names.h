#pragma once
// The names an enumeration's values go by in project files, on vorn-batch's command line and
// in file names, in the enumeration's order: one table for each enumeration, kept beside it.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

template <typename Enum, std::size_t N>
struct NameTable {
  std::array<std::string_view, N> names;

  constexpr std::string_view operator[](Enum value) const { return names[static_cast<std::size_t>(value)]; }
  std::optional<Enum> Find(std::string_view name) const {
    for (std::size_t i = 0; i < N; ++i)
      if (names[i] == name) return static_cast<Enum>(i);
    return std::nullopt;
  }
  // "a, b or c", for messages.
  std::string Listed() const {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) text += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") += names[i];
    return text;
  }
  // "a|b|c", for usage lines.
  std::string Alternatives() const {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) (text += i == 0 ? "" : "|") += names[i];
    return text;
  }
};
