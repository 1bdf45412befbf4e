/*
 * Lays children out in a grid by measuring column and row tracks, dividing spare length among the
 * expanding ones, then placing each cell. measure_tracks fills the shared track lists, which
 * minimum_size sums and sort_children passes to share. Both measure afresh, so neither relies on
 * the other having run.
 */
#include "platform/ui/grid_container.h"

#include <cmath>

GridContainer::GridContainer(int columns, std::string name) : Container(std::move(name)) {
  set_columns(columns);
}

void GridContainer::set_separation(float h, float v) {
  set_constant_override("h_separation", h);
  set_constant_override("v_separation", v);
}

void GridContainer::measure_tracks() const {
  const auto& kids = visible_children();
  const size_t n = kids.size();
  // Unused columns are dropped, and rows round up: 7 children in 3 columns give (7 + 2) / 3 = 3
  // rows.
  const size_t ncols = std::min(size_t(columns_), n);
  const size_t nrows = ncols ? (n + ncols - 1) / ncols : 0;
  cols_.assign(ncols, Track{});
  rows_.assign(nrows, Track{});
  for (size_t i = 0; i < n; ++i) {
    const glm::vec2 m = kids[i]->combined_minimum_size();
    Track& col = cols_[i % ncols];
    Track& row = rows_[i / ncols];
    col.min = std::max(col.min, m.x);
    row.min = std::max(row.min, m.y);
    col.expand |= (kids[i]->h_size_flags() & SIZE_EXPAND) != 0;
    row.expand |= (kids[i]->v_size_flags() & SIZE_EXPAND) != 0;
  }
}

glm::vec2 GridContainer::minimum_size() const {
  measure_tracks();
  glm::vec2 total(0);
  for (const Track& c : cols_) total.x += c.min;
  for (const Track& r : rows_) total.y += r.min;
  if (cols_.size() > 1) total.x += h_separation() * float(cols_.size() - 1);
  if (rows_.size() > 1) total.y += v_separation() * float(rows_.size() - 1);
  return total;
}

void GridContainer::share(std::vector<Track>& tracks, float length, float separation) {
  float room = length - separation * float(tracks.empty() ? 0 : tracks.size() - 1);
  int sharing = 0;
  for (Track& t : tracks) {
    t.size = t.min;
    t.fixed = false;
    if (t.expand)
      ++sharing;
    else
      room -= t.min;
  }
  // Equal shares; a track whose share is below its minimum keeps the minimum instead.
  for (bool again = sharing > 0; again;) {
    again = false;
    for (size_t i = 0; i < tracks.size(); ++i) {
      if (!tracks[i].expand || tracks[i].fixed) continue;
      const float s = room / float(sharing);
      // With 100 px and expanding minimums 70 and 10, the share of 50 fails the first, which keeps
      // 70; the other then gets 30.
      if (s < tracks[i].min) {
        tracks[i].fixed = true;
        room -= tracks[i].min;
        again = --sharing > 0;
        // Restarts because sizes already handed out used the old room and count; stopping at zero
        // sharers avoids a division by zero.
        break;
      }
      tracks[i].size = s;
    }
  }
}

void GridContainer::sort_children() {
  measure_tracks();
  const float hsep = h_separation(), vsep = v_separation();
  share(cols_, size().x, hsep);
  share(rows_, size().y, vsep);
  const auto& kids = visible_children();
  const size_t ncols = cols_.size();
  float y = 0;
  for (size_t r = 0; r < rows_.size(); ++r) {
    float x = 0;
    for (size_t c = 0; c < ncols; ++c) {
      const size_t i = r * ncols + c;
      if (i >= kids.size()) break;
      // Edges are rounded, not widths, so errors don't add up: three 33.33 px columns without
      // separation get edges 0, 33, 67 and 100.
      const float x0 = std::round(x), y0 = std::round(y);
      fit_child_in_rect(kids[i],
                        {{x0, y0}, {std::round(x + cols_[c].size) - x0, std::round(y + rows_[r].size) - y0}});
      x += cols_[c].size + hsep;
    }
    y += rows_[r].size + vsep;
  }
}
