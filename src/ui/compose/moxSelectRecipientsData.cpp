/*
 * Carries the inputs and the result of a recipient selection: connect string, allowed address
 * types, chosen addresses, the show-addresses and allow-multiple flags, and the title. The default
 * constructor sets only the title, to string 27414. The full constructor copies its arguments and
 * fills an empty title with 27415 when several may be chosen, else 27414.
 */
#include "ui/compose/moxSelectRecipientsData.h"

#include <algorithm>

#include "MOXResources.h"

IMPLEMENT_DYNAMIC(CmoxSelectRecipientsData, CObject)

namespace {

constexpr std::uint32_t kSelectRecipientTitle = 27414;
constexpr std::uint32_t kSelectRecipientsTitle = 27415;

}  // namespace

CmoxSelectRecipientsData::CmoxSelectRecipientsData()
    : m_title(korva::resources::LoadString(kSelectRecipientTitle)) {}

CmoxSelectRecipientsData::CmoxSelectRecipientsData(const std::u16string& connectString,
                                                   const AddressTypeArray& addressTypes,
                                                   const RecipientAddressArray& recipientAddresses,
                                                   int showAddresses, int allowMultiple, const std::u16string& title)
    : m_connectString(connectString),
      m_addressTypes(addressTypes),
      m_recipientAddresses(recipientAddresses),
      m_allowMultiple(allowMultiple),
      m_showAddresses(showAddresses),
      m_title(title) {
    if (m_title.empty())
        m_title = korva::resources::LoadString(allowMultiple ? kSelectRecipientsTitle : kSelectRecipientTitle);
}

// A linear search of the chosen addresses, returned as 1 or 0.
int CmoxSelectRecipientsData::IsIDInAddressList(std::int32_t id) const {
    return std::any_of(m_recipientAddresses.begin(), m_recipientAddresses.end(),
                       [id](const CmoxRecipientAddressData& address) { return address.GetId() == id; })
               ? 1
               : 0;
}

std::u16string CmoxSelectRecipientsData::GetDisplayableAddressDescriptions() const {
    std::u16string text;
    for (const CmoxRecipientAddressData& address : m_recipientAddresses) {
        // A separator goes before every entry except the first, giving "A; B; C"; an empty list
        // gives an empty string.
        if (&address != &m_recipientAddresses.front()) text += u"; ";
        text += address.GetDisplayableDescription();
    }
    return text;
}
