/*
 * Hands out the next identifier of an id type. Inside one database transaction it reads the type's
 * counter in QEL_IDCOUNTER and the table's largest key, then writes the larger of the two plus one
 * back as the new counter. kIdTables links each supported id type to the constant query for its
 * table's largest key. Every failure, from an unknown type to a failing statement, is rolled back
 * and passed to an exception handler, and GetNextID then returns 0.
 */
#include "host/data/QelIDGenerator.h"

#include <algorithm>
#include <limits>

#include "base/Format.h"
#include "host/app/QelExceptionHandler.h"
#include "host/data/Odbc.h"
#include "host/data/QelDatabase.h"

namespace {

struct IdTable {
    int idType;
    const char16_t* maxKeyQuery;  // constant SQL per table
};

// An id type absent here makes GetNextID raise CInvalidArgException and return 0.
constexpr IdTable kIdTables[] = {
    {18, u"SELECT MAX(ID) FROM WRKSTATION"},
    {58, u"SELECT MAX(MOX_DEVICEID) FROM MOX_DEVICE"},
    {59, u"SELECT MAX(MOX_RECIPIENTID) FROM MOX_RECIPIENT"},
    {60, u"SELECT MAX(MOX_RECIPIENTADDRESSID) FROM MOX_RECIPIENTADDRESS"},
    {61, u"SELECT MAX(MOX_MESSAGEID) FROM MOX_MESSAGE"},
};

// Returns the first column of the first row, or 0 when there is no row or the value is NULL (no
// counter row yet, or MAX over an empty table). It closes the statement so the statement can be
// reused.
std::int64_t QueryNumber(korva::host::data::odbc::Statement& statement, const char16_t* sql,
                         const std::vector<korva::host::data::odbc::Param>& params) {
    statement.Execute(sql, params);
    const std::int64_t value = statement.Fetch() ? statement.GetLong(1).value_or(0) : 0;
    statement.Close();
    return value;
}

}  // namespace

CQelIDGenerator::CQelIDGenerator(CQelDatabase* pDatabase, const CQelAcsSystemOptions& /*options*/,
                                 CQelExceptionHandler* pHandler)
    : m_pDatabase(pDatabase), m_pHandler(pHandler) {}

std::int32_t CQelIDGenerator::GetNextID(int idType, std::int32_t minimum) {
    using korva::host::data::odbc::Param;
    // Without a handler of its own, a local default handler takes the failure.
    CQelExceptionHandler fallback;
    CQelExceptionHandler& handler = m_pHandler != nullptr ? *m_pHandler : fallback;
    const auto table = std::find_if(std::begin(kIdTables), std::end(kIdTables),
                                    [idType](const IdTable& t) { return t.idType == idType; });
    try {
        if (table == std::end(kIdTables))
            throw CInvalidArgException(korva::base::Format(u"no identifiers for id type %d", idType));
        if (m_pDatabase == nullptr || !m_pDatabase->IsOpen())
            throw CDBException(u"HY010", u"the identifier generator's database is not open");
        m_pDatabase->BeginTrans();
        try {
            korva::host::data::odbc::Statement statement(static_cast<SQLHDBC>(m_pDatabase->GetConnectionHandle()));
            // Takes the counter row's lock on PostgreSQL (SQLite holds the write lock already), so
            // what follows sees every identifier handed out before.
            statement.Execute(u"UPDATE QEL_IDCOUNTER SET LASTID = LASTID WHERE IDTYPE = ?", {Param::Long(idType)});
            // Whether the counter row exists decides below between UPDATE and INSERT.
            const bool counterExists = statement.RowCount() > 0;
            statement.Close();
            const std::int64_t last =
                QueryNumber(statement, u"SELECT LASTID FROM QEL_IDCOUNTER WHERE IDTYPE = ?", {Param::Long(idType)});
            const std::int64_t largestKey = QueryNumber(statement, table->maxKeyQuery, {});
            // Counter 41, largest key 57, minimum -1: max(41, 57, -2) + 1 = 58; with minimum 100
            // the result is max(41, 57, 99) + 1 = 100. The sum is made in 64 bits, so the range
            // check below sees a value past INT32_MAX instead of a wrapped one.
            const std::int64_t next = std::max({last, largestKey, static_cast<std::int64_t>(minimum) - 1}) + 1;
            if (next > std::numeric_limits<std::int32_t>::max())
                throw CDBException(u"22003", korva::base::Format(u"the identifiers of id type %d are used up", idType));
            statement.Execute(counterExists ? u"UPDATE QEL_IDCOUNTER SET LASTID = ? WHERE IDTYPE = ?"
                                            : u"INSERT INTO QEL_IDCOUNTER (LASTID, IDTYPE) VALUES (?, ?)",
                              {Param::Long(static_cast<std::int32_t>(next)), Param::Long(idType)});
            m_pDatabase->CommitTrans();
            return static_cast<std::int32_t>(next);
        } catch (...) {
            m_pDatabase->Rollback();
            throw;
        }
    } catch (const std::exception& e) {
        handler.HandleException(e, u"QelIDGenerator", __LINE__);
        // 0 is the failure value that callers must check.
        return 0;
    }
}
