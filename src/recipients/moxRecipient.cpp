/*
 * Defines the recipient's constructor, which stores its three name parts.
 */
#include "recipients/moxRecipient.h"

IMPLEMENT_DYNAMIC(CmoxRecipient, CObject)

CmoxRecipient::CmoxRecipient(const std::u16string& lastName, const std::u16string& firstName,
                             const std::u16string& midName)
    : m_lastName(lastName), m_firstName(firstName), m_midName(midName) {}
