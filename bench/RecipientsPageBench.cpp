// The recipients page on a large site: 10,000 recipients with 20,000 addresses. Measures the
// page's start (OnInitDialog: the list read and filled) beside reading the same rows through
// CmoxRecipientRecordSet alone, in the same run, and the heap the started page holds (counter
// "page_MiB"). Target: the page at most twice the bare read, below 50 MiB.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <memory>
#include <string>

#include "BenchInstallation.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/QelDatabase.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"
#include "ui/config/moxRecipientsPage.h"

namespace {

constexpr int kRecipients = 10000;
constexpr int kInstallation = 1;

// The site's database, made once per run and removed at exit.
CQelDatabase& Database() {
    static CQelDatabase* db = [] {
        auto* database = new CQelDatabase(korva::bench::ConnectString(korva::bench::MakeBenchDatabase()));
        database->BeginTrans();
        CmoxRecipientRecordSet recipients(database);
        recipients.Open();
        CmoxRecipientAddressRecordSet addresses(database);
        addresses.Open();
        for (int i = 1; i <= kRecipients; ++i) {
            recipients.AddNew();
            recipients.m_MOX_RECIPIENTID = i;
            recipients.m_LASTNAME = u"Lastname-" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                    korva::base::FromUtf8(std::to_string(i));
            recipients.m_FIRSTNAME = u"Firstname";
            recipients.m_MIDNAME = i % 3 ? u"M" : u"";
            recipients.m_QEL_DBID = kInstallation;
            recipients.Update();
            for (int a = 0; a < 2; ++a) {
                addresses.AddNew();
                addresses.m_MOX_RECIPIENTADDRESSID = 2 * i + a;
                addresses.m_MOX_RECIPIENTID = i;
                addresses.m_ADDRESS = a ? u"5551234" : u"someone@example.com";
                addresses.m_ADDRESSTYPE = a ? 2 : 3;
                addresses.m_DESCRIPTION = a ? u"Pager" : u"E-mail";
                addresses.Update();
            }
        }
        recipients.Close();
        addresses.Close();
        database->CommitTrans();
        CQelApp::GetApp()->SetAppDatabase(database);
        return database;
    }();
    return *db;
}

QApplication& Application() {
    static int argc = 1;
    static char name[] = "bench_recipients_page";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

// The heap in use, in MiB.
double HeapMiB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

void BM_RecipientRecordSetAlone(benchmark::State& state) {
    CQelDatabase& db = Database();
    for (auto _ : state) {
        CmoxRecipientRecordSet set(&db);
        set.Open();
        int rows = 0;
        for (; !set.IsEOF(); set.MoveNext()) {
            benchmark::DoNotOptimize(set.m_LASTNAME);
            ++rows;
        }
        if (rows != kRecipients) state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRecipients);
}
BENCHMARK(BM_RecipientRecordSetAlone)->Unit(benchmark::kMillisecond);

void BM_RecipientsPageInit(benchmark::State& state) {
    Application();
    CQelDatabase& db = Database();
    CAcsUser user(u"bench", &db, CQelAcsSystemOptions(kInstallation), CAcsUser::ConfigurationPermissions());
    double heap = 0;
    for (auto _ : state) {
        const double before = HeapMiB();
        auto page = std::make_unique<CmoxRecipientsPage>();
        page->SetUser(&user);
        if (!page->Initialize()) state.SkipWithError("the page did not start");
        state.PauseTiming();
        heap = std::max(heap, HeapMiB() - before);
        page.reset();
        state.ResumeTiming();
    }
    // The heap the started page holds (its list, rows and caches).
    state.counters["page_MiB"] = heap;
    state.SetItemsProcessed(state.iterations() * kRecipients);
}
BENCHMARK(BM_RecipientsPageInit)->Unit(benchmark::kMillisecond);

}  // namespace
