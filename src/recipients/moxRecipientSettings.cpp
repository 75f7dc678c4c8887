/*
 * Loads, adds, modifies and deletes recipients and their addresses, checks permissions and
 * installation ownership, and validates dialog input. Each write runs in one transaction and
 * records an audit entry through AuditInTransaction. Load fills the recipient's address map under
 * stored row ids, and edits add negative keys. Add and Modify first draw real ids for the negative
 * keys, then write. Modify compares each stored row with the map to delete or update it, and only
 * then inserts the new addresses.
 */
#include "recipients/moxRecipientSettings.h"

#include <algorithm>

#include "base/Format.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/QelIDGenerator.h"
#include "host/data/moxDeviceRecordSet.h"
#include "messages/moxMessageRecipientRecordSet.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"
#include "MOXResources.h"

using korva::base::Format;
using korva::base::Trim;
using korva::base::TrimRight;
using korva::host::data::AuditInTransaction;
using korva::host::data::RunInTransaction;
using korva::UserTranObject;
using korva::UserTranOperation;

namespace {

// Identifier kinds passed to CQelIDGenerator::GetNextID: one for recipient rows, one for address
// rows.
constexpr int kRecipientIdType = 59;
constexpr int kAddressIdType = 60;

// Resource string ids, used for validation failures and type names.
enum StringId : std::uint32_t {
    kNamesMissing = 27347,
    kTypeMissing = 27349,
    kDeviceMissing = 27351,
    kDescriptionMissing = 27353,
    kAddressMissing = 27355,
    kPagerTypeName = 27363,
    kEmailTypeName = 27365,
};

// A stored address row, texts trimmed on the right.
struct AddressRow {
    std::int32_t id = 0;
    int isDevice = 0;
    std::int32_t recipientId = 0;
    std::u16string address;
    std::int32_t type = 0;
    std::int32_t deviceId = 0;
    std::u16string description;
    int isDefault = 0;
};

// The address rows of one recipient, or of all when `recipientId` is nullopt.
std::vector<AddressRow> ReadAddressRows(CQelDatabase* db, std::optional<std::int32_t> recipientId) {
    CmoxRecipientAddressRecordSet rows(db);
    // With nullopt no filter is set, so every address row of the table is read.
    if (recipientId) rows.SetRecipientIDFilter(*recipientId, CMultiFilterRecordset::paramEqual);
    rows.Open(-1, nullptr, 0);
    std::vector<AddressRow> result;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        // A NULL device reads as 0, and texts are trimmed on the right only. ToAddress later trims
        // both sides, so text with leading blanks differs between a row and its loaded address.
        result.push_back({rows.m_MOX_RECIPIENTADDRESSID, rows.m_ISDEVICE, rows.m_MOX_RECIPIENTID,
                          TrimRight(rows.m_ADDRESS), rows.m_ADDRESSTYPE,
                          rows.IsFieldNull(&rows.m_MOX_DEVICEID) ? 0 : rows.m_MOX_DEVICEID,
                          TrimRight(rows.m_DESCRIPTION), rows.m_ISDEFAULT});
    }
    rows.Close();
    return result;
}

// The address of a row as the dialogs show it: its texts trimmed on both sides.
CmoxRecipientAddress ToAddress(const AddressRow& row) {
    // The stored type is cast to moxAddressType without checking it against the two known values.
    return CmoxRecipientAddress(row.isDevice, row.recipientId, Trim(row.address), static_cast<moxAddressType>(row.type),
                                row.deviceId, Trim(row.description), row.isDefault);
}

// The text of an address's added or deleted entry.
std::u16string AddressAuditText(std::int32_t id, int isDevice, std::int32_t recipientId, const std::u16string& address,
                                int type, std::int32_t deviceId, const std::u16string& description, int isDefault) {
    // The fields appear in column order, prefixed by the row id.
    return Format(u"%d: %d, %d, %s, %d, %d, %s, %d", id, isDevice, recipientId, address, type, deviceId, description,
                  isDefault);
}

// Address `id` opened for writing (the row must exist).
void OpenAddress(CmoxRecipientAddressRecordSet& rows, std::int32_t id) {
    rows.SetIDFilter(id, CMultiFilterRecordset::paramEqual);
    rows.Open(-1, nullptr, 0);
    // An empty result raises CDBException instead of letting Edit or Delete act on no row.
    if (rows.IsEOF()) throw CDBException(u"01001", u"The recipient address was deleted meanwhile.");
}

