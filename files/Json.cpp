/*
 * Reads JSON text into a tree of JsonValue and writes such a tree back as text. ParseJson makes
 * one pass with a recursive Parser: Value picks a method by the next byte, the methods advance one
 * shared position, and Fail turns that position into the line and column of a JsonError. WriteJson
 * goes the other way, WriteValue descending the tree and appending to one string. WriteString and
 * Escape share a spelling for bytes that are not UTF-8, so the two must change together.
 */
#include "Json.h"

#include <charconv>
#include <cstdio>
#include <set>

namespace {

// A value of the kind with the one member that kind uses set.
template <typename T>
JsonValue Holding(JsonValue::Kind kind, T JsonValue::*member, T content) {
  JsonValue v;
  v.kind = kind;
  v.*member = std::move(content);
  return v;
}

}  // namespace

JsonValue JsonValue::Boolean(bool value) { return Holding(Kind::Boolean, &JsonValue::boolean, value); }
JsonValue JsonValue::Integer(std::int64_t value) { return Holding(Kind::Integer, &JsonValue::integer, value); }
JsonValue JsonValue::Real(double value) { return Holding(Kind::Real, &JsonValue::real, value); }
JsonValue JsonValue::String(std::string value) { return Holding(Kind::String, &JsonValue::text, std::move(value)); }
JsonValue JsonValue::Array(std::vector<JsonValue> items) {
  return Holding(Kind::Array, &JsonValue::items, std::move(items));
}
JsonValue JsonValue::Object() {
  JsonValue v;
  v.kind = Kind::Object;
  return v;
}

// Sets neither the kind nor looks for an equal key: call it on a value made by Object(), with keys
// that differ, since ParseJson refuses a text in which a key appears twice. Members are written in
// the order they were added.
JsonValue& JsonValue::Add(std::string key, JsonValue value) {
  members.emplace_back(std::move(key), std::move(value));
  return *this;
}

// The mark reaches everything nested inside, because WriteValue hands it down as it descends.
JsonValue& JsonValue::OnOneLine() {
  oneLine = true;
  return *this;
}

// A real that is written with exactly this many decimals. The units stay in integer, from which
// WriteFixed takes the digits, so no rounding of the double shows: Fixed(1205, 2) holds 12.05 as
// its real and is written "12.05". With decimals 0 it is written as any other real, so 5 units
// give "5.0".
JsonValue JsonValue::Fixed(std::int64_t units, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  JsonValue value = Real(static_cast<double>(units) / static_cast<double>(scale));
  value.integer = units;
  value.decimals = decimals;
  return value;
}

// A linear search; null when no member has the key. The pointer is to the value inside this
// object, so it must not outlive it.
const JsonValue* JsonValue::Find(std::string_view key) const {
  for (const auto& member : members)
    if (member.first == key) return &member.second;
  return nullptr;
}

