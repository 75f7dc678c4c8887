#include "ui/config/moxRecipientsPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "host/ui/Controls.h"

IMPLEMENT_DYNCREATE(CmoxRecipientsPage, CQelAcConfigPage)

namespace {

enum : unsigned { kTemplate = 27380 };
enum StringId : std::uint32_t { kNotAvailable = 60023 };

}  // namespace

CmoxRecipientsPage::CmoxRecipientsPage() : CQelAcConfigPage(kTemplate) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(korva::ui::LoadQString(kNotAvailable), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

CmoxRecipientsPage::~CmoxRecipientsPage() = default;
