#pragma once
// Hands out new row identifiers by id type: 18 WRKSTATION, 58 MOX_DEVICE, 59 MOX_RECIPIENT,
// 60 MOX_RECIPIENTADDRESS, 61 MOX_MESSAGE.
//
// Each identifier is handed out once, also when several programs add rows at the same moment:
// the counter row of the id type (QEL_IDCOUNTER) is read and advanced inside one transaction
// that holds the write lock (BEGIN IMMEDIATE on SQLite, a row lock on PostgreSQL). The new
// identifier also lies above the largest key already in the table, so rows added by other means
// are never collided with.

#include <cstdint>

class CQelDatabase;
class CQelAcsSystemOptions;
class CQelExceptionHandler;

class CQelIDGenerator {
public:
    // The generator keeps the pointers; the database must be open when GetNextID runs. The
    // handler receives a failure; it may be null (the failure is then only logged).
    CQelIDGenerator(CQelDatabase* pDatabase, const CQelAcsSystemOptions& options, CQelExceptionHandler* pHandler);

    // The next identifier of `idType` (at least `minimum` when that is above 0), or 0 when none
    // could be made: an unknown id type, a database failure, or the 32-bit range used up. A
    // failure goes to the exception handler. The calling connection must not be inside a
    // transaction of its own.
    std::int32_t GetNextID(int idType, std::int32_t minimum = -1);

private:
    CQelDatabase* m_pDatabase;
    CQelExceptionHandler* m_pHandler;
};
