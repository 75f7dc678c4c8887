// Reading 10,000 recipients: through CmoxRecipientRecordSet (unixODBC and the SQLite ODBC
// driver) and directly through the sqlite3 C API, from the same database file in the same run.
// Both read every column of every row, in key order, into wide strings and integers.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "BenchInstallation.h"
#include "host/data/OdbcSetup.h"
#include "host/data/QelDatabase.h"
#include "host/data/Schema.h"
#include "recipients/moxRecipientRecordSet.h"

namespace {

namespace fs = std::filesystem;
// Both the number of rows written and the count each read must find; a different count skips the
// benchmark.
constexpr int kRecipients = 10000;

// The database with 10,000 recipients, made once per run and removed at exit.
const fs::path& DatabaseFile() {
    // Runs once, on the first call, so both benchmarks read the same file and the writing is never
    // timed.
    static const fs::path file = [] {
        const fs::path databaseFile = korva::bench::MakeBenchDatabase();
        CQelDatabase db(korva::bench::ConnectString(databaseFile));
        // All 10,000 inserts go into one transaction that is committed once at the end.
        db.BeginTrans();
        CmoxRecipientRecordSet set(&db);
        set.Open();
        for (int i = 1; i <= kRecipients; ++i) {
            set.AddNew();
            set.m_MOX_RECIPIENTID = i;
            // The last letter cycles through the alphabet: i = 1 gives B, i = 25 gives Z, i = 26
            // gives A.
            set.m_LASTNAME = u"Lastname-\u00e4\u00f6-" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
            set.m_FIRSTNAME = u"Firstname";
            // Every third recipient (i = 3, 6, 9, ...) gets an empty middle name, so empty strings
            // are read as well.
            set.m_MIDNAME = i % 3 ? u"M" : u"";
            set.m_QEL_DBID = 1;
            set.Update();
        }
        set.Close();
        db.CommitTrans();
        return databaseFile;
    }();
    return file;
}

struct Row {
    std::int32_t id = 0;
    std::u16string last, first, mid;
    int qelDbId = 0;
};

void BM_RecipientRecordSet(benchmark::State& state) {
    korva::host::data::DataSource source;
    source.file = DatabaseFile();
    // One connection for the whole benchmark; each iteration opens and walks a new record set on
    // it.
    CQelDatabase db(korva::host::data::DriverConnectString(source));
    for (auto _ : state) {
        CmoxRecipientRecordSet set(&db);
        set.Open();
        Row row;
        int rows = 0;
        for (; !set.IsEOF(); set.MoveNext()) {
            row.id = set.m_MOX_RECIPIENTID;
            row.last = set.m_LASTNAME;
            row.first = set.m_FIRSTNAME;
            row.mid = set.m_MIDNAME;
            row.qelDbId = set.m_QEL_DBID;
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        // A wrong count marks the run as failed instead of reporting a time for a partial read.
        if (rows != kRecipients) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRecipients);
}
BENCHMARK(BM_RecipientRecordSet)->Unit(benchmark::kMillisecond);

// sqlite3_column_bytes16 is called after sqlite3_column_text16 and gives bytes, so halving it
// gives char16_t units; a NULL column yields an empty string.
std::u16string Text16(sqlite3_stmt* statement, int column) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
    return text ? std::u16string(text, static_cast<std::size_t>(sqlite3_column_bytes16(statement, column)) / 2)
                : std::u16string();
}

void BM_Sqlite3Direct(benchmark::State& state) {
    sqlite3* db = nullptr;
    // Opened read-only, once, outside the timed loop, like the record set's connection.
    if (sqlite3_open_v2(DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        return;
    }
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        // Prepared anew in each iteration, so its cost is timed as opening the record set is;
        // ORDER BY gives the same key order.
        sqlite3_prepare_v2(db,
                           "SELECT MOX_RECIPIENTID, LASTNAME, FIRSTNAME, MIDNAME, QEL_DBID FROM MOX_RECIPIENT "
                           "ORDER BY MOX_RECIPIENTID",
                           -1, &statement, nullptr);
        Row row;
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            row.id = sqlite3_column_int(statement, 0);
            row.last = Text16(statement, 1);
            row.first = Text16(statement, 2);
            row.mid = Text16(statement, 3);
            row.qelDbId = sqlite3_column_int(statement, 4);
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        // Finalized in each iteration so no statement outlives its pass.
        sqlite3_finalize(statement);
        if (rows != kRecipients) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRecipients);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite3Direct)->Unit(benchmark::kMillisecond);

}  // namespace
