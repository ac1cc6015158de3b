// The window as it comes up: its controls with their kinds, places, texts and
// settings, the caption, place and font, the glyphs, the resolver's settings,
// and the tab order.

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

#include "Glyphs.h"
#include "WindowFixture.h"

using namespace quenvar;
using namespace quenvar::testing;

// Each test, and each row of the control table, opens a window of its own, so moved boxes or
// shifted focus do not reach the next one.
class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PrepareApplication(); }

    // Qt Test pairs the two by the _data suffix and runs controlTable once for each row added
    // here.
    void controlTable_data();
    void controlTable();
    void controlsAreCreatedInTableOrder();
    void labelsStandThreePixelsAboveTheirBoxes();
    void windowCaptionPlaceAndTitle();
    void fontIsCourieWithAFixedPitchSubstitute();
    void memoSettings();
    void buttonsAreDefaultWithoutCancelRoleAndCarryTwoImages();
    void resolverHasItsStoredSettings();
    void tabOrder();
};

void WindowLayoutTest::controlTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");  // a null size: the control sizes itself to its text
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("labelText");

    // Width and height 0 make the size null, so only the corner (8, 152) is compared for this
    // label.
    QTest::newRow("LabelMemo") << "LabelMemo" << "QLabel" << QRect(8, 152, 0, 0) << "Resolved IP address(es)" << "";
    QTest::newRow("LabeledEditHostName") << "LabeledEditHostName" << "QLineEdit" << QRect(8, 72, 361, 20) << ""
                                         << "Host name to be resolved";
    QTest::newRow("LabeledEditDNSServer") << "LabeledEditDNSServer" << "QLineEdit" << QRect(8, 24, 185, 20) << ""
                                          << "DNS server (IP address or hostname)";
    QTest::newRow("BitBtnClose") << "BitBtnClose" << "QPushButton" << QRect(216, 344, 113, 25) << "Close(&C)" << "";
    QTest::newRow("Memo") << "Memo" << "QPlainTextEdit" << QRect(8, 168, 497, 161) << "" << "";
    QTest::newRow("BitBtnResolve") << "BitBtnResolve" << "QPushButton" << QRect(8, 112, 105, 25) << "Resolve(&R)"
                                   << "";
}

void WindowLayoutTest::controlTable() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, labelText);
    auto form = ShowFreshWindow();

    auto* control = form->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY2(control != nullptr, qPrintable(name));
    // inherits also accepts subclasses, so a TLabeledEdit passes as the QLineEdit that the table
    // names.
    QVERIFY(control->inherits(kind.toLatin1()));
    QCOMPARE(control->pos(), geometry.topLeft());
    if (!geometry.size().isNull()) QCOMPARE(control->size(), geometry.size());
    QVERIFY(control->isVisible());
    QVERIFY(control->isEnabled());

    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
        // Sized to its text: nothing of it is cut off.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(edit->text(), text);
        QVERIFY(!edit->isReadOnly());
        // QLineEdit limits itself to 32767 characters by default, so this holds only if the window
        // lifts that limit.
        QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max());
        // The cast is unchecked: a QLineEdit row in the table must name a control that really is a
        // TLabeledEdit.
        QCOMPARE(static_cast<TLabeledEdit*>(edit)->EditLabel.text(), labelText);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        QCOMPARE(memo->toPlainText(), text);
    }
}

void WindowLayoutTest::controlsAreCreatedInTableOrder() {
    auto form = ShowFreshWindow();
    QStringList order;
    for (QObject* child : form->children()) {
        // The edit boxes' labels are children of the window too and share one object name, so they
        // are left out, as are children without a name.
        if (!child->objectName().isEmpty() && child->objectName() != "EditLabel") order << child->objectName();
    }
    // The order matters beyond looks: Enter in an edit box goes to the first default button
    // created, so Close has to come before Resolve.
    const QStringList expected{"LabelMemo", "LabeledEditHostName", "LabeledEditDNSServer",
                               "BitBtnClose", "Memo", "BitBtnResolve"};
    QCOMPARE(order, expected);
}

