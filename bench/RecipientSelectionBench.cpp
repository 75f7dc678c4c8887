// Opening the recipient selection on 20,000 stored e-mail addresses: the time until the dialog is
// shown with its list filled and sorted, beside the CDynamicRecordset read of the same rows alone
// (the same join and filters, every column read), from the same SQLite database in one run.
// The dialog should take at most twice as long as the read.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

#include "BenchInstallation.h"
#include "devices/moxDevice.h"
#include "host/data/DynamicRecordset.h"
#include "host/data/QelDatabase.h"
#include "host/data/SQLStatement.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"
#include "ui/compose/moxRecipientSelectionDialog.h"

namespace {

constexpr int kRecipients = 10000;  // two e-mail addresses each

std::u16string Number(int i) {
    std::u16string text;
    for (const char c : std::to_string(i)) text.push_back(static_cast<char16_t>(c));
    return text;
}

// The database, made once per run and removed at exit; its connect string.
const std::u16string& ConnectString() {
    static const std::u16string connect = [] {
        const std::u16string text = korva::bench::ConnectString(korva::bench::MakeBenchDatabase());
        CQelDatabase db(text);
        db.BeginTrans();
        CWorkstationSet workstations(&db);
        workstations.Open();
        workstations.AddNew();
        workstations.m_ID = 1;
        workstations.m_NAME = u"ALARMSRV";
        workstations.Update();
        CmoxDeviceRecordSet devices(&db);
        devices.Open();
        devices.AddNew();
        devices.m_MOX_DEVICEID = 1;
        devices.m_NAME = u"Mail";
        devices.m_DEVICEID_WORKSTATION = 1;
        devices.m_MOX_DEVICETYPE = moxDeviceEmail;
        devices.SetFieldNull(&devices.m_PASSWORD);
        devices.Update();
        CmoxRecipientRecordSet recipients(&db);
        recipients.Open();
        CmoxRecipientAddressRecordSet addresses(&db);
        addresses.Open();
        for (int i = 1; i <= kRecipients; ++i) {
            recipients.AddNew();
            recipients.m_MOX_RECIPIENTID = i;
            recipients.m_LASTNAME = u"Lastname-\u00e4\u00f6-" + Number((i * 7919) % kRecipients);
            recipients.m_FIRSTNAME = u"Firstname";
            recipients.m_MIDNAME = i % 3 ? u"M" : u"";
            recipients.m_QEL_DBID = 1;
            recipients.Update();
            for (int k = 0; k < 2; ++k) {
                addresses.AddNew();
                addresses.m_MOX_RECIPIENTADDRESSID = 2 * i + k;
                addresses.m_MOX_RECIPIENTID = i;
                addresses.m_ADDRESS = u"person" + Number(2 * i + k) + u"@site.example.com";
                addresses.m_ADDRESSTYPE = moxDeviceEmail;
                addresses.m_MOX_DEVICEID = 1;
                addresses.m_DESCRIPTION = k ? u"Home" : u"Office";
                addresses.Update();
            }
        }
        db.CommitTrans();
        return text;
    }();
    return connect;
}

void BM_DynamicRecordsetRead(benchmark::State& state) {
    CQelDatabase db(ConnectString());
    for (auto _ : state) {
        CDynamicRecordset set(u"MOX_RECIPIENT", &db);
        set.SetupJoin(u"MOX_RECIPIENT", u"MOX_RECIPIENTID", u"MOX_RECIPIENTADDRESS", u"MOX_RECIPIENTID", 0);
        set.AddAllColumnsToSet(u"MOX_RECIPIENT");
        set.AddAllColumnsToSet(u"MOX_RECIPIENTADDRESS");
        set.AddFilterInt(CSQLStatement::ConcatenateTableAndColumn(u"MOX_RECIPIENTADDRESS", u"ADDRESSTYPE"),
                         moxDeviceEmail);
        set.OpenForwardOnly();
        int rows = 0;
        for (; !set.IsEOF(); set.MoveNext()) {
            benchmark::DoNotOptimize(set.GetColDataLong(u"MOX_RECIPIENTADDRESS", u"MOX_RECIPIENTADDRESSID"));
            benchmark::DoNotOptimize(set.GetColDataString(u"MOX_RECIPIENTADDRESS", u"DESCRIPTION"));
            benchmark::DoNotOptimize(set.GetColDataString(u"MOX_RECIPIENTADDRESS", u"ADDRESS"));
            benchmark::DoNotOptimize(set.GetColDataLong(u"MOX_RECIPIENTADDRESS", u"ADDRESSTYPE"));
            benchmark::DoNotOptimize(set.GetColDataString(u"MOX_RECIPIENT", u"LASTNAME"));
            benchmark::DoNotOptimize(set.GetColDataString(u"MOX_RECIPIENT", u"FIRSTNAME"));
            benchmark::DoNotOptimize(set.GetColDataString(u"MOX_RECIPIENT", u"MIDNAME"));
            ++rows;
        }
        set.Close();
        if (rows != 2 * kRecipients) state.SkipWithError("wrong row count");
    }
    state.counters["rows"] = 2 * kRecipients;
}

// The dialog's own read, without widgets: the record-set read plus trimming and preselection.
void BM_SelectionReadAddresses(benchmark::State& state) {
    CmoxSelectRecipientsData data(u"ODBC;" + ConnectString(), {moxAddressEmail}, {}, 1, 1, u"");
    CmoxRecipientSelection selection(data);
    for (auto _ : state) benchmark::DoNotOptimize(selection.ReadAddresses());
    state.counters["rows"] = 2 * kRecipients;
}

void BM_SelectionDialogShown(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    CmoxSelectRecipientsData data(u"ODBC;" + ConnectString(), {moxAddressEmail}, {}, 1, 1, u"");
    // The clock stops when the modal run has shown the dialog; closing and destroying it are not
    // part of the time.
    const auto previous = CQelDialog::SetModalDriver([&state](CQelDialog& shown) {
        QApplication::processEvents();
        benchmark::DoNotOptimize(shown.isVisible());
        state.PauseTiming();
    });
    for (auto _ : state) {
        {
            CmoxRecipientSelectionDialog dialog(data);
            dialog.DoModal();
        }
        state.ResumeTiming();
    }
    CQelDialog::SetModalDriver(previous);
    state.counters["rows"] = 2 * kRecipients;
}

BENCHMARK(BM_DynamicRecordsetRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SelectionReadAddresses)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SelectionDialogShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