namespace {

// Bounds the recursion of Value, and so the stack a text can use. The outermost value has depth 0,
// so 32 nested arrays are read and a 33rd is refused. Fail's messages in Value spell out both
// limits and must change with them.
constexpr int kMaxDepth = 32;
// Bounds the memory a damaged or hostile file can take, far above what a project holds.
constexpr int kMaxValues = 65536;

// The length of the well-formed UTF-8 sequence starting at text[at] (no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 for bytes that are not UTF-8, npos when the text
// ends inside the sequence.
std::size_t Utf8LengthAt(std::string_view text, std::size_t at) {
  const unsigned lead = static_cast<unsigned char>(text[at]);
  std::size_t length;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte alone settles the special cases. E0 followed by 80..9F would be an overlong
    // form of a code below U+0800, and ED followed by A0..BF a surrogate: ED A0 80 gives 0, while
    // E2 82 AC gives 3.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Likewise F0 followed by 80..8F would be overlong, and F4 followed by 90..BF would lie above
    // U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Tested byte by byte, so npos means that what is there is right so far; a wrong byte before
    // the end gives 0 instead.
    if (at + i >= text.size()) return std::string_view::npos;
    const unsigned c = static_cast<unsigned char>(text[at + i]);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// at_ is the next unread byte and never passes the end of the text. It is also where Fail reports,
// so a method that wants an error shown elsewhere moves at_ first. The text is only viewed and
// must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue Document() {
    SkipSpace();
    JsonValue value = Value(0);
    SkipSpace();
    if (at_ < text_.size()) Fail("text after the end of the document");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    // Columns count characters, as an editor shows them: a UTF-8 continuation byte is no column.
    int line = 1, column = 1;
    for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;
      }
    }
    // A cut-off file is the likeliest damage, so say so.
    const char* end = at_ >= text_.size() ? " (the text ends there)" : "";
    throw JsonError("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason + end);
  }

  // The end is -1, which equals no byte, so comparisons fail there and loops stop without a test
  // of their own. The cast keeps bytes from 0x80 up from turning negative and being taken for the
  // end.
  int Peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }

  void SkipSpace() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') ++at_;
  }

  void Expect(char c, const char* what) {
    if (Peek() != c) Fail(std::string("expected ") + what);
    ++at_;
  }

  // Only the word itself is matched. In "truex" the x is left for the caller, which finds no
  // comma, bracket or end there and fails.
  void Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) Fail("expected a value");
    at_ += word.size();
  }

  // Expects space to be skipped already. values_ runs over the whole document, containers
  // included, while depth counts only the containers around this value.
  JsonValue Value(int depth) {
    if (depth >= kMaxDepth) Fail("nested more than 32 deep");
    if (++values_ > kMaxValues) Fail("more than 65536 values");
    switch (Peek()) {
      case '{': return ObjectValue(depth);
      case '[': return ArrayValue(depth);
      case '"': return JsonValue::String(StringText());
      case 't': Word("true"); return JsonValue::Boolean(true);
      case 'f': Word("false"); return JsonValue::Boolean(false);
      case 'n': Word("null"); return JsonValue();
      // Whatever starts no other value ends up here too, the end of the text included; Digits then
      // fails with "expected a value".
      default: return Number();
    }
  }

  // The items up to the closing bracket, each read by readItem and followed by ',' or close.
  template <typename ReadItem>
  void Items(char close, const char* expected, ReadItem readItem) {
    ++at_;
    SkipSpace();
    if (Peek() == close) {
      ++at_;
      return;
    }
    for (;;) {
      SkipSpace();
      readItem();
      SkipSpace();
      if (Peek() == close) {
        ++at_;
        return;
      }
      Expect(',', expected);
    }
  }

  JsonValue ObjectValue(int depth) {
    JsonValue object = JsonValue::Object();
    std::set<std::string> keys;
    Items('}', "',' or '}'", [&] {
      if (Peek() != '"') Fail("expected a key in quotes");
      const std::size_t keyAt = at_;
      std::string key = StringText();
      if (!keys.insert(key).second) {
        at_ = keyAt;
        Fail("the key " + JsonQuoted(key) + " appears twice");
      }
      SkipSpace();
      Expect(':', "':'");
      SkipSpace();
      object.Add(std::move(key), Value(depth + 1));
    });
    return object;
  }

  JsonValue ArrayValue(int depth) {
    JsonValue array = JsonValue::Array();
    Items(']', "',' or ']'", [&] { array.items.push_back(Value(depth + 1)); });
    return array;
  }

  void Digits(const char* what) {
    if (Peek() < '0' || Peek() > '9') Fail(what);
    while (Peek() >= '0' && Peek() <= '9') ++at_;
  }

  // The token is checked against JSON's grammar first, then converted whole.
  JsonValue Number() {
    const std::size_t start = at_;
    if (Peek() == '-') ++at_;
    // Looked at after the sign, so "-01" is refused as "01" is, while "0" and "0.5" pass.
    if (Peek() == '0' && at_ + 1 < text_.size() && text_[at_ + 1] >= '0' && text_[at_ + 1] <= '9')
      Fail("a number with a leading zero");
    Digits("expected a value");
    bool real = false;
    if (Peek() == '.') {
      ++at_;
      Digits("expected a digit after '.'");
      real = true;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      Digits("expected a digit in the exponent");
      real = true;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    JsonValue value;
    // A point or an exponent makes a real, even for a whole number: "1" is an integer, "1.0" and
    // "1e3" are reals. 9223372036854775808 does not fit the 64-bit integer and fails; it is not
    // turned into a real.
    const auto [stop, error] =
        real ? std::from_chars(first, last, value.real) : std::from_chars(first, last, value.integer);
    if (error != std::errc() || stop != last) {
      // Points the error at the number's first character.
      at_ = start;
      Fail("a number out of range");
    }
    value.kind = real ? JsonValue::Kind::Real : JsonValue::Kind::Integer;
    return value;
  }

  unsigned HexQuad() {
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = Peek();
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) Fail("a \\u escape needs four hexadecimal digits");
      code = code * 16 + static_cast<unsigned>(digit);
      ++at_;
    }
    return code;
  }

  // U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  void Escape(std::string& out) {
    // The two strings run in parallel: the character at a place in kFrom becomes the one at the
    // same place in kTo, so they must be extended together.
    static const char kFrom[] = "\"\\/bfnrt";
    static const char kTo[] = "\"\\/\b\f\n\r\t";
    const int c = Peek();
    ++at_;
    for (int i = 0; kFrom[i]; ++i)
      if (c == kFrom[i]) {
        out += kTo[i];
        return;
      }
    if (c != 'u') {
      // Back onto the character after the backslash; when the text ends there, this also lets Fail
      // say so.
      --at_;
      Fail("an unknown escape");
    }
    unsigned code = HexQuad();
    if (code >= 0xDC80 && code <= 0xDCFF) {
      // A byte of a file name that is no UTF-8, as WriteString spells it.
      out += static_cast<char>(code - 0xDC00);
      return;
    }
    if (code >= 0xDC00 && code < 0xE000) Fail("a \\u escape of a lone low surrogate");
    if (code >= 0xD800 && code < 0xDC00) {
      if (text_.substr(at_, 2) != "\\u") Fail("a high surrogate without its low half");
      at_ += 2;
      const unsigned low = HexQuad();
      if (low < 0xDC00 || low >= 0xE000) Fail("a high surrogate without its low half");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, code);
  }

  std::size_t Utf8Length() const { return Utf8LengthAt(text_, at_); }

  // Starts on the opening quote, which the callers have seen, and ends past the closing one.
  std::string StringText() {
    ++at_;
    std::string out;
    for (;;) {
      const int c = Peek();
      if (c < 0) Fail("a string without its closing quote");
      if (c < 0x20) Fail("a control character inside a string");
      if (c >= 0x80) {
        // Written back as read, so a byte that is no UTF-8 would spread to every later save.
        const std::size_t length = Utf8Length();
        if (length == 0) Fail("a string holding bytes that are not UTF-8");
        if (length == std::string_view::npos) {
          // The text stops inside a character, so the error is placed at its end, as for any
          // string cut short.
          at_ = text_.size();
          Fail("a string without its closing quote");
        }
        out.append(text_.substr(at_, length));
        at_ += length;
        continue;
      }
      ++at_;
      if (c == '"') return out;
      if (c == '\\')
        Escape(out);
      else
        out += static_cast<char>(c);
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int values_ = 0;
};

void WriteString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // A file name may hold bytes that are no UTF-8, which JSON cannot hold as they are: each
      // is written as a lone low surrogate U+DC80..U+DCFF, which the reader turns back into it.
      const std::size_t length = Utf8LengthAt(text, i);
      if (length == 0 || length == std::string_view::npos) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", 0xDC00 + c);
        out += escape;
      } else {
        out.append(text.substr(i, length));
        // The loop's own step covers the last byte of the sequence.
        i += length - 1;
      }
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  out += '"';
}

