// Run-time class information and message maps of the framework stand-in.
#pragma once

#include <cstddef>

#include "platform/afx_types.h"
#include "platform/platform_export.h"

class CObject;
class CWnd;

// What the framework knows of a class at run time: its name, its base, and
// how to create one (for classes declared creatable).
struct QUORL_PLATFORM_API CRuntimeClass {
  const char* m_lpszClassName;
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  // A new object of the class, or null when it cannot be created.
  CObject* CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class QUORL_PLATFORM_API CObject {
 public:
  virtual ~CObject();
  virtual const CRuntimeClass* GetRuntimeClass() const;
  bool IsKindOf(const CRuntimeClass* runtimeClass) const;

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// In a class declaration: run-time class information with creation.
#define DECLARE_DYNCREATE(class_name)                    \
 public:                                                 \
  static const CRuntimeClass class##class_name;          \
  const CRuntimeClass* GetRuntimeClass() const override; \
  static CObject* CreateObject();

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                      \
  CObject* class_name::CreateObject() {                                                       \
    return new class_name;                                                                    \
  }                                                                                           \
  const CRuntimeClass class_name::class##class_name = {#class_name, class_name::CreateObject, \
                                                       RUNTIME_CLASS(base_class_name)};       \
  const CRuntimeClass* class_name::GetRuntimeClass() const {                                  \
    return RUNTIME_CLASS(class_name);                                                         \
  }

// Message maps: each class lists the messages it handles, in order, and
// names its base's map; a message goes to the first entry that takes it,
// from the most derived class up.
enum class EMessageHandler {
  kEnd,
  kContextMenu,  // void (CWnd* window, CPoint point)
  kHelpInfo,     // BOOL (HELPINFO* info)
  kCommand,      // void (), for a notification code of a control id
};

struct AFX_MSGMAP_ENTRY {
  UINT message;
  UINT code;
  UINT id;
  EMessageHandler handler;
  void (CWnd::*command)();
  void (CWnd::*contextMenu)(CWnd*, CPoint);
  BOOL (CWnd::*helpInfo)(HELPINFO*);
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(the_class, base_class)       \
  const AFX_MSGMAP* the_class::GetMessageMap() const { \
    return GetThisMessageMap();                        \
  }                                                    \
  const AFX_MSGMAP* the_class::GetThisMessageMap() {   \
    using ThisClass = the_class;                       \
    using TheBaseClass = base_class;                   \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                    \
  { 0, 0, 0, EMessageHandler::kEnd, nullptr, nullptr, nullptr }              \
  }                                                                          \
  ;                                                                          \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                               \
  }

#define ON_WM_CONTEXTMENU()                                               \
  {WM_CONTEXTMENU,                                                        \
   0,                                                                     \
   0,                                                                     \
   EMessageHandler::kContextMenu,                                         \
   nullptr,                                                               \
   static_cast<void (CWnd::*)(CWnd*, CPoint)>(&ThisClass::OnContextMenu), \
   nullptr},
#define ON_WM_HELPINFO()       \
  {WM_HELP,                    \
   0,                          \
   0,                          \
   EMessageHandler::kHelpInfo, \
   nullptr,                    \
   nullptr,                    \
   static_cast<BOOL (CWnd::*)(HELPINFO*)>(&ThisClass::OnHelpInfo)},
#define ON_BN_CLICKED(id, member_fn)                     \
  {WM_COMMAND,                                           \
   BN_CLICKED,                                           \
   id,                                                   \
   EMessageHandler::kCommand,                            \
   static_cast<void (CWnd::*)()>(&ThisClass::member_fn), \
   nullptr,                                              \
   nullptr},
#define ON_CBN_SELCHANGE(id, member_fn)                  \
  {WM_COMMAND,                                           \
   CBN_SELCHANGE,                                        \
   id,                                                   \
   EMessageHandler::kCommand,                            \
   static_cast<void (CWnd::*)()>(&ThisClass::member_fn), \
   nullptr,                                              \
   nullptr},
