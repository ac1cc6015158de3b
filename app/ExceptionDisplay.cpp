/*
 * Turns an exception into a caption and text for one process-wide presenter, which ShowException
 * looks up on each call, so a replacement applies from the next exception.
 */
#include "ExceptionDisplay.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "Exceptions.h"

namespace quenvar {

namespace {

void ShowMessageBox(QWidget* parent, const TErrorBox& box) {
    QMessageBox message(QMessageBox::Critical, box.Caption, box.Text, QMessageBox::Ok, parent);
    message.exec();
}

TErrorPresenter& Presenter() {
    static TErrorPresenter presenter = ShowMessageBox;
    return presenter;
}

}  // namespace

TErrorPresenter SetErrorPresenter(TErrorPresenter presenter) {
    // Keeps the stored function callable: invoking an empty std::function throws
    // std::bad_function_call.
    if (!presenter) presenter = ShowMessageBox;
    return std::exchange(Presenter(), std::move(presenter));
}

void ShowException(const std::exception& error, QWidget* parent) {
    // The cast also matches classes derived from EAbort.
    if (dynamic_cast<const EAbort*>(&error) != nullptr) return;
    // The application title, as the start-up set it (see Startup.h).
    const TErrorBox box{QGuiApplication::applicationDisplayName(),
                        QString::fromUtf8(DisplayText(error.what()))};
    Presenter()(parent, box);
}

}  // namespace quenvar
