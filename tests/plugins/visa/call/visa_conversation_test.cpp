// The conversation extension's facts: the channels a call opens (a session
// opened by viOpen, named by its resource), and each part of the facts when
// it is asked for alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/conversation_extension.h"
#include "plugins/visa/call/visa_call.h"
#include "plugins/visa/call/visa_conversation.h"
#include "tests/support/record_builder.h"
#include "tests/support/type_codes.h"

namespace {

using nQuorlLog210::CVISACall;
using nQuorlLog210::CVisaConversation;
using nQuorlLog210::IQuorlLoggerImpl;
using nQuorlLog210::tConversationFacts;
using quorl_test::Arg;
using quorl_test::BytesOf;
using quorl_test::LittleEndian;
using quorl_test::U32;

using namespace quorl_test::type_codes;

// Overloads the three-argument U32 of quorl_test: this one gives just the four bytes, least
// significant first, so 0x1001 becomes 01 10 00 00, while the other makes a named value.
std::vector<uint8_t> U32(uint32_t value) {
  return LittleEndian(value, 4);
}

// An abbreviated value gives 4096 as its last member although its bytes are few: in the table
// below, "#3400" is five bytes and goes with a *retCount of 4096.
Arg Data(const char* name, const std::string& bytes, bool abbreviated = false) {
  return {name, kPChar, BytesOf(bytes), abbreviated, abbreviated ? 4096 : 0};
}

// A returnIndex of -1 goes with input records, which hold no return value. Output records pass the
// position of their status, 1 when it follows *vi.
IQuorlLoggerImpl Record(const char* function, const std::vector<Arg>& values,
                        int returnIndex = -1) {
  return quorl_test::BuildRecord({.functionName = function, .returnIndex = returnIndex}, values);
}

struct OpeningCase {
  const char* what;
  const char* function;
  std::string resource;
  uint32_t session;  // what *vi holds on return
  // Read as a signed 32-bit number, as VISA does, a status is a failure when negative: 0xBFFF0011
  // has its top bit set, the warning 0x3FFF007D has not.
  uint32_t status;
  bool opens;
  bool byteStream;
};

// One reading describes the seven cases under both names of the resource value, 14 calls in all. A
// viOpen opens a channel when it comes back without a failure and with a session other than 0, so
// status 0 with session 0 opens nothing, while a warning status still does.
TEST(VisaConversation, ASessionOpenedByItsResourceIsAnOpening) {
  // clang-format off
  const std::vector<OpeningCase> cases = {
      {"an instrument over VXI-11",  "viOpen",     "TCPIP0::127.0.0.1::inst0::INSTR",  0x1002, 0,          true,  false},
      {"a raw socket",               "viOpen",     "TCPIP0::127.0.0.1::5025::SOCKET",  0x1003, 0,          true,  true },
      {"a raw socket, lower case",   "viOpen",     "tcpip0::127.0.0.1::5025::socket",  0x1003, 0,          true,  true },
      {"a warning still opens",      "viOpen",     "GPIB0::5::INSTR",                  0x1004, 0x3FFF007D, true,  false},
      {"a failure opens nothing",    "viOpen",     "TCPIP0::10.0.0.9::5025::SOCKET",   0,      0xBFFF0011, false, false},
      {"a null session is none",     "viOpen",     "ASRL1::INSTR",                     0,      0,          false, false},
      {"no resource, no opening",    "viOpenDefaultRM", "",                            0x1001, 0,          false, false},
  };
  // clang-format on
  const auto reading = CVisaConversation::Instance().NewReading();
  // The recorders name the resource as visa.h does; other captures rsrcName.
  for (const char* resourceValue : {"name", "rsrcName"})
    for (const OpeningCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + resourceValue);
      std::vector<Arg> input;
      // The case without a resource is viOpenDefaultRM, whose input is the address for the session
      // alone, so there is no name to open by.
      if (!c.resource.empty()) {
        input = {
            {"sesn",        kSession, U32(0x1001)        },
            {resourceValue, kString,  BytesOf(c.resource)},
            {"accessMode",  kUInt32,  U32(0)             },
            {"openTimeout", kUInt32,  U32(0)             },
            {"vi",          kAddress, U32(0x0012FF00)    }
        };
      } else {
        input = {
            {"vi", kAddress, U32(0x0012FF00)}
        };
      }
      CVISACall call;
      IQuorlLoggerImpl in = Record(c.function, input);
      bool accepted = false;
      call.ProcessLoggerInput(&in, accepted);
      ASSERT_TRUE(accepted);
      IQuorlLoggerImpl out =
          Record(c.function,
                 {
                     {"*vi",    kSession, U32(c.session)},
                     {"status", kStatus,  U32(c.status) }
      },
                 1);
      // The output record comes second: it carries the session and the status, which are not known
      // before the function returns.
      call.ProcessLoggerMatchingOutput(&out);

      tConversationFacts facts;
      reading->Describe(call, facts);
      EXPECT_EQ(facts.opens, c.opens);
      if (!c.opens) continue;
      EXPECT_EQ(facts.opened.channel, c.session);
      EXPECT_EQ(facts.opened.name, c.resource);
      EXPECT_EQ(facts.opened.byteStream, c.byteStream);
    }
}

