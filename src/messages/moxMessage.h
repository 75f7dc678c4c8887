#pragma once
// One notification: a text addressed to one recipient address, with a priority, the moment from
// which its time-out runs and the time-out itself. A plain value object: it copies deeply and
// takes no lock.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Object.h"
#include "base/OleDateTime.h"
#include "recipients/moxRecipientAddress.h"

// The kind of a message's data. 0 is what the composition dialogs report for a typed message;
// other values belong to the owning server.
enum moxDataType : int {
    moxDataText = 0,
};

class CmoxMessage : public CObject {
    DECLARE_DYNAMIC(CmoxMessage)
public:
    CmoxMessage() = default;
    CmoxMessage(const CmoxMessage& other);
    CmoxMessage& operator=(const CmoxMessage& other);
    ~CmoxMessage() override;

    std::u16string GetDescription() const { return m_description; }
    void SetDescription(const std::u16string& description) { m_description = description; }
    CmoxRecipientAddress GetRecipientAddress() const { return m_recipientAddress; }
    void SetRecipientAddress(const CmoxRecipientAddress& address) { m_recipientAddress = address; }
    moxDataType GetDataType() const { return m_dataType; }
    void SetDataType(moxDataType dataType) { m_dataType = dataType; }
    // For e-mail: the subject, CR LF, and the body.
    const std::u16string& GetData() const { return m_data; }
    void SetData(const std::u16string& data) { m_data = data; }
    COleDateTime GetSentTime() const { return m_sentTime; }
    void SetSentTime(const COleDateTime& sentTime) { m_sentTime = sentTime; }
    // Seconds after the sent time during which the message may be delivered; 0 means forever.
    std::uint32_t GetTimeout() const { return m_timeout; }
    void SetTimeout(std::uint32_t seconds) { m_timeout = seconds; }
    // Larger is more urgent.
    std::uint32_t GetPriority() const { return m_priority; }
    void SetPriority(std::uint32_t priority) { m_priority = priority; }
    // The QEL_DBID of the installation the message belongs to.
    std::int32_t QelDBID() const { return m_qelDBID; }
    void SetQelDBID(std::int32_t qelDBID) { m_qelDBID = qelDBID; }

    // 1 when the sent time plus the time-out lies strictly before the current second, 0 otherwise
    // (also when the time-out is 0 or the clock cannot be read).
    int HasTimedOut();

    // E-mail data: the subject, CR LF and the body. Split cuts at the first line feed and drops
    // the character before it only when that is a CR, so a subject ended by a bare LF stays whole;
    // without a line feed the subject is empty and the body is all of the data.
    static void SplitEmailData(std::u16string_view data, std::u16string& subject, std::u16string& body);
    static std::u16string JoinEmailData(std::u16string_view subject, std::u16string_view body);

private:
    void Copy(const CmoxMessage& other);
    void Free() {}

    std::u16string m_description;
    CmoxRecipientAddress m_recipientAddress;
    moxDataType m_dataType = moxDataText;
    std::u16string m_data;
    COleDateTime m_sentTime;
    std::uint32_t m_timeout = 0;
    std::uint32_t m_priority = 0;
    std::int32_t m_qelDBID = 0;
};
