/*
 * Calls adjustSize() after each caption or font change.
 */
#include "Label.h"

#include <QEvent>

namespace quenvar {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    adjustSize();
}

void TLabel::changeEvent(QEvent* event) {
    // QLabel handles the change first, so adjustSize() measures with the new font.
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) adjustSize();
}

}  // namespace quenvar
