/*
 * Turns an install plan or the check of an installed package into lines of text and shows them in
 * a tree that can be filtered. planRows and installedRows are static and build the content without
 * a window. The constructor then takes that content and adds one tree item per row, in the same
 * order. Filtering hides items and does not remove them, so an item's position in the tree keeps
 * matching its position in content_.rows.
 */
#include "detailswindow.h"

#include "ui_detailswindow.h"

#include "kit/text.h"
#include "lantrix/installer.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace lantrix {

namespace fs = std::filesystem;

namespace {

QString text(std::string_view bytes) {
    return kit::fromBytes(bytes);
}

QString pathText(const fs::path& path) {
    return kit::fromPath(path);
}

// For paths and messages that arrive as bytes in the file system's encoding. The text function
// above is for strings stored in the 8-bit set, so the choice between the two decides whether
// special characters come out right.
QString pathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A package with display text "Ostrel 1.2" reads "Ostrel 1.2 (/mods/o.rmd)", and one without it
// shows the path alone.
QString packageName(const std::string& displayText, const std::string& path) {
    return displayText.empty() ? pathText(path)
                               : text(displayText) + QStringLiteral(" (") + pathText(path) + QLatin1Char(')');
}

// The singular is used for exactly 1, so zero reads "0 lines".
QString count(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

DetailsWindow::DetailsWindow(DetailsContent content, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DetailsWindow>()), content_(std::move(content)) {
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Details: ") + content_.title);
    ui_->summaryText->setText(content_.summary);
    QFont marked = font();
    marked.setBold(true);
    // Reads content_ and not the parameter, which was emptied by the move above.
    for (const DetailsRow& row : content_.rows) {
        auto* item = new QTreeWidgetItem(ui_->rowList, QStringList{row.what, row.path, row.detail});
        if (row.problem)
            for (int column = 0; column < 3; ++column)
                item->setFont(column, marked);
        // The full texts are repeated as tooltips, because a narrow column cuts them off.
        item->setToolTip(1, row.path);
        item->setToolTip(2, row.detail);
    }
    ui_->rowList->header()->setSectionResizeMode(QHeaderView::Interactive);
    ui_->rowList->resizeColumnToContents(0);
    // Gives the path column at least 260 pixels and leaves a wider one alone.
    ui_->rowList->setColumnWidth(1, std::max(ui_->rowList->columnWidth(1), 260));
    connect(ui_->filterEdit, &QLineEdit::textChanged, this, &DetailsWindow::setFilter);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An empty filter hides nothing, but the call is needed to fill in the line count at the
    // start.
    setFilter(QString());
}

DetailsWindow::~DetailsWindow() = default;

// Surrounding blanks and letter case do not matter, and a hit in one of the three columns is
// enough: " DATA " finds "data/x.txt". With 12 rows and 3 hits the count reads "3 of 12 lines",
// while an empty filter gives "12 lines".
void DetailsWindow::setFilter(const QString& filter) {
    const QString wanted = filter.trimmed();
    int shown = 0;
    for (int i = 0; i < ui_->rowList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui_->rowList->topLevelItem(i);
        bool match = wanted.isEmpty();
        for (int column = 0; column < 3 && !match; ++column)
            match = item->text(column).contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!match);
        shown += match ? 1 : 0;
    }
    ui_->countText->setText(
        wanted.isEmpty()
            ? count(static_cast<std::size_t>(shown), "line", "lines")
            : QStringLiteral("%1 of %2 lines").arg(shown).arg(ui_->rowList->topLevelItemCount()));
}

// Uses the tree position as the index into content_.rows. Sorting the tree, or adding items
// without a row, would return the wrong rows or read past the end.
std::vector<DetailsRow> DetailsWindow::shownRows() const {
    std::vector<DetailsRow> rows;
    for (int i = 0; i < ui_->rowList->topLevelItemCount(); ++i)
        if (!ui_->rowList->topLevelItem(i)->isHidden())
            rows.push_back(content_.rows[static_cast<std::size_t>(i)]);
    return rows;
}

DetailsContent DetailsWindow::planRows(const InstallPlan& plan) {
    DetailsContent content;
    content.title = plan.displayText.empty() ? pathText(plan.packagePath) : text(plan.displayText);
    for (const PlannedConflict& conflict : plan.conflicts) {
        // A conflict with the package itself becomes a single row. Other conflicts give a row per
        // path, so a path shared with two packages appears twice, each time naming the other
        // package.
        if (conflict.samePackage) {
            content.rows.push_back({QStringLiteral("installed"), QString(),
                                    QStringLiteral("this package is installed already"), true});
            continue;
        }
        for (const std::string& path : conflict.paths)
            content.rows.push_back(
                {QStringLiteral("conflict"), text(path),
                 QStringLiteral("also changed by ") + packageName(conflict.displayText, conflict.packagePath),
                 true});
    }
    // Added and replaced files count as written, and any record with a backup counts as a backup.
    // One added file, one replaced file and one removed file that exists give 2 files and 2
    // backups.
    std::size_t written = 0;
    std::size_t backups = 0;
    for (const PlannedRecord& r : plan.records) {
        QString detail;
        switch (r.action) {
        case PlannedAction::Add:
            detail = QStringLiteral("new file ") + pathText(r.target);
            ++written;
            break;
        case PlannedAction::Replace:
            // The backup is read without a test, so this relies on the plan giving a backup to
            // each record it marks as a replacement.
            detail = pathText(r.target) + QStringLiteral(", the game's file kept as ") +
                     pathText(r.backup->filename());
            ++written;
            break;
        case PlannedAction::Remove:
            // For a removal the backup is optional: without one the text says that there was no
            // file to remove.
            detail = r.backup
                         ? pathText(r.target) + QStringLiteral(", kept as ") + pathText(r.backup->filename())
                         : pathText(r.target) + QStringLiteral(" (not there: nothing to remove)");
            break;
        case PlannedAction::Run:
            detail = QStringLiteral("runs the program during the install");
            break;
        case PlannedAction::AtUninstall:
            detail = QStringLiteral("nothing now; runs the program at uninstall");
            break;
        }
        backups += r.backup ? 1 : 0;
        content.rows.push_back({text(actionName(r.action)), text(r.record.path), detail, false});
    }
    // These rows leave the path column empty, since a folder to be created has no stored path in
    // the package.
    for (const fs::path& folder : plan.folders)
        content.rows.push_back({QStringLiteral("new folder"), QString(), pathText(folder), false});

    // A conflict explains what else goes wrong (a shared file's backup name is taken), so it is told first.
    if (plan.alreadyInstalled()) {
        content.summary = QStringLiteral("This package is installed already.");
    } else if (!plan.conflicts.empty()) {
        // The summary names the first conflict, while the rows above list them all.
        content.summary =
            QStringLiteral("This package would be refused: it conflicts with %1.")
                .arg(packageName(plan.conflicts.front().displayText, plan.conflicts.front().packagePath));
    } else if (!plan.problem.empty()) {
        content.summary = QStringLiteral("This package would be refused: ") + pathText(plan.problem);
    } else {
        content.summary = QStringLiteral("Installing this package would write %1 and make %2.")
                              .arg(count(written, "file", "files"), count(backups, "backup", "backups"));
    }
    content.summary += QStringLiteral("\n") + pathText(plan.packagePath);
    return content;
}

DetailsContent DetailsWindow::installedRows(const fs::path& gameFolder, const std::string& packagePath) {
    DetailsContent content;
    const Verification verification = verifyInstalled(gameFolder, fs::path(packagePath));
    // With no package to report on, the rows stay empty, the path serves as title and the problem
    // becomes the summary. This return also guards the front() call below.
    if (verification.packages.empty()) {
        content.title = pathText(packagePath);
        content.summary = pathText(verification.problem);
        return content;
    }
    const PackageVerification& package = verification.packages.front();
    content.title = package.displayText.empty() ? pathText(packagePath) : text(package.displayText);
    // What differs from the install comes first.
    std::vector<DetailsRow> same;
    // Rows without a difference wait in a second list that is appended after the loop, so both
    // groups keep the order of the entries.
    for (const VerifiedEntry& e : package.entries) {
        QString detail = pathText(e.target);
        // A missing backup is tested before a changed one, so the text says that it is gone when
        // both are set.
        if (e.backup)
            detail += e.backupMissing ? QStringLiteral(", but the game's file set aside as %1 is gone")
                                            .arg(pathText(e.backup->filename()))
                      : e.backupChanged
                          ? QStringLiteral(", but the game's file set aside as %1 has changed since")
                                .arg(pathText(e.backup->filename()))
                          : QStringLiteral(", the game's file kept as ") + pathText(e.backup->filename());
        QString what = text(entryStateName(e.state));
        // The three checks run in order and a later one overwrites an earlier: a removal whose
        // backup is gone reads "backup missing", not "removed". All three require the entry itself
        // to be as installed. A changed file therefore keeps its own state here, and the trouble
        // with its backup shows in the detail text.
        if (e.state == EntryState::AsInstalled && e.entry.type == kRemovalRecord)
            what = QStringLiteral("removed");
        if (e.backupMissing && e.state == EntryState::AsInstalled)
            what = QStringLiteral("backup missing");
        if (e.backupChanged && e.state == EntryState::AsInstalled)
            what = QStringLiteral("backup changed");
        DetailsRow row{what, text(e.entry.storedPath), detail, e.differs()};
        (row.problem ? content.rows : same).push_back(row);
    }
    content.rows.insert(content.rows.end(), same.begin(), same.end());
    // A problem with the package as a whole takes the place of the count in the summary. Otherwise
    // one difference reads "1 file differs since the install."
    const std::size_t differences = package.differences();
    if (!package.problem.empty())
        content.summary = pathText(package.problem) + QLatin1Char('.');
    else if (differences == 0)
        content.summary = QStringLiteral("Every file is as it was installed.");
    else
        content.summary =
            QStringLiteral("%1 since the install.").arg(count(differences, "file differs", "files differ"));
    content.summary += QStringLiteral("\nInstalled from ") + pathText(packagePath);
    return content;
}

} // namespace lantrix
