#pragma once
// What the recipient selection does apart from its widgets: the list of stored addresses that may
// be chosen, and the resolution of a chosen address to the server (workstation) that delivers it.
// The selection dialog, `mox-operator` and `mox send` use it, so an address resolves the same
// way wherever it is chosen.
//
//     CmoxRecipientSelection selection(data);
//     for (const CmoxSelectableAddress& row : selection.ReadAddresses()) ... show row ...
//     auto leftOut = selection.Choose(picked);   // data's addresses := picked ones with a server
//
// Every operation opens its own connection on the data's connect string and closes it again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/data/QelDatabase.h"
#include "recipients/moxRecipientAddress.h"
#include "ui/compose/moxSelectRecipientsData.h"

// One stored address with its recipient's names, as a row of the selection list shows it.
// The texts are trimmed (the middle name on the right only).
struct CmoxSelectableAddress {
    std::int32_t id = 0;           // MOX_RECIPIENTADDRESSID
    std::int32_t recipientId = 0;  // MOX_RECIPIENTID
    std::u16string lastName;
    std::u16string firstName;
    std::u16string midName;
    std::u16string description;
    std::u16string address;
    moxAddressType type = moxAddressEmail;
    bool selected = false;  // chosen before (IsIDInAddressList)
};

class CmoxRecipientSelection {
public:
    // The system setting that restricts the list to one installation's recipients (QEL_DBID)
    // when it is above 0.
    static constexpr std::int32_t kInstallationSetting = 1;
    // The text naming an address without a server; %1 is its displayable description.
    static constexpr std::uint32_t kNoServerString = 27323;

    // Works on `data` (kept, not owned): its connect string, address types, show-addresses flag
    // and chosen addresses.
    explicit CmoxRecipientSelection(CmoxSelectRecipientsData& data);
    CmoxRecipientSelection(const CmoxRecipientSelection&) = delete;
    CmoxRecipientSelection& operator=(const CmoxRecipientSelection&) = delete;

    // Every stored address of the data's types, type by type in the data's order (a type listed
    // twice is listed twice), restricted to the installation of system setting 1 when that is
    // above 0; each marked selected when the data holds it already. Empty when the database
    // cannot be opened; database failures while reading raise CDBException.
    std::vector<CmoxSelectableAddress> ReadAddresses();

    // The text that shows a row to the operator, with the address only when the data shows
    // addresses: "Ann Lee, Office <ann@example.com>".
    std::u16string DisplayableText(const CmoxSelectableAddress& row) const;
    // As above, from the texts of the list's columns (trimmed here; `address` is ignored when
    // addresses are not shown).
    std::u16string DisplayableText(std::u16string_view lastName, std::u16string_view firstName,
                                   std::u16string_view midName, std::u16string_view description,
                                   std::u16string_view address) const;

    // Sets the server name of `address` to the (trimmed) name of the workstation of the device
    // that delivers it. False when the address has no device, the device no workstation, or the
    // database cannot be opened.
    bool LookUpServer(CmoxRecipientAddressData& address);
    // What OK does: the data's addresses become those of `picked`, in order, whose server was
    // found. Returns the others, which the caller reports (NoServerText).
    std::vector<CmoxRecipientAddressData> Choose(const std::vector<CmoxRecipientAddressData>& picked);
    // String 27323 naming an address that was left out for want of a server.
    static std::u16string NoServerText(const CmoxRecipientAddressData& address);

    // Whether a script's addresses must each have a server, as OK requires of the operator's
    // choice; a caller that delivers through the installation's own device needs none.
    enum class ServerCheck { Required, NotNeeded };

    // For scripts: the stored addresses of the data's types named by identifier, and those of
    // the one recipient that each name designates (its last name, "First Last" or "First Middle
    // Last", without regard to case), each resolved to its server as OK would when `check` asks
    // for it. The data's addresses become the result. False with `error` saying what to correct
    // when an identifier or a name finds nothing, a name finds several recipients, or a required
    // server is missing.
    bool ResolveStoredAddresses(const std::vector<std::int32_t>& ids, const std::vector<std::u16string>& names,
                                ServerCheck check, std::vector<CmoxSelectableAddress>& resolved,
                                std::u16string& error);

private:
    // ReadAddresses into `rows`; false when the database cannot be opened.
    bool ReadAddresses(std::vector<CmoxSelectableAddress>& rows);
    bool OpenDatabase();
    bool CloseDatabase();

    CmoxSelectRecipientsData& m_data;
    CQelDatabase m_database{std::u16string(), true};
};
