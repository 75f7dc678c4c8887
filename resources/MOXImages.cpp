/*
 * Draws the resource library's 16 by 16 images with QPainter at run time instead of loading them
 * from files. Canvas gives every image a transparent start, and the three list images are built in
 * index order: Person, Pager, Envelope. Image draws those three once, on its first valid call, and
 * keeps them in a heap array that is never freed. Overlay redraws the globe on every call.
 * ImageCount and Image share the same test: list kImageList, indices 0 to 2.
 */
#include "MOXImages.h"

#include <array>

#include <QPainter>
#include <QPainterPath>

namespace korva::resources {
namespace {

constexpr int kSize = 16;

// The fill is needed because a new QPixmap's pixels are uninitialised. Without it, every pixel the
// drawing leaves untouched would show garbage instead of the row behind the icon.
QPixmap Canvas() {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap Person() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 120), 1));
    p.setBrush(QColor(90, 140, 210));
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    QPainterPath body;
    body.moveTo(2, 15);
    body.cubicTo(2, 8.5, 14, 8.5, 14, 15);
    body.closeSubpath();
    p.drawPath(body);
    return pixmap;
}

QPixmap Pager() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(QColor(70, 70, 80));
    // The half-pixel coordinates put a 1-pixel pen on the centre of a pixel row. At 1.5 the stroke
    // covers exactly column 1, instead of blending across columns 1 and 2 under antialiasing.
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 10), 2, 2);
    p.setBrush(QColor(150, 210, 150));
    p.drawRect(QRectF(3.5, 5.5, 9, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 220, 220));
    p.drawEllipse(QRectF(4, 10.5, 2, 2));
    p.drawEllipse(QRectF(10, 10.5, 2, 2));
    return pixmap;
}

QPixmap Envelope() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 90, 30), 1));
    p.setBrush(QColor(250, 230, 160));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
    return pixmap;
}

QPixmap ForeignInstallation() {
    QPixmap pixmap = Canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A small globe in the lower left corner: the row belongs to another installation.
    p.setPen(QPen(QColor(20, 80, 30), 1));
    p.setBrush(QColor(120, 200, 120));
    p.drawEllipse(QRectF(0.5, 8.5, 7, 7));
    p.drawLine(QPointF(0.5, 12), QPointF(7.5, 12));
    p.drawEllipse(QRectF(2.5, 8.5, 3, 7));
    return pixmap;
}

}  // namespace

// Returns 3 only for kImageList. This must match the index range Image accepts, 0 to 2.
int ImageCount(std::uint32_t listId) { return listId == kImageList ? 3 : 0; }

// Each image is drawn once: a list of many rows asks for one per row. Kept for the life of the
// process (never destroyed after the application object).
QPixmap Image(std::uint32_t listId, int index) {
    // The range check comes before the array access. An index of -1 or 3, or any other list,
    // yields a null pixmap instead of reading outside the three-element array.
    if (listId != kImageList || index < 0 || index > 2) return {};
    // A function-local static is initialised once, even with concurrent callers. Drawing happens
    // on the first call that passes the check above, so a rejected call draws nothing.
    static const auto* images = new std::array<QPixmap, 3>{Person(), Pager(), Envelope()};
    // QPixmap is implicitly shared, so returning the cached image by value costs no pixel copy.
    return (*images)[static_cast<std::size_t>(index)];
}

// Not cached: each call paints a new globe, so callers that ask per row pay the drawing each time.
QPixmap Overlay(std::uint32_t overlayId) { return overlayId == kForeignOverlay ? ForeignInstallation() : QPixmap(); }

}  // namespace korva::resources
