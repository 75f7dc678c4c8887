#pragma once
// What the configuration pages and their command-line twins share about writing rows: one
// transaction per operation, and the answer whether a row belongs to this installation (QEL_DBID),
// which they ask once per row and remember.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "host/app/QelApp.h"
#include "host/data/MultiFilterRecordset.h"
#include "host/data/QelDatabase.h"

namespace korva::host::data {

// Runs `work` inside one transaction on `db`: committed when it returns, rolled back when it
// throws (the exception passes on). Identifiers must be generated before, since the identifier
// generator needs a connection outside a transaction.
template <class Work>
void RunInTransaction(CQelDatabase& db, Work&& work) {
    db.BeginTrans();
    try {
        work();
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

// Writes the audit entry of a change inside the change's transaction. An entry that cannot be
// written fails the change (CDBException), so no change stays unaudited.
inline void AuditInTransaction(korva::UserTranOperation::UserTransactionOperation operation,
                               korva::UserTranObject::UserTransactionObject object, const std::u16string& text) {
    if (!CQelApp::GetApp()->LogTransToDB(operation, object, text))
        throw CDBException(u"HY000", u"The audit entry could not be written; the change was undone.");
}

// Whether row `id` of `Set` (a set with SetIDFilter and m_QEL_DBID) belongs to installation
// `qelDBID`. A row that no longer exists answers true: there is nothing of another installation
// to protect, and the write that follows finds no row.
template <class Set>
bool BelongsToInstallation(CQelDatabase* db, std::int32_t id, std::int32_t qelDBID) {
    Set rows(db);
    rows.SetIDFilter(id, CMultiFilterRecordset::paramEqual);
    rows.Open(-1, nullptr, 0);
    const bool belongs = rows.IsEOF() || rows.m_QEL_DBID == qelDBID;
    rows.Close();
    return belongs;
}

// Answers per row identifier, each computed once and kept for the cache's life (a page asks on
// every selection change).
class AnswerCache {
public:
    template <class Ask>
    bool Get(std::int32_t id, Ask&& ask) {
        if (const auto it = m_answers.find(id); it != m_answers.end()) return it->second;
        const bool answer = ask();
        m_answers.emplace(id, answer);
        return answer;
    }
    std::size_t Size() const noexcept { return m_answers.size(); }

private:
    std::unordered_map<std::int32_t, bool> m_answers;
};

}  // namespace korva::host::data
