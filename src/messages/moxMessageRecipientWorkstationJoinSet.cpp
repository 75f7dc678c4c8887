/*
 * Reads one row for each recipient address of a stored message, together with the workstation name
 * reached through the address's device and the recipient's names. GetDefaultSQL lists the five
 * tables, AppendJoinFilter supplies the conditions that link them, and DoFieldExchange binds ten
 * columns, each qualified by its table.
 */
#include "messages/moxMessageRecipientWorkstationJoinSet.h"

IMPLEMENT_DYNAMIC(CmoxMessageRecipientWorkstationJoinSet, CMultiFilterRecordset)

CmoxMessageRecipientWorkstationJoinSet::CmoxMessageRecipientWorkstationJoinSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase),
      m_MOX_MESSAGEID(0),
      m_MOX_RECIPIENTADDRESSID(0),
      m_ADDRESSTYPE(0),
      m_MOX_RECIPIENTID(0) {
    // Ten matches the ten RFX calls in DoFieldExchange.
    m_nFields = 10;
    m_bJoin = 1;
}

CmoxMessageRecipientWorkstationJoinSet::~CmoxMessageRecipientWorkstationJoinSet() = default;

std::u16string CmoxMessageRecipientWorkstationJoinSet::GetDefaultConnect() const { return u"ODBC;DSN=Korva;"; }

std::u16string CmoxMessageRecipientWorkstationJoinSet::GetDefaultSQL() const {
    return u"MOX_MESSAGERECIPIENT,MOX_RECIPIENTADDRESS, MOX_DEVICE, WRKSTATION, MOX_RECIPIENT";
}

void CmoxMessageRecipientWorkstationJoinSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    // Names are qualified with their table because MOX_RECIPIENTADDRESSID and MOX_RECIPIENTID each
    // appear in two of the joined tables, as the join condition shows.
    RFX_Long(pFX, u"MOX_MESSAGERECIPIENT.MOX_MESSAGEID", m_MOX_MESSAGEID);
    RFX_Long(pFX, u"MOX_RECIPIENTADDRESS.MOX_RECIPIENTADDRESSID", m_MOX_RECIPIENTADDRESSID);
    RFX_Long(pFX, u"MOX_RECIPIENTADDRESS.ADDRESSTYPE", m_ADDRESSTYPE);
    // Text columns are bound with a maximum length of 255.
    RFX_TextU(pFX, u"MOX_RECIPIENTADDRESS.ADDRESS", m_ADDRESS, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"MOX_RECIPIENTADDRESS.DESCRIPTION", m_DESCRIPTION, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Long(pFX, u"MOX_RECIPIENTADDRESS.MOX_RECIPIENTID", m_MOX_RECIPIENTID);
    RFX_TextU(pFX, u"WRKSTATION.NAME", m_WRKSTATION_NAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"MOX_RECIPIENT.LASTNAME", m_LASTNAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"MOX_RECIPIENT.FIRSTNAME", m_FIRSTNAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"MOX_RECIPIENT.MIDNAME", m_MIDNAME, 255, SQL_VARCHAR_TYPE, 0);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CmoxMessageRecipientWorkstationJoinSet::SetMessageIDFilter(std::int32_t messageID, int compOperator) {
    // Qualified like the bound columns; compOperator defaults to paramEqual.
    AddFilterLong(u"MOX_MESSAGERECIPIENT.MOX_MESSAGEID", messageID, compOperator, filterAnd);
}

void CmoxMessageRecipientWorkstationJoinSet::AppendJoinFilter() {
    // Chains the tables: each message-recipient row links to its address, the address to its
    // device, the device to its workstation, and the address to its recipient. Because these are
    // plain equalities, an address without a matching device, workstation or recipient yields no
    // row.
    AppendJoinCondition(u"(MOX_MESSAGERECIPIENT.MOX_RECIPIENTADDRESSID = MOX_RECIPIENTADDRESS.MOX_RECIPIENTADDRESSID AND "
        u"MOX_RECIPIENTADDRESS.MOX_DEVICEID=MOX_DEVICE.MOX_DEVICEID AND "
        u"MOX_DEVICE.DEVICEID_WORKSTATION=WRKSTATION.ID AND "
        u"MOX_RECIPIENTADDRESS.MOX_RECIPIENTID = MOX_RECIPIENT.MOX_RECIPIENTID)");
}
