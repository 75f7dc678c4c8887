#pragma once
// What a caller hands to a create-message dialog and reads back after OK: the message text,
// its priority and time-out, the limits and the captions. The dialogs write it only on OK.

#include <string>

#include "base/Object.h"
#include "messages/moxMessage.h"

class QWidget;

class CmoxCreateMessageData : public CObject {
    DECLARE_DYNAMIC(CmoxCreateMessageData)
public:
    CmoxCreateMessageData() = default;
    // The time-threshold fields stay -1 and the data type 0.
    CmoxCreateMessageData(const std::u16string& connectString, const std::u16string& message, int transThreshold,
                          int maxSize, int priority, int timeout, QWidget* parentWnd, const std::u16string& title,
                          const std::u16string& okCaption, const std::u16string& cancelCaption,
                          int showNumCharacters);
    ~CmoxCreateMessageData() override = default;

    // Carried for the caller; the dialogs do not use it.
    std::u16string GetConnectString() const { return m_connectString; }
    void SetConnectString(const std::u16string& connectString) { m_connectString = connectString; }
    // In and out: e-mail messages read subject, CR LF, body.
    const std::u16string& GetMessage() const { return m_message; }
    void SetMessage(const std::u16string& message) { m_message = message; }
    int GetTransThreshold() const { return m_transThreshold; }
    void SetTransThreshold(int threshold) { m_transThreshold = threshold; }
    int GetTransTimeThreshold() const { return m_transTimeThreshold; }
    void SetTransTimeThreshold(int threshold) { m_transTimeThreshold = threshold; }
    int GetTransTimeThresholdType() const { return m_transTimeThresholdType; }
    void SetTransTimeThresholdType(int type) { m_transTimeThresholdType = type; }
    // The character limit of the message; 0 or less means the built-in limits.
    int GetMaxSize() const { return m_maxSize; }
    void SetMaxSize(int maxSize) { m_maxSize = maxSize; }
    int GetPriority() const { return m_priority; }
    void SetPriority(int priority) { m_priority = priority; }
    // Seconds; -1 means no time-out. The dialogs keep whole minutes.
    int GetTimeout() const { return m_timeout; }
    void SetTimeout(int timeout) { m_timeout = timeout; }
    // Not owned.
    QWidget* GetParentWnd() const { return m_parentWnd; }
    void SetParentWnd(QWidget* parentWnd) { m_parentWnd = parentWnd; }
    std::u16string GetTitle() const { return m_title; }
    void SetTitle(const std::u16string& title) { m_title = title; }
    std::u16string GetOKCaption() const { return m_okCaption; }
    void SetOKCaption(const std::u16string& caption) { m_okCaption = caption; }
    std::u16string GetCancelCaption() const { return m_cancelCaption; }
    void SetCancelCaption(const std::u16string& caption) { m_cancelCaption = caption; }
    int GetShowNumCharacters() const { return m_showNumCharacters; }
    void SetShowNumCharacters(int show) { m_showNumCharacters = show; }
    moxDataType GetDataType() const { return m_dataType; }
    void SetDataType(moxDataType dataType) { m_dataType = dataType; }

private:
    std::u16string m_connectString;
    std::u16string m_message;
    int m_transThreshold = -1;
    int m_transTimeThreshold = -1;
    int m_transTimeThresholdType = -1;
    int m_maxSize = -1;
    int m_priority = -1;
    int m_timeout = -1;
    QWidget* m_parentWnd = nullptr;
    std::u16string m_title = u"Create Message";
    std::u16string m_okCaption = u"OK";
    std::u16string m_cancelCaption = u"Cancel";
    int m_showNumCharacters = 1;
    moxDataType m_dataType = moxDataText;
};