void SetDevice(CmoxRecipientAddressRecordSet& rows, std::int32_t deviceId) {
    // A device of 0 is written as NULL, the reverse of ReadAddressRows turning NULL into 0.
    if (deviceId == 0) rows.SetFieldNull(&rows.m_MOX_DEVICEID);
    else rows.m_MOX_DEVICEID = deviceId;
}

// Deletes the message-recipient rows of the address, then the address, with its audit entry.
void DeleteAddress(CQelDatabase* db, const AddressRow& row) {
    // The message-recipient rows that refer to the address are removed before the address row
    // itself.
    CmoxMessageRecipientRecordSet messages(db);
    messages.SetRecipientAddressIDFilter(row.id, CMultiFilterRecordset::paramEqual);
    messages.Open(-1, nullptr, 0);
    // Each current row is deleted, then the set advances.
    for (; !messages.IsEOF(); messages.MoveNext()) messages.Delete();
    messages.Close();

    CmoxRecipientAddressRecordSet rows(db);
    OpenAddress(rows, row.id);
    rows.Delete();
    rows.Close();
    // The audit entry uses the right-trimmed texts of the row just deleted.
    AuditInTransaction(UserTranOperation::Deleted, UserTranObject::Recipient,
                       AddressAuditText(row.id, row.isDevice, row.recipientId, row.address, row.type, row.deviceId,
                                        row.description, row.isDefault));
}

}  // namespace

CmoxRecipientSettings::CmoxRecipientSettings(CQelDatabase* database, const CAcsUser* user)
    : m_database(database), m_user(user) {}

// Every recipient row is read unfiltered, and the names are kept untrimmed.
std::vector<CmoxRecipientRow> CmoxRecipientSettings::List() const {
    CmoxRecipientRecordSet recipients(m_database);
    recipients.Open(-1, nullptr, 0);
    std::vector<CmoxRecipientRow> rows;
    for (; !recipients.IsEOF(); recipients.MoveNext()) {
        rows.push_back({recipients.m_MOX_RECIPIENTID, recipients.m_LASTNAME, recipients.m_FIRSTNAME,
                        recipients.m_MIDNAME, recipients.m_QEL_DBID});
    }
    recipients.Close();
    return rows;
}

std::vector<std::pair<std::int32_t, CmoxRecipientAddress>> CmoxRecipientSettings::ListAddresses() const {
    std::vector<std::pair<std::int32_t, CmoxRecipientAddress>> addresses;
    // Each address is paired with its row id, the key Load uses.
    for (const auto& row : ReadAddressRows(m_database, std::nullopt)) addresses.emplace_back(row.id, ToAddress(row));
    return addresses;
}

bool CmoxRecipientSettings::Load(std::int32_t id, CmoxRecipient& recipient) const {
    {
        // The inner scope destroys the recipient set before the addresses are read.
        CmoxRecipientRecordSet recipients(m_database);
        recipients.SetIDFilter(id, CMultiFilterRecordset::paramEqual);
        recipients.Open(-1, nullptr, 0);
        // When no row matches, `recipient` is left as it was.
        if (recipients.IsEOF()) return false;
        recipient.SetLastName(Trim(recipients.m_LASTNAME));
        recipient.SetFirstName(Trim(recipients.m_FIRSTNAME));
        recipient.SetMiddleName(Trim(recipients.m_MIDNAME));
    }
    // Stored row ids become the map's keys of 0 or more, so edits can be told apart from new
    // addresses.
    for (const auto& row : ReadAddressRows(m_database, id))
        recipient.AddDBAddress(static_cast<unsigned int>(row.id), ToAddress(row));
    return true;
}

bool CmoxRecipientSettings::BelongsHere(std::int32_t id) const {
    // Compares the recipient's installation with the current user's QelDBID.
    return korva::host::data::BelongsToInstallation<CmoxRecipientRecordSet>(m_database, id,
                                                                            m_user->SystemOptions().QelDBID());
}

bool CmoxRecipientSettings::CanModify(std::int32_t id) {
    // The permission check comes first, so through && the callable that runs BelongsHere is not
    // reached without permission.
    return m_user->HasPermission(CAcsUser::kPermissionModify) &&
           m_modifyCache.Get(id, [&] { return BelongsHere(id); });
}

bool CmoxRecipientSettings::CanDelete(std::int32_t id) {
    // CanDelete follows the same pattern with the delete permission and m_deleteCache.
    return m_user->HasPermission(CAcsUser::kPermissionDelete) &&
           m_deleteCache.Get(id, [&] { return BelongsHere(id); });
}

