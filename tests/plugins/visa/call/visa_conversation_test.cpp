// The channels a call opens, as the conversation extension tells them: a
// session opened by viOpen, named by its resource.
#include <gtest/gtest.h>

#include <cstdint>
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

using namespace quorl_test::type_codes;

std::vector<uint8_t> U32(uint32_t value) {
  return LittleEndian(value, 4);
}

IQuorlLoggerImpl Record(const char* function, const std::vector<Arg>& values,
                        int returnIndex = -1) {
  return quorl_test::BuildRecord({.functionName = function, .returnIndex = returnIndex}, values);
}

struct OpeningCase {
  const char* what;
  const char* function;
  std::string resource;
  uint32_t session;  // what *vi holds on return
  uint32_t status;
  bool opens;
  bool byteStream;
};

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

struct CallCase {
  const char* function;
  std::vector<Arg> input;
  std::vector<Arg> output;  // empty: the call has not returned
};

// A reading of the conversation alone tells what a full reading tells, but
// for the description and the buffers: talk's output rests on that.
TEST(VisaConversation, AConversationReadingTellsAllButTheDescriptionAndTheBuffers) {
  const std::vector<uint8_t> query = BytesOf("*IDN?\n");
  const std::vector<uint8_t> reply = BytesOf("ACME,4200\n");
  // clang-format off
  const std::vector<CallCase> cases = {
      {"viOpen",   {{"sesn", kSession, U32(0x1001)}, {"name", kString, BytesOf("TCPIP0::h::5025::SOCKET")},
                    {"accessMode", kUInt32, U32(0)}, {"openTimeout", kUInt32, U32(0)}, {"vi", kAddress, U32(0x12FF00)}},
                   {{"*vi", kSession, U32(0x1002)}, {"status", kStatus, U32(0)}}},
      {"viWrite",  {{"vi", kSession, U32(0x1002)}, {"buf", kAddress, U32(0x12FF10)}, {"*buf", kPUInt8, query},
                    {"count", kUInt32, U32(6)}, {"retCount", kAddress, U32(0x12FF20)}},
                   {{"*retCount", kUInt32, U32(6)}, {"status", kStatus, U32(0)}}},
      {"viRead",   {{"vi", kSession, U32(0x1002)}, {"buf", kAddress, U32(0x12FF10)}, {"count", kUInt32, U32(64)},
                    {"retCount", kAddress, U32(0x12FF20)}},
                   {{"*buf", kPUInt8, reply}, {"*retCount", kUInt32, U32(10)}, {"status", kStatus, U32(0x3FFF0006)}}},
      {"viRead",   {{"vi", kSession, U32(0x1002)}, {"buf", kAddress, U32(0x12FF10)}, {"count", kUInt32, U32(64)},
                    {"retCount", kAddress, U32(0x12FF20)}},
                   {{"status", kStatus, U32(0xBFFF0015)}}},
      {"viRead",   {{"vi", kSession, U32(0x1002)}, {"buf", kAddress, U32(0x12FF10)}, {"count", kUInt32, U32(64)},
                    {"retCount", kAddress, U32(0x12FF20)}},
                   {}},
      {"viClose",  {{"vi", kSession, U32(0x1002)}}, {{"status", kStatus, U32(0)}}},
  };
  // clang-format on
  const auto full = CVisaConversation::Instance().NewReading();
  const auto conversation = CVisaConversation::Instance().NewConversationReading();
  size_t messages = 0;
  size_t openings = 0;
  for (size_t at = 0; at < cases.size(); ++at) {
    const CallCase& c = cases[at];
    SCOPED_TRACE(std::to_string(at) + ": " + c.function);
    CVISACall call;
    IQuorlLoggerImpl in = Record(c.function, c.input);
    bool accepted = false;
    call.ProcessLoggerInput(&in, accepted);
    ASSERT_TRUE(accepted);
    IQuorlLoggerImpl out = Record(c.function, c.output, static_cast<int>(c.output.size()) - 1);
    if (!c.output.empty()) call.ProcessLoggerMatchingOutput(&out);

    tConversationFacts all;
    tConversationFacts alone;
    full->Describe(call, all);
    conversation->Describe(call, alone);
    EXPECT_FALSE(all.description.empty());
    EXPECT_TRUE(alone.description.empty());
    EXPECT_TRUE(alone.buffers.empty());
    all.description.clear();
    all.buffers.clear();
    EXPECT_EQ(alone.hasChannel, all.hasChannel);
    EXPECT_EQ(alone.channel, all.channel);
    EXPECT_EQ(alone.opens, all.opens);
    EXPECT_EQ(alone.opened.channel, all.opened.channel);
    EXPECT_EQ(alone.opened.name, all.opened.name);
    EXPECT_EQ(alone.opened.byteStream, all.opened.byteStream);
    EXPECT_EQ(alone.outcome, all.outcome);
    EXPECT_EQ(alone.status, all.status);
    ASSERT_EQ(alone.messages.size(), all.messages.size());
    messages += all.messages.size();
    openings += all.opens ? 1 : 0;
    for (size_t m = 0; m < all.messages.size(); ++m) {
      EXPECT_EQ(alone.messages[m].direction, all.messages[m].direction);
      EXPECT_EQ(alone.messages[m].bytes, all.messages[m].bytes);
      EXPECT_EQ(alone.messages[m].whole, all.messages[m].whole);
      EXPECT_EQ(alone.messages[m].ends, all.messages[m].ends);
      EXPECT_EQ(alone.messages[m].note, all.messages[m].note);
    }
  }
  // The cases are calls the plug-in reads as a conversation.
  EXPECT_EQ(openings, 1u);
  EXPECT_GE(messages, 3u);
}

}  // namespace
