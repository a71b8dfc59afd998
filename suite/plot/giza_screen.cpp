// The giza implementation of the plotting layer's screen calls.
#include "suite/plot/screen.h"

#include "suite/plot/giza_library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace tarq {
namespace {

// PGPLOT's default colours 2 to 15 (giza's own table differs).
// clang-format off
constexpr std::array<std::array<float, 3>, 14> kPgplotColours{{
    {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f},
    {1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 0.5f, 0.0f}, {0.5f, 1.0f, 0.0f},
    {0.0f, 1.0f, 0.5f}, {0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.5f},
    {0.333f, 0.333f, 0.333f}, {0.667f, 0.667f, 0.667f},
}};
// clang-format on

struct Pen {
  float x = 0.0f, y = 0.0f;
};

class GizaScreen final : public PlotScreen {
 public:
  int PGOPEN(std::string_view device) override {
    std::string dev(device);
    while (!dev.empty() && dev.back() == ' ') dev.pop_back();
    bool reversed = false;
    if (dev == "/GW") {
      dev = "/xw";
    } else if (dev == "/CGW") {
      dev = "/xw";
      reversed = true;
    }
    int id = cpgopen(dev.c_str());
    if (id <= 0) return id;
    current_ = id;
    pens_[id] = Pen{};
    if (reversed) {
      cpgscr(0, 0.0f, 0.0f, 0.0f);
      cpgscr(1, 1.0f, 1.0f, 1.0f);
    } else {
      cpgscr(0, 1.0f, 1.0f, 1.0f);
      cpgscr(1, 0.0f, 0.0f, 0.0f);
    }
    for (std::size_t i = 0; i < kPgplotColours.size(); ++i) {
      const auto& c = kPgplotColours[i];
      cpgscr(static_cast<int>(i) + 2, c[0], c[1], c[2]);
    }
    return id;
  }
  void PGSLCT(int id) override {
    cpgslct(id);
    current_ = id;
  }
  void PGERAS() override { cpgeras(); }
  void PGASK(bool flag) override { cpgask(flag ? 1 : 0); }
  void PGCLOS() override {
    cpgclos();
    pens_.erase(current_);
  }
  void PGMOVE(float x, float y) override {
    cpgmove(x, y);
    pens_[current_] = Pen{x, y};
  }
  void PGDRAW(float x, float y) override {
    Pen& pen = pens_[current_];
    if (x == pen.x && y == pen.y) {
      dot(x, y);
    } else {
      cpgmove(pen.x, pen.y);
      cpgdraw(x, y);
    }
    pen = Pen{x, y};
  }
  void PGSLS(int ls) override { cpgsls(ls); }
  void PGSCI(int ci) override { cpgsci(ci); }
  void PGSLW(int lw) override {
    cpgslw(lw);
    width_ = lw;
  }
  void PGQWIN(float& x1, float& x2, float& y1, float& y2) override { cpgqwin(&x1, &x2, &y1, &y2); }
  void PGSCF(int font) override { cpgscf(font); }
  void PGSCH(float size) override { cpgsch(size); }
  void PGPTXT(float x, float y, float angle, float fjust, std::string_view text) override {
    std::string t(text);
    cpgptxt(x, y, angle, fjust, t.c_str());
  }
  void PGQVSZ(int units, float& x1, float& x2, float& y1, float& y2) override {
    cpgqvsz(units, &x1, &x2, &y1, &y2);
  }
  void PGVSIZ(float x1, float x2, float y1, float y2) override { cpgvsiz(x1, x2, y1, y2); }
  void PGWNAD(float x1, float x2, float y1, float y2) override { cpgwnad(x1, x2, y1, y2); }
  int PGCURS(float& x, float& y, char& ch) override {
    // giza reports success as 0 (PGPLOT as 1); callers use only the point and the key.
    return cpgcurs(&x, &y, &ch);
  }
  void PGUPDT() override { cpgupdt(); }
  void showState(int /*code*/) override {}
  void arrange(int /*code*/) override {}

 private:
  // giza draws a line of no length as nothing: it is drawn as a filled square around the point,
  // as wide as the line (at least two pixels), the way the Windows plot windows draw it.
  void dot(float x, float y) const {
    float wx1, wx2, wy1, wy2, px1, px2, py1, py2;
    cpgqwin(&wx1, &wx2, &wy1, &wy2);
    cpgqvp(3, &px1, &px2, &py1, &py2);
    if (px2 == px1 || py2 == py1) return;
    const float half = static_cast<float>(std::max(2, width_)) / 2.0f;
    const float hx = half * std::fabs((wx2 - wx1) / (px2 - px1));
    const float hy = half * std::fabs((wy2 - wy1) / (py2 - py1));
    cpgrect(x - hx, x + hx, y - hy, y + hy);
    cpgmove(x, y);
  }

  int current_ = 0;
  int width_ = 1;
  std::map<int, Pen> pens_;
};

}  // namespace

std::unique_ptr<PlotScreen> makeGizaScreen() { return std::make_unique<GizaScreen>(); }

}  // namespace tarq
