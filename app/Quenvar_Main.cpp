#include "Quenvar_Main.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QWindow>

#include "ExceptionDisplay.h"
#include "Glyphs.h"
#include "MalformedData.h"
#include "ServerText.h"
#include "WindowLine.h"

namespace quenvar {

TFormMain* FormMain = nullptr;

namespace {

// Texts and lines are byte strings in the resolver; the window's are UTF-8.
std::string ToBytes(const QString& text) { return text.toStdString(); }
QString FromBytes(const std::string& text) { return QString::fromStdString(text); }

// Shows the wait cursor while a lookup blocks the window.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

bool WantsReturns(const QWidget* control) { return qobject_cast<const QPlainTextEdit*>(control) != nullptr; }

}  // namespace

TFormMain::TFormMain(QWidget* parent)
    : QWidget(parent, Qt::Window),
      LabelMemo(this),
      LabeledEditHostName(this),
      LabeledEditDNSServer(this),
      BitBtnClose(this),
      Memo(this),
      BitBtnResolve(this) {
    FormMain = this;  // the creation code below, FormCreate included, may use it
    LoadStoredLayout();
    ConnectHandlers();
    FormCreate(this);
}

TFormMain::~TFormMain() {
    if (FormMain == this) FormMain = nullptr;
}

void TFormMain::LoadStoredLayout() {
    setWindowTitle("Test program of the IdQuenvar");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    QFont storedFont(QString::fromUtf8("ＭＳ Ｐゴシック"));
    storedFont.setPixelSize(12);
    setFont(storedFont);
    move(StoredFrame.topLeft());
    resize(StoredFrame.size());

    LabelMemo.setObjectName("LabelMemo");
    LabeledEditHostName.setObjectName("LabeledEditHostName");
    LabeledEditDNSServer.setObjectName("LabeledEditDNSServer");
    BitBtnClose.setObjectName("BitBtnClose");
    Memo.setObjectName("Memo");
    BitBtnResolve.setObjectName("BitBtnResolve");

    LabelMemo.setGeometry(8, 152, 125, 12);
    LabelMemo.SetCaption("Resolved IP address(es)");

    LabeledEditHostName.setGeometry(8, 72, 361, 20);
    LabeledEditHostName.EditLabel.SetCaption("Host name to be resolved");

    LabeledEditDNSServer.setGeometry(8, 24, 185, 20);
    LabeledEditDNSServer.EditLabel.SetCaption("DNS server (IP address or hostname)");

    BitBtnClose.setGeometry(216, 344, 113, 25);
    BitBtnClose.SetCaption("Close(&C)");
    BitBtnClose.SetGlyph(ExitDoorIcon());
    BitBtnClose.Default = true;

    Memo.setGeometry(8, 168, 497, 161);
    Memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo.setTabChangesFocus(true);

    BitBtnResolve.setGeometry(8, 112, 105, 25);
    BitBtnResolve.SetCaption("Resolve(&R)");
    BitBtnResolve.SetGlyph(CheckMarkIcon());
    BitBtnResolve.Default = true;

    setTabOrder(&LabeledEditDNSServer, &LabeledEditHostName);
    setTabOrder(&LabeledEditHostName, &Memo);
    setTabOrder(&Memo, &BitBtnClose);
    setTabOrder(&BitBtnClose, &BitBtnResolve);
    LabeledEditDNSServer.setFocus();

    AResolver.QueryType = TQueryType{};
    AResolver.WaitingTime = 5000;
    AResolver.AllowRecursiveQueries = true;
    AResolver.IPVersion = Id_IPv4;
    // The host name box reads a name as quenvar-cli and dig do: "a\.b.test"
    // asks for the label "a.b", and the result lines write it so.
    AResolver.ZoneFileNames = true;
}

void TFormMain::ConnectHandlers() {
    connect(&BitBtnResolve, &QPushButton::clicked, this,
            [this] { RunEventHandler(this, [this] { BitBtnResolveClick(&BitBtnResolve); }); });
    connect(&BitBtnClose, &QPushButton::clicked, this,
            [this] { RunEventHandler(this, [this] { BitBtnCloseClick(&BitBtnClose); }); });
    for (QWidget* control : std::initializer_list<QWidget*>{&LabeledEditHostName, &LabeledEditDNSServer,
                                                            &BitBtnClose, &Memo, &BitBtnResolve})
        control->installEventFilter(this);
}

void TFormMain::FormCreate(QObject* /*Sender*/) { SetFormFont(); }

void SetFormFont() {
    QFont font(QStringLiteral("Courie"));
    font.setPointSize(10);
    // No such face exists on most systems; ask the font matcher for a
    // fixed-pitch substitute rather than whatever sans face it likes best.
    font.setStyleHint(QFont::TypeWriter);
    FormMain->setFont(font);
}

void TFormMain::BitBtnResolveClick(QObject* /*Sender*/) {
    Memo.clear();
    const std::string serverText = ToBytes(LabeledEditDNSServer.text());
    const std::string hostName = ToBytes(LabeledEditHostName.text());
    QStringList inputErrors;
    std::optional<TServerText> server;
    if (serverText.empty()) {
        inputErrors << "DNS Server is empty.";
    } else {
        try {
            server = ParseServerText(serverText);
        } catch (const EConvertError& error) {
            inputErrors << FromBytes("DNS Server: " + DisplayText(error.what()));
        }
    }
    if (hostName.empty()) inputErrors << "Host name is empty.";
    if (!inputErrors.isEmpty()) {
        Memo.appendPlainText("*** Error ***");
        for (const QString& line : inputErrors) Memo.appendPlainText(line);
        return;
    }
    AResolver.Host = server->Host;
    AResolver.Port = server->Port.value_or(DefaultServerPort);
    AResolver.QueryType = TQueryType{qtA};
    // The resolver keeps its results when a reply has none or none comes;
    // they must not pass for the answer to this lookup.
    AResolver.Results.Clear();
    {
        TBusyCursor busy;
        AResolver.Resolve(hostName, nullptr, 1);
    }
    if (AResolver.RawReply.empty()) {
        Memo.appendPlainText(QString::fromStdString(NoReplyWindowLine(AResolver.WaitingTime)));
        return;
    }
    // Records whose data the reply did not hold, or of a size their type does
    // not allow, make it malformed, as quenvar-cli reports it: the error box,
    // and no line from that reply.
    if (const TResultRecord* malformed = FirstMalformedRecord(AResolver.Results))
        throw EIdMalformedReply("Malformed reply from " + AResolver.Host + " port " + std::to_string(AResolver.Port) + ": " +
                                MalformedDataText(*malformed, "the reply"));
    const int count = AResolver.Results.Count();
    for (int index = 0; index < count; ++index) {
        const std::string line = WindowLine(AResolver.Results.Items(index));
        if (!line.empty()) Memo.appendPlainText(FromBytes(line));
    }
}

void TFormMain::BitBtnCloseClick(QObject* /*Sender*/) { close(); }

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (TBitBtn* button = DialogKeyTarget(qobject_cast<QWidget*>(watched), key)) {
            button->click();
            return true;
        }
        // Alt with a letter is a command, never text, even when no control owns it.
        if (key.modifiers() == Qt::AltModifier && !key.text().isEmpty()) return true;
    }
    return QWidget::eventFilter(watched, event);
}

