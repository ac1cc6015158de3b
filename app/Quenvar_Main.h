#pragma once
// The lookup window: the user types a DNS server and a host name, presses
// Resolve, and the window lists one line per A record of the server's reply.

#include <QMargins>
#include <QPlainTextEdit>
#include <QWidget>

#include "BitBtn.h"
#include "IdQuenvar.h"
#include "Label.h"
#include "LabeledEdit.h"

namespace quenvar {

class TFormMain : public QWidget {
    Q_OBJECT

public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    // The window's place and outer size on screen, frame included.
    static constexpr QRect StoredFrame{348, 380, 528, 413};

    // The controls, in creation order: the order in which dialog keys (Enter,
    // Esc, accelerators) are offered to them.
    TLabel LabelMemo;
    TLabeledEdit LabeledEditHostName;
    TLabeledEdit LabeledEditDNSServer;
    TBitBtn BitBtnClose;
    QPlainTextEdit Memo;
    TBitBtn BitBtnResolve;
    TIdQuenvar AResolver;

    // Event handlers. The click handlers let exceptions through; the buttons
    // call them through RunEventHandler, which shows them.
    void FormCreate(QObject* Sender);
    void BitBtnResolveClick(QObject* Sender);
    void BitBtnCloseClick(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void LoadStoredLayout();
    void ConnectHandlers();

    // The button a key press clicks, given the control that has the focus.
    TBitBtn* DialogKeyTarget(QWidget* focus, const QKeyEvent& key) const;
    TBitBtn* FirstButton(bool TBitBtn::*role) const;
    TBitBtn* ButtonWithAccelerator(QChar letter) const;

    // Sizes the window so that its frame, once the window manager has added
    // one, covers StoredFrame; done once, so the user's own resizing stays.
    void FitFrameToStoredPlace();
    bool frameFitted_ = false;
};

// The program's one window; it refers to the window from the start of the
// window's construction until its destruction.
extern TFormMain* FormMain;

// Gives FormMain the window's font: face "Courie", 10 points.
void SetFormFont();

}  // namespace quenvar
