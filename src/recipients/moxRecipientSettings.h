#pragma once
// Recipients and their addresses as an administrator manages them: what the recipients page, the
// recipient and address dialogs and `mox recipient` share. List shows the recipients of every
// installation; Load reads one with its stored addresses; Add, Modify and Delete write a
// recipient, its address rows, the message-recipient rows of removed addresses and every audit
// entry in one transaction, so a failure leaves the tables as they were. Only recipients of the
// user's own installation may be changed. The validation of the dialogs lives here as well.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/data/InstallationRows.h"
#include "recipients/moxRecipient.h"

class CAcsUser;
class CQelDatabase;

// One listed recipient, names as stored.
struct CmoxRecipientRow {
    std::int32_t id = 0;
    std::u16string lastName;
    std::u16string firstName;
    std::u16string middleName;
    std::int32_t qelDBID = 0;
};

// An address as the address dialog's controls hold it: the chosen type and device (nullopt while
// none is chosen), the texts as typed.
struct CmoxRecipientAddressFields {
    std::optional<int> type;
    std::optional<std::int32_t> deviceId;
    std::u16string description;
    std::u16string address;
};

// A device that can deliver an address of some type.
struct CmoxDeviceChoice {
    std::int32_t id = 0;
    std::u16string name;
};

class CmoxRecipientSettings {
public:
    enum class Result {
        Done,
        NotFound,      // the recipient is gone (deleted meanwhile); nothing was written
        NotPermitted,  // the user lacks the permission, or the recipient is another installation's
        NoIdentifier,  // no identifier could be generated; nothing was written
    };
    // The device name shown for an address without a device.
    static constexpr char16_t kDefaultDeviceName[] = u"(Default)";

    // Works on `database` for the installation of `user` (both kept, not owned). Audit entries go
    // to the application's database, which must be `database` for them to share the transaction.
    CmoxRecipientSettings(CQelDatabase* database, const CAcsUser* user);

    // Every recipient of every installation, in the database's order.
    std::vector<CmoxRecipientRow> List() const;
    // Every stored address of every recipient (its recipient in GetRecipientID), texts trimmed,
    // a null device as 0, with the address's identifier.
    std::vector<std::pair<std::int32_t, CmoxRecipientAddress>> ListAddresses() const;
    // Reads recipient `id` into `recipient`: the names trimmed, each stored address under its
    // identifier (texts trimmed, a null device as 0). False when the recipient does not exist.
    bool Load(std::int32_t id, CmoxRecipient& recipient) const;

    // Whether the user may modify or delete recipient `id`: the permission, and the recipient
    // belongs to this installation (asked once per recipient for the life of this object; a
    // recipient that has vanished answers true).
    bool CanModify(std::int32_t id);
    bool CanDelete(std::int32_t id);

    // Writes the recipient with its names as they are (callers trim) and every address under a
    // provisional key with a fresh identifier. `newId` receives the recipient's identifier.
    Result Add(const CmoxRecipient& recipient, std::int32_t* newId = nullptr);
    // Writes the names; updates the stored addresses whose address, device or description
    // changed; deletes the stored addresses no longer in the map, their message-recipient rows
    // first; adds the addresses under provisional keys.
    Result Modify(std::int32_t id, const CmoxRecipient& recipient);
    // Deletes the recipient, then each of its addresses after that address's message-recipient rows.
    Result Delete(std::int32_t id);
    // Database failures of Add, Modify and Delete roll the whole operation back and raise CDBException.

    // Whether some stored message names the address; a failure counts as not in use.
    bool IsAddressInUse(std::int32_t addressId) const;
    // The name of device `deviceId` trimmed on the right; kDefaultDeviceName for 0, empty when
    // there is no such device. Database failures raise CDBException.
    std::u16string GetDeviceName(std::int32_t deviceId) const;
    // The devices of this installation that deliver addresses of `type`, in the database's order.
    std::vector<CmoxDeviceChoice> ListDevices(int type) const;

    // The display name of an address type (27363 pager, 27365 e-mail; empty for another value).
    static std::u16string TypeDisplayName(int type);
    // The names of a recipient: 27347 when all three are empty or blank.
    static std::optional<std::uint32_t> ValidateNames(const std::u16string& lastName, const std::u16string& firstName,
                                                      const std::u16string& middleName);
    // Every failing check of an address, in order: no type (27349), no device (27351), an empty
    // description (27353), an empty or blank address (27355), a type other than pager or e-mail (27349).
    static std::vector<std::uint32_t> ValidateAddress(const CmoxRecipientAddressFields& fields);

private:
    bool BelongsHere(std::int32_t id) const;
    // Fresh identifiers for the addresses under provisional keys, from -1 downwards; empty when
    // one could not be generated (and there were addresses to store).
    std::optional<std::vector<std::pair<int, std::int32_t>>> NewAddressIds(const CmoxRecipient& recipient) const;
    void InsertAddresses(std::int32_t recipientId, const CmoxRecipient& recipient,
                         const std::vector<std::pair<int, std::int32_t>>& newIds) const;

    CQelDatabase* m_database;
    const CAcsUser* m_user;
    korva::host::data::AnswerCache m_modifyCache;
    korva::host::data::AnswerCache m_deleteCache;
};
