#pragma once
// The message service of the desktop programs: every message is a modal QMessageBox over the
// active window, with the message's buttons, default button and icon. Programs install it once
// (InstallQtMessageService); tests install a MessageRecorder instead.

#include "host/app/MessageService.h"

namespace korva::ui {

class QtMessageService final : public korva::host::MessageService {
public:
    void ShowError(std::u16string_view text) override;
    korva::host::MessageAnswer Show(const korva::host::Message& message) override;
};

void InstallQtMessageService();

}  // namespace korva::ui
