#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "plugins/visa/format/visa_format.h"

namespace {

using nQuorlLog210::CVisaFormat;
using nQuorlLog210::CVisaGenericFormat;
using tRow = CVisaGenericFormat::tNumNameMapInfo;

// The tables are private to the formatter. An explicit instantiation may name
// a private member; this one hands each table's address to the tests.
template <size_t N>
using tTablePointer = const tRow (*)[N];
struct AttrListTag {
  friend tTablePointer<179> TableOf(AttrListTag);
};
struct EventListTag {
  friend tTablePointer<29> TableOf(EventListTag);
};
struct StatusListTag {
  friend tTablePointer<99> TableOf(StatusListTag);
};
template <typename Tag, auto Table>
struct TableAccess {
  friend decltype(Table) TableOf(Tag) { return Table; }
};
template struct TableAccess<AttrListTag, &CVisaFormat::attrList>;
template struct TableAccess<EventListTag, &CVisaFormat::eventList>;
template struct TableAccess<StatusListTag, &CVisaFormat::statusList>;

const std::span<const tRow> kAttrList = *TableOf(AttrListTag{});
const std::span<const tRow> kEventList = *TableOf(EventListTag{});
const std::span<const tRow> kStatusList = *TableOf(StatusListTag{});

// Opens the protected lookup to the tests.
class CNameLookup : public CVisaFormat {
 public:
  using CVisaGenericFormat::lookupName;
};

TEST(NameLookup, FindsTheRowsOfEachTableAndNothingElse) {
  struct Case {
    std::span<const tRow> table;
    unsigned long value;
    const char* name;
  };
  const Case cases[] = {
      {kAttrList,   0x3FFF0007, "VI_ATTR_USER_DATA"                   }, // first row
      {kAttrList,   0x3FFF01F5, "VI_ATTR_FIREWIRE_UPPER_CHIP_ID"      }, // last row
      {kAttrList,   0x3FFF001A, "VI_ATTR_TMO_VALUE"                   },
      {kAttrList,   0x0000001A, nullptr                               }, // the low half alone
      {kAttrList,   0xBFFF0002, "VI_ATTR_RSRC_NAME"                   },
      {kAttrList,   0x3FFF0002, nullptr                               }, // the upper half counts
      {kAttrList,   0x3FFF0203, "(obsolete)VI_ATTR_PXI_SUB_MANF_ID"   },
      {kAttrList,   0x3FFF0204, "(obsolete)VI_ATTR_PXI_SUB_MODEL_CODE"},
      {kAttrList,   0x3FFF0008, nullptr                               },
      {kAttrList,   0,          nullptr                               },
      {kAttrList,   0x3FFF200B, nullptr                               }, // an event type
      {kEventList,  0x3FFF7FFF, "VI_ALL_ENABLED_EVENTS"               }, // first row
      {kEventList,  0x3FFF2F14, "VI_EVENT_RIO_DMA4"                   }, // last row
      {kEventList,  0x3FFF200B, "VI_EVENT_SERVICE_REQ"                },
      {kEventList,  0x3FFF2F15, nullptr                               },
      {kEventList,  0,          nullptr                               },
      {kStatusList, 0,          "VI_SUCCESS"                          }, // first row
      {kStatusList, 0xBFFF00A8, "VI_ERROR_NPERMISSION"                }, // last row
      {kStatusList, 0xBFFF0015, "VI_ERROR_TMO"                        },
      {kStatusList, 0x3FFF0002, "VI_SUCCESS_EVENT_EN"                 },
      {kStatusList, 0xBFFF0014, nullptr                               },
      {kStatusList, 0xFFFFFFFF, nullptr                               },
  };
  const CNameLookup lookup;
  for (const Case& c : cases)
    EXPECT_STREQ(lookup.lookupName(c.table.data(), c.value), c.name) << std::hex << c.value;
}

TEST(NameLookup, StopsAtTheEndingRowWithoutComparingItsValue) {
  const tRow empty[] = {
      {nullptr, 0},
  };
  const tRow endsWithSeven[] = {
      {"ONE",   1},
      {nullptr, 7},
  };
  const tRow repeated[] = {
      {"FIRST",  5},
      {"SECOND", 5},
      {nullptr,  0},
  };
  const CNameLookup lookup;
  EXPECT_EQ(lookup.lookupName(nullptr, 0), nullptr);
  EXPECT_EQ(lookup.lookupName(empty, 0), nullptr);
  EXPECT_EQ(lookup.lookupName(endsWithSeven, 7), nullptr);
  EXPECT_EQ(lookup.lookupName(endsWithSeven, 9), nullptr);  // the walk ends at the ending row
  EXPECT_STREQ(lookup.lookupName(endsWithSeven, 1), "ONE");
  EXPECT_STREQ(lookup.lookupName(repeated, 5), "FIRST");
}

TEST(NameLookup, PublicQueriesSearchTheirOwnTable) {
  const CVisaFormat& format = *CVisaFormat::GetSingletonVisaFormatter();
  EXPECT_STREQ(format.GetAttributeName(0x3FFF001A), "VI_ATTR_TMO_VALUE");
  EXPECT_STREQ(format.GetAttributeName(0x3FFF01F5), "VI_ATTR_FIREWIRE_UPPER_CHIP_ID");
  EXPECT_EQ(format.GetAttributeName(0x3FFF200B), nullptr);
  EXPECT_EQ(format.GetAttributeName(0xBFFF0015), nullptr);
  EXPECT_STREQ(format.GetEventName(0x3FFF200B), "VI_EVENT_SERVICE_REQ");
  EXPECT_STREQ(format.GetEventName(0x3FFF2F14), "VI_EVENT_RIO_DMA4");
  EXPECT_EQ(format.GetEventName(0x3FFF001A), nullptr);
  EXPECT_EQ(format.GetEventName(0), nullptr);
}

struct tTableInfo {
  const char* label;
  std::span<const tRow> rows;
  size_t named;
};
const tTableInfo kTables[] = {
    {"attrList",   kAttrList,   178},
    {"eventList",  kEventList,  28 },
    {"statusList", kStatusList, 98 },
};

TEST(NameTables, EachHasItsNamedRowsThenOneEndingRow) {
  for (const tTableInfo& table : kTables) {
    size_t named = 0;
    while (named < table.rows.size() && table.rows[named].pszName) ++named;
    EXPECT_EQ(named, table.named) << table.label;
    ASSERT_EQ(table.rows.size(), table.named + 1) << table.label;
    EXPECT_EQ(table.rows.back().pszName, nullptr) << table.label;
    EXPECT_EQ(table.rows.back().ulValue, 0u) << table.label;
  }
}

TEST(NameTables, NoValueAndNoNameRepeatsWithinATable) {
  for (const tTableInfo& table : kTables) {
    std::set<unsigned long> values;
    std::set<std::string> names;
    for (const tRow& row : table.rows.first(table.named)) {
      ASSERT_NE(row.pszName, nullptr) << table.label;
      EXPECT_TRUE(values.insert(row.ulValue).second) << table.label << ": " << row.pszName;
      EXPECT_TRUE(names.insert(row.pszName).second) << table.label << ": " << row.pszName;
    }
  }
}

bool StartsWith(const char* name, std::string_view prefix) {
  return std::string_view(name).starts_with(prefix);
}

// Attribute and event codes are 3FFF or BFFF in their upper half; errors are
// BFFF, warnings and successes 3FFF, and VI_SUCCESS is 0.
TEST(NameTables, CodesAndNamesAgreeOnTheirKind) {
  int obsolete = 0;
  for (const tRow& row : kAttrList.first(178)) {
    const unsigned long upper = row.ulValue >> 16;
    EXPECT_TRUE(upper == 0x3FFF || upper == 0xBFFF) << row.pszName;
    if (StartsWith(row.pszName, "(obsolete)VI_ATTR_"))
      ++obsolete;
    else
      EXPECT_TRUE(StartsWith(row.pszName, "VI_ATTR_")) << row.pszName;
  }
  EXPECT_EQ(obsolete, 2);
  for (const tRow& row : kEventList.first(28)) {
    const unsigned long upper = row.ulValue >> 16;
    EXPECT_TRUE(upper == 0x3FFF || upper == 0xBFFF) << row.pszName;
    EXPECT_TRUE(StartsWith(row.pszName, "VI_EVENT_") ||
                std::string_view(row.pszName) == "VI_ALL_ENABLED_EVENTS")
        << row.pszName;
  }
  for (const tRow& row : kStatusList.first(98)) {
    if (std::string_view(row.pszName) == "VI_SUCCESS")
      EXPECT_EQ(row.ulValue, 0u);
    else if (StartsWith(row.pszName, "VI_ERROR_"))
      EXPECT_EQ(row.ulValue >> 16, 0xBFFFu) << row.pszName;
    else if (StartsWith(row.pszName, "VI_SUCCESS_") || StartsWith(row.pszName, "VI_WARN_"))
      EXPECT_EQ(row.ulValue >> 16, 0x3FFFu) << row.pszName;
    else
      ADD_FAILURE() << "not a completion code: " << row.pszName;
  }
}

// The tables are exported: a row's position is part of the interface too.
TEST(NameTables, RowsStandInTheirPublishedPlaces) {
  struct Row {
    size_t position;
    const char* name;
    unsigned long value;
  };
  const Row attrRows[] = {
      {0,   "VI_ATTR_USER_DATA",                    0x3FFF0007},
      {16,  "VI_ATTR_TMO_VALUE",                    0x3FFF001A},
      {29,  "VI_ATTR_MANF_ID",                      0x3FFF00D9},
      {46,  "VI_ATTR_GPIB_SECONDARY_ADDR",          0x3FFF0173},
      {63,  "VI_ATTR_ASRL_RTS_STATE",               0x3FFF00C0},
      {67,  "VI_ATTR_RECV_TRIG_ID",                 0x3FFF4012},
      {76,  "(obsolete)VI_ATTR_PXI_SUB_MANF_ID",    0x3FFF0203},
      {77,  "(obsolete)VI_ATTR_PXI_SUB_MODEL_CODE", 0x3FFF0204},
      {95,  "VI_ATTR_PXI_MEM_SIZE_BAR2",            0x3FFF0233},
      {113, "VI_ATTR_GPIB_ATN_STATE",               0x3FFF0057},
      {126, "VI_ATTR_RSRC_CLASS",                   0xBFFF0001},
      {142, "VI_ATTR_ASRL_ALLOW_TRANSMIT",          0x3FFF01BE},
      {160, "VI_ATTR_USB_INTR_IN_STATUS",           0x3FFF01AE},
      {177, "VI_ATTR_FIREWIRE_UPPER_CHIP_ID",       0x3FFF01F5},
  };
  const Row eventRows[] = {
      {0,  "VI_ALL_ENABLED_EVENTS",  0x3FFF7FFF},
      {1,  "VI_EVENT_EXCEPTION",     0xBFFF200E},
      {3,  "VI_EVENT_SERVICE_REQ",   0x3FFF200B},
      {4,  "VI_EVENT_TRIG",          0xBFFF200A},
      {8,  "VI_EVENT_GPIB_TALK",     0x3FFF2013},
      {12, "VI_EVENT_VXI_VME_INTR",  0xBFFF2021},
      {15, "VI_EVENT_TCPIP_CONNECT", 0x3FFF2036},
      {19, "VI_EVENT_ASRL_DCD",      0x3FFF202C},
      {22, "VI_EVENT_ASRL_TERMCHAR", 0x3FFF2024},
      {23, "VI_EVENT_RIO_FPGA",      0x3FFF2F00},
      {27, "VI_EVENT_RIO_DMA4",      0x3FFF2F14},
  };
  const Row statusRows[] = {
      {0,  "VI_SUCCESS",                0x00000000},
      {1,  "VI_SUCCESS_EVENT_EN",       0x3FFF0002},
      {12, "VI_SUCCESS_SYNC",           0x3FFF009B},
      {13, "VI_WARN_QUEUE_OVERFLOW",    0x3FFF000C},
      {19, "VI_WARN_EXT_FUNC_NIMPL",    0x3FFF00A9},
      {20, "VI_ERROR_SYSTEM_ERROR",     0xBFFF0000},
      {27, "VI_ERROR_TMO",              0xBFFF0015},
      {43, "VI_ERROR_RAW_RD_PROT_VIOL", 0xBFFF0035},
      {58, "VI_ERROR_NSUP_OFFSET",      0xBFFF0054},
      {77, "VI_ERROR_RSRC_BUSY",        0xBFFF0072},
      {89, "VI_ERROR_NSUP_MODE",        0xBFFF0046},
      {97, "VI_ERROR_NPERMISSION",      0xBFFF00A8},
  };
  const auto check = [](const char* label, std::span<const tRow> table, std::span<const Row> rows) {
    for (const Row& row : rows) {
      ASSERT_LT(row.position, table.size()) << label;
      EXPECT_STREQ(table[row.position].pszName, row.name) << label << " row " << row.position;
      EXPECT_EQ(table[row.position].ulValue, row.value) << label << " row " << row.position;
    }
  };
  check("attrList", kAttrList, attrRows);
  check("eventList", kEventList, eventRows);
  check("statusList", kStatusList, statusRows);
}

}  // namespace
