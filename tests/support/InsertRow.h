#pragma once
// Test set-up that writes rows straight through the library's record sets.

class CQelDatabase;

namespace korva::test {

// Writes one new row through a `RecordSet` on `db`: `fill` sets its fields.
//
//     InsertRow<CWorkstationSet>(db, [&](CWorkstationSet& set) { set.m_ID = 1; set.m_NAME = u"WS"; });
template <class RecordSet, class Fill>
void InsertRow(CQelDatabase& db, Fill&& fill) {
    RecordSet set(&db);
    set.Open();
    set.AddNew();
    fill(set);
    set.Update();
}

}  // namespace korva::test
