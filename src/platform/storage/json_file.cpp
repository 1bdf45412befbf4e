#include "platform/storage/json_file.h"

#include <cmath>

#include "platform/storage/atomic_file.h"

namespace {

// A first pass over the text that builds nothing: it stops at the first array or object
// nested deeper than the limit, at the first number that overflowed to infinity and at the
// first syntax error. The library's event parser keeps its own state on the heap, so this
// pass is safe on any depth; only the tree built afterwards is walked recursively.
class Screen : public nlohmann::json_sax<JsonFile::Json> {
 public:
  std::string error;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t v, const string_t& text) override {
    if (std::isfinite(v)) return true;
    error = "number out of range: " + text;
    return false;
  }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) override {
    if (e.id == 406) {  // the library's own "number overflow"
      error = "number out of range: " + token;
      return false;
    }
    // The library's message names the position; its own tag in brackets is noise here.
    std::string why = e.what();
    if (const size_t tag_end = why.find("] "); why.rfind("[json.", 0) == 0 && tag_end != std::string::npos)
      why = why.substr(tag_end + 2);
    error = "not valid JSON: " + why;
    return false;
  }

 private:
  int depth_ = 0;

  bool enter() {
    if (++depth_ <= JsonFile::MAX_DEPTH) return true;
    error = "nested deeper than " + std::to_string(JsonFile::MAX_DEPTH) + " levels";
    return false;
  }
  bool leave() {
    --depth_;
    return true;
  }
};

}  // namespace

std::optional<JsonFile::Json> JsonFile::read(const std::string& path, std::string* error) {
  std::string text;
  if (!AtomicFile::read(path, text)) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  return parse(text, error);
}

std::optional<JsonFile::Json> JsonFile::parse(const std::string& text, std::string* error) {
  Screen screen;
  if (!Json::sax_parse(text, &screen)) {
    if (error) *error = screen.error.empty() ? "not valid JSON" : screen.error;
    return std::nullopt;
  }
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    if (error) *error = "not valid JSON";
    return std::nullopt;
  }
  if (error) error->clear();
  return doc;
}

std::string JsonFile::write(const std::string& path, const Json& doc, int indent, char indent_char) {
  return AtomicFile::write(path, doc.dump(indent, indent_char, false, Json::error_handler_t::replace) + "\n");
}
