#include "brennor/descriptions_page.h"

#include "kit/prompts.h"

namespace brennor {

DescriptionsPage::DescriptionsPage(kit::Prompts& prompts, QWidget* parent) : QWidget(parent), prompts_(prompts) {}

DescriptionsPage::~DescriptionsPage() = default;

void DescriptionsPage::setSelectedLevel(std::optional<std::string> levelName) { levelName_ = std::move(levelName); }

} // namespace brennor
