#pragma once
#include <string>
#include <vector>

#include "platform/ui/container.h"

/// Children in rows of `columns` cells, filled row by row. A column is as wide as its widest
/// child's minimum and a row as tall as its tallest; columns holding a horizontally expanding
/// child (rows holding a vertically expanding one) share the spare room equally.
class GridContainer : public Container {
 public:
  static constexpr float DEFAULT_SEPARATION = 4;

  explicit GridContainer(int columns = 1, std::string name = "");

  void set_columns(int columns) { columns_ = columns < 1 ? 1 : columns; }
  int columns() const { return columns_; }
  /// Space between columns ("h_separation") and between rows ("v_separation").
  void set_separation(float h, float v);
  float h_separation() const { return constant("h_separation", DEFAULT_SEPARATION); }
  float v_separation() const { return constant("v_separation", DEFAULT_SEPARATION); }

 protected:
  glm::vec2 minimum_size() const override;
  void sort_children() override;

 private:
  struct Track {
    float min = 0;
    bool expand = false;
    float size = 0;
    bool fixed = false;  ///< expands, but its share fell below its minimum
  };

  /// Fills `cols_` and `rows_` with the minimum and expand state of every column and row.
  void measure_tracks() const;
  static void share(std::vector<Track>& tracks, float length, float separation);

  int columns_;
  mutable std::vector<Track> cols_;
  mutable std::vector<Track> rows_;
};
