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

}  // namespace
