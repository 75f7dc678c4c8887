#pragma once
// Rows that notifications need, written straight through the library's record sets: a
// workstation, devices, recipients with addresses, stored messages and alarm links.

#include <cstdint>
#include <string>
#include <vector>

class CQelDatabase;

namespace korva::test {

class NotificationFixture {
public:
    explicit NotificationFixture(CQelDatabase& db) : m_db(db) {}

    std::int32_t AddWorkstation(const std::u16string& name);
    // A paging device (type 2) with its spooler directory, or an e-mail device (type 3).
    std::int32_t AddPagingDevice(const std::u16string& name, std::int32_t workstationId, const std::u16string& spoolDir);
    std::int32_t AddEmailDevice(const std::u16string& name, std::int32_t workstationId, const std::u16string& host,
                                int port);
    // A recipient with one address (type 2 pager, 3 e-mail; device 0 stores none); returns the
    // address identifier.
    std::int32_t AddRecipient(const std::u16string& first, const std::u16string& last, std::int32_t addressType,
                              const std::u16string& address, std::int32_t deviceId);
    std::int32_t AddMessage(const std::u16string& description, const std::u16string& data,
                            const std::vector<std::int32_t>& addressIds);
    void Link(std::int32_t alarmId, std::int32_t messageId, std::int32_t sendWhen, std::int32_t timeout,
              std::int32_t priority);
    // The address of the n-th notification of EnqueueBurst.
    static std::string BurstAddress(int n);
    // `count` queued e-mail notifications to BurstAddress(0 ...) through `deviceId` of
    // `workstation`, written straight into the outbox as the operator program writes them.
    void EnqueueBurst(int count, std::int32_t deviceId, const std::u16string& workstation, std::int32_t priority,
                      const std::u16string& data);

private:
    std::int32_t NextId(int idType);
    // A device of `deviceType`; `fillTypeFields` sets the fields of its type.
    template <class Fill>
    std::int32_t AddDevice(const std::u16string& name, std::int32_t workstationId, std::int32_t deviceType,
                           Fill&& fillTypeFields);
    CQelDatabase& m_db;
};

}  // namespace korva::test
