#include "Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <utility>

namespace quenvar {

namespace {

QImage BlankGlyph() {
    QImage image(GlyphSize, GlyphSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage DrawCheckMark() {
    QImage image = BlankGlyph();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    tick.moveTo(3, 9.5);
    tick.lineTo(7, 13.5);
    tick.lineTo(15, 4);
    // A dark rim under a lighter stroke keeps the mark readable on any face colour.
    painter.setPen(QPen(QColor(0, 96, 0), 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    painter.setPen(QPen(QColor(40, 190, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    return image;
}

QImage DrawExitDoor() {
    QImage image = BlankGlyph();
    QPainter painter(&image);
    // The doorway: a dark opening in a grey frame.
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(QColor(24, 24, 24));
    painter.drawRect(6, 5, 9, 12);
    // The door leaf, swung open towards the viewer on its left hinge.
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF leaf[] = {{6.5, 5.5}, {11.5, 7.5}, {11.5, 17.5}, {6.5, 17.5}};
    painter.setPen(QPen(QColor(88, 44, 0), 1));
    painter.setBrush(QColor(160, 90, 30));
    painter.drawPolygon(leaf, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 200, 40));
    painter.drawEllipse(QPointF(10.2, 12.5), 0.9, 0.9);
    // The green light above the door.
    painter.setPen(QPen(QColor(0, 96, 0), 1));
    painter.setBrush(QColor(60, 220, 60));
    painter.drawEllipse(QPointF(10.5, 2.5), 2, 1.6);
    return image;
}

QImage Finish(QImage normal, TGlyphState state) {
    return state == TGlyphState::Normal ? normal : DisabledGlyph(normal);
}

QIcon IconOf(QImage (*glyph)(TGlyphState)) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(glyph(TGlyphState::Normal)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(glyph(TGlyphState::Disabled)), QIcon::Disabled);
    return icon;
}

}  // namespace

QImage DisabledGlyph(const QImage& normal) {
    // Every visible pixel becomes mid-grey, with a white copy one pixel down and
    // right underneath: the familiar engraved look of a disabled glyph.
    const QImage source = normal.convertToFormat(QImage::Format_ARGB32);
    QImage result = BlankGlyph();
    for (const auto& [colour, offset] : {std::pair{QColor(Qt::white), 1}, std::pair{QColor(128, 128, 128), 0}}) {
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const int alpha = qAlpha(source.pixel(x, y));
                if (alpha < 128) continue;
                const int targetX = x + offset, targetY = y + offset;
                if (targetX >= result.width() || targetY >= result.height()) continue;
                result.setPixel(targetX, targetY, colour.rgba());
            }
        }
    }
    return result;
}

QImage CheckMarkGlyph(TGlyphState state) { return Finish(DrawCheckMark(), state); }
QImage ExitDoorGlyph(TGlyphState state) { return Finish(DrawExitDoor(), state); }

QIcon CheckMarkIcon() { return IconOf(&CheckMarkGlyph); }
QIcon ExitDoorIcon() { return IconOf(&ExitDoorGlyph); }

}  // namespace quenvar
