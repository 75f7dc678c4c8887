/*
 * Loads, checks and stores the single e-mail device row of the user's installation. Load and Save
 * both find that row through OpenInstallationDevice and use only the current row, so with several
 * matching rows the first one returned is the one shown and edited. Validate works on the text
 * fields alone and may shorten the workstation name in place; Save expects fields that passed it.
 * Save either inserts a row with a generated identifier or edits the found one, resolving and
 * storing the workstation by name, and then logs one audit entry with the values as written.
 */
#include "devices/moxEmailDeviceSettings.h"

#include <regex>

#include "base/Format.h"
#include "base/WideString.h"
#include "devices/moxDevice.h"
#include "devices/moxDeviceWorkstation.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/app/SysInfo.h"
#include "host/data/QelIDGenerator.h"
#include "host/data/moxDeviceRecordSet.h"
#include "MOXResources.h"

using korva::base::Trim;
using korva::base::TrimRight;
using korva::base::Wtol;

namespace {

constexpr int kDeviceIdType = 58;
// The limit handed to the shortening call: a workstation name longer than 15 characters is cut to
// that length in the caller's fields.
constexpr std::size_t kComputerNameLength = 15;

enum StringId : std::uint32_t {
    kNameMissing = 11197,
    kComputerNameCaption = 11206,
    kSenderAddressInvalid = 27301,
    kWorkstationMissing = 27325,
    kHostMissing = 27405,
    kPortInvalid = 27406,
    kDefaultName = 27407,
    kDefaultSenderName = 27408,
    kPasswordsDiffer = 27409,
};

// The values an audit entry shows of a device (the flag only in a modify entry).
struct AuditValues {
    std::u16string name, host;
    int port = 0;
    std::u16string workstation, userName, senderAddress, senderName;
    int flag = 0;
};

}  // namespace

// 21 'x' characters (kMaxPasswordLength 20 plus one). Save's length check lets no text this long
// reach SetPassword, so a form that shows the placeholder and is saved unchanged keeps the stored
// password.
const std::u16string CmoxEmailDeviceSettings::kPasswordPlaceholder(kMaxPasswordLength + 1, u'x');

CmoxEmailDeviceSettings::CmoxEmailDeviceSettings(CQelDatabase* database, const CAcsUser* user)
    : m_database(database), m_user(user) {}

namespace {

// Filters on the e-mail type and the user's QelDBID, then opens; callers read only the current
// row.
void OpenInstallationDevice(CmoxDeviceRecordSet& devices, const CAcsUser& user) {
    devices.SetDeviceTypeFilter(moxDeviceEmail, CMultiFilterRecordset::paramEqual);
    devices.SetQelDBIDFilter(user.SystemOptions().QelDBID(), CMultiFilterRecordset::paramEqual);
    devices.Open(-1, nullptr, 0);
}

}  // namespace

// Turns the row back into what the page's edits show: the port as decimal text and the workstation
// identifier as its name. Both password fields get the same placeholder, so an untouched form
// passes Validate's comparison and Save leaves the password alone.
std::optional<CmoxEmailDeviceFields> CmoxEmailDeviceSettings::Load() const {
    CmoxDeviceRecordSet devices(m_database);
    OpenInstallationDevice(devices, *m_user);
    if (devices.IsEOF()) return std::nullopt;
    CmoxEmailDeviceFields fields;
    fields.name = devices.m_NAME;
    fields.host = devices.m_HOST;
    fields.port = korva::base::Format(u"%d", devices.m_PORTNUM);
    fields.workstation = GetWorkstationName(devices.m_DEVICEID_WORKSTATION);
    fields.userName = devices.m_USERNAME;
    fields.password = kPasswordPlaceholder;
    fields.passwordConfirmation = kPasswordPlaceholder;
    fields.senderAddress = devices.m_SENDERADDRESS;
    fields.senderName = devices.m_SENDERNAME;
    // Any nonzero DEVICEFLAG reads as set.
    fields.flag = devices.m_DEVICEFLAG != 0;
    devices.Close();
    return fields;
}

// Sets only the name, the port and the sender name; every other field keeps what the caller put
// there.
void CmoxEmailDeviceSettings::SetDefaults(CmoxEmailDeviceFields& fields) {
    fields.name = korva::resources::LoadString(kDefaultName);
    fields.port = korva::base::Format(u"%d", 25);
    fields.senderName = korva::resources::LoadString(kDefaultSenderName);
}

// Returns at the first failure, in the order name, host, port, workstation, password, sender
// address. The workstation is therefore shortened only when the name, host and port have passed.
std::optional<CmoxEmailDeviceSettings::Failure> CmoxEmailDeviceSettings::Validate(CmoxEmailDeviceFields& fields) {
    if (Trim(fields.name).empty()) return Failure{kNameMissing, Field::Name};
    if (Trim(fields.host).empty()) return Failure{kHostMissing, Field::Host};
    const std::u16string port = Trim(fields.port);
    const std::int32_t portNumber = Wtol(port);
    // The trimmed port must lie in 1..32767: " 25" passes, while "0" and "40000" fail.
    if (port.empty() || portNumber < 1 || portNumber > 32767) return Failure{kPortInvalid, Field::Port};
    if (Trim(fields.workstation).empty()) return Failure{kWorkstationMissing, Field::Workstation};
    korva::utility::SysInfo::TruncteToNETBIOSNameWithMessage(
        fields.workstation, true, korva::resources::LoadString(kComputerNameCaption), kComputerNameLength);
    // Only trailing blanks are ignored: "abc " matches "abc", but " abc" does not.
    if (TrimRight(fields.password) != TrimRight(fields.passwordConfirmation))
        return Failure{kPasswordsDiffer, Field::Password};
    static const std::wregex kSenderAddress(
        LR"(^([a-zA-Z0-9_\-\.]+)@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.)|(([a-zA-Z0-9\-]+\.)+))([a-zA-Z]{2,4}|[0-9]{1,3})(\]?)$)");
    const std::u16string sender = Trim(fields.senderAddress);
    // std::regex has no char16_t form, so each code unit is copied into a wchar_t string before
    // matching.
    const std::wstring senderWide(sender.begin(), sender.end());
    if (sender.empty() || !std::regex_match(senderWide, kSenderAddress))
        return Failure{kSenderAddressInvalid, Field::SenderAddress};
    return std::nullopt;
}

