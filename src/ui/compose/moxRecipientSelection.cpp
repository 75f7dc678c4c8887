/*
 * Reads the stored addresses a message may be sent to and ties each chosen address to the
 * workstation that delivers it. Each operation that reads opens m_database from the data's connect
 * string, and a ScopeExit closes it when that operation returns or throws. ReadAddresses joins
 * recipients to their addresses and filters by type and installation. ResolveStoredAddresses turns
 * identifiers and names into those rows and may hand them to Choose. Choose runs LookUpServer on
 * each address, which reads the address's device and then that device's workstation, and Choose
 * rewrites the data's chosen list.
 */
#include "ui/compose/moxRecipientSelection.h"

#include <algorithm>

#include "base/Exception.h"
#include "base/Format.h"
#include "base/WideString.h"
#include "devices/moxDeviceWorkstationJoinSet.h"
#include "host/data/DynamicRecordset.h"
#include "host/data/QelConfigSet.h"
#include "host/data/SQLStatement.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "MOXResources.h"

using korva::base::Trim;
using korva::base::TrimRight;

namespace {

// Each name serves both as a recordset's table and as the qualifier of its columns.
constexpr char16_t kRecipient[] = u"MOX_RECIPIENT";
constexpr char16_t kAddress[] = u"MOX_RECIPIENTADDRESS";

// Closes the selection's connection however the operation ends.
template <typename Close>
class ScopeExit {
public:
    explicit ScopeExit(Close close) : m_close(close) {}
    // Runs on every exit from the enclosing scope, including unwinding after an exception.
    ~ScopeExit() { m_close(); }
    // Copying is deleted so that the close runs exactly once.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Close m_close;
};

// For first "Ann", middle " M " and last "Lee", the names "lee", "ann lee" and "Ann M Lee" all
// match; the middle name is trimmed here because rows keep it trimmed on the right only.
bool NameDesignates(const CmoxSelectableAddress& row, std::u16string_view name) {
    using korva::base::EqualsNoCase;
    const std::u16string firstLast = row.firstName + u" " + row.lastName;
    const std::u16string full = row.firstName + u" " + Trim(row.midName) + u" " + row.lastName;
    return EqualsNoCase(name, row.lastName) || EqualsNoCase(name, firstLast) || EqualsNoCase(name, full);
}

// Lists every matching address, so a recipient with two addresses appears twice, as in "12 (Ann
// Lee), 15 (Ann Lee)".
std::u16string DescribeRecipients(const std::vector<const CmoxSelectableAddress*>& rows) {
    std::u16string text;
    for (const CmoxSelectableAddress* row : rows) {
        if (!text.empty()) text += u", ";
        text += korva::base::Format(u"%d (%s)", row->id, row->firstName + u" " + row->lastName);
    }
    return text;
}

}  // namespace

CmoxRecipientSelection::CmoxRecipientSelection(CmoxSelectRecipientsData& data) : m_data(data) {}

// A CException from opening becomes false; otherwise the result is whether the connection is open.
bool CmoxRecipientSelection::OpenDatabase() {
    try {
        m_database.OpenEx(CQelDatabase::StripODBC(m_data.GetConnectString()), CQelDatabase::noOdbcDialog);
    } catch (const CException&) {
        return false;
    }
    return m_database.IsOpen();
}

bool CmoxRecipientSelection::CloseDatabase() {
    m_database.Close();
    return true;
}

std::vector<CmoxSelectableAddress> CmoxRecipientSelection::ReadAddresses() {
    std::vector<CmoxSelectableAddress> rows;
    // A failed open gives an empty list, just as a database without matching addresses does.
    ReadAddresses(rows);
    return rows;
}

