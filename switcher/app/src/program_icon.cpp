#include "program_icon.h"

// The resources live in a static library: make sure they are registered before the first use.
static void initLantrixResources() {
    Q_INIT_RESOURCE(lantrix);
}

namespace lantrix {

QIcon programIcon() {
    static const bool registered = (initLantrixResources(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/lantrix/lantrix.png"));
}

} // namespace lantrix
