// The plain-form reader held to the JSON parser: generated record lines with
// every field and byte form, good and bad forms of each value, escapes,
// blanks, unknown and repeated fields, and bytes changed at any place, each
// parsed both ways by parsers reused from line to line. Both must give the
// same record, or the same message.
#include "capture/plain_record_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "capture/record_parser.h"
#include "tests/capture/parsed_line_text.h"

namespace {

using quorl::capture::ParsedLine;
using quorl::capture::RecordParser;

// A field and the texts its value is written as: the first ones good, the
// rest bad in one way each.
struct tField {
  // Goes between quotes as it stands, without escaping.
  std::string name;
  // JSON source text, so strings carry their own quotes and escapes. The first one has a special
  // place: Pick returns it in about 70 of 100 draws.
  std::vector<std::string> values;
  // Good values must come first and there must be at least one, since Pick draws an index below
  // this number. It judges a value by itself: "ret" 0 is among the good ones, yet a record without
  // values is bad with it.
  size_t good;  // how many of values are good
};

// The "values" field has no entry, as Line writes it before or after these. Order tells this table
// from kValueFields by its size, so the two must not come to have the same number of entries: now
// they have 12 and 17.
const std::vector<tField> kRecordFields = {
    {"call",         {"1", "7", "1234567890123456789", "18446744073709551615", "0", "-1", "01",
                      "1.0", "1e2", "18446744073709551616", "12345678901234567890", "\"1\"", "-0"},
     4                                                                                              },
    {"phase",        {"\"in\"", "\"out\"", "\"\\u0069n\"", "\"up\"", "\"in", "1", "\"i\\n\""},   3},
    {"thread",       {"1", "4294967295", "0", "4294967296", "-1", "-0", "1.5"},                    3},
    {"api",          {"3", "1", "0", "99", "-1", "3e0"},                                            2},
    {"id",           {"300", "-1", "-2147483648", "2147483647", "-2147483649", "2147483648", "-0",
                      "- 1", "-01"},
     4                                                                                              },
    {"function",
     {"\"viWrite\"", "\"\"", "\"vi\\u0057rite\"", "\"f\xC3\xA9\"", "\"a\x7F\"", "\"a\\u0000b\"",
      "\"a\tb\"", "3", "null", "\"\xC3\"", "\"a\\x\""},
     5                                                                                              },
    {"ret",          {"-1", "0", "1", "2", "-2", "2147483648", "-1.0"},                            4},
    {"suppressMark", {"true", "false", "tru", "falsey", "null", "1"},                              2},
    {"time",
     {"0.5", "0", "-0.0", "0.000412", "4.9e-324", "2.2250738585072014e-308", "1E5", "1e+5",
      "123456789.123456789123456789", "0.1000000000000000055511151231257827", "1e-400", "1e400",
      ".5", "5.", "-", "01.5", "\"0.5\"", "1.5e", "--1"},
     11                                                                                             },
    {"matching",     {"true", "false", "0"},                                                       2},
    {"exception",    {"\"Boom\"", "\"\\u00e9\"", "\"\\u0100\"", "3"},                              2},
    {"later",        {"{\"a\": [1, null]}", "[]", "\"x\"", "[1, 2", "tru", "{\"a\" 1}"},           3},
};

// Value depends on the places here: 0 is the name, 1 the type, 2 and 3 the optional fields, then
// the byte forms, and one unknown field at the end. A new byte form belongs between "hex" and
// "extra".
const std::vector<tField> kValueFields = {
    {"name",        {"\"buf\"", "null", "\"\"", "\"*buf\"", "\"a\\nb\"", "\"\xC3\xA9\"",
                     "\"\\u0000\"", "nul", "3", "\"a"},
     6                                                                               },
    {"type",        {"10", "0", "4294967295", "4294967296", "-1", "1.5", "\"1\""}, 3},
    {"abbreviated", {"true", "false", "1"},                                        2},
    {"fullSize",    {"9", "0", "2147483647", "2147483648", "-1"},                  3},
    {"hex",         {"\"00fF\"", "\"\"", "\"70FC1900\"", "\"\\u0030\\u0030\"", "\"0\"", "\"0g\"",
                     "3", "\"00"},
     4                                                                               },
    {"text",
     {"\"*IDN?\\n\"", "\"\"", "\"a\\u00ffb\"", "\"\\/\\b\\f\\r\\t\\\\\\\"\"", "\"\xC3\xA9\"",
      "\"plain text\"", "\"\\u0100\"", "\"\\q\"", "\"a\tb\"", "\"abc", "\"\\u00\"", "null"},
     6                                                                               },
    {"u8",          {"255", "0", "256", "-1"},                                     2},
    {"u16",         {"65535", "65536"},                                            1},
    {"u32",         {"4098", "4294967295", "4294967296"},                          2},
    {"u64",         {"18446744073709551615", "18446744073709551616"},              1},
    {"i8",          {"-128", "127", "-129", "128"},                                2},
    {"i16",         {"-32768", "-32769"},                                          1},
    {"i32",         {"-2147483648", "2147483648"},                                 1},
    {"i64",         {"-9223372036854775808", "9223372036854775807", "-9223372036854775809"},
     2                                                                               },
    {"f32",         {"1.5", "3.4028235e38", "3.5e38"},                             2},
    {"f64",         {"-2.5e-3", "1e400"},                                          1},
    {"extra",       {"[1]", "{\"b\": tru}"},                                       1},
};

// Between the parts of a line: mostly as the recorders write them.
const std::vector<std::string> kBlanks = {" ", " ", " ", "", "  ", "\t", "\r\n"};
// Bytes put into a line at a random place.
const std::string kNoise = std::string("\"\\,:}]{[ 0-a.\t\x80\xFF", 16) + std::string(1, '\0');

// Makes record lines from one stream of random numbers. A seed gives the same lines again with the
// same standard library, but the distributions and the shuffle may differ between libraries. A
// draw added or taken away shifts the lines that come after it.
class tLines {
 public:
  explicit tLines(unsigned seed) : m_random(seed) {}

