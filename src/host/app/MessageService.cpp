/*
 * Routes user-facing messages through one process-wide service held in a shared pointer under a
 * mutex, falling back to a service that only writes the log. ShowMessage formats a resource string
 * and ReportError turns an exception into a message. Both look up the current service on each
 * call, so an Install made in between takes effect at once.
 */
#include "host/app/MessageService.h"

#include <mutex>

#include "MOXResources.h"
#include "base/Exception.h"
#include "host/app/Logger.h"
#include "host/data/DBException.h"

namespace korva::host {
namespace {

constexpr std::uint32_t kDatabaseErrorText = 60020;

class LogMessageService final : public MessageService {
public:
    void ShowError(std::u16string_view text) override {
        // notifyUser is false because handing the text to the message service could lead back into
        // this same fallback.
        CLogger::LogError(u"KorvaError.log", CResult(CLogger::kErrorCode), u"MessageService", 0, std::u16string(text),
                          false);
    }
};

std::mutex g_mutex;
std::shared_ptr<MessageService> g_service;

}  // namespace

MessageAnswer MessageService::Show(const Message& message) {
    ShowError(message.text);
    return message.defaultAnswer;
}

std::shared_ptr<MessageService> MessageService::Current() {
    static const auto fallback = std::make_shared<LogMessageService>();
    std::lock_guard lock(g_mutex);
    // A copy is returned under the lock, so the caller keeps its service alive even if another
    // thread installs a new one meanwhile.
    return g_service ? g_service : fallback;
}

std::shared_ptr<MessageService> MessageService::Install(std::shared_ptr<MessageService> service) {
    std::lock_guard lock(g_mutex);
    std::swap(g_service, service);
    return service;
}

MessageAnswer ShowMessage(std::uint32_t stringId, MessageButtons buttons, MessageAnswer defaultAnswer, MessageIcon icon,
                          std::u16string_view insert1, std::u16string_view insert2) {
    return MessageService::Current()->Show(
        Message{korva::resources::FormatString(stringId, insert1, insert2), stringId, buttons, defaultAnswer, icon});
}

void ReportError(const CException& exception) {
    std::u16string text;
    if (!exception.GetErrorMessage(text)) text = u"?";
    if (dynamic_cast<const CDBException*>(&exception) != nullptr) {
        ShowMessage(kDatabaseErrorText, MessageButtons::Ok, MessageAnswer::Ok, MessageIcon::Stop, text);
        return;
    }
    MessageService::Current()->Show(Message{text});
}

}  // namespace korva::host
