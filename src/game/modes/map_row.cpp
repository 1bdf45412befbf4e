/*
 * Steps through the map ids with one button and keeps no current id itself: step and renew ask
 * _get for it, and step hands the choice to _set before renew reads it back.
 */
#include "game/modes/map_row.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/core/ui_style.h"
#include "game/modes/map_store.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

MapRow::MapRow(std::function<std::string()> get, std::function<void(const std::string&)> set)
    : VBoxContainer("MapRow"), _get(std::move(get)), _set(std::move(set)) {
  add_child(UiStyle::caption(CAPTION));
  _button = add_child(UiStyle::button(
      "", [this] { step(); }, BUTTON_FONT_SIZE, BUTTON_SIZE));
  _button->set_text_alignment(HAlign::LEFT);
  set_frame_updating(true);
  set_process_mode(ProcessMode::ALWAYS);
  renew();
}

void MapRow::step() {
  std::vector<std::string> ids{""};
  for (const MapEntry& e : MapStore::list()) ids.push_back(e.id);
  const auto at = std::find(ids.begin(), ids.end(), _get());
  // An id missing from the list stands before the first, so the step lands on the hall.
  const size_t next = at == ids.end() ? 0 : (size_t(at - ids.begin()) + 1) % ids.size();
  _set(ids[next]);
  renew();
}

void MapRow::renew() {
  // Cleaned names have at most 24 characters, 96 bytes in UTF-8, so name and suffix fit.
  char buf[256];
  std::snprintf(buf, sizeof buf, FORMAT, MapStore::name_of(_get()).c_str());
  _button->set_text(buf);
}

void MapRow::frame_update(double dt) {
  (void)dt;
  const bool shown = is_visible_in_tree();
  // Only the change from hidden to shown renews, because name_of may read the map's file.
  if (shown && !_was_shown) renew();
  _was_shown = shown;
}
