#pragma once

#include <QWidget>
#include <optional>
#include <string>

namespace kit {
class Prompts;
}

namespace brennor {

// The descriptions tab of the editor form: placed inside the form's frame fraTab4, at its top-left corner,
// covering it. It owns the description list; the form only tells it which level is selected.
class DescriptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionsPage(kit::Prompts& prompts, QWidget* parent = nullptr);
    ~DescriptionsPage() override;

    // The name of the level selected on the form, as read from the building data file (8-bit text), or none
    // when no level is selected. Called on every level selection; refreshes the page's list.
    void setSelectedLevel(std::optional<std::string> levelName);

private:
    kit::Prompts& prompts_;
    std::optional<std::string> levelName_;
};

} // namespace brennor
