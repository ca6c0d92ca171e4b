// The VISA C API's types, status codes and constants that the recording
// library needs, as a 64-bit Linux program sees them (visa.h's public
// declarations). The prototypes themselves are generated from
// record/visa-api.json.
#ifndef QUORL_RECORD_NATIVE_VISA_TYPES_H
#define QUORL_RECORD_NATIVE_VISA_TYPES_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

// long long is 64 bits wide here, and unlike long it keeps that width on other common platforms.
typedef unsigned long long ViUInt64;
typedef signed long long ViInt64;
// int rather than long, because long takes 8 bytes on 64-bit Linux and would change the layout
// behind every pointer to these types.
typedef unsigned int ViUInt32;
typedef signed int ViInt32;
typedef unsigned short ViUInt16;
typedef signed short ViInt16;
typedef unsigned char ViUInt8;
// signed is spelled out because the sign of plain char depends on the platform.
typedef signed char ViInt8;
typedef char ViChar;
typedef unsigned char ViByte;
typedef void* ViAddr;
typedef float ViReal32;
typedef double ViReal64;
// Two bytes wide, not a C++ bool: a write through ViPBoolean stores 16 bits.
typedef ViUInt16 ViBoolean;

typedef ViUInt64* ViPUInt64;
// The ViA names, for arrays, are the same pointer types as the ViP names, so the compiler does not
// tell them apart.
typedef ViUInt64* ViAUInt64;
typedef ViInt64* ViPInt64;
typedef ViInt64* ViAInt64;
typedef ViUInt32* ViPUInt32;
typedef ViUInt32* ViAUInt32;
typedef ViInt32* ViPInt32;
typedef ViInt32* ViAInt32;
typedef ViUInt16* ViPUInt16;
typedef ViUInt16* ViAUInt16;
typedef ViInt16* ViPInt16;
typedef ViInt16* ViAInt16;
typedef ViUInt8* ViPUInt8;
typedef ViUInt8* ViAUInt8;
typedef ViInt8* ViPInt8;
typedef ViInt8* ViAInt8;
typedef ViChar* ViPChar;
typedef ViChar* ViAChar;
typedef ViByte* ViPByte;
typedef ViAddr* ViPAddr;
typedef ViReal32* ViPReal32;
typedef ViReal32* ViAReal32;
typedef ViReal64* ViPReal64;
typedef ViReal64* ViAReal64;
typedef ViBoolean* ViPBoolean;

// Points to unsigned bytes while ViString points to char, so passing one for the other needs a
// cast.
typedef ViByte* ViBuf;
typedef ViByte* ViPBuf;
typedef const ViByte* ViConstBuf;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViString ViKeyId;
typedef ViConstString ViConstKeyId;
typedef ViChar* ViPKeyId;

// Signed, so that errors, which have the top bit set, are negative and a test for < 0 finds them.
typedef ViInt32 ViStatus;
typedef ViStatus* ViPStatus;
typedef ViUInt32 ViVersion;
typedef ViVersion* ViPVersion;
// Sessions, events and find lists are all this one 32-bit integer, so mixing them up compiles
// without complaint.
typedef ViUInt32 ViObject;
typedef ViObject* ViPObject;
typedef ViObject ViSession;
typedef ViSession* ViPSession;
typedef ViUInt32 ViAttr;
typedef ViAttr* ViPAttr;
typedef ViObject ViEvent;
typedef ViEvent* ViPEvent;
typedef ViObject ViFindList;
typedef ViFindList* ViPFindList;
typedef ViUInt64 ViBusAddress;
typedef ViBusAddress* ViPBusAddress;
typedef ViUInt64 ViBusSize;
typedef ViUInt64 ViAttrState;
// Untyped because attributes differ in width; the storage behind it must fit the attribute being
// read.
typedef void* ViPAttrState;
typedef ViUInt64 ViBusAddress64;
typedef ViBusAddress64* ViPBusAddress64;
typedef ViUInt32 ViEventType;
typedef ViEventType* ViPEventType;
typedef ViUInt32 ViJobId;
typedef ViJobId* ViPJobId;
typedef ViUInt32 ViAccessMode;
typedef ViAccessMode* ViPAccessMode;
typedef ViUInt32 ViEventFilter;
// Once a callee has read arguments from a va_list, the caller cannot read it again; a second pass
// needs va_copy beforehand.
typedef va_list ViVAList;
// Declared inside extern "C", so handlers are called with C linkage.
typedef ViStatus (*ViHndlr)(ViSession vi, ViEventType eventType, ViEvent event, ViAddr userHandle);

#define VI_SUCCESS ((ViStatus)0)
// Positive, so completion codes like this one pass a test for failure that looks for negative
// values.
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006)
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000E)
// The same value as kReplayResourceNotFound in replay_matching.h; VI_ERROR_INV_SETUP likewise
// equals kReplayInvalidSetup. Each pair must stay equal.
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001D)
#define VI_ERROR_INV_SETUP ((ViStatus)0xBFFF003A)
#define VI_ERROR_IO ((ViStatus)0xBFFF003E)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010)
#define VI_ERROR_INV_HNDLR_REF ((ViStatus)0xBFFF0029)
#define VI_ERROR_HNDLR_NINSTALLED ((ViStatus)0xBFFF0028)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003C)
#define VI_ERROR_USER_BUF ((ViStatus)0xBFFF0071)

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
#define VI_FIND_BUFLEN 256

// Attribute numbers are unsigned, so the top bit does not make this one negative as it does for a
// status.
#define VI_ATTR_RSRC_NAME ((ViAttr)0xBFFF0002)
#define VI_ATTR_TMO_VALUE ((ViAttr)0x3FFF001A)
#define VI_ATTR_TERMCHAR ((ViAttr)0x3FFF0018)
#define VI_ATTR_TERMCHAR_EN ((ViAttr)0x3FFF0038)
#define VI_ATTR_JOB_ID ((ViAttr)0x3FFF4006)
#define VI_ATTR_EVENT_TYPE ((ViAttr)0x3FFF4010)
#define VI_ATTR_STATUS ((ViAttr)0x3FFF4025)
#define VI_ATTR_RET_COUNT ((ViAttr)0x3FFF4028)
#define VI_ATTR_BUFFER ((ViAttr)0x3FFF4027)
#define VI_EVENT_IO_COMPLETION ((ViEventType)0x3FFF2009)

#ifdef __cplusplus
}
#endif

#endif
