#pragma once
// "Details": what a package does or did, one line per path, in a list the user can filter. For an available
// package it is the plan of installing it, conflicts first; for the installed one its files and whether each
// is still as it was installed.

#include "lantrix/inspection.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class DetailsWindow;
}

namespace lantrix {

struct DetailsRow {
    QString what;         // the action or state, e.g. "replace", "conflict", "changed"
    QString path;         // the stored path
    QString detail;       // where it goes, its backup, the package it conflicts with
    bool problem = false; // a conflict or a difference: shown first and marked
};

struct DetailsContent {
    QString title;   // the package's display text
    QString summary; // one or two sentences above the list
    std::vector<DetailsRow> rows;
};

class DetailsWindow : public QDialog {
    Q_OBJECT
public:
    explicit DetailsWindow(DetailsContent content, QWidget* parent = nullptr);
    ~DetailsWindow() override;

    // The plan of installing a package: conflicts first, then each record in table order, then the folders
    // the install would create.
    static DetailsContent planRows(const InstallPlan& plan);
    // The installed package's files as its install record holds them, each with whether it is still as
    // installed; what differs first.
    static DetailsContent installedRows(const std::filesystem::path& gameFolder,
                                        const std::string& packagePath);

    // Shows only the rows whose texts hold the filter (ignoring case); an empty filter shows all.
    void setFilter(const QString& filter);
    // The rows shown now, in order.
    std::vector<DetailsRow> shownRows() const;

private:
    std::unique_ptr<Ui::DetailsWindow> ui_;
    DetailsContent content_;
};

} // namespace lantrix
