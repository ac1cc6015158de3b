// The window's keys: Enter, Esc and the accelerators, typed into each control.
// Both edit boxes start empty, so a click of Resolve shows itself by the error
// lines it writes; a click of Close by the window being closed.

#include <QtTest>

#include "WindowFixture.h"

using namespace quenvar;
using namespace quenvar::testing;

namespace {

enum class Outcome {
    Closes,       // the window is closed
    Resolves,     // Resolve was clicked: the error lines for empty input
    Nothing,      // nothing visible changes
    TypesText,    // the focused control took the key as text
};

QWidget* ControlNamed(TFormMain& form, const QString& name) {
    return form.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

QString TextOf(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return memo->toPlainText();
    return {};
}

}  // namespace

Q_DECLARE_METATYPE(Outcome)

class WindowKeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PrepareApplication(); }

    void keyInControl_data();
    void keyInControl();
};

void WindowKeyboardTest::keyInControl_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("typed");  // the focused control's text afterwards

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const QStringList all{"LabeledEditDNSServer", "LabeledEditHostName", "Memo", "BitBtnClose", "BitBtnResolve"};

    // Enter: the first default button in creation order (Close) from an edit
    // box; the focused button itself; a line break in the result box.
    QTest::newRow("Enter in the server box closes") << "LabeledEditDNSServer" << int(Qt::Key_Return) << none
                                                    << Outcome::Closes << "";
    QTest::newRow("Enter in the host name box closes") << "LabeledEditHostName" << int(Qt::Key_Return) << none
                                                       << Outcome::Closes << "";
    QTest::newRow("keypad Enter in the host name box closes")
        << "LabeledEditHostName" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
        << Outcome::Closes << "";
    QTest::newRow("Enter on Close closes") << "BitBtnClose" << int(Qt::Key_Return) << none << Outcome::Closes << "";
    QTest::newRow("Enter on Resolve resolves") << "BitBtnResolve" << int(Qt::Key_Return) << none
                                               << Outcome::Resolves << "";
    QTest::newRow("Enter in the result box breaks the line") << "Memo" << int(Qt::Key_Return) << none
                                                             << Outcome::TypesText << "\n";

    for (const QString& focus : all) {
        QTest::addRow("Esc in %s does nothing", qPrintable(focus))
            << focus << int(Qt::Key_Escape) << none << Outcome::Nothing << "";
        QTest::addRow("Alt+R in %s resolves", qPrintable(focus))
            << focus << int(Qt::Key_R) << alt << Outcome::Resolves << "";
        QTest::addRow("Alt+C in %s closes", qPrintable(focus))
            << focus << int(Qt::Key_C) << alt << Outcome::Closes << "";
        QTest::addRow("Alt+X in %s does nothing", qPrintable(focus))
            << focus << int(Qt::Key_X) << alt << Outcome::Nothing << "";
    }

    // Plain letters are accelerators only while a button has the focus.
    QTest::newRow("R on Close resolves") << "BitBtnClose" << int(Qt::Key_R) << none << Outcome::Resolves << "";
    QTest::newRow("R on Resolve resolves") << "BitBtnResolve" << int(Qt::Key_R) << none << Outcome::Resolves << "";
    QTest::newRow("Shift+C on Resolve closes") << "BitBtnResolve" << int(Qt::Key_C)
                                               << Qt::KeyboardModifiers(Qt::ShiftModifier) << Outcome::Closes << "";
    QTest::newRow("C on Close closes") << "BitBtnClose" << int(Qt::Key_C) << none << Outcome::Closes << "";
    QTest::newRow("r in the server box is text") << "LabeledEditDNSServer" << int(Qt::Key_R) << none
                                                 << Outcome::TypesText << "r";
    QTest::newRow("c in the host name box is text") << "LabeledEditHostName" << int(Qt::Key_C) << none
                                                    << Outcome::TypesText << "c";
    QTest::newRow("r in the result box is text") << "Memo" << int(Qt::Key_R) << none << Outcome::TypesText << "r";
}

void WindowKeyboardTest::keyInControl() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Outcome, outcome);
    QFETCH(QString, typed);
    auto form = ShowFreshWindow();
    QWidget* control = ControlNamed(*form, focus);
    QVERIFY(control != nullptr);
    control->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), control);

    QTest::keyClick(control, Qt::Key(key), modifiers);

    QCOMPARE(form->isVisible(), outcome != Outcome::Closes);
    if (outcome == Outcome::Resolves) {
        QCOMPARE(MemoLines(*form), EmptyBothLines);
    } else if (focus != "Memo") {
        QCOMPARE(MemoLines(*form), QStringList{});
    }
    if (!(outcome == Outcome::Resolves && focus == "Memo")) QCOMPARE(TextOf(control), typed);
    for (const QString other : {"LabeledEditDNSServer", "LabeledEditHostName"}) {
        if (other != focus) QCOMPARE(TextOf(ControlNamed(*form, other)), QString());
    }
}

QTEST_MAIN(WindowKeyboardTest)
#include "WindowKeyboardTest.moc"
