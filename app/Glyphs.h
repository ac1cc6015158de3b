#pragma once
// The buttons' glyphs, drawn in code: a green check mark for Resolve and an
// exit door with a green light above it for Close. Each has a normal image and
// a disabled one (a grey, embossed silhouette of the normal image), both
// GlyphSize x GlyphSize on a transparent background.

#include <QIcon>
#include <QImage>

namespace quenvar {

inline constexpr int GlyphSize = 18;

enum class TGlyphState { Normal, Disabled };

QImage CheckMarkGlyph(TGlyphState state);
QImage ExitDoorGlyph(TGlyphState state);

// The grey, embossed image a glyph shows while its button is disabled.
QImage DisabledGlyph(const QImage& normal);

// Both images as one icon: normal for the Normal mode, disabled for Disabled.
QIcon CheckMarkIcon();
QIcon ExitDoorIcon();

}  // namespace quenvar