  // Joins the fields chosen by Order, puts the values array at one end, and may then spoil the
  // finished text. The line can therefore be good, bad by its fields or bad as JSON; the test
  // compares two parsers and needs no expected result from here.
  std::string Line() {
    std::string line = Blank() + "{";
    // The four named fields come seldom. An input record with "matching" or "exception" is bad, so
    // having them often would leave few good lines.
    const std::vector<size_t> order = Order(kRecordFields.size(), {"later", "matching", "exception", "suppressMark"});
    const bool valuesFirst = Chance(0.1);
    if (valuesFirst) line += "\"values\": " + Values();
    for (size_t i = 0; i < order.size(); ++i) {
      // The first field needs a comma too when the values array already stands before it.
      if (i > 0 || valuesFirst) line += Separator();
      const std::string& name = kRecordFields[order[i]].name;
      line += "\"" + name + "\":" + Blank() +
              (name == "values" ? Values() : Pick(kRecordFields[order[i]]));
    }
    // In about 3 of 100 of these lines the array is left out, which makes a required field
    // missing. Without any other field there is no comma to write.
    if (!valuesFirst && Chance(0.97))
      line += (order.empty() ? "" : Separator()) + "\"values\": " + Values();
    line += Blank() + "}" + Blank();
    // Content after the object, once valid JSON and once not.
    if (Chance(0.02)) line += Chance(0.5) ? " {}" : " x";
    // Comes last, so that the change can strike any part of the line, the blanks and the trailing
    // content included.
    if (Chance(0.15)) Mutate(line);
    return line;
  }

 private:
  std::mt19937 m_random;

  bool Chance(double p) { return std::bernoulli_distribution(p)(m_random); }
  // The bounds are inclusive, hence n - 1. n must not be 0, where it would wrap round to the
  // largest size_t.
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
  // One draw in twenty goes to kBlanks, and three of its seven entries are the single space again,
  // so about 3 of 100 blanks are something else.
  std::string Blank() { return Chance(0.95) ? kBlanks[0] : kBlanks[Below(kBlanks.size())]; }
  std::string Separator() { return (Chance(0.95) ? "" : Blank()) + "," + Blank(); }

  // Gives the text of a value for the field, good in most draws.
  std::string Pick(const tField& field) {
    if (field.name == "time" && Chance(0.1)) {
      // Doubles of every magnitude, written with all their digits.
      char text[40];
      // 17 significant digits are enough to bring back the same double. The power of ten runs from
      // -20 to 19, and the text is at most 24 characters long, which fits the buffer.
      std::snprintf(text, sizeof text, "%.17g",
                    std::uniform_real_distribution<double>(-1, 1)(m_random) *
                        std::pow(10.0, static_cast<double>(Below(40)) - 20));
      return text;
    }
    // Mostly as the recorders write it, which the plain form takes.
    if (Chance(0.7)) return field.values[0];
    // Of the draws left, nine in ten stay among the good values and the rest go over all of them.
    // For "ret", with 4 good of 7, a bad text comes in 0.3 * 0.1 * 3/7, about 1.3 of 100.
    return field.values[Chance(0.9) ? Below(field.good) : Below(field.values.size())];
  }

