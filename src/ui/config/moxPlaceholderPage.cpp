/*
 * Builds a config page that shows only a centered, localized not-available message, and keeps the
 * help ID given at construction for GetHelpID.
 */
#include "ui/config/moxPlaceholderPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "host/ui/Controls.h"

namespace {

enum StringId : std::uint32_t { kNotAvailable = 60023 };

}  // namespace

CmoxPlaceholderPage::CmoxPlaceholderPage(unsigned templateId, int helpId)
    : CQelAcConfigPage(templateId), m_helpId(helpId) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(korva::ui::LoadQString(kNotAvailable), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

CmoxPlaceholderPage::~CmoxPlaceholderPage() = default;
