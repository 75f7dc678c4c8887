#pragma once
// Runs a composition dialog modally in a test: `act` works on the shown dialog (after its
// OnInitDialog) and ends it or leaves it to end with Cancel; a recipient selection opened from
// it meanwhile is handed to `select`.

#include <functional>

#include "support/UiTest.h"
#include "ui/compose/moxRecipientSelectionDialog.h"

namespace korva::test {

inline int RunDialog(CQelDialog& dialog, const std::function<void(CQelDialog&)>& act,
                     const std::function<void(CQelDialog&)>& select = {}) {
    ScopedModalDriver driver([&](CQelDialog& shown) {
        if (shown.GetTemplateID() == CmoxRecipientSelectionDialog::kTemplate && &shown != &dialog) {
            if (select) select(shown);
        } else {
            act(shown);
        }
    });
    return dialog.DoModal();
}

}  // namespace korva::test
