#include "Startup.h"

#include <QCoreApplication>
#include <QtGlobal>

#include "Quenvar_Main.h"

namespace quenvar {

void InitializeApplication() { QCoreApplication::setApplicationName(ApplicationTitle); }

bool DisplayAvailable() {
    // A chosen platform (offscreen, vnc, ...) brings its own display.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable)) return true;
    }
    return false;
}

void ApplyTestHooks(TFormMain& form) {
    const QByteArray port = qgetenv("QUENVAR_TEST_PORT");
    if (port.isEmpty()) return;
    bool valid = false;
    const int number = port.toInt(&valid);
    if (valid && number > 0 && number < 65536) form.AResolver.Port = number;
}

}  // namespace quenvar