bool CmoxRecipientSelection::ReadAddresses(std::vector<CmoxSelectableAddress>& rows) {
    rows.clear();
    if (!OpenDatabase()) return false;
    // Set up only after a successful open, so no close runs for a connection that never opened.
    ScopeExit closeDatabase([this] { CloseDatabase(); });

    // Starts at 0, and 0 adds no installation filter below.
    std::int32_t installation = 0;
    CQelConfigSet(&m_database).GetValue(kInstallationSetting, installation, false);

    CDynamicRecordset set(kRecipient, &m_database);
    set.SetupJoin(kRecipient, u"MOX_RECIPIENTID", kAddress, u"MOX_RECIPIENTID", CDynamicRecordset::innerJoin);
    set.AddAllColumnsToSet(kRecipient);
    set.AddAllColumnsToSet(kAddress);
    const std::u16string typeColumn = CSQLStatement::ConcatenateTableAndColumn(kAddress, u"ADDRESSTYPE");
    // The filter is added once with a placeholder value; ChangeFilterInt swaps in each type before
    // Requery, so the recordset is opened just once.
    set.AddFilterInt(typeColumn, -1, CMultiFilterRecordset::paramEqual, CMultiFilterRecordset::filterAnd);
    if (installation > 0)
        set.AddFilterInt(CSQLStatement::ConcatenateTableAndColumn(kRecipient, u"QEL_DBID"), installation,
                         CMultiFilterRecordset::paramEqual, CMultiFilterRecordset::filterAnd);
    set.OpenForwardOnly();
    for (const moxAddressType type : *m_data.GetAddressTypes()) {
        set.ChangeFilterInt(typeColumn, type);
        set.Requery();
        // The recordset is forward only, so each type's rows are read once, in order.
        for (; !set.IsEOF(); set.MoveNext()) {
            CmoxSelectableAddress& row = rows.emplace_back();
            row.id = set.GetColDataLong(kAddress, u"MOX_RECIPIENTADDRESSID");
            row.recipientId = set.GetColDataLong(kRecipient, u"MOX_RECIPIENTID");
            row.description = Trim(set.GetColDataString(kAddress, u"DESCRIPTION"));
            row.address = Trim(set.GetColDataString(kAddress, u"ADDRESS"));
            row.type = static_cast<moxAddressType>(set.GetColDataLong(kAddress, u"ADDRESSTYPE"));
            row.lastName = Trim(set.GetColDataString(kRecipient, u"LASTNAME"));
            row.firstName = Trim(set.GetColDataString(kRecipient, u"FIRSTNAME"));
            row.midName = TrimRight(set.GetColDataString(kRecipient, u"MIDNAME"));
            // IsIDInAddressList returns an int, so it is compared with 0 to make a bool.
            row.selected = m_data.IsIDInAddressList(row.id) != 0;
        }
    }
    set.Close();
    return true;
}

std::u16string CmoxRecipientSelection::DisplayableText(const CmoxSelectableAddress& row) const {
    return DisplayableText(row.lastName, row.firstName, row.midName, row.description, row.address);
}

std::u16string CmoxRecipientSelection::DisplayableText(std::u16string_view lastName, std::u16string_view firstName,
                                                       std::u16string_view midName, std::u16string_view description,
                                                       std::u16string_view address) const {
    // An int flag; when it is 0, the address passed on is empty.
    const int withAddress = m_data.GetShowAddresses();
    return CmoxRecipientAddressData::GetDisplayableDescription(Trim(firstName), Trim(midName), Trim(lastName),
                                                               Trim(description),
                                                               withAddress ? Trim(address) : std::u16string(),
                                                               withAddress);
}

bool CmoxRecipientSelection::LookUpServer(CmoxRecipientAddressData& address) {
    if (!OpenDatabase()) return false;
    ScopeExit closeDatabase([this] { CloseDatabase(); });

    // Stays 0 when no stored row has the address's identifier, and 0 counts as having no device.
    std::int32_t deviceID = 0;
    CmoxRecipientAddressRecordSet addresses(&m_database);
    addresses.SetIDFilter(address.GetId(), CMultiFilterRecordset::paramEqual);
    addresses.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    // Only the first row counts.
    if (!addresses.IsEOF()) deviceID = addresses.m_MOX_DEVICEID;
    addresses.Close();
    if (deviceID <= 0) return false;

    bool found = false;
    CmoxDeviceWorkstationJoinSet devices(&m_database);
    devices.SetDeviceIDFilter(deviceID, CMultiFilterRecordset::paramEqual);
    devices.AppendJoinFilter();
    devices.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    // The first workstation row found supplies the server name.
    if (!devices.IsEOF()) {
        address.SetServerName(Trim(devices.m_WRKSTATION_NAME));
        found = true;
    }
    devices.Close();
    return found;
}

