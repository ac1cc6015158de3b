#pragma once
// What the window tests share: a fresh, shown and active window per test, the
// result box's lines, and a stand-in for the error box that records instead of
// blocking.

#include <QApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <memory>
#include <vector>

#include "ExceptionDisplay.h"
#include "Quenvar_Main.h"
#include "Startup.h"

namespace quenvar::testing {

// Runs once per test binary, before the first test.
inline void PrepareApplication() {
    InitializeApplication();
    // Each test closes its own window; that must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
}

inline std::unique_ptr<TFormMain> ShowFreshWindow() {
    auto form = std::make_unique<TFormMain>();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) qWarning("the window did not become active");
    return form;
}

// The result box's lines; an empty box has none.
inline QStringList MemoLines(const TFormMain& form) {
    const QString text = form.Memo.toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
}

// Collects the error boxes shown while it lives.
class TErrorBoxRecorder {
public:
    TErrorBoxRecorder()
        : previous_(SetErrorPresenter([this](QWidget*, const TErrorBox& box) { Boxes.push_back(box); })) {}
    ~TErrorBoxRecorder() { SetErrorPresenter(std::move(previous_)); }
    TErrorBoxRecorder(const TErrorBoxRecorder&) = delete;
    TErrorBoxRecorder& operator=(const TErrorBoxRecorder&) = delete;

    std::vector<TErrorBox> Boxes;

private:
    TErrorPresenter previous_;
};

inline const QStringList EmptyBothLines{"*** Error ***", "DNS Server is empty.", "Host name is empty."};

}  // namespace quenvar::testing
