#include "plugins/visa/format/type_code_table.h"

namespace nQuorlLog210 {

const tTypeCodeFormat kNotFormattedRow = {EScalarClass::kNone, EArrayClass::kNone,
                                          EDumpLayout::kNone};

// One row per type code from 1 to 98, in order. Codes 1 to 30 and 95 to 98
// are the VISA types named in the comments (odd: the value type, even: the
// pointer to it); the others are further types of the traced interfaces.
// clang-format off
// Sized by its rows: a row too many or too few conflicts with the
// declaration.
const tTypeCodeFormat kTypeCodeRows[] = {
    {EScalarClass::kUnsignedBySize, EArrayClass::kNone,        EDumpLayout::kNone  },  //  1 ViUInt32
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  //  2 ViPUInt32
    {EScalarClass::kSignedBySize,   EArrayClass::kNone,        EDumpLayout::kNone  },  //  3 ViInt32
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  //  4 ViPInt32
    {EScalarClass::kUnsigned16,     EArrayClass::kNone,        EDumpLayout::kNone  },  //  5 ViUInt16
    {EScalarClass::kPointer,        EArrayClass::kArray16,     EDumpLayout::k16    },  //  6 ViPUInt16
    {EScalarClass::kSigned16,       EArrayClass::kNone,        EDumpLayout::kNone  },  //  7 ViInt16
    {EScalarClass::kPointer,        EArrayClass::kArray16,     EDumpLayout::k16    },  //  8 ViPInt16
    {EScalarClass::kUnsigned8,      EArrayClass::kNone,        EDumpLayout::kNone  },  //  9 ViUInt8
    {EScalarClass::kPointer,        EArrayClass::kArray8,      EDumpLayout::k8     },  // 10 ViPUInt8
    {EScalarClass::kSigned8,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 11 ViInt8
    {EScalarClass::kPointer,        EArrayClass::kArray8,      EDumpLayout::k8     },  // 12 ViPInt8
    {EScalarClass::kCharacter,      EArrayClass::kNone,        EDumpLayout::kNone  },  // 13 ViChar
    {EScalarClass::kPointer,        EArrayClass::kCharBuffer,  EDumpLayout::k8     },  // 14 ViPChar
    {EScalarClass::kPointer,        EArrayClass::kAddress,     EDumpLayout::kNone  },  // 15
    {EScalarClass::kPointer,        EArrayClass::kAddress,     EDumpLayout::kNone  },  // 16
    {EScalarClass::kReal,           EArrayClass::kNone,        EDumpLayout::kNone  },  // 17 ViReal32
    {EScalarClass::kPointer,        EArrayClass::kReal32Array, EDumpLayout::kReal32},  // 18 ViPReal32
    {EScalarClass::kReal,           EArrayClass::kNone,        EDumpLayout::kNone  },  // 19 ViReal64
    {EScalarClass::kPointer,        EArrayClass::kReal64Array, EDumpLayout::kReal64},  // 20 ViPReal64
    {EScalarClass::kBoolean,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 21 ViBoolean
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 22 ViPBoolean
    {EScalarClass::kStatus,         EArrayClass::kNone,        EDumpLayout::kNone  },  // 23 ViStatus
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 24 ViPStatus
    {EScalarClass::kVersion,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 25 ViVersion
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 26 ViPVersion
    {EScalarClass::kAttrOrEvent,    EArrayClass::kNone,        EDumpLayout::kNone  },  // 27 ViEventType
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 28 ViPEventType
    {EScalarClass::kAttrOrEvent,    EArrayClass::kNone,        EDumpLayout::kNone  },  // 29 ViAttr
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 30 ViPAttr
    {EScalarClass::kUnsignedBySize, EArrayClass::kNone,        EDumpLayout::kNone  },  // 31
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 32
    {EScalarClass::kHandle,         EArrayClass::kNone,        EDumpLayout::kNone  },  // 33
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 34
    {EScalarClass::kHandle,         EArrayClass::kNone,        EDumpLayout::kNone  },  // 35
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 36
    {EScalarClass::kHandle,         EArrayClass::kNone,        EDumpLayout::kNone  },  // 37
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 38
    {EScalarClass::kHandle,         EArrayClass::kNone,        EDumpLayout::kNone  },  // 39
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 40
    {EScalarClass::kPointer,        EArrayClass::kCharBuffer,  EDumpLayout::k8     },  // 41
    {EScalarClass::kPointer,        EArrayClass::kCharBuffer,  EDumpLayout::k8     },  // 42
    {EScalarClass::kUnsigned8,      EArrayClass::kNone,        EDumpLayout::kNone  },  // 43
    {EScalarClass::kPointer,        EArrayClass::kArray8,      EDumpLayout::k8     },  // 44
    {EScalarClass::kString,         EArrayClass::kString,      EDumpLayout::k8     },  // 45
    {EScalarClass::kString,         EArrayClass::kString,      EDumpLayout::kNone  },  // 46
    {EScalarClass::kUnsignedBySize, EArrayClass::kNone,        EDumpLayout::kNone  },  // 47
    {EScalarClass::kString,         EArrayClass::kString,      EDumpLayout::kNone  },  // 48
    {EScalarClass::kHandle,         EArrayClass::kNone,        EDumpLayout::kNone  },  // 49
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 50
    {EScalarClass::kHandle,         EArrayClass::kNone,        EDumpLayout::kNone  },  // 51
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 52
    {EScalarClass::kUnsignedBySize, EArrayClass::kNone,        EDumpLayout::kNone  },  // 53
    {EScalarClass::kUnsignedBySize, EArrayClass::kNone,        EDumpLayout::kNone  },  // 54
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 55
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 56
    {EScalarClass::kPointer,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 57
    {EScalarClass::kUnsignedBySize, EArrayClass::kNone,        EDumpLayout::kNone  },  // 58
    {EScalarClass::kSignedBySize,   EArrayClass::kNone,        EDumpLayout::kNone  },  // 59
    {EScalarClass::kUnsigned16,     EArrayClass::kNone,        EDumpLayout::kNone  },  // 60
    {EScalarClass::kSigned16,       EArrayClass::kNone,        EDumpLayout::kNone  },  // 61
    {EScalarClass::kUnsigned8,      EArrayClass::kNone,        EDumpLayout::kNone  },  // 62
    {EScalarClass::kSigned8,        EArrayClass::kNone,        EDumpLayout::kNone  },  // 63
    {EScalarClass::kPlainSigned16,  EArrayClass::kNone,        EDumpLayout::kNone  },  // 64
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 65
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 66
    {EScalarClass::kPointer,        EArrayClass::kArray16,     EDumpLayout::k16    },  // 67
    {EScalarClass::kPointer,        EArrayClass::kArray16,     EDumpLayout::k16    },  // 68
    {EScalarClass::kPointer,        EArrayClass::kArray8,      EDumpLayout::k8     },  // 69
    {EScalarClass::kPointer,        EArrayClass::kArray8,      EDumpLayout::k8     },  // 70
    {EScalarClass::kUnsignedBySize, EArrayClass::kNone,        EDumpLayout::kNone  },  // 71
    {EScalarClass::kUnsignedBySize, EArrayClass::kNone,        EDumpLayout::kNone  },  // 72
    {EScalarClass::kUnsigned16,     EArrayClass::kNone,        EDumpLayout::kNone  },  // 73
    {EScalarClass::kCharacter,      EArrayClass::kNone,        EDumpLayout::kNone  },  // 74
    {EScalarClass::kSignedBySize,   EArrayClass::kNone,        EDumpLayout::kNone  },  // 75
    {EScalarClass::kSignedBySize,   EArrayClass::kNone,        EDumpLayout::kNone  },  // 76
    {EScalarClass::kSigned16,       EArrayClass::kNone,        EDumpLayout::kNone  },  // 77
    {EScalarClass::kCharacter,      EArrayClass::kNone,        EDumpLayout::kNone  },  // 78
    {EScalarClass::kString,         EArrayClass::kString,      EDumpLayout::kNone  },  // 79
    {EScalarClass::kReal,           EArrayClass::kNone,        EDumpLayout::kNone  },  // 80
    {EScalarClass::kReal,           EArrayClass::kNone,        EDumpLayout::kNone  },  // 81
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 82
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 83
    {EScalarClass::kPointer,        EArrayClass::kArray16,     EDumpLayout::k16    },  // 84
    {EScalarClass::kPointer,        EArrayClass::kCharBuffer,  EDumpLayout::k8     },  // 85
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 86
    {EScalarClass::kPointer,        EArrayClass::kArray32,     EDumpLayout::k32    },  // 87
    {EScalarClass::kPointer,        EArrayClass::kArray16,     EDumpLayout::k16    },  // 88
    {EScalarClass::kPointer,        EArrayClass::kCharBuffer,  EDumpLayout::k8     },  // 89
    {EScalarClass::kPointer,        EArrayClass::kCharBuffer,  EDumpLayout::k8     },  // 90
    {EScalarClass::kPointer,        EArrayClass::kReal32Array, EDumpLayout::kReal32},  // 91
    {EScalarClass::kPointer,        EArrayClass::kReal64Array, EDumpLayout::kReal64},  // 92
    {EScalarClass::kPointer,        EArrayClass::kAddress,     EDumpLayout::kNone  },  // 93
    {EScalarClass::kNone,           EArrayClass::kNone,        EDumpLayout::kNone  },  // 94
    {EScalarClass::kUnsigned64,     EArrayClass::kNone,        EDumpLayout::kNone  },  // 95 ViUInt64
    {EScalarClass::kPointer,        EArrayClass::kArray64,     EDumpLayout::k64    },  // 96 ViPUInt64
    {EScalarClass::kSigned64,       EArrayClass::kNone,        EDumpLayout::kNone  },  // 97 ViInt64
    {EScalarClass::kPointer,        EArrayClass::kArray64,     EDumpLayout::k64    },  // 98 ViPInt64
};
// clang-format on

}  // namespace nQuorlLog210
