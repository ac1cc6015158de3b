// Starts the lookup window and runs until it is closed.

#include <QApplication>

#include "Quenvar_Main.h"
#include "Startup.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    quenvar::InitializeApplication();
    quenvar::TFormMain form;
    quenvar::ApplyTestHooks(form);
    form.show();
    return application.exec();
}
