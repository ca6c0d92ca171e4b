/*
 * Answers run-time type questions by following each class's base pointer, and creates objects
 * through an optional factory.
 */
#include "platform/afx_object.h"

CObject* CRuntimeClass::CreateObject() const {
  return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Starts at the class itself, so a class counts as derived from itself.
  for (const CRuntimeClass* runtimeClass = this; runtimeClass;
       runtimeClass = runtimeClass->m_pBaseClass)
    if (runtimeClass == base) return true;
  return false;
}

const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr};

CObject::~CObject() = default;

const CRuntimeClass* CObject::GetRuntimeClass() const {
  return &classCObject;
}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}
