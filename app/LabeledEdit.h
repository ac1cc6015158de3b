#pragma once
// A single-line edit box with its label above it: the label is a separate
// static text on the same parent, left-aligned with the box, its bottom
// LabelSpacing pixels above the box's top. It follows the box when the box
// moves and when its own size changes (a new font or text).

#include <QLineEdit>

#include "Label.h"

namespace quenvar {

class TLabeledEdit : public QLineEdit {
public:
    static constexpr int LabelSpacing = 3;

    explicit TLabeledEdit(QWidget* parent);
    ~TLabeledEdit() override;
    TLabeledEdit(const TLabeledEdit&) = delete;
    TLabeledEdit& operator=(const TLabeledEdit&) = delete;

    TLabel EditLabel;

protected:
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceLabel();
};

}  // namespace quenvar