std::optional<std::vector<std::pair<int, std::int32_t>>> CmoxRecipientSettings::NewAddressIds(
    const CmoxRecipient& recipient) const {
    // Only negative keys, the addresses not yet stored, are collected.
    std::vector<int> keys;
    POSITION position = recipient.GetStartAddressPosition();
    while (position != nullptr) {
        int key = 0;
        CmoxRecipientAddress address;
        recipient.GetNextAddressAssoc(position, key, address);
        if (key < 0) keys.push_back(key);
    }
    // In the order the user added them: -1, -2, ...
    std::sort(keys.begin(), keys.end(), std::greater<>());
    std::vector<std::pair<int, std::int32_t>> ids;
    CQelIDGenerator generator(m_database, m_user->SystemOptions(), CQelApp::GetApp()->GetAppExceptionHandler());
    for (int key : keys) {
        // Draws one row id per new address, before any transaction is opened.
        const std::int32_t id = generator.GetNextID(kAddressIdType, -1);
        // Any id of 0 or below counts as failure; the ids already drawn are dropped with the
        // vector.
        if (id <= 0) return std::nullopt;
        ids.emplace_back(key, id);
    }
    // When there are no new addresses, the result is an empty vector, not nullopt.
    return ids;
}

void CmoxRecipientSettings::InsertAddresses(std::int32_t recipientId, const CmoxRecipient& recipient,
                                            const std::vector<std::pair<int, std::int32_t>>& newIds) const {
    for (const auto& [key, id] : newIds) {
        CmoxRecipientAddress address;
        // The lookup result is ignored: each key came from this recipient's map in NewAddressIds.
        recipient.LookupAddress(key, address);
        CmoxRecipientAddressRecordSet rows(m_database);
        // The set is filtered on the fresh id before AddNew.
        rows.SetIDFilter(id, CMultiFilterRecordset::paramEqual);
        rows.Open(-1, nullptr, 0);
        rows.AddNew();
        rows.m_MOX_RECIPIENTADDRESSID = id;
        rows.m_ISDEVICE = address.GetIsDevice();
        rows.m_MOX_RECIPIENTID = recipientId;
        rows.m_ADDRESS = address.GetAddress();
        rows.m_ADDRESSTYPE = address.GetAddressType();
        // A device of 0 becomes NULL in the column.
        SetDevice(rows, address.GetDeviceID());
        rows.m_DESCRIPTION = address.GetDescription();
        rows.m_ISDEFAULT = address.GetIsDefault();
        rows.Update();
        rows.Close();
        // The audit text uses the map's values as written, with the new row id.
        AuditInTransaction(UserTranOperation::Added, UserTranObject::Recipient,
                           AddressAuditText(id, address.GetIsDevice(), recipientId, address.GetAddress(),
                                            address.GetAddressType(), address.GetDeviceID(),
                                            address.GetDescription(), address.GetIsDefault()));
    }
}

CmoxRecipientSettings::Result CmoxRecipientSettings::Add(const CmoxRecipient& recipient, std::int32_t* newId) {
    // Checked before any identifier is drawn.
    if (!m_user->HasPermission(CAcsUser::kPermissionAdd)) return Result::NotPermitted;
    CQelIDGenerator generator(m_database, m_user->SystemOptions(), CQelApp::GetApp()->GetAppExceptionHandler());
    // The recipient id is drawn outside the transaction; if the address ids then fail, this id
    // stays unused.
    const std::int32_t id = generator.GetNextID(kRecipientIdType, -1);
    if (id <= 0) return Result::NoIdentifier;
    const auto addressIds = NewAddressIds(recipient);
    if (!addressIds) return Result::NoIdentifier;

    // The recipient row, its audit entry and all address inserts run in one transaction.
    RunInTransaction(*m_database, [&] {
        CmoxRecipientRecordSet recipients(m_database);
        recipients.SetIDFilter(id, CMultiFilterRecordset::paramEqual);
        recipients.Open(-1, nullptr, 0);
        recipients.AddNew();
        recipients.m_MOX_RECIPIENTID = id;
        recipients.m_LASTNAME = recipient.GetLastName();
        recipients.m_FIRSTNAME = recipient.GetFirstName();
        recipients.m_MIDNAME = recipient.GetMiddleName();
        // A new recipient belongs to the current user's installation, which CanModify and Modify
        // later check.
        recipients.m_QEL_DBID = m_user->SystemOptions().QelDBID();
        recipients.Update();
        recipients.Close();
        // The text of a recipient's added entry lacks its opening parenthesis; readers of the
        // audit table know it so.
        AuditInTransaction(UserTranOperation::Added, UserTranObject::Recipient,
                           Format(u"%s,%s %s)", recipient.GetLastName(), recipient.GetFirstName(),
                                  recipient.GetMiddleName()));
        // Addresses are inserted after the recipient row, with its new id as MOX_RECIPIENTID.
        InsertAddresses(id, recipient, *addressIds);
    });
    // `newId` may be null when the caller does not need the id.
    if (newId) *newId = id;
    return Result::Done;
}

