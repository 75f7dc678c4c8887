#pragma once
// The root object with run-time class information, and creation of objects by class name.
//
// Every model class derives from CObject and names its class with the DECLARE_/IMPLEMENT_
// macros below. A class declared with DYNCREATE can also be created from its name, which the
// UI layer uses to build pages from their class names.

#include <memory>
#include <string_view>

class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
    CObject* (*m_pfnCreateObject)();  // null unless the class allows dynamic creation

    // True when this class is pClass or derives from it.
    bool IsDerivedFrom(const CRuntimeClass* pClass) const noexcept;
    // A new object of this class, or null when the class cannot be created dynamically.
    CObject* CreateObject() const;
    // The class registered under the given name, or null. Only DYNCREATE classes register.
    static const CRuntimeClass* FromName(std::string_view className);
    // A new object of the class registered under the given name, or null.
    static std::unique_ptr<CObject> CreateObject(std::string_view className);

    // Registers a class for FromName; called by IMPLEMENT_DYNCREATE at static initialisation.
    static bool Register(const CRuntimeClass* pClass);
};

class CObject {
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    bool IsKindOf(const CRuntimeClass* pClass) const noexcept;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                 \
public:                                                             \
    static const CRuntimeClass class##class_name;                   \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                         \
    const CRuntimeClass class_name::class##class_name = {#class_name,                          \
                                                         RUNTIME_CLASS(base_class_name), nullptr}; \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                        \
    CObject* class_name::CreateObject() { return new class_name; }                              \
    const CRuntimeClass class_name::class##class_name = {#class_name, RUNTIME_CLASS(base_class_name), \
                                                         &class_name::CreateObject};            \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); } \
    [[maybe_unused]] static const bool registered##class_name =                                 \
        CRuntimeClass::Register(RUNTIME_CLASS(class_name));
