#include "host/app/MessageService.h"

#include <mutex>

#include "host/app/Logger.h"

namespace korva::host {
namespace {

class LogMessageService final : public MessageService {
public:
    void ShowError(std::u16string_view text) override {
        CLogger::LogError(u"KorvaError.log", CResult(CLogger::kErrorCode), u"MessageService", 0, std::u16string(text),
                          false);
    }
};

std::mutex g_mutex;
std::shared_ptr<MessageService> g_service;

}  // namespace

std::shared_ptr<MessageService> MessageService::Current() {
    static const auto fallback = std::make_shared<LogMessageService>();
    std::lock_guard lock(g_mutex);
    return g_service ? g_service : fallback;
}

std::shared_ptr<MessageService> MessageService::Install(std::shared_ptr<MessageService> service) {
    std::lock_guard lock(g_mutex);
    std::swap(g_service, service);
    return service;
}

}  // namespace korva::host
