#include "plugins/visa/call/message_functions.h"

namespace nQuorlLog210 {

namespace {

using F = tMessageFunction;

// viSPrintf, viVSPrintf, viSScanf and viVSScanf format to or from the
// caller's memory, not the device: they are not here. viReadAsync's data
// may arrive with its completion event, after the call returned; what the
// capture holds of it at the return is shown.
// clang-format off
constexpr tMessageFunction kRows[] = {
    {"viWrite",         F::kSends,                F::kData,      "*buf"     },
    {"viWriteAsync",    F::kSends,                F::kData,      "*buf"     },
    {"viBufWrite",      F::kSends,                F::kData,      "*buf"     },
    {"viRead",          F::kReceives,             F::kData,      "*buf"     },
    {"viReadAsync",     F::kReceives,             F::kLater,     "*buf"     },
    {"viBufRead",       F::kReceives,             F::kData,      "*buf"     },
    {"viPrintf",        F::kSends,                F::kFormatted, "writeFmt" },
    {"viVPrintf",       F::kSends,                F::kFormatted, "writeFmt" },
    {"viScanf",         F::kReceives,             F::kFormatted, "readFmt"  },
    {"viVScanf",        F::kReceives,             F::kFormatted, "readFmt"  },
    {"viQueryf",        F::kSends | F::kReceives, F::kFormatted, "writeFmt" },
    {"viVQueryf",       F::kSends | F::kReceives, F::kFormatted, "writeFmt" },
    {"viWriteFromFile", F::kSends,                F::kFile,      "filename" },
    {"viReadToFile",    F::kReceives,             F::kFile,      "filename" },
};
// clang-format on

}  // namespace

const tMessageFunction* FindMessageFunction(std::string_view function) {
  for (const tMessageFunction& row : kRows)
    if (function == row.function) return &row;
  return nullptr;
}

}  // namespace nQuorlLog210
