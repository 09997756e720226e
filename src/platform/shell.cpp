#include "platform/shell.h"

#include <QtGlobal>

namespace {
Shell* g_shell = nullptr;
}

Shell& Shell::instance() {
    Q_ASSERT_X(g_shell, "Shell::instance", "no Shell implementation installed");
    return *g_shell;
}

void Shell::setInstance(Shell* shell) {
    g_shell = shell;
}
