/*
 * Keeps a mutex-guarded map from class name to CRuntimeClass that Register fills and FromName
 * reads, and answers kind tests by walking base-class pointers. Creation by name chains FromName
 * with the class's factory pointer.
 */
#include "base/Object.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct ClassRegistry {
    std::mutex mutex;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, const CRuntimeClass*, std::less<>> classes;
};

// Function-local so that registration from other translation units' static initialisers is safe.
ClassRegistry& registry() {
    static ClassRegistry instance;
    return instance;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

bool CObject::IsKindOf(const CRuntimeClass* pClass) const noexcept {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pClass) const noexcept {
    // Compares CRuntimeClass addresses, not names, and stops after classCObject, whose base
    // pointer is null.
    for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
        if (c == pClass) return true;
    }
    return false;
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::Register(const CRuntimeClass* pClass) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // emplace leaves an existing entry alone, so when two classes share a name the first one
    // registered wins. The true result only serves to initialise the static registration flag.
    r.classes.emplace(pClass->m_lpszClassName, pClass);
    return true;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view className) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(className);
    return it == r.classes.end() ? nullptr : it->second;
}

std::unique_ptr<CObject> CRuntimeClass::CreateObject(std::string_view className) {
    const CRuntimeClass* c = FromName(className);
    return std::unique_ptr<CObject>(c ? c->CreateObject() : nullptr);
}