std::vector<CmoxRecipientAddressData> CmoxRecipientSelection::Choose(
    const std::vector<CmoxRecipientAddressData>& picked) {
    std::vector<CmoxRecipientAddressData> leftOut;
    // Cleared before any lookup, so an empty `picked` leaves the data with no addresses.
    auto& chosen = *m_data.GetRecipientAddresses();
    chosen.clear();
    // Taken by value, so the server name that LookUpServer sets is on the copy that is stored or
    // returned.
    for (CmoxRecipientAddressData address : picked) {
        bool found = false;
        try {
            found = LookUpServer(address);
        } catch (const CException&) {
            found = false;  // a failing database leaves the address out, reported like one without a server
        }
        if (found) chosen.push_back(address);
        else leftOut.push_back(address);
    }
    return leftOut;
}

std::u16string CmoxRecipientSelection::NoServerText(const CmoxRecipientAddressData& address) {
    return korva::resources::FormatString(kNoServerString, address.GetDisplayableDescription());
}

bool CmoxRecipientSelection::ResolveStoredAddresses(const std::vector<std::int32_t>& ids,
                                                    const std::vector<std::u16string>& names, ServerCheck check,
                                                    std::vector<CmoxSelectableAddress>& resolved,
                                                    std::u16string& error) {
    using korva::base::Format;
    resolved.clear();
    std::vector<CmoxSelectableAddress> rows;
    if (!ReadAddresses(rows)) {
        // The connect string goes into the error so that the caller can tell which database
        // failed.
        error = u"the database cannot be opened (" + m_data.GetConnectString() + u")";
        return false;
    }
    // Removes duplicates by address identifier and keeps the first position: id 7, then a name
    // matching addresses 7 and 9, gives 7, 9.
    auto add = [&resolved](const CmoxSelectableAddress& row) {
        const bool known = std::any_of(resolved.begin(), resolved.end(),
                                       [&row](const CmoxSelectableAddress& r) { return r.id == row.id; });
        if (!known) resolved.push_back(row);
    };

    // Identifiers are resolved before names, and one unknown identifier ends the call with false.
    for (const std::int32_t id : ids) {
        auto it = std::find_if(rows.begin(), rows.end(), [id](const CmoxSelectableAddress& r) { return r.id == id; });
        if (it == rows.end()) {
            error = Format(u"no stored address of this kind has the identifier %d", id);
            return false;
        }
        add(*it);
    }
    for (const std::u16string& given : names) {
        const std::u16string name = Trim(given);
        std::vector<const CmoxSelectableAddress*> matches;
        for (const CmoxSelectableAddress& row : rows) {
            if (NameDesignates(row, name)) matches.push_back(&row);
        }
        // Ambiguity is judged by recipient, not by address: one recipient with two addresses of
        // the type is accepted, and both addresses are added.
        std::vector<std::int32_t> recipients;
        for (const CmoxSelectableAddress* row : matches) {
            if (std::find(recipients.begin(), recipients.end(), row->recipientId) == recipients.end())
                recipients.push_back(row->recipientId);
        }
        if (recipients.empty()) {
            error = u"no recipient with an address of this kind is named \"" + name + u"\"";
            return false;
        }
        if (recipients.size() > 1) {
            error = Format(u"\"%s\" names %d recipients; choose an address by its identifier: %s", name,
                           static_cast<int>(recipients.size()), DescribeRecipients(matches));
            return false;
        }
        for (const CmoxSelectableAddress* row : matches) add(*row);
    }

    // On this path Choose does not run, so the data's chosen addresses are not touched.
    if (check == ServerCheck::NotNeeded) return true;
    std::vector<CmoxRecipientAddressData> picked;
    // The server name starts empty; Choose fills it in for the addresses it keeps.
    for (const CmoxSelectableAddress& row : resolved) picked.emplace_back(row.id, u"", DisplayableText(row));
    const std::vector<CmoxRecipientAddressData> leftOut = Choose(picked);
    if (!leftOut.empty()) {
        // Only the first address left out is named, though the data already holds every address
        // whose server was found.
        error = NoServerText(leftOut.front());
        return false;
    }
    return true;
}
