#pragma once
// The one e-mail device of an installation as an administrator edits it: what the e-mail devices
// page and `mox email-device` share. Load shows the stored device, SetDefaults fills a new one,
// Validate checks the fields one by one as the page does, and Save writes the MOX_DEVICE row
// (creating it, and the workstation, on the first save) followed by one audit entry.

#include <cstdint>
#include <optional>
#include <string>

class CAcsUser;
class CQelDatabase;

// The fields as the page's edits hold them: texts as typed, the port as its decimal text.
struct CmoxEmailDeviceFields {
    std::u16string name;
    std::u16string host;
    std::u16string port;
    std::u16string workstation;
    std::u16string userName;
    std::u16string password;  // kPasswordPlaceholder keeps the stored password
    std::u16string passwordConfirmation;
    std::u16string senderAddress;
    std::u16string senderName;
    bool flag = false;
};

class CmoxEmailDeviceSettings {
public:
    // The text shown for a stored password: one character more than a password may have, so it
    // is never taken for a new password.
    static constexpr std::size_t kMaxPasswordLength = 20;
    static const std::u16string kPasswordPlaceholder;

    enum class Field { Name, Host, Port, Workstation, Password, SenderAddress };
    struct Failure {
        std::uint32_t stringId;  // the resource string that explains it
        Field field;             // the field to correct
    };

    // Works on `database` for the installation of `user` (both kept, not owned).
    CmoxEmailDeviceSettings(CQelDatabase* database, const CAcsUser* user);

    // The stored device, with the placeholder for its password; nullopt when there is none.
    std::optional<CmoxEmailDeviceFields> Load() const;
    // The defaults of a new device: its name, port 25, the sender name.
    static void SetDefaults(CmoxEmailDeviceFields& fields);
    // The first field that is not acceptable, or nullopt. A workstation name longer than a
    // computer name is shortened in `fields` (with a notice through the message service).
    static std::optional<Failure> Validate(CmoxEmailDeviceFields& fields);
    // Writes the device (validated fields) and its audit entry. Returns 1, or 0 when no
    // identifier could be generated. Database failures raise CDBException.
    int Save(const CmoxEmailDeviceFields& fields) const;

    // The workstation of that name, created when missing; -1 when no identifier was available.
    std::int32_t GetWorkstationID(const std::u16string& name) const;
    // The name of a workstation, or an empty text (also when the database fails).
    std::u16string GetWorkstationName(std::int32_t id) const;

private:
    CQelDatabase* m_database;
    const CAcsUser* m_user;
};
