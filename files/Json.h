#pragma once
// The small, strict JSON the project file is written in: null, true, false, numbers
// (whole ones as 64-bit integers, others as doubles), strings, arrays and objects
// (members kept in file order). Reading refuses everything else: numbers out of range,
// duplicate keys, text after the document, nesting deeper than 32, more than 65536
// values, any malformed byte and any string that is not well-formed UTF-8, with the line
// and column (in characters) at fault. \u escapes become UTF-8.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
  enum class Kind { Null, Boolean, Integer, Real, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;  // -2^63..2^63-1
  double real = 0;           // finite: a number written with a fraction or an exponent
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;
  int decimals = 0;      // a Real made by Fixed: written with exactly this many decimals
  bool oneLine = false;  // an array or object written on one line, with everything in it

  static JsonValue Boolean(bool value);
  static JsonValue Integer(std::int64_t value);
  static JsonValue Real(double value);  // finite
  // units / 10^decimals (decimals 1..9), written with exactly that many decimals ("0.500");
  // it reads back as a Real.
  static JsonValue Fixed(std::int64_t units, int decimals);
  static JsonValue String(std::string value);
  static JsonValue Array(std::vector<JsonValue> items = {});
  static JsonValue Object();
  // Appends a member to an object and returns *this, for building documents in order.
  JsonValue& Add(std::string key, JsonValue value);
  // Marks an array or object to be written on one line; returns *this.
  JsonValue& OnOneLine();
  // The member named key, or nullptr.
  const JsonValue* Find(std::string_view key) const;
};

// Malformed text; what() reads "line L, column C: reason".
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

JsonValue ParseJson(std::string_view text);
// The one way a value is written: two-space indentation, objects one member a line,
// arrays of scalars on one line (other arrays an item a line), a one-line value with ", " between
// its items, ending in a newline; ParseJson reads it back exactly (a Fixed as its Real). A
// byte of a string that is no UTF-8 (a file name may hold one) is written as the escape of a
// lone low surrogate, \udc80..\udcff, which ParseJson reads back as that byte.
std::string WriteJson(const JsonValue& value);
// text in quotes as WriteJson spells it, for messages that quote a file: a key holding
// \u0000 reads "a\u0000b", so the message is whole wherever it is shown.
std::string JsonQuoted(std::string_view text);
