#include "brennor/review_changes_dialog.h"

#include "kit/text.h"
#include "ui_reviewchangesdialog.h"

#include <QFontDatabase>
#include <algorithm>

namespace brennor {

QString ReviewChangesDialog::changeText(const LineChange& change) {
    return QStringLiteral("%1 %2  %3")
        .arg(change.kind == LineChange::Kind::Added ? QLatin1Char('+') : QLatin1Char('-'))
        .arg(change.lineNumber, 6)
        .arg(kit::fromBytes(change.text));
}

ReviewChangesDialog::ReviewChangesDialog(const QString& fileName, const std::vector<LineChange>& changes,
                                         QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ReviewChangesDialog>()) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("dlgReview"));
    ui_->txtChanges->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QString file = fileName.isEmpty() ? QStringLiteral("the new file") : fileName;
    if (changes.empty()) {
        ui_->lblSummary->setText(QStringLiteral("Save writes %1 as it is: no line changes.").arg(file));
    } else {
        ui_->lblSummary->setText(
            QStringLiteral(
                "Save changes these lines of %1: %2 taken out (-, numbered as on disk), %3 new (+, "
                "numbered as written).")
                .arg(file)
                .arg(std::count_if(changes.begin(), changes.end(),
                                   [](const LineChange& c) { return c.kind == LineChange::Kind::Removed; }))
                .arg(std::count_if(changes.begin(), changes.end(),
                                   [](const LineChange& c) { return c.kind == LineChange::Kind::Added; })));
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(changes.size()));
    for (const LineChange& change : changes)
        lines << changeText(change);
    ui_->txtChanges->setPlainText(lines.join(QLatin1Char('\n')));
    connect(ui_->btnReviewClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->btnReviewSave, &QPushButton::clicked, this, [this] {
        accept();
        emit saveRequested();
    });
}

ReviewChangesDialog::~ReviewChangesDialog() = default;

} // namespace brennor
