#include "platform/storage/json_file.h"

#include "platform/storage/atomic_file.h"

std::optional<JsonFile::Json> JsonFile::read(const std::string& path) {
  std::string text;
  if (!AtomicFile::read(path, text)) return std::nullopt;
  return parse(text);
}

std::optional<JsonFile::Json> JsonFile::parse(const std::string& text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

std::string JsonFile::write(const std::string& path, const Json& doc, int indent) {
  return AtomicFile::write(path, doc.dump(indent, ' ', false, Json::error_handler_t::replace) + "\n");
}