// A call of the table below: its records' values; no output values, a
// call that has not returned.
struct PartsCall {
  const char* function;
  std::vector<Arg> input;
  std::vector<Arg> output;
};

// The members of the facts that each part holds, equal.
void ExpectPart(uint32_t part, const tConversationFacts& a, const tConversationFacts& b) {
  using namespace nQuorlLog210;
  switch (part) {
    case kFactsMessages:
      EXPECT_EQ(a.hasChannel, b.hasChannel);
      EXPECT_EQ(a.channel, b.channel);
      // Sizes are asserted, not just expected: a difference leaves the function before the loop
      // could index past the end of the shorter vector.
      ASSERT_EQ(a.messages.size(), b.messages.size());
      for (size_t k = 0; k < a.messages.size(); ++k) {
        EXPECT_EQ(a.messages[k].direction, b.messages[k].direction);
        EXPECT_EQ(a.messages[k].bytes, b.messages[k].bytes);
        EXPECT_EQ(a.messages[k].whole, b.messages[k].whole);
        EXPECT_EQ(a.messages[k].ends, b.messages[k].ends);
        EXPECT_EQ(a.messages[k].note, b.messages[k].note);
      }
      return;
    case kFactsStatus:
      EXPECT_EQ(a.outcome, b.outcome);
      EXPECT_EQ(a.status, b.status);
      return;
    case kFactsDescription:
      EXPECT_EQ(a.description, b.description);
      return;
    case kFactsBuffers:
      ASSERT_EQ(a.buffers.size(), b.buffers.size());
      for (size_t k = 0; k < a.buffers.size(); ++k) {
        EXPECT_EQ(a.buffers[k].name, b.buffers[k].name);
        EXPECT_EQ(a.buffers[k].bytes, b.buffers[k].bytes);
      }
      return;
    case kFactsOpening:
      EXPECT_EQ(a.opens, b.opens);
      EXPECT_EQ(a.opened.channel, b.opened.channel);
      EXPECT_EQ(a.opened.name, b.opened.name);
      EXPECT_EQ(a.opened.byteStream, b.opened.byteStream);
      return;
    default:
      // A bit within kFactsAll that has no case ends here, so a part added to the facts fails the
      // test until its members are compared above.
      FAIL() << "no part " << part;
  }
}

