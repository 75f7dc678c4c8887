/*
 * Holds the out-of-line parts of the create-message data: its run-time class registration, and the
 * constructor that copies each argument into its field and leaves the fields it is not given at
 * their in-class defaults.
 */
#include "ui/compose/moxCreateMessageData.h"

// Pairs with DECLARE_DYNAMIC in the class declaration, with CObject named as the base.
IMPLEMENT_DYNAMIC(CmoxCreateMessageData, CObject)

CmoxCreateMessageData::CmoxCreateMessageData(const std::u16string& connectString, const std::u16string& message,
                                             int transThreshold, int maxSize, int priority, int timeout,
                                             QWidget* parentWnd, const std::u16string& title,
                                             const std::u16string& okCaption, const std::u16string& cancelCaption,
                                             int showNumCharacters)
    : m_connectString(connectString),
      m_message(message),
      m_transThreshold(transThreshold),
      m_maxSize(maxSize),
      m_priority(priority),
      m_timeout(timeout),
      m_parentWnd(parentWnd),
      m_title(title),
      m_okCaption(okCaption),
      m_cancelCaption(cancelCaption),
      m_showNumCharacters(showNumCharacters) {}
