#include "Startup.h"

#include <QCoreApplication>
#include <QtGlobal>

#include "Quenvar_Main.h"

namespace quenvar {

void InitializeApplication() { QCoreApplication::setApplicationName(ApplicationTitle); }

void ApplyTestHooks(TFormMain& form) {
    const QByteArray port = qgetenv("QUENVAR_TEST_PORT");
    if (port.isEmpty()) return;
    bool valid = false;
    const int number = port.toInt(&valid);
    if (valid && number > 0 && number < 65536) form.AResolver.Port = number;
}

}  // namespace quenvar