// Describes ten calls whole, then again for each set of parts, and compares part by part. Among
// the calls are openings, data in both directions, abbreviated data, a failed read and a read that
// has not returned.
TEST(VisaConversation, EachPartAskedAloneIsWhatTheWholeFactsHold) {
  // clang-format off
  const std::vector<PartsCall> calls = {
      {"viOpen",         {U32("sesn", kSession, 0x1001), Data("name", "TCPIP0::127.0.0.1::5025::SOCKET"), U32("accessMode", kUInt32, 0), U32("openTimeout", kUInt32, 0), U32("vi", kAddress, 0x12FF00)},
                         {U32("*vi", kSession, 0x1002), U32("status", kStatus, 0)}},
      {"viSetAttribute", {U32("vi", kSession, 0x1002), U32("attribute", kAttribute, 0x3FFF001A), U32("attrState", kUInt32, 5000)},
                         {U32("status", kStatus, 0)}},
      {"viWrite",        {U32("vi", kSession, 0x1002), U32("buf", kPChar, 0x12FF00), Data("*buf", "*IDN?\n"), U32("count", kUInt32, 6), U32("retCount", kPUInt32, 0x12FE00)},
                         {U32("*retCount", kUInt32, 6), U32("status", kStatus, 0)}},
      {"viRead",         {U32("vi", kSession, 0x1002), U32("buf", kPChar, 0x12FF00), U32("count", kUInt32, 4), U32("retCount", kPUInt32, 0x12FE00)},
                         {Data("*buf", "ACME"), U32("*retCount", kUInt32, 4), U32("status", kStatus, 0x3FFF0006)}},
      {"viRead",         {U32("vi", kSession, 0x1002), U32("buf", kPChar, 0x12FF00), U32("count", kUInt32, 4096), U32("retCount", kPUInt32, 0x12FE00)},
                         {Data("*buf", "#3400", true), U32("*retCount", kUInt32, 4096), U32("status", kStatus, 0x3FFF0005)}},
      {"viRead",         {U32("vi", kSession, 0x1002), U32("buf", kPChar, 0x12FF00), U32("count", kUInt32, 256), U32("retCount", kPUInt32, 0x12FE00)},
                         {U32("*retCount", kUInt32, 0), U32("status", kStatus, 0xBFFF0015)}},
      {"viPrintf",       {U32("vi", kSession, 0x1002), Data("writeFmt", "%s\n")},
                         {U32("status", kStatus, 0)}},
      {"viRead",         {U32("vi", kSession, 0x1003), U32("buf", kPChar, 0x12FF00), U32("count", kUInt32, 256)},
                         {}},
      {"viOpen",         {U32("sesn", kSession, 0x1001), Data("name", "GPIB0::5::INSTR"), U32("accessMode", kUInt32, 0), U32("openTimeout", kUInt32, 0), U32("vi", kAddress, 0x12FF00)},
                         {U32("*vi", kSession, 0x1004), U32("status", kStatus, 0xBFFF0011)}},
      {"viClose",        {U32("vi", kSession, 0x1004)},
                         {U32("status", kStatus, 0x3FFF007D)}},
  };
  // clang-format on
  std::vector<std::unique_ptr<CVISACall>> made;
  std::vector<IQuorlLoggerImpl> records;
  // Calls are handed the address of records.back(), so the vector must not grow and move its
  // elements. Two records for each call are the upper limit, as a call without output adds one.
  records.reserve(2 * calls.size());
  for (const PartsCall& c : calls) {
    auto call = std::make_unique<CVISACall>();
    records.push_back(Record(c.function, c.input));
    bool accepted = false;
    call->ProcessLoggerInput(&records.back(), accepted);
    ASSERT_TRUE(accepted) << c.function;
    if (!c.output.empty()) {
      // The status is the last output value in each row, so its position is the size less one: 1
      // for viOpen, 2 for a viRead with data.
      records.push_back(Record(c.function, c.output, static_cast<int>(c.output.size()) - 1));
      call->ProcessLoggerMatchingOutput(&records.back());
    }
    made.push_back(std::move(call));
  }
  // Goes through the calls in the same order as the readings below, so that both sides see the
  // same calls before each one.
  const auto whole = CVisaConversation::Instance().NewReading();
  std::vector<tConversationFacts> expected(made.size());
  for (size_t k = 0; k < made.size(); ++k) whole->Describe(*made[k], expected[k]);
  // Without these checks the comparison below would also pass if the whole facts were empty
  // throughout. Index 0 is the viOpen of the socket, index 2 the viWrite of *IDN?.
  EXPECT_FALSE(expected[0].description.empty());
  EXPECT_TRUE(expected[0].opens);
  EXPECT_FALSE(expected[2].messages.empty());
  EXPECT_FALSE(expected[2].buffers.empty());
  // Every set of parts, each through a reading of its own, as a command
  // makes one: what is asked for is the whole facts', the rest is empty.
  const tConversationFacts empty;
  // Starts at 0, where nothing is asked for and each part must come out empty, and includes
  // kFactsAll itself.
  for (uint32_t parts = 0; parts <= nQuorlLog210::kFactsAll; ++parts) {
    const auto reading = CVisaConversation::Instance().NewReading();
    for (size_t k = 0; k < made.size(); ++k) {
      SCOPED_TRACE("parts " + std::to_string(parts) + ", call " + std::to_string(k + 1));
      tConversationFacts facts;
      // Filled on purpose: DescribeParts has to clear what it isn't asked for, or the old text and
      // the three messages would differ from the empty facts.
      facts.description = "left from the call before";
      facts.messages.resize(3);
      reading->DescribeParts(*made[k], facts, parts);
      // Doubling part goes through the bits one at a time. For parts 5, bits 1 and 4 are compared
      // with the whole facts and the others with the empty ones.
      for (uint32_t part = 1; part <= nQuorlLog210::kFactsAll; part <<= 1)
        ExpectPart(part, facts, parts & part ? expected[k] : empty);
    }
  }
}

}  // namespace