CmoxRecipientSettings::Result CmoxRecipientSettings::Modify(std::int32_t id, const CmoxRecipient& recipient) {
    if (!m_user->HasPermission(CAcsUser::kPermissionModify)) return Result::NotPermitted;
    // New address ids are drawn before the transaction, as in Add.
    const auto addressIds = NewAddressIds(recipient);
    if (!addressIds) return Result::NoIdentifier;

    Result result = Result::Done;
    RunInTransaction(*m_database, [&] {
        CmoxRecipientRecordSet recipients(m_database);
        recipients.SetIDFilter(id, CMultiFilterRecordset::paramEqual);
        recipients.Open(-1, nullptr, 0);
        // Setting `result` and returning from the lambda skips all writes.
        if (recipients.IsEOF()) {
            result = Result::NotFound;
            return;
        }
        // A recipient of another installation is refused even with the modify permission.
        if (recipients.m_QEL_DBID != m_user->SystemOptions().QelDBID()) {
            result = Result::NotPermitted;
            return;
        }
        // The old names are captured untrimmed before Edit, for the audit text.
        const std::u16string oldLast = recipients.m_LASTNAME, oldFirst = recipients.m_FIRSTNAME,
                             oldMiddle = recipients.m_MIDNAME;
        recipients.Edit();
        recipients.m_LASTNAME = recipient.GetLastName();
        recipients.m_FIRSTNAME = recipient.GetFirstName();
        recipients.m_MIDNAME = recipient.GetMiddleName();
        recipients.Update();
        recipients.Close();
        AuditInTransaction(UserTranOperation::Modified, UserTranObject::Recipient,
                           Format(u"%s,%s %s to %s,%s %s", oldLast, oldFirst, oldMiddle, recipient.GetLastName(),
                                  recipient.GetFirstName(), recipient.GetMiddleName()));

        // The stored rows are read before the new addresses are inserted. If inserts came first,
        // their real ids would not be found among the map's negative keys, and this loop would
        // delete them again.
        for (const AddressRow& row : ReadAddressRows(m_database, id)) {
            CmoxRecipientAddress address;
            if (!recipient.LookupAddress(row.id, address)) {
                DeleteAddress(m_database, row);
                continue;
            }
            // Only address, device and description are compared and written; ISDEVICE, ADDRESSTYPE
            // and ISDEFAULT are left as stored. A stored address with leading blanks never equals
            // its both-side-trimmed loaded copy, so such a row is rewritten.
            if (row.address == address.GetAddress() && row.deviceId == address.GetDeviceID() &&
                row.description == address.GetDescription())
                continue;
            CmoxRecipientAddressRecordSet rows(m_database);
            OpenAddress(rows, row.id);
            rows.Edit();
            rows.m_ADDRESS = address.GetAddress();
            SetDevice(rows, address.GetDeviceID());
            rows.m_DESCRIPTION = address.GetDescription();
            rows.Update();
            rows.Close();
            // The audit text pairs each old value with its new one for the address, device and
            // description.
            AuditInTransaction(UserTranOperation::Modified, UserTranObject::Recipient,
                               Format(u"%d: (%s, %s), (%d, %d), (%s, %s)", row.id, row.address, address.GetAddress(),
                                      row.deviceId, address.GetDeviceID(), row.description,
                                      address.GetDescription()));
        }
        // Inserts the addresses that carried negative keys, using the ids drawn before the
        // transaction.
        InsertAddresses(id, recipient, *addressIds);
    });
    return result;
}

