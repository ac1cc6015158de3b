/*
 * Repositions the label on two triggers, the box's own move and the label's Resize, seen through
 * an event filter.
 */
#include "LabeledEdit.h"

#include <QEvent>
#include <limits>

namespace quenvar {

TLabeledEdit::TLabeledEdit(QWidget* parent) : QLineEdit(parent), EditLabel(parent) {
    // No length limit: Qt's default would cut a pasted text at 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
    EditLabel.setObjectName("EditLabel");
    EditLabel.installEventFilter(this);
    PlaceLabel();
}

// Keeps label events out of eventFilter() while the members are destroyed.
TLabeledEdit::~TLabeledEdit() { EditLabel.removeEventFilter(this); }

void TLabeledEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

bool TLabeledEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &EditLabel && event->type() == QEvent::Resize) PlaceLabel();
    return QLineEdit::eventFilter(watched, event);
}

void TLabeledEdit::PlaceLabel() {
    // Box at y = 72, label 12 high: the label's top is 72 - 12 - 3 = 57.
    EditLabel.move(x(), y() - EditLabel.height() - LabelSpacing);
}

}  // namespace quenvar
