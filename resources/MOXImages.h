#pragma once
// The image lists of the resource library, drawn by the library itself: image list 27389
// (0 recipient, 1 pager, 2 e-mail) and overlay 10061, which marks a row that belongs to another
// installation. 16 by 16 pixels.

#include <QIcon>
#include <QPixmap>
#include <cstdint>

namespace korva::resources {

constexpr std::uint32_t kImageList = 27389;
constexpr std::uint32_t kForeignOverlay = 10061;

// The number of images of an image list (0 when there is no such list).
int ImageCount(std::uint32_t listId);
// One image of a list; a null pixmap for an unknown list or index.
QPixmap Image(std::uint32_t listId, int index);
// An overlay image (drawn over a list image's lower left corner); null when unknown.
QPixmap Overlay(std::uint32_t overlayId);

}  // namespace korva::resources
