/*
 * Implements the message value type. Copying goes through Copy, which takes every field. Helpers
 * decide whether a message has timed out and split or join its e-mail text.
 */
#include "messages/moxMessage.h"

#include <cmath>

IMPLEMENT_DYNAMIC(CmoxMessage, CObject)

CmoxMessage::CmoxMessage(const CmoxMessage& other) : CObject() { Copy(other); }

// Self-assignment is skipped; otherwise Free runs before Copy overwrites every field.
CmoxMessage& CmoxMessage::operator=(const CmoxMessage& other) {
    if (this != &other) {
        Free();
        Copy(other);
    }
    return *this;
}

CmoxMessage::~CmoxMessage() { Free(); }

void CmoxMessage::Copy(const CmoxMessage& other) {
    m_dataType = other.m_dataType;
    m_description = other.m_description;
    m_priority = other.m_priority;
    m_sentTime = other.m_sentTime;
    m_timeout = other.m_timeout;
    m_data = other.m_data;
    m_recipientAddress = other.m_recipientAddress;
    m_qelDBID = other.m_qelDBID;
}

int CmoxMessage::HasTimedOut() {
    if (m_timeout == 0) return 0;
    // COleDateTimeSpan takes days, so the seconds are divided by 86400: a time-out of 3600 becomes
    // a span of about 0.0417 days.
    const COleDateTimeSpan span(static_cast<double>(m_timeout) / 86400.0);
    const COleDateTime now = COleDateTime::GetCurrentTime();
    if (now.GetStatus() != COleDateTime::valid) return 0;
    const COleDateTime deadline = m_sentTime + span;
    // Compared in whole milliseconds: the sum of two doubles must not make a deadline that falls
    // exactly on the current second look a hair earlier than it.
    const auto millis = [](const COleDateTime& t) { return std::llround(t.GetLinearValue() * 86400000.0); };
    return millis(deadline) < millis(now) ? 1 : 0;
}

void CmoxMessage::SplitEmailData(std::u16string_view data, std::u16string& subject, std::u16string& body) {
    const std::size_t lf = data.find(u'\n');
    if (lf == std::u16string_view::npos) {
        subject.clear();
        body.assign(data);
        return;
    }
    // Example: "Hi\r\nBody" has its line feed at 3, so the subject ends at 2 and is "Hi", and the
    // body is "Body".
    const std::size_t end = lf > 0 && data[lf - 1] == u'\r' ? lf - 1 : lf;
    subject.assign(data.substr(0, end));
    body.assign(data.substr(lf + 1));
}

// Inverse of SplitEmailData when the subject holds no line feed; the reserve fits subject, CR LF
// and body in one allocation.
std::u16string CmoxMessage::JoinEmailData(std::u16string_view subject, std::u16string_view body) {
    std::u16string data;
    data.reserve(subject.size() + 2 + body.size());
    data.append(subject).append(u"\r\n").append(body);
    return data;
}