void WindowLayoutTest::labelsStandThreePixelsAboveTheirBoxes() {
    auto form = ShowFreshWindow();
    for (TLabeledEdit* edit : {&form->LabeledEditHostName, &form->LabeledEditDNSServer}) {
        const QLabel& label = edit->EditLabel;
        QCOMPARE(label.parentWidget(), form.get());
        QCOMPARE(label.x(), edit->x());
        // Checked here through the constant and below with a literal 3, so changing LabelSpacing
        // alone makes the test fail.
        QCOMPARE(label.y() + label.height() + TLabeledEdit::LabelSpacing, edit->y());
        QVERIFY(label.width() >= label.fontMetrics().horizontalAdvance(label.text()));
        // The server box at y 24 leaves the least room: with 3 pixels of spacing its label may be
        // at most 21 pixels high.
        QVERIFY(label.y() >= 0);

        // It follows the box, and a bigger font keeps it 3 pixels above.
        edit->move(edit->x() + 10, edit->y() + 40);
        // The host name box goes from (8, 72) to (18, 112), so its label must now end at y 109.
        QCOMPARE(label.pos(), QPoint(edit->x(), edit->y() - label.height() - 3));
        QFont bigger = form->font();
        bigger.setPointSize(20);
        form->setFont(bigger);
        // The bigger font makes the label taller while the box stays put, so the label's top has
        // to move up by the difference.
        QCOMPARE(label.y() + label.height() + 3, edit->y());
        QVERIFY(label.width() >= label.fontMetrics().horizontalAdvance(label.text()));
        // The second round uses the same window and measures its label from the start, so the 20
        // point font must not carry over.
        SetFormFont();
    }
}

