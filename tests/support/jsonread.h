// A strict reader of JSON text for tests: the whole text must be one value,
// numbers are read back to the double they were written from, and strings
// are decoded to UTF-8.
#ifndef TIECHECK_TESTS_SUPPORT_JSONREAD_H
#define TIECHECK_TESTS_SUPPORT_JSONREAD_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace lastest {

// One parsed value. Only the fields of its kind are set: flag for booleans, number, text for
// strings, items for arrays, and members for objects, kept in text order with duplicates kept.
struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool flag = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  bool is_null() const { return kind == Kind::null; }
  // The member of that name; a null value when there is none.
  const JsonValue& operator[](const std::string& name) const {
    // One shared null value returned by reference for absent names, so lookups such as v["a"]["b"]
    // chain without checks.
    static const JsonValue missing;
    for (const auto& [key, value] : members) {
      if (key == name) return value;
    }
    return missing;
  }
  bool has(const std::string& name) const {
    for (const auto& member : members) {
      if (member.first == name) return true;
    }
    return false;
  }
};

// Recursive descent over a borrowed string. at, the index of the next unread character, is the
// only state each method moves forward.
class JsonReader {
 public:
  // False when the text is no single well-formed JSON value.
  static bool read(const std::string& text, JsonValue* value) {
    JsonReader reader(text);
    reader.skip_blanks();
    if (!reader.value(value, 0)) return false;
    reader.skip_blanks();
    // Any text left after the value fails the read, e.g. "1 2".
    return reader.at == text.size();
  }

 private:
  explicit JsonReader(const std::string& text) : text(text) {}

  void skip_blanks() {
    while (at < text.size() && std::strchr(" \t\r\n", text[at]) != nullptr) ++at;
  }
  bool literal(const char* word) {
    const size_t length = std::strlen(word);
    if (text.compare(at, length, word) != 0) return false;
    at += length;
    return true;
  }
  bool value(JsonValue* v, int depth) {
    // Nesting deeper than 64 arrays or objects fails instead of recursing further.
    if (depth > 64 || at >= text.size()) return false;
    const char c = text[at];
    if (c == '{') return object(v, depth);
    if (c == '[') return array(v, depth);
    if (c == '"') {
      v->kind = JsonValue::Kind::string;
      return string(&v->text);
    }
    if (literal("null")) {
      v->kind = JsonValue::Kind::null;
      return true;
    }
    if (literal("true") || literal("false")) {
      v->kind = JsonValue::Kind::boolean;
      // literal has already consumed the word: "true" ends in "ue" and "false" in "se", so the
      // last two characters tell which.
      v->flag = text[at - 1] == 'e' && text[at - 2] == 'u';
      return true;
    }
    return number(v);
  }
  bool number(JsonValue* v) {
    // JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    const size_t start = at;
    auto digits = [&] {
      const size_t from = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      return at > from;
    };
    if (at < text.size() && text[at] == '-') ++at;
    // A leading zero is taken alone, so "012" reads 0 and the leftover "12" then fails the
    // caller's next check.
    if (at < text.size() && text[at] == '0') {
      ++at;
    } else if (!digits()) {
      return false;
    }
    if (at < text.size() && text[at] == '.') {
      ++at;
      if (!digits()) return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      ++at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
      if (!digits()) return false;
    }
    v->kind = JsonValue::Kind::number;
    // strtod converts exactly the span the grammar check accepted.
    v->number = std::strtod(text.substr(start, at - start).c_str(), nullptr);
    return true;
  }
  // Encodes a code point by range, e.g. U+00E9 gives 0xC3 0xA9.
  static void append_utf8(std::string* out, unsigned code) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (code >> 18));
      *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool hex4(unsigned* code) {
    // Needs four characters left. Each hex digit shifts in below the ones before it.
    if (at + 4 > text.size()) return false;
    *code = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = text[at++];
      *code <<= 4;
      if (h >= '0' && h <= '9') {
        *code |= static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        *code |= static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        *code |= static_cast<unsigned>(h - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }
  bool string(std::string* out) {
    ++at;  // the opening quote
    out->clear();
    while (at < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[at++]);
      if (c == '"') return true;
      // Raw control characters fail the read, as JSON requires them escaped.
      if (c < 0x20) return false;
      if (c != '\\') {
        *out += static_cast<char>(c);
        continue;
      }
      if (at >= text.size()) return false;
      const char e = text[at++];
      const char* plain = std::strchr("\"\\/bfnrt", e);
      // The escape letter's position picks the decoded character at the same position, e.g. 'n' at
      // index 5 gives '\n'. The e != '\0' test keeps strchr from matching its string's terminator.
      if (plain != nullptr && e != '\0') {
        *out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
      } else if (e == 'u') {
        unsigned code = 0;
        if (!hex4(&code)) return false;
        if (code >= 0xD800 && code < 0xDC00) {
          unsigned low = 0;
          if (!literal("\\u") || !hex4(&low) || low < 0xDC00 || low >= 0xE000) return false;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
      } else {
        return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }
  bool array(JsonValue* v, int depth) {
    v->kind = JsonValue::Kind::array;
    ++at;
    skip_blanks();
    if (literal("]")) return true;
    for (;;) {
      JsonValue item;
      skip_blanks();
      if (!value(&item, depth + 1)) return false;
      v->items.push_back(std::move(item));
      skip_blanks();
      if (literal("]")) return true;
      // After each item only ']' or ',' may follow, and "[1,]" fails because value rejects ']'.
      if (!literal(",")) return false;
    }
  }
  bool object(JsonValue* v, int depth) {
    v->kind = JsonValue::Kind::object;
    ++at;
    skip_blanks();
    if (literal("}")) return true;
    for (;;) {
      skip_blanks();
      std::string key;
      // Keys must be strings.
      if (at >= text.size() || text[at] != '"' || !string(&key)) return false;
      skip_blanks();
      if (!literal(":")) return false;
      skip_blanks();
      JsonValue member;
      if (!value(&member, depth + 1)) return false;
      v->members.emplace_back(std::move(key), std::move(member));
      skip_blanks();
      if (literal("}")) return true;
      if (!literal(",")) return false;
    }
  }

  // A reference to the caller's text. The reader lives only inside read, while that text is alive.
  const std::string& text;
  size_t at = 0;
};

}  // namespace lastest

#endif
