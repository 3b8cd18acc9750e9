#include "recruiting_buildings_list.h"

#include "kit/checks.h"
#include "kit/recruit_references.h"
#include "kit/text.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QWheelEvent>

namespace ostrel {

RecruitingBuildingsList::RecruitingBuildingsList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recruitingBuildings"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(QStringLiteral("招募此兵种的建筑:"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("recruitingBuildingsList"));
    label_->setBuddy(list_);
    // One row of items side by side. The strip has no room for a scroll bar: the mouse wheel scrolls the row
    // sideways, and the tool tip lists every item.
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(false);
    list_->setSpacing(1);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->installEventFilter(this);
    // Read-only: nothing to edit or select, and no stop in the window's tab order.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(label_);
    layout->addWidget(list_, 1);
    hide();
}

RecruitingBuildingsList::~RecruitingBuildingsList() = default;

bool RecruitingBuildingsList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        QScrollBar* bar = list_->horizontalScrollBar();
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RecruitingBuildingsList::setUnitFile(const QString& unitFile) {
    index_.reset();
    buildingFile_.clear();
    list_->clear();
    const std::filesystem::path buildingFile = kit::checks::findDataFile(
        kit::toPath(QFileInfo(unitFile).absolutePath()), kit::checks::kBuildingDataFile);
    kit::checks::RecruitIndexRead read;
    if (!buildingFile.empty())
        read = kit::checks::readRecruitIndex(buildingFile);
    if (!read.read) {
        hide();
        return;
    }
    buildingFile_ = kit::fromPath(buildingFile);
    index_ = std::make_unique<kit::checks::RecruitIndex>(std::move(read.index));
    setToolTip(buildingFile_);
    show();
}

void RecruitingBuildingsList::showUnit(const std::string& unitType) {
    list_->clear();
    if (!index_)
        return;
    QStringList lines;
    for (const kit::checks::RecruitingLevel& level : index_->levelsRecruiting(unitType)) {
        const QString item =
            kit::fromBytes(level.building) + QStringLiteral(" / ") + kit::fromBytes(level.level);
        auto* entry = new QListWidgetItem(item, list_);
        // A gap after each item, which the row's height has no room for as spacing.
        entry->setSizeHint(
            QSize(list_->fontMetrics().horizontalAdvance(item) + 16, list_->fontMetrics().height()));
        lines << item;
    }
    list_->setToolTip(lines.join(QLatin1Char('\n')));
}

} // namespace ostrel
