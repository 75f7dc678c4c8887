#include "ui/config/moxPagingDevicesPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "host/ui/Controls.h"

IMPLEMENT_DYNCREATE(CmoxPagingDevicesPage, CQelAcConfigPage)

namespace {

enum : unsigned { kTemplate = 27336 };
enum StringId : std::uint32_t { kNotAvailable = 60023 };

}  // namespace

CmoxPagingDevicesPage::CmoxPagingDevicesPage() : CQelAcConfigPage(kTemplate) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(korva::ui::LoadQString(kNotAvailable), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

CmoxPagingDevicesPage::~CmoxPagingDevicesPage() = default;
