#pragma once
#include <string>
#include <vector>

#include "platform/ui/container.h"

/// Lines its children up in a row or a column, `separation` px apart. Each child gets its
/// minimum length; spare length goes to the children that expand, by stretch ratio (a child
/// whose share would fall below its minimum keeps its minimum and leaves the sharing). With no
/// expanding child the row sits at the start, centre or end by `alignment`. Across the line
/// every child gets the full width and then its own size flags apply.
class BoxContainer : public Container {
 public:
  enum class Alignment { BEGIN, CENTER, END };
  static constexpr float DEFAULT_SEPARATION = 4;

  explicit BoxContainer(bool vertical, std::string name = "");

  bool is_vertical() const { return vertical_; }
  /// Space between neighbours (the "separation" constant override also sets it).
  void set_separation(float px) { set_constant_override("separation", px); }
  float separation() const { return constant("separation", DEFAULT_SEPARATION); }
  void set_alignment(Alignment a) { alignment_ = a; }

 protected:
  glm::vec2 minimum_size() const override;
  void sort_children() override;

 private:
  struct Entry {
    Control* control;
    float min;
    float size;
    bool stretching;
  };

  bool vertical_;
  Alignment alignment_ = Alignment::BEGIN;
  std::vector<Entry> entries_;
};