TBitBtn* TFormMain::DialogKeyTarget(QWidget* focus, const QKeyEvent& key) const {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    auto* focusedButton = qobject_cast<TBitBtn*>(focus);
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A focused button takes Enter itself; the result box wants it as a
            // line break; elsewhere the first default button takes it.
            if (modifiers != Qt::NoModifier || WantsReturns(focus)) return nullptr;
            return focusedButton != nullptr ? focusedButton : FirstButton(&TBitBtn::Default);
        case Qt::Key_Escape:
            return modifiers == Qt::NoModifier ? FirstButton(&TBitBtn::Cancel) : nullptr;
        default:
            break;
    }
    if (key.key() < Qt::Key_Space || key.key() > Qt::Key_ydiaeresis) return nullptr;
    const QChar letter = QChar(key.key()).toUpper();
    if (modifiers == Qt::AltModifier) return ButtonWithAccelerator(letter);
    // Buttons take no text, so a plain letter typed on one is its accelerator.
    const bool plain = modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier;
    if (plain && focusedButton != nullptr) return ButtonWithAccelerator(letter);
    return nullptr;
}

TBitBtn* TFormMain::FirstButton(bool TBitBtn::*role) const {
    for (QObject* child : children()) {
        auto* button = qobject_cast<TBitBtn*>(child);
        if (button != nullptr && button->*role && button->isEnabled() && !button->isHidden()) return button;
    }
    return nullptr;
}

TBitBtn* TFormMain::ButtonWithAccelerator(QChar letter) const {
    for (QObject* child : children()) {
        auto* button = qobject_cast<TBitBtn*>(child);
        if (button != nullptr && button->Accelerator() == letter && button->isEnabled() && !button->isHidden())
            return button;
    }
    return nullptr;
}

void TFormMain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitFrameToStoredPlace();
}

void TFormMain::FitFrameToStoredPlace() {
    if (frameFitted_ || windowHandle() == nullptr) return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull()) return;  // no frame (yet): the client area is the whole window
    frameFitted_ = true;
    resize(StoredFrame.width() - frame.left() - frame.right(), StoredFrame.height() - frame.top() - frame.bottom());
    move(StoredFrame.topLeft());
}

}  // namespace quenvar
