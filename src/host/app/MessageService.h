#pragma once
// Where library code sends a message that a person should see. The Qt layer installs a service
// that shows a message box; without a UI the default writes the text to "KorvaError.log" and
// takes the default answer; tests install a MessageRecorder (MessageRecorder.h), which records
// every message and answers from a script, so that no test ever waits on a modal box.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CException;

namespace korva::host {

// The button sets of a message box.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
// Its icon, which tells how serious the message is.
enum class MessageIcon { Information, Question, Warning, Stop };
// The button that ended it; the values are the platform's (IDOK 1, IDCANCEL 2, IDYES 6 ...).
enum class MessageAnswer { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

struct Message {
    std::u16string text;
    std::uint32_t stringId = 0;  // the string the text came from; 0 for a text made otherwise
    MessageButtons buttons = MessageButtons::Ok;
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
    MessageIcon icon = MessageIcon::Stop;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // An error with an OK button.
    virtual void ShowError(std::u16string_view text) = 0;
    // A message box; returns the button that ended it. Services without questions show the
    // text as an error and take the default answer.
    virtual MessageAnswer Show(const Message& message);

    // The installed service (the log-writing default when none was installed).
    static std::shared_ptr<MessageService> Current();
    // Installs a service and returns the previous one (null means the default).
    static std::shared_ptr<MessageService> Install(std::shared_ptr<MessageService> service);
};

// A message box with the text of string `stringId` (its %1 and %2 filled in) through the
// current service.
MessageAnswer ShowMessage(std::uint32_t stringId, MessageButtons buttons = MessageButtons::Ok,
                          MessageAnswer defaultAnswer = MessageAnswer::Ok, MessageIcon icon = MessageIcon::Stop,
                          std::u16string_view insert1 = {}, std::u16string_view insert2 = {});

// The exception's own report to the user: its text in an error box (the database's text for
// a CDBException, under string 60020, which says that the change was not saved).
void ReportError(const CException& exception);

// Installs a service for the lifetime of this object and restores the previous one afterwards.
class ScopedMessageService {
public:
    explicit ScopedMessageService(std::shared_ptr<MessageService> service)
        : m_previous(MessageService::Install(std::move(service))) {}
    ScopedMessageService(const ScopedMessageService&) = delete;
    ScopedMessageService& operator=(const ScopedMessageService&) = delete;
    ~ScopedMessageService() { MessageService::Install(std::move(m_previous)); }

private:
    std::shared_ptr<MessageService> m_previous;
};

}  // namespace korva::host
