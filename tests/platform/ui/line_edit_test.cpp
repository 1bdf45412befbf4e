#include "platform/ui/line_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/system.h"
#include "ui_test_support.h"

namespace {
struct Field {
  UiScene s;
  LineEdit* edit = s.add<LineEdit>();
  std::vector<std::string> changes;
  Field() {
    edit->set_custom_minimum_size({200, 30});
    edit->text_changed.connect([this](const std::string& t) { changes.push_back(t); });
    s.ui.update_layout();
    edit->grab_focus();
  }
  void type(const std::string& t) { s.send(UiScene::text(t)); }
  void key(Key k, bool ctrl = false, bool shift = false) { s.send(UiScene::key(k, ctrl, shift)); }
};
}  // namespace

TEST(UiLineEdit, TypingInsertsAtTheCaretAndKeysDelete) {
  Field f;
  f.type("héllo");
  EXPECT_EQ(f.edit->text(), "héllo");
  EXPECT_EQ(f.edit->caret_column(), 5u);
  f.key(Key::LEFT);
  f.key(Key::LEFT);
  f.type("→");
  EXPECT_EQ(f.edit->text(), "hél→lo");
  f.key(Key::HOME);
  f.key(Key::RIGHT);
  f.key(Key::RIGHT);
  f.key(Key::BACKSPACE);  // removes the two-byte "é" whole
  EXPECT_EQ(f.edit->text(), "hl→lo");
  EXPECT_EQ(f.edit->caret_column(), 1u);
  f.key(Key::DELETE);
  f.key(Key::DELETE);  // and the three-byte arrow
  EXPECT_EQ(f.edit->text(), "hlo");
  f.key(Key::HOME);
  f.key(Key::BACKSPACE);  // nothing before the caret: no change, no signal
  EXPECT_EQ(f.changes, (std::vector<std::string>{"héllo", "hél→lo", "hl→lo", "h→lo", "hlo"}));
}

TEST(UiLineEdit, SelectionIsReplacedDeletedAndCopied) {
  Field f;
  f.type("one two three");
  f.key(Key::LEFT, true);         // before "three"
  f.key(Key::LEFT, true);         // before "two"
  f.key(Key::RIGHT, true, true);  // select "two"
  EXPECT_EQ(f.edit->selected_text(), "two");
  EXPECT_EQ(f.edit->selection_from(), 4u);
  EXPECT_EQ(f.edit->selection_to(), 7u);
  f.key(Key::C, true);
  EXPECT_EQ(System::clipboard(), "two");
  f.type("2");
  EXPECT_EQ(f.edit->text(), "one 2 three");
  EXPECT_FALSE(f.edit->has_selection());
  f.key(Key::A, true);
  f.key(Key::X, true);
  EXPECT_EQ(f.edit->text(), "");
  EXPECT_EQ(System::clipboard(), "one 2 three");
  f.key(Key::V, true);
  f.key(Key::V, true);
  EXPECT_EQ(f.edit->text(), "one 2 threeone 2 three");
  // Shift+Home selects back to the start; Delete removes the selection.
  f.edit->set_caret_column(3);
  f.key(Key::HOME, false, true);
  f.key(Key::DELETE);
  EXPECT_EQ(f.edit->text(), " 2 threeone 2 three");
}

TEST(UiLineEdit, MaximumLengthCutsWhatDoesNotFit) {
  Field f;
  f.edit->set_max_length(6);
  std::vector<std::string> rejected;
  f.edit->text_change_rejected.connect([&rejected](const std::string& r) { rejected.push_back(r); });
  f.type("abcd");
  f.type("e°g∞");  // only "e°" fits
  EXPECT_EQ(f.edit->text(), "abcde°");
  EXPECT_EQ(rejected, (std::vector<std::string>{"g∞"}));
  f.type("z");
  EXPECT_EQ(f.edit->text(), "abcde°");
  // Typing over a selection frees its room first.
  f.edit->select(1, 3);
  f.type("XY");
  EXPECT_EQ(f.edit->text(), "aXYde°");
  // Text set from code and a shortened limit are cut too.
  f.edit->set_text("0123456789");
  EXPECT_EQ(f.edit->text(), "012345");
  f.edit->set_max_length(3);
  EXPECT_EQ(f.edit->text(), "012");
  EXPECT_EQ(f.edit->caret_column(), 3u);
}

TEST(UiLineEdit, KeysStayInTheFieldButNavigationAndCancelGetThrough) {
  Field f;
  std::string submitted;
  f.edit->text_submitted.connect([&submitted](const std::string& t) { submitted = t; });
  f.type("name");
  // A letter key is the field's while typing (its TEXT event carries the character).
  InputEvent letter = UiScene::key(Key::E);
  letter.actions = {"grab"};
  EXPECT_TRUE(f.s.send(letter));
  InputEvent left = UiScene::key(Key::LEFT);
  left.actions = {"ui_left"};
  EXPECT_TRUE(f.s.send(left));
  EXPECT_EQ(f.edit->caret_column(), 3u);
  auto* below = f.s.add<LineEdit>();
  below->set_position({0, 100});
  f.s.ui.update_layout();
  InputEvent down = UiScene::key(Key::DOWN);
  down.actions = {"ui_down"};
  f.s.send(down);
  EXPECT_TRUE(below->has_focus());
  f.edit->grab_focus();
  InputEvent esc = UiScene::key(Key::ESCAPE);
  esc.actions = {"ui_cancel"};
  EXPECT_FALSE(f.s.send(esc));
  f.key(Key::RETURN);
  EXPECT_EQ(submitted, "name");
  // Line breaks and control characters never enter a single line.
  f.type("a\nb\tc");
  EXPECT_EQ(f.edit->text(), "namabce");
}
