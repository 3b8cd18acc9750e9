#pragma once

// "Review changes…": the lines of the building data file that Save will change, before it is saved. Lines
// taken out are shown with "-" and their number in the file on disk, new lines with "+" and their number in
// the file as Save writes it.

#include "brennor/building_edits.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

namespace Ui {
class ReviewChangesDialog;
}

namespace brennor {

class ReviewChangesDialog : public QDialog {
    Q_OBJECT
public:
    // fileName: the file the changes are against (empty: none was opened, every line is new).
    ReviewChangesDialog(const QString& fileName, const std::vector<LineChange>& changes,
                        QWidget* parent = nullptr);
    ~ReviewChangesDialog() override;

    // The text each change is shown as: "-   17  cost  400".
    static QString changeText(const LineChange& change);

signals:
    // "Save…" was pressed; the dialog has closed.
    void saveRequested();

private:
    std::unique_ptr<Ui::ReviewChangesDialog> ui_;
};

} // namespace brennor
