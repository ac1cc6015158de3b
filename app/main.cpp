// Starts the lookup window and runs until it is closed.

#include <QApplication>
#include <cstdio>

#include "Quenvar_Main.h"
#include "Startup.h"

int main(int argc, char* argv[]) {
    if (!quenvar::DisplayAvailable()) {
        std::fputs(quenvar::NoDisplayMessage, stderr);
        return 1;
    }
    QApplication application(argc, argv);
    quenvar::InitializeApplication();
    quenvar::TFormMain form;
    form.show();
    return application.exec();
}