CmoxRecipientSettings::Result CmoxRecipientSettings::Delete(std::int32_t id) {
    // Checked before the transaction opens.
    if (!m_user->HasPermission(CAcsUser::kPermissionDelete)) return Result::NotPermitted;
    Result result = Result::Done;
    RunInTransaction(*m_database, [&] {
        CmoxRecipientRecordSet recipients(m_database);
        recipients.SetIDFilter(id, CMultiFilterRecordset::paramEqual);
        recipients.Open(-1, nullptr, 0);
        if (recipients.IsEOF()) {
            result = Result::NotFound;
            return;
        }
        if (recipients.m_QEL_DBID != m_user->SystemOptions().QelDBID()) {
            result = Result::NotPermitted;
            return;
        }
        // The names are trimmed for the audit text, unlike in Modify.
        const std::u16string last = Trim(recipients.m_LASTNAME), first = Trim(recipients.m_FIRSTNAME),
                             middle = Trim(recipients.m_MIDNAME);
        recipients.Delete();
        recipients.Close();
        AuditInTransaction(UserTranOperation::Deleted, UserTranObject::Recipient,
                           Format(u"%s, %s %s (%d)", last, first, middle, id));
        // After the recipient row, each of its addresses is deleted together with its
        // message-recipient rows and its own audit entry.
        for (const AddressRow& row : ReadAddressRows(m_database, id)) DeleteAddress(m_database, row);
    });
    return result;
}

bool CmoxRecipientSettings::IsAddressInUse(std::int32_t addressId) const {
    // Any std::exception from the query yields false, so a failed check reads as not in use.
    try {
        CmoxMessageRecipientRecordSet messages(m_database);
        messages.SetRecipientAddressIDFilter(addressId, CMultiFilterRecordset::paramEqual);
        messages.Open(-1, nullptr, 0);
        return !messages.IsEOF();
    } catch (const std::exception&) {
        return false;
    }
}

std::u16string CmoxRecipientSettings::GetDeviceName(std::int32_t deviceId) const {
    // Device 0, the NULL device, maps to kDefaultDeviceName; an id with no row gives the empty
    // text.
    if (deviceId == 0) return kDefaultDeviceName;
    CmoxDeviceRecordSet devices(m_database);
    devices.SetIDFilter(deviceId, CMultiFilterRecordset::paramEqual);
    devices.Open(-1, nullptr, 0);
    return devices.IsEOF() ? std::u16string() : TrimRight(devices.m_NAME);
}

std::vector<CmoxDeviceChoice> CmoxRecipientSettings::ListDevices(int type) const {
    CmoxDeviceRecordSet devices(m_database);
    devices.SetDeviceTypeFilter(type, CMultiFilterRecordset::paramEqual);
    // Without a user no installation filter is set, so devices of every installation of that type
    // are listed.
    if (m_user) devices.SetQelDBIDFilter(m_user->SystemOptions().QelDBID(), CMultiFilterRecordset::paramEqual);
    devices.Open(-1, nullptr, 0);
    std::vector<CmoxDeviceChoice> choices;
    // Device names are kept untrimmed.
    for (; !devices.IsEOF(); devices.MoveNext()) choices.push_back({devices.m_MOX_DEVICEID, devices.m_NAME});
    devices.Close();
    return choices;
}

std::u16string CmoxRecipientSettings::TypeDisplayName(int type) {
    // Only the two known types have a name; any other value yields the empty text.
    if (type == moxAddressPaging) return korva::resources::FormatString(kPagerTypeName);
    if (type == moxAddressEmail) return korva::resources::FormatString(kEmailTypeName);
    return {};
}

// Returns nullopt when at least one name part has a character other than blanks; for example, a
// blank last name with first name "Ann" passes.
std::optional<std::uint32_t> CmoxRecipientSettings::ValidateNames(const std::u16string& lastName,
                                                                  const std::u16string& firstName,
                                                                  const std::u16string& middleName) {
    // Blanks alone would store a recipient without a name.
    if (Trim(lastName).empty() && Trim(firstName).empty() && Trim(middleName).empty()) return kNamesMissing;
    return std::nullopt;
}

std::vector<std::uint32_t> CmoxRecipientSettings::ValidateAddress(const CmoxRecipientAddressFields& fields) {
    std::vector<std::uint32_t> failures;
    // An empty type fails here; a type that is present but unknown fails below, so kTypeMissing is
    // added at most once.
    if (!fields.type) failures.push_back(kTypeMissing);
    if (!fields.deviceId) failures.push_back(kDeviceMissing);
    // The description is checked untrimmed, so a description of blanks passes, unlike the address.
    if (fields.description.empty()) failures.push_back(kDescriptionMissing);
    // An address of blanks could never be delivered.
    if (Trim(fields.address).empty()) failures.push_back(kAddressMissing);
    // For example, a type of 4 adds kTypeMissing here.
    if (fields.type && *fields.type != moxAddressPaging && *fields.type != moxAddressEmail)
        failures.push_back(kTypeMissing);
    // Every failure is reported, in check order; an empty vector means the fields are valid.
    return failures;
}
