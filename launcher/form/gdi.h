// Owned GDI objects: a font and a solid brush, each freed with its owner.
#pragma once

#include <windows.h>

#include <string>

namespace tarq::form {

// A font given by face name and character height in pixels (the height without internal
// leading, as a negative LOGFONT height asks for).
class Font {
 public:
  Font() = default;
  Font(const std::string& face, int height, int weight = FW_NORMAL);
  Font(Font&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Font& operator=(Font&& other) noexcept;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();

  HFONT Handle() const { return handle_; }

 private:
  HFONT handle_ = nullptr;
};

class SolidBrush {
 public:
  SolidBrush() = default;
  explicit SolidBrush(COLORREF colour) : handle_(CreateSolidBrush(colour)) {}
  SolidBrush(SolidBrush&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  SolidBrush& operator=(SolidBrush&& other) noexcept;
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;
  ~SolidBrush();

  HBRUSH Handle() const { return handle_; }

 private:
  HBRUSH handle_ = nullptr;
};

}  // namespace tarq::form
