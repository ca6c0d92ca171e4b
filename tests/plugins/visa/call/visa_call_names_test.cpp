#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/quorl_logger_impl.h"
#include "plugins/visa/call/visa_call.h"
#include "tests/plugins/visa/call/visa_call_test_peer.h"
#include "tests/support/type_codes.h"

namespace {

using nQuorlLog210::CVISACall;
using nQuorlLog210::CVISACallTestPeer;
using nQuorlLog210::IQuorlLoggerImpl;

using namespace quorl_test::type_codes;

// Each row: whether the call has an input record, the type codes of its
// values, the remembered identifier, and whether that is a known attribute
// and a known event type.
TEST(VisaCallNames, KnownOnlyWithAnArgumentOfItsKindAndARowOfItsTable) {
  struct Case {
    bool hasInput;
    std::vector<uint32_t> types;
    unsigned long remembered;
    bool attribute;
    bool event;
  };
  const Case cases[] = {
      {false, {},                        0x3FFF001A, false, false},
      {true,  {},                        0x3FFF001A, false, false},
      {true,  {1, kAttribute, 2},        0x3FFF001A, true,  false},
      {true,  {kAttribute},              0x3FFF01F5, true,  false}, // the last row
      {true,  {kAttribute},              0x3FFF0008, false, false}, // in no row
      {true,  {kAttribute},              0,          false, false},
      {true,  {kAttribute},              0x3FFF200B, false, false}, // an event type
      {true,  {1, kStatus, kPAttribute}, 0x3FFF001A, false, false}, // only a pointer to one
      {true,  {1, 2, kEventType},        0x3FFF200B, false, true },
      {true,  {kEventType},              0x3FFF7FFF, false, true }, // the first row
      {true,  {kEventType},              0x3FFF001A, false, false}, // an attribute
      {true,  {kPEventType},             0x3FFF200B, false, false},
      {true,  {kAttribute, kEventType},  0x3FFF200B, false, true },
      {true,  {kEventType, kAttribute},  0x3FFF001A, true,  false},
  };
  for (const Case& c : cases) {
    CVISACall call;
    if (c.hasInput) {
      IQuorlLoggerImpl input;
      for (const uint32_t type : c.types) input.AddArgUInt32("value", type, 0x3FFF001A);
      bool accepted = false;
      call.ProcessLoggerInput(&input, accepted);
      ASSERT_TRUE(accepted);
    }
    CVISACallTestPeer::Remember(call, c.remembered);
    EXPECT_EQ(CVISACallTestPeer::IsKnownAttribute(call), c.attribute)
        << c.types.size() << " values, " << std::hex << c.remembered;
    EXPECT_EQ(CVISACallTestPeer::IsKnownEvent(call), c.event)
        << c.types.size() << " values, " << std::hex << c.remembered;
  }
}

TEST(VisaCallNames, NamesOfTheRememberedIdentifier) {
  struct Case {
    unsigned long remembered;
    const char* attribute;
    const char* event;
  };
  const Case cases[] = {
      {0,          nullptr,                                nullptr               },
      {0x3FFF001A, "VI_ATTR_TMO_VALUE",                    nullptr               },
      {0x3FFF0204, "(obsolete)VI_ATTR_PXI_SUB_MODEL_CODE", nullptr               },
      {0x3FFF200B, nullptr,                                "VI_EVENT_SERVICE_REQ"},
      {0x3FFF2F14, nullptr,                                "VI_EVENT_RIO_DMA4"   },
      {0xBFFF0015, nullptr,                                nullptr               }, // a status
  };
  for (const Case& c : cases) {
    CVISACall call;
    CVISACallTestPeer::Remember(call, c.remembered);
    EXPECT_STREQ(call.GetAttributeName(), c.attribute) << std::hex << c.remembered;
    EXPECT_STREQ(call.GetEventName(), c.event) << std::hex << c.remembered;
  }
  const CVISACall fresh;
  EXPECT_EQ(fresh.GetAttributeName(), nullptr);
  EXPECT_EQ(fresh.GetEventName(), nullptr);
}

}  // namespace
