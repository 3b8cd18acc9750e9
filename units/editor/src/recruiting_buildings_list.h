#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

class QLabel;
class QListWidget;

namespace kit::checks {
class RecruitIndex;
}

namespace ostrel {

// "招募此兵种的建筑" (the buildings that recruit this unit): a read-only list of the building levels whose
// recruit lines name the unit shown. It reads the building data file (export_descr_buildings.txt) that lies
// beside the unit file through the cross-file checks, and stays hidden when there is none.
class RecruitingBuildingsList : public QWidget {
    Q_OBJECT

public:
    explicit RecruitingBuildingsList(QWidget* parent = nullptr);
    ~RecruitingBuildingsList() override;

    // Looks for the building data file in the folder of the unit file and reads its recruit lines.
    void setUnitFile(const QString& unitFile);
    // Lists the levels that recruit the unit of this `type`, as "building / level".
    void showUnit(const std::string& unitType);

    QString buildingFile() const { return buildingFile_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QListWidget* list_ = nullptr;
    QString buildingFile_;
    std::unique_ptr<kit::checks::RecruitIndex> index_;
};

} // namespace ostrel
