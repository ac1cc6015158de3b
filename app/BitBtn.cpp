/*
 * Stores no accelerator: each Accelerator() call rescans the current caption.
 */
#include "BitBtn.h"

#include <QKeySequence>

#include "Glyphs.h"

namespace quenvar {

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
    setIconSize(QSize(GlyphSize, GlyphSize));
}

void TBitBtn::SetCaption(const QString& caption) {
    setText(caption);
    // setText() derives a shortcut from the "&", so this clearing must follow it.
    setShortcut(QKeySequence());
}

void TBitBtn::SetGlyph(const QIcon& glyph) { setIcon(glyph); }

QChar TBitBtn::Accelerator() const {
    const QString caption = text();
    // "Close(&C)" gives 'C'; a trailing "&" has no successor and is ignored.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] != u'&') return caption[i + 1].toUpper();
        ++i;  // "&&": a literal "&"
    }
    return {};
}

}  // namespace quenvar
