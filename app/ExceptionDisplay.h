#pragma once
// What the application does with an exception that leaves an event handler:
// a silent one (EAbort) is dropped; any other is shown in a modal error box
// captioned with the application title, with the stop icon and one OK button,
// and the window stays usable.
//
// Qt does not let exceptions travel through its event loop, so each handler is
// run through RunEventHandler, which catches at the handler's edge and hands
// the exception to the display. The box itself goes through a replaceable
// presenter, so that tests can look at it instead of blocking on it.

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <utility>

namespace quenvar {

struct TErrorBox {
    QString Caption;
    QString Text;
};

using TErrorPresenter = std::function<void(QWidget* parent, const TErrorBox& box)>;

// Replaces the presenter and returns the one it replaces; an empty presenter
// brings back the modal message box.
TErrorPresenter SetErrorPresenter(TErrorPresenter presenter);

// The box for an exception, or nothing for a silent one.
void ShowException(const std::exception& error, QWidget* parent);

template <typename Handler>
void RunEventHandler(QWidget* parent, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowException(error, parent);
    }
}

}  // namespace quenvar