void WindowLayoutTest::windowCaptionPlaceAndTitle() {
    auto form = ShowFreshWindow();
    QCOMPARE(form->windowTitle(), QString("Test program of the IdQuenvar"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("Quenvar"));
    // The global pointer must refer to the window just made, not to one that an earlier test has
    // destroyed.
    QCOMPARE(FormMain, form.get());
    // Without a window manager there is no frame: the window is the stored frame.
    QCOMPARE(form->frameGeometry(), QRect(348, 380, 528, 413));
    QVERIFY(form->isWindow());
    // These are Qt's defaults for a widget without size limits; a fixed size would change both.
    QCOMPARE(form->minimumSize(), QSize(0, 0));  // resizable
    QCOMPARE(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void WindowLayoutTest::fontIsCourieWithAFixedPitchSubstitute() {
    auto form = ShowFreshWindow();
    // QFont gives back the family that was asked for, even when no such font is installed.
    QCOMPARE(form->font().family(), QString("Courie"));
    QCOMPARE(form->font().pointSize(), 10);
    QCOMPARE(form->font().bold(), false);
    QCOMPARE(form->font().italic(), false);
    // Whatever face stands in for the missing one, its letters are all as wide.
    const QFontMetrics metrics(form->font());
    // QFontInfo tells which face is really used; it serves as the failure message, so a failing
    // run names the font at fault.
    const QString substitute = QFontInfo(form->font()).family();
    // A narrow and a wide character have equal advances only in a fixed-pitch face.
    QVERIFY2(metrics.horizontalAdvance('i') == metrics.horizontalAdvance('M'), qPrintable(substitute));
    QVERIFY2(metrics.horizontalAdvance('.') == metrics.horizontalAdvance('W'), qPrintable(substitute));
    // Every control takes the window's font; none has one of its own.
    for (QWidget* control : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Qt sets this attribute when setFont is called on the widget itself, not when the font is
        // inherited, so it tells the two apart even where the fonts are equal.
        QVERIFY2(!control->testAttribute(Qt::WA_SetFont), qPrintable(control->objectName()));
        QCOMPARE(control->font(), form->font());
    }
}

void WindowLayoutTest::memoSettings() {
    auto form = ShowFreshWindow();
    const QPlainTextEdit& memo = form->Memo;
    QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Lines wrap at the box's width, so the missing horizontal scroll bar hides no text.
    QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!memo.isReadOnly());
    // Without this, Tab would insert a tab character and the focus would stay in the box, which
    // tabOrder relies on not happening.
    QVERIFY(memo.tabChangesFocus());
}

void WindowLayoutTest::buttonsAreDefaultWithoutCancelRoleAndCarryTwoImages() {
    auto form = ShowFreshWindow();
    for (TBitBtn* button : {&form->BitBtnClose, &form->BitBtnResolve}) {
        QVERIFY(button->Default);
        QVERIFY(!button->Cancel);
        // Qt derives Alt+C from the ampersand in "Close(&C)" when the text is set, so an empty
        // shortcut means it was cleared afterwards.
        QVERIFY(button->shortcut().isEmpty());  // accelerators are routed by the window
        QCOMPARE(button->iconSize(), QSize(GlyphSize, GlyphSize));
        const QImage normal = button->icon().pixmap(GlyphSize, GlyphSize, QIcon::Normal).toImage();
        const QImage disabled = button->icon().pixmap(GlyphSize, GlyphSize, QIcon::Disabled).toImage();
        // QIcon may return a smaller pixmap than requested, so the size is checked before the
        // pictures are compared.
        QCOMPARE(normal.size(), QSize(GlyphSize, GlyphSize));
        QCOMPARE(disabled.size(), QSize(GlyphSize, GlyphSize));
        QVERIFY(normal != disabled);
        // The normal picture must contain some colour and the disabled one none, which also
        // catches the two being swapped.
        QVERIFY(!normal.allGray());
        QVERIFY(disabled.allGray());
    }
    // Guards against both buttons being given the same glyph.
    QVERIFY(form->BitBtnClose.icon().pixmap(GlyphSize).toImage() !=
            form->BitBtnResolve.icon().pixmap(GlyphSize).toImage());
}

// Nothing is typed or clicked before the checks, so they see the values the resolver has when the
// window opens.
void WindowLayoutTest::resolverHasItsStoredSettings() {
    auto form = ShowFreshWindow();
    const TIdQuenvar& resolver = form->AResolver;
    QVERIFY(resolver.QueryType.Empty());
    QCOMPARE(resolver.WaitingTime, 5000);
    QCOMPARE(resolver.AllowRecursiveQueries, true);
    QCOMPARE(resolver.IPVersion, Id_IPv4);
    QCOMPARE(resolver.Port, 53);
    QVERIFY(resolver.Host.empty());
}

void WindowLayoutTest::tabOrder() {
    auto form = ShowFreshWindow();
    // The tab order is not the creation order: the server box comes first here, although the host
    // name box is created before it.
    const std::vector<QWidget*> order{&form->LabeledEditDNSServer, &form->LabeledEditHostName, &form->Memo,
                                      &form->BitBtnClose, &form->BitBtnResolve};
    QCOMPARE(QApplication::focusWidget(), order[0]);
    for (std::size_t step = 1; step <= order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The remainder closes the circle: after the fifth Tab, 5 % 5 is 0 and the focus is back
        // in the server box.
        QCOMPARE(QApplication::focusWidget(), order[step % order.size()]);
    }
    QVERIFY(form->Memo.toPlainText().isEmpty());  // Tab in the result box moved on, inserted nothing
    // The condition tests step before lowering it, so the body sees 4 down to 0 and the unsigned
    // counter never goes below zero inside it. Starting from the server box, the first step back
    // must land on Resolve.
    for (std::size_t step = order.size(); step-- > 0;) {
        // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), order[step]);
    }
}

// Creates the QApplication that the windows need and runs the private slots in the order of their
// declaration. The class is declared in a source file, so its moc output has to be included below.
QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
