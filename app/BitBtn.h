#pragma once
// A push button with an 18 x 18 glyph left of its caption. Default and Cancel
// are the roles the form looks at when it routes Enter and Esc; "&" in the
// caption marks the accelerator letter, which the form routes too. Qt's own
// mnemonic shortcut is switched off so that a key never clicks twice and the
// routing stays the form's.

#include <QChar>
#include <QIcon>
#include <QPushButton>

namespace quenvar {

class TBitBtn : public QPushButton {
    Q_OBJECT

public:
    explicit TBitBtn(QWidget* parent);

    void SetCaption(const QString& caption);
    void SetGlyph(const QIcon& glyph);

    // The upper-cased character after the caption's single "&", or a null
    // QChar when the caption has none ("&&" stands for a plain "&").
    QChar Accelerator() const;

    bool Default = false;
    bool Cancel = false;
};

}  // namespace quenvar
