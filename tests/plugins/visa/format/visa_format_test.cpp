/*
 * Runs the shared formatter over records holding one value and checks the text, the returned
 * length and the id handed back through the optional pointer. Codes 23, 27 and 29 cover a status,
 * an event type and an attribute; code 1 stands for the generic path. Each value goes in as
 * little-endian bytes, and most calls go through one helper that declares its buffer first. The
 * tests of missing input and of cut texts call the formatter directly, since they need their own
 * index, pointer or capacity.
 */
#include "plugins/visa/format/visa_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "plugins/visa/format/output_bounds.h"
#include "tests/support/record_builder.h"

namespace {

using nQuorlLog210::COutputBounds;
using nQuorlLog210::CVisaFormat;
using nQuorlLog210::IQuorlLogger;
using nQuorlLog210::IQuorlLoggerImpl;
using quorl_test::LittleEndian;
using quorl_test::OneValue;

// Loaded into an id before a call. No table formats this value, so finding it afterwards proves
// that nothing was stored.
constexpr unsigned long kUntouched = 0xDEADBEEF;

// The text is copied out of the helper's local buffer, so it stays valid after the helper returns.
struct tFormatted {
  std::string text;
  int result;
};

// Formats value 0 of the record through the shared formatter into a declared
// buffer, so that a text running past 511 characters would be cut, not
// written beyond the buffer.
tFormatted Format(const IQuorlLogger& record, bool compact, unsigned long* id = nullptr) {
  char buffer[512];
  // With no zero bytes left in the buffer, the text can end only where the formatter put its
  // terminator.
  std::memset(buffer, '#', sizeof buffer);
  // The formatter is given a bare pointer and no size, so the capacity reaches it through this
  // object. Nothing names it again, yet it has to exist before the call and until the call is
  // over.
  const COutputBounds bounds(buffer, sizeof buffer);
  const int result = CVisaFormat::GetSingletonVisaFormatter()->FormatCallArgScalar(
      &record, 0, buffer, compact, id);
  return {buffer, result};
}

struct tTextCase {
  uint32_t code;
  uint32_t value;
  const char* text;
};

// Checks text and return value together: the result has to be the length without the terminator,
// for example 11 for "SERVICE_REQ".
void ExpectTexts(const tTextCase* begin, const tTextCase* end, bool compact) {
  for (const tTextCase* c = begin; c != end; ++c) {
    const tFormatted formatted = Format(OneValue(c->code, LittleEndian(c->value, 4)), compact);
    // The code is printed before std::hex takes effect, so a failure shows it in decimal and the
    // value in hexadecimal.
    EXPECT_EQ(formatted.text, c->text) << c->code << ", " << std::hex << c->value;
    EXPECT_EQ(formatted.result, static_cast<int>(formatted.text.size())) << c->text;
  }
}

// A status never shows a name here; an attribute or event type shows its
// name without the prefix that all of its kind share, where it has it.
TEST(VisaFormat, ShortFormsShowCodesAndShortNames) {
  // The type code picks the set of names: 0x3FFF200B is SERVICE_REQ under 27 but plain hexadecimal
  // under 29. Zero is a bare "0", without prefix or padding. The obsolete names keep VI_ATTR_
  // because it is not at their start.
  const tTextCase cases[] = {
      {23, 0,          "0"                                   },
      {23, 0xBFFF0015, "0xBFFF0015"                          },
      {23, 0x3FFF0006, "0x3FFF0006"                          },
      {23, 0xBFFF0014, "0xBFFF0014"                          },
      {27, 0x3FFF200B, "SERVICE_REQ"                         },
      {27, 0xBFFF200E, "EXCEPTION"                           },
      {27, 0x3FFF7FFF, "VI_ALL_ENABLED_EVENTS"               },
      {27, 0x3FFF001A, "0x3FFF001A"                          }, // an attribute
      {27, 0,          "0"                                   },
      {29, 0x3FFF001A, "TMO_VALUE"                           },
      {29, 0x3FFF01F0, "FIREWIRE_DEST_UPPER_OFFSET"          },
      {29, 0x3FFF0203, "(obsolete)VI_ATTR_PXI_SUB_MANF_ID"   },
      {29, 0x3FFF0204, "(obsolete)VI_ATTR_PXI_SUB_MODEL_CODE"},
      {29, 0x3FFF200B, "0x3FFF200B"                          }, // an event type
      {29, 0xBFFF0015, "0xBFFF0015"                          }, // a status
      {29, 0x0000001A, "0x0000001A"                          },
      {29, 0,          "0"                                   },
  };
  ExpectTexts(std::begin(cases), std::end(cases), true);
}

TEST(VisaFormat, FullFormsShowCodesAndWholeNames) {
  // A value without a name gets no parentheses at all. Zero has a name only as a status; under 27
  // and 29 it stays "0".
  const tTextCase cases[] = {
      {23, 0,          "0 (VI_SUCCESS)"                                   },
      {23, 0xBFFF0015, "0xBFFF0015 (VI_ERROR_TMO)"                        },
      {23, 0x3FFF0006, "0x3FFF0006 (VI_SUCCESS_MAX_CNT)"                  },
      {23, 0xBFFF0014, "0xBFFF0014"                                       },
      {23, 0x3FFF001A, "0x3FFF001A"                                       }, // an attribute
      {27, 0x3FFF200B, "0x3FFF200B (VI_EVENT_SERVICE_REQ)"                },
      {27, 0xBFFF200E, "0xBFFF200E (VI_EVENT_EXCEPTION)"                  },
      {27, 0x3FFF7FFF, "0x3FFF7FFF (VI_ALL_ENABLED_EVENTS)"               },
      {27, 0x3FFF001A, "0x3FFF001A"                                       },
      {27, 0,          "0"                                                },
      {29, 0x3FFF001A, "0x3FFF001A (VI_ATTR_TMO_VALUE)"                   },
      {29, 0x3FFF01F0, "0x3FFF01F0 (VI_ATTR_FIREWIRE_DEST_UPPER_OFFSET)"  },
      {29, 0x3FFF0203, "0x3FFF0203 ((obsolete)VI_ATTR_PXI_SUB_MANF_ID)"   },
      {29, 0x3FFF0204, "0x3FFF0204 ((obsolete)VI_ATTR_PXI_SUB_MODEL_CODE)"}, // the longest
      {29, 0x3FFF200B, "0x3FFF200B"                                       },
      {29, 0xBFFF0015, "0xBFFF0015"                                       },
      {29, 0x0000001A, "0x0000001A"                                       },
      {29, 0,          "0"                                                },
  };
  ExpectTexts(std::begin(cases), std::end(cases), false);
}

// The three codes are read as 32 bits whatever size the host recorded.
TEST(VisaFormat, NamedCodesAreReadAs32BitsAtAnySize) {
  struct Case {
    uint32_t code;
    int width;
    uint64_t value;
    bool compact;
    const char* text;
  };
  // Narrow values are widened with zeros and then looked up whole, so 0x200B in two bytes becomes
  // 0x0000200B and does not match the event 0x3FFF200B. Of eight bytes only the low four count:
  // 0x000000013FFF001A is looked up as 0x3FFF001A and gives TMO_VALUE.
  const Case cases[] = {
      {23, 2, 0x0015,             false, "0x00000015"                       },
      {23, 8, 0xFFFFFFFFBFFF00A8, false, "0xBFFF00A8 (VI_ERROR_NPERMISSION)"},
      {27, 2, 0x200B,             true,  "0x0000200B"                       },
      {29, 8, 0x000000013FFF001A, true,  "TMO_VALUE"                        },
      {29, 1, 0x1A,               false, "0x0000001A"                       },
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(OneValue(c.code, LittleEndian(c.value, c.width)), c.compact).text, c.text)
        << c.code << ", width " << c.width;
}

// Each row: the type code, the value and what the caller's variable holds
// afterwards, in either form.
TEST(VisaFormat, NonZeroAttributesAndEventTypesAreStoredForTheCaller) {
  struct Case {
    uint32_t code;
    uint32_t value;
    unsigned long stored;
  };
  // Storing depends on the code and on the value not being zero, not on a name being found. A
  // status or a generic value leaves the variable alone even when it is not zero.
  const Case cases[] = {
      {29, 0x3FFF001A, 0x3FFF001A},
      {29, 0x3FFF0008, 0x3FFF0008}, // no name, still stored
      {27, 0x3FFF200B, 0x3FFF200B},
      {27, 0x00012345, 0x00012345},
      {29, 0,          kUntouched},
      {27, 0,          kUntouched},
      {23, 0xBFFF0015, kUntouched},
      {1,  7,          kUntouched},
  };
  for (const Case& c : cases) {
    const IQuorlLoggerImpl record = OneValue(c.code, LittleEndian(c.value, 4));
    for (const bool compact : {true, false}) {
      // Reset for each form, so that an id stored by the compact call cannot make the full one
      // pass.
      unsigned long id = kUntouched;
      Format(record, compact, &id);
      EXPECT_EQ(id, c.stored) << c.code << ", " << std::hex << c.value << ", compact " << compact;
    }
  }
}

// Every other code is left to the generic formatter.
TEST(VisaFormat, OtherCodesGetTheGenericText) {
  const IQuorlLoggerImpl record = OneValue(1, LittleEndian(256, 4));
  EXPECT_EQ(Format(record, true).text, "256");
  const tFormatted full = Format(record, false);
  EXPECT_EQ(full.text, "256 (0x100)");
  // Three digits, a space and the seven characters of "(0x100)".
  EXPECT_EQ(full.result, 11);
}

TEST(VisaFormat, NothingToFormatGivesAnEmptyText) {
  // Called directly because the helper takes a record by reference and fixes the index at 0, so it
  // can pass neither a null record nor another index.
  const CVisaFormat& format = *CVisaFormat::GetSingletonVisaFormatter();
  const IQuorlLoggerImpl status = OneValue(23, LittleEndian(0xBFFF0015, 4));
  const IQuorlLoggerImpl unformatted = OneValue(94, LittleEndian(1, 4));
  struct Case {
    const char* label;
    const IQuorlLogger* record;
    int index;
  };
  const Case cases[] = {
      {"no record",        nullptr,      0 },
      {"index past",       &status,      1 },
      {"negative index",   &status,      -1},
      {"unformatted code", &unformatted, 0 },
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    unsigned long id = kUntouched;
    EXPECT_EQ(format.FormatCallArgScalar(c.record, c.index, buffer, false, &id), 0) << c.label;
    // The first '#' has to be replaced by a terminator: the caller gets an empty string, not an
    // unwritten buffer.
    EXPECT_EQ(buffer[0], '\0') << c.label;
    EXPECT_EQ(id, kUntouched) << c.label;
  }
  const IQuorlLoggerImpl attribute = OneValue(29, LittleEndian(0x3FFF001A, 4));
  // Both records would give a text if there were a buffer. Without one the result is 0 in either
  // form, and a null id pointer is accepted too.
  EXPECT_EQ(format.FormatCallArgScalar(&attribute, 0, nullptr, false, nullptr), 0);
  EXPECT_EQ(format.FormatCallArgScalar(&status, 0, nullptr, true, nullptr), 0);
}

// Each row: the declared capacity, where in the buffer the text starts, the
// value, the form and what fits.
TEST(VisaFormat, TextsAreCutAtTheEndOfTheDeclaredBuffer) {
  struct Case {
    size_t capacity;
    size_t offset;
    uint32_t code;
    uint32_t value;
    bool compact;
    const char* text;
  };
  // The capacity includes the terminator. The full attribute text has 30 characters, so 31 holds
  // it whole and 30 loses the closing parenthesis. Starting at offset 8 of 16 leaves 8 bytes,
  // which is 7 characters of text.
  const Case cases[] = {
      {31, 0, 29, 0x3FFF001A, false, "0x3FFF001A (VI_ATTR_TMO_VALUE)"},
      {30, 0, 29, 0x3FFF001A, false, "0x3FFF001A (VI_ATTR_TMO_VALUE" },
      {12, 0, 29, 0x3FFF001A, false, "0x3FFF001A "                   },
      {16, 8, 23, 0xBFFF0015, false, "0xBFFF0"                       },
      {8,  0, 27, 0x3FFF200B, true,  "SERVICE"                       },
      {14, 0, 23, 0,          false, "0 (VI_SUCCESS"                 },
      {1,  0, 29, 0x3FFF001A, true,  ""                              },
  };
  const CVisaFormat& format = *CVisaFormat::GetSingletonVisaFormatter();
  for (const Case& c : cases) {
    // Larger than any capacity in the table, so the byte just past the declared end can be read
    // and checked.
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    const COutputBounds bounds(buffer, c.capacity);
    const IQuorlLoggerImpl record = OneValue(c.code, LittleEndian(c.value, 4));
    unsigned long id = kUntouched;
    const int result = format.FormatCallArgScalar(&record, 0, buffer + c.offset, c.compact, &id);
    EXPECT_STREQ(buffer + c.offset, c.text) << c.capacity;
    // The result counts the characters that fitted, unlike snprintf, which returns the length the
    // whole text would have had.
    EXPECT_EQ(result, static_cast<int>(std::strlen(c.text))) << c.capacity;
    EXPECT_EQ(buffer[c.capacity], '#') << "wrote past a capacity of " << c.capacity;
    // A cut attribute or event type is still remembered.
    EXPECT_EQ(id, c.code == 23 ? kUntouched : c.value) << c.capacity;
  }

  // A write position at the very end of the buffer has no room at all.
  char full[8];
  std::memset(full, '#', sizeof full);
  // Only half of the array is declared, so the write position below is still real memory and a
  // stray byte there would be seen.
  const COutputBounds bounds(full, 4);
  const IQuorlLoggerImpl record = OneValue(23, LittleEndian(0xBFFF0015, 4));
  EXPECT_EQ(format.FormatCallArgScalar(&record, 0, full + 4, false, nullptr), 0);
  // Not even a terminator may be written here, whereas a capacity of 1 still receives one.
  EXPECT_EQ(full[4], '#');
}

}  // namespace