  // Indexes of the fields a line or a value holds, in any order: most of
  // them mostly, the unknown ones seldom, now and then one twice.
  std::vector<size_t> Order(size_t count, const std::vector<std::string>& rare) {
    std::vector<size_t> order;
    for (size_t i = 0; i < count; ++i) {
      // The table is recognised by count alone, so count must be the size of one of the two.
      const std::string& name = count == kRecordFields.size() ? kRecordFields[i].name
                                                               : kValueFields[i].name;
      bool isRare = false;
      for (const std::string& r : rare) isRare = isRare || r == name;
      if (Chance(isRare ? 0.03 : 0.97)) order.push_back(i);
    }
    if (Chance(0.3)) std::shuffle(order.begin(), order.end(), m_random);
    // The repeated index goes to the end, after the shuffle. An empty order is passed over because
    // Below cannot draw from nothing.
    if (!order.empty() && Chance(0.02)) order.push_back(order[Below(order.size())]);
    return order;
  }

  std::string Value() {
    std::string value = "{";
    // A name, a type and one byte form, mostly; sometimes any fields.
    std::vector<size_t> order;
    if (Chance(0.9)) {
      if (Chance(0.9)) order.push_back(0);
      order.push_back(1);
      // Below gives 0 to 11 for the 17 entries, so the index is 4 to 15: the byte forms, without
      // the four fields before them and the unknown one after.
      order.push_back(4 + Below(kValueFields.size() - 5));
      if (Chance(0.1)) order.push_back(2);
      if (Chance(0.1)) order.push_back(3);
      if (Chance(0.2)) std::shuffle(order.begin(), order.end(), m_random);
    } else {
      // Each known field is in with 97 of 100, so such a value mostly has several byte forms and
      // is bad for the second one.
      order = Order(kValueFields.size(), {"extra"});
    }
    for (size_t i = 0; i < order.size(); ++i) {
      if (i > 0) value += Separator();
      value += "\"" + kValueFields[order[i]].name + "\":" + Blank() + Pick(kValueFields[order[i]]);
    }
    return value + "}";
  }

  std::string Values() {
    // An object in place of the array, or an array whose element is no object.
    if (Chance(0.02)) return Chance(0.5) ? "{}" : "[1]";
    std::string values = "[";
    // None to five values; an empty array is a good one.
    const size_t count = Below(6);
    for (size_t i = 0; i < count; ++i) values += (i > 0 ? Separator() : "") + Value();
    return values + Blank() + "]";
  }

  void Mutate(std::string& line) {
    // The place may be just past the last character: there an insertion appends, while erasing and
    // overwriting do nothing.
    const size_t at = Below(line.size() + 1);
    switch (Below(4)) {
      case 0:
        if (at < line.size()) line.erase(at, 1);
        break;
      case 1:
        line.insert(at, 1, kNoise[Below(kNoise.size())]);
        break;
      case 2:
        if (at < line.size()) line[at] = kNoise[Below(kNoise.size())];
        break;
      default:
        // Cuts the line off, down to nothing when the place is 0.
        line.resize(at);
    }
  }
};

TEST(PlainRecordLine, GivesTheJsonParsersRecordOrMessageForEveryLine) {
  // Both parsers and both results serve all the lines, so something left over from one line shows
  // as a difference in a later one.
  RecordParser plain;
  RecordParser json(RecordParser::eLines::kJsonParserOnly);
  ParsedLine plainParsed;
  ParsedLine jsonParsed;
  tLines lines(24);
  int taken = 0;
  int good = 0;
  constexpr int kLines = 40000;
  for (int i = 0; i < kLines; ++i) {
    const std::string line = lines.Line();
    const simdjson::padded_string content(line);
    // Message, flag and names are emptied before each parse, so that what the texts show of them
    // comes from this line.
    for (ParsedLine* parsed : {&plainParsed, &jsonParsed}) {
      parsed->message.clear();
      parsed->outOfMemory = false;
      parsed->unknownNames.clear();
    }
    plain.ParseLine(content, plainParsed);
    json.ParseLine(content, jsonParsed);
    ASSERT_EQ(ParsedLineText(plainParsed), ParsedLineText(jsonParsed)) << line;
    // The plain reader is also called directly, into a record of its own, only to count the lines
    // it takes; the comparison is already done.
    nQuorlLog210::IQuorlLoggerImpl record;
    quorl::capture::tRecordFields fields;
    const bool isPlain =
        quorl::capture::ReadPlainRecordLine(content.data(), content.data() + line.size(), record,
                                            fields);
    taken += isPlain ? 1 : 0;
    good += jsonParsed.good ? 1 : 0;
  }
  // The lines must go both ways often: many in the plain form, many good
  // ones outside it, many bad ones.
  EXPECT_GT(taken, kLines / 20);
  // Each bound is 2000 of the 40000 lines. A taken line counts as a good one, so the difference is
  // the number of good lines the plain form did not take.
  EXPECT_GT(good - taken, kLines / 20);
  EXPECT_GT(kLines - good, kLines / 5);
}

}  // namespace
