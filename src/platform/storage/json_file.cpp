#include "platform/storage/json_file.h"

#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/storage/atomic_file.h"

namespace {
using Json = JsonFile::Json;
// The entries of an ordered object as the vector they are: appending to it directly skips the
// linear search for an equal key that each insertion through the map would make, and that
// search made a single object of 80,000 keys take seconds.
using Entries = std::vector<std::pair<const std::string, Json>>;

// Builds the document in one pass while checking it: it stops at the first array or object
// nested deeper than the limit, at the first number that overflowed to infinity and at the
// first syntax error. The library's event parser keeps its own state on the heap, so nothing
// here recurses however deep the text goes. An object's keys are indexed while it is built, so
// a repeated key replaces the earlier value in its place (as the library's own parse does) in
// constant time.
class Builder : public nlohmann::json_sax<Json> {
 public:
  std::string error;
  Json root;

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool v) override { return add(Json(v)); }
  bool number_integer(number_integer_t v) override { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t& text) override {
    if (std::isfinite(v)) return add(Json(v));
    error = "number out of range: " + text;
    return false;
  }
  bool string(string_t& v) override { return add(Json(std::move(v))); }
  bool binary(binary_t& v) override { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return enter(Json::object()); }
  bool key(string_t& k) override {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(Json::array()); }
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
  // An array or object being filled. Its address stays valid while it is open: its parent
  // gains nothing until it is closed.
  struct Open {
    Json* value;
    std::string key;                                 // the key of the next member (objects)
    std::unordered_map<std::string, size_t> places;  // key -> place among the members
  };
  std::vector<Open> open_;

  // Puts a value where the text has it; the place it took.
  Json* place(Json&& v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    Open& o = open_.back();
    if (o.value->is_array()) {
      o.value->get_ref<Json::array_t&>().push_back(std::move(v));
      return &o.value->get_ref<Json::array_t&>().back();
    }
    auto& members = static_cast<Entries&>(o.value->get_ref<Json::object_t&>());
    const auto [it, fresh] = o.places.try_emplace(o.key, members.size());
    if (!fresh) {
      members[it->second].second = std::move(v);
      return &members[it->second].second;
    }
    members.emplace_back(std::move(o.key), std::move(v));
    return &members.back().second;
  }
  bool add(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool enter(Json&& container) {
    if (open_.size() >= size_t(JsonFile::MAX_DEPTH)) {
      error = "nested deeper than " + std::to_string(JsonFile::MAX_DEPTH) + " levels";
      return false;
    }
    Json* at = place(std::move(container));
    open_.push_back({at, {}, {}});
    return true;
  }
  bool leave() {
    open_.pop_back();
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
  Builder builder;
  if (!Json::sax_parse(text, &builder)) {
    if (error) *error = builder.error.empty() ? "not valid JSON" : builder.error;
    return std::nullopt;
  }
  if (error) error->clear();
  return std::move(builder.root);
}

std::string JsonFile::write(const std::string& path, const Json& doc, int indent, char indent_char) {
  return AtomicFile::write(path, doc.dump(indent, indent_char, false, Json::error_handler_t::replace) + "\n");
}
