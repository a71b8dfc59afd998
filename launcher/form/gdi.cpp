// Owned GDI objects: a font and a solid brush, each freed with its owner.
#include "launcher/form/gdi.h"

#include <utility>

namespace tarq::form {

Font::Font(const std::string& face, int height, int weight)
    : handle_(CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, face.c_str())) {}

Font& Font::operator=(Font&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

Font::~Font() {
  if (handle_) DeleteObject(handle_);
}

SolidBrush& SolidBrush::operator=(SolidBrush&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

SolidBrush::~SolidBrush() {
  if (handle_) DeleteObject(handle_);
}

}  // namespace tarq::form
