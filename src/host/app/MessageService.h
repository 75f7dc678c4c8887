#pragma once
// Where library code sends an error that a person should see. The Qt layer installs a service
// that shows a message box; without a UI the default writes the text to "KorvaError.log"; tests
// install a recorder.

#include <memory>
#include <string>
#include <string_view>

namespace korva::host {

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual void ShowError(std::u16string_view text) = 0;

    // The installed service (the log-writing default when none was installed).
    static std::shared_ptr<MessageService> Current();
    // Installs a service and returns the previous one (null means the default).
    static std::shared_ptr<MessageService> Install(std::shared_ptr<MessageService> service);
};

}  // namespace korva::host
