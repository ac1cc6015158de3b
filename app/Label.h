#pragma once
// A static text that keeps its size fitted to its text and font, so that a
// font change never clips it.

#include <QLabel>

namespace quenvar {

class TLabel : public QLabel {
public:
    explicit TLabel(QWidget* parent);

    // Sets the text (shown as written, never as markup) and refits the size.
    void SetCaption(const QString& caption);

protected:
    void changeEvent(QEvent* event) override;
};

}  // namespace quenvar
