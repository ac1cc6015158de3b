#include "Startup.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace quenvar {

void InitializeApplication() { QCoreApplication::setApplicationName(ApplicationTitle); }

bool DisplayAvailable() {
    // A chosen platform (offscreen, vnc, ...) brings its own display.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable)) return true;
    }
    return false;
}

}  // namespace quenvar