// A workstation that resolves to an identifier of 0 or less yields -1 and nothing is stored;
// otherwise Store writes it, and the resolved identifier is returned.
std::int32_t CmoxEmailDeviceSettings::GetWorkstationID(const std::u16string& name) const {
    const auto workstation = CmoxDeviceWorkstation::Resolve(m_database, *m_user, name);
    if (workstation.GetID() <= 0) return -1;
    workstation.Store(m_database, *m_user);
    return workstation.GetID();
}

std::u16string CmoxEmailDeviceSettings::GetWorkstationName(std::int32_t id) const {
    return CmoxDeviceWorkstation::NameOf(m_database, id);
}

// Both branches fill the row through the same lambda, so an added row and a modified row are
// trimmed alike.
int CmoxEmailDeviceSettings::Save(const CmoxEmailDeviceFields& fields) const {
    // Reads the record set's current field values, including the workstation looked up by
    // identifier, so the audit entry shows names rather than numbers.
    auto audit = [this](const CmoxDeviceRecordSet& d) {
        return AuditValues{d.m_NAME, d.m_HOST, d.m_PORTNUM, GetWorkstationName(d.m_DEVICEID_WORKSTATION),
                           d.m_USERNAME, d.m_SENDERADDRESS, d.m_SENDERNAME, d.m_DEVICEFLAG};
    };
    // Only TrimRight is applied, so leading blanks reach the database while trailing ones do not.
    auto fillFromFields = [&](CmoxDeviceRecordSet& d) {
        d.m_NAME = TrimRight(fields.name);
        d.m_HOST = TrimRight(fields.host);
        d.m_PORTNUM = Wtol(fields.port);
        // This runs while the row is in AddNew or Edit, so a new workstation row can be written
        // before the device row's Update; the field receives -1 when no identifier was available.
        d.m_DEVICEID_WORKSTATION = GetWorkstationID(fields.workstation);
        d.m_USERNAME = TrimRight(fields.userName);
        // The 21-character placeholder fails this test, so the password column is left as it was.
        if (fields.password.size() <= kMaxPasswordLength) d.SetPassword(fields.password);
        d.m_SENDERADDRESS = TrimRight(fields.senderAddress);
        d.m_SENDERNAME = TrimRight(fields.senderName);
        d.m_DEVICEFLAG = fields.flag ? 1 : 0;
    };

    CmoxDeviceRecordSet devices(m_database);
    OpenInstallationDevice(devices, *m_user);
    // No e-mail device exists for this installation yet, so this branch creates one.
    if (devices.IsEOF()) {
        CQelIDGenerator generator(m_database, m_user->SystemOptions(), CQelApp::GetApp()->GetAppExceptionHandler());
        const std::int32_t id = generator.GetNextID(kDeviceIdType, -1);
        // Nothing has been written at this point, so a failed identifier leaves the database
        // untouched.
        if (id <= 0) return 0;
        devices.AddNew();
        devices.m_MOX_DEVICEID = id;
        devices.m_MOX_DEVICETYPE = moxDeviceEmail;
        devices.m_PORTTYPE = 0;
        devices.m_QEL_DBID = m_user->SystemOptions().QelDBID();
        fillFromFields(devices);
        // Captured before Update, from the values just filled in.
        const AuditValues now = audit(devices);
        devices.Update();
        devices.Close();
        // The added entry carries no flag, unlike the modified entry below.
        CQelApp::GetApp()->LogTransToDB(korva::UserTranOperation::Added, korva::UserTranObject::Device,
                                        korva::base::Format(u"%s(%d,%s,%d,%s,%s,%s,%s)", now.name, id, now.host,
                                                            now.port, now.workstation, now.userName,
                                                            now.senderAddress, now.senderName));
        return 1;
    }

    const std::int32_t id = devices.m_MOX_DEVICEID;
    // Taken before Edit and fillFromFields, so the entry records the old values.
    const AuditValues before = audit(devices);
    devices.Edit();
    fillFromFields(devices);
    const AuditValues after = audit(devices);
    devices.Update();
    // The identifier appears on both sides because the row keeps its identifier; only the other
    // values can change.
    CQelApp::GetApp()->LogTransToDB(
        korva::UserTranOperation::Modified, korva::UserTranObject::Device,
        korva::base::Format(u"%s(%d,%s,%d,%s,%s,%s,%s,%d) to %s(%d,%s,%d,%s,%s,%s,%s,%d)", before.name, id,
                            before.host, before.port, before.workstation, before.userName, before.senderAddress,
                            before.senderName, before.flag, after.name, id, after.host, after.port,
                            after.workstation, after.userName, after.senderAddress, after.senderName,
                            after.flag));
    devices.Close();
    return 1;
}