bool IsContainer(const JsonValue& value) {
  return value.kind == JsonValue::Kind::Array || value.kind == JsonValue::Kind::Object;
}

// Digits, not the C library's number formatting, which follows the locale a window sets.
void WriteFixed(std::string& out, std::int64_t units, int decimals) {
  if (units < 0) out += '-';
  // Negated as unsigned, since the lowest 64-bit integer has no positive counterpart.
  const std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Adding scale puts a 1 in front that keeps the leading zeros and is then cut off: 1205 with 2
  // decimals gives 100 + 5 = "105", so "05" after "12.".
  const std::string fraction = std::to_string(scale + magnitude % scale).substr(1);
  out += std::to_string(magnitude / scale) + "." + fraction;
}

// oneLine: inside a value written on one line.
void WriteValue(std::string& out, const JsonValue& value, int indent, bool oneLine = false) {
  oneLine = oneLine || value.oneLine;
  const std::string inner(2 * (indent + 1), ' ');
  switch (value.kind) {
    case JsonValue::Kind::Null: out += "null"; break;
    case JsonValue::Kind::Boolean: out += value.boolean ? "true" : "false"; break;
    case JsonValue::Kind::Integer: out += std::to_string(value.integer); break;
    case JsonValue::Kind::Real: {
      if (value.decimals > 0) {
        WriteFixed(out, value.integer, value.decimals);
        break;
      }
      // The shortest text that reads back as the same double, and always as a real.
      char text[32];
      const auto end = std::to_chars(text, text + sizeof text, value.real).ptr;
      out.append(text, end);
      // 3.0 comes out as "3", which Number would read back as an integer, hence the ".0"; "1e+30"
      // is already read as a real.
      if (std::string_view(text, end - text).find_first_of(".e") == std::string_view::npos) out += ".0";
      break;
    }
    case JsonValue::Kind::String: WriteString(out, value.text); break;
    case JsonValue::Kind::Array: {
      bool flat = true;
      // Even an empty container among the items breaks the lines; an empty array counts as flat
      // and gives "[]".
      for (const JsonValue& item : value.items) flat = flat && !IsContainer(item);
      flat = flat || oneLine;
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += flat ? ", " : ",";
        if (!flat) out += "\n" + inner;
        WriteValue(out, value.items[i], indent + 1, oneLine);
      }
      if (!flat && !value.items.empty()) out.append("\n").append(2 * indent, ' ');
      out += ']';
      break;
    }
    case JsonValue::Kind::Object: {
      out += '{';
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        if (oneLine) {
          out += i > 0 ? ", " : "";
        } else {
          out += i > 0 ? ",\n" : "\n";
          out += inner;
        }
        WriteString(out, value.members[i].first);
        out += ": ";
        WriteValue(out, value.members[i].second, indent + 1, oneLine);
      }
      if (!value.members.empty() && !oneLine) out.append("\n").append(2 * indent, ' ');
      out += '}';
      break;
    }
  }
}

}  // namespace

// Throws JsonError for the first thing wrong; there is no partial result.
JsonValue ParseJson(std::string_view text) { return Parser(text).Document(); }

std::string JsonQuoted(std::string_view text) {
  std::string out;
  WriteString(out, text);
  return out;
}

// The closing line break is harmless to ParseJson, which skips space after the document.
std::string WriteJson(const JsonValue& value) {
  std::string out;
  WriteValue(out, value, 0);
  out += '\n';
  return out;
}
