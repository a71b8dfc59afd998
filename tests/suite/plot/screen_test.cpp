// The plot on a real screen: giza's X11 device on a private Xvfb server, checked on screenshots.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "plot_fixture.h"
#include "suite/plot/curve.h"
#include "suite/plot/device.h"
#include "suite/plot/primitives.h"

using namespace tarq;
using namespace tarq::test;

namespace {

// An RGB image read from a binary PPM file.
struct Image {
  int width = 0, height = 0;
  std::string rgb;
  int grey(int x, int y) const {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * width + x);
    return (p[0] + p[1] + p[2]) / 3;
  }
  bool dark(int x, int y) const { return grey(x, y) < 96; }
  bool load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval;
    in >> magic >> width >> height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255) return false;
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    in.read(rgb.data(), static_cast<std::streamsize>(rgb.size()));
    return static_cast<bool>(in);
  }
};

class Screen : public PlotTest {
 protected:
  static void SetUpTestSuite() {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    server_ = ::fork();
    if (server_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-br", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string display;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(fds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
  }
  void SetUp() override {
    PlotTest::SetUp();
    setPlotScreen(makeGizaScreen());
  }
  // One screen plot with screen option `option` and the drawing `draw` (by default the standard
  // frame), captured as an image.
  template <class F>
  Image shot(const std::string& option, F draw) {
    answers(option + "\nn\n");
    PLTDEV("RUN");
    PLTBEG();
    draw();
    PLTHCP();
    EXPECT_EQ(std::system("import -window root shot.png && convert shot.png shot.ppm"), 0);
    Image img;
    EXPECT_TRUE(img.load("shot.ppm"));
    PLCLOS();
    return img;
  }
  Image shot(const std::string& option) {
    return shot(option, [] {
      PLTFRM("Screen test", "x", "y");
      PLTAXS(0.0f, 10.0f, 0.0f, 5.0f);
    });
  }
  // Rows (or columns) of the window (840 x 640 at +50+50) holding a run of at least `length`
  // ink pixels: dark ones on white, light ones on black (lines are anti-aliased).
  static std::vector<int> lines(const Image& img, bool rows, int length, bool dark) {
    std::vector<int> found;
    const int outer = rows ? 690 : 890, inner = rows ? 890 : 690;
    for (int a = 50; a < outer; ++a) {
      int run = 0, best = 0;
      for (int b = 50; b < inner; ++b) {
        const int g = rows ? img.grey(b, a) : img.grey(a, b);
        run = (dark ? g < 200 : g > 55) ? run + 1 : 0;
        best = std::max(best, run);
      }
      if (best >= length) found.push_back(a);
    }
    return found;
  }
  // Groups of neighbouring positions: one group per line drawn.
  static int groups(const std::vector<int>& v) {
    int n = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
      if (i == 0 || v[i] != v[i - 1] + 1) ++n;
    return n;
  }
  static pid_t server_;
};
pid_t Screen::server_ = 0;

TEST_F(Screen, FrameHasAllFourSides) {
  const Image img = shot("a");
  ASSERT_EQ(img.width, 1024);
  // The window (840 x 640 at +50+50) is white; the data area's box is drawn in black.
  EXPECT_FALSE(img.dark(470, 370));
  EXPECT_EQ(groups(lines(img, true, 400, true)), 2);   // bottom and top
  EXPECT_EQ(groups(lines(img, false, 250, true)), 2);  // left and right
}

TEST_F(Screen, OptionBIsWhiteOnBlack) {
  const Image img = shot("b");
  EXPECT_TRUE(img.dark(470, 370));
  EXPECT_EQ(groups(lines(img, true, 400, false)), 2);
  EXPECT_EQ(groups(lines(img, false, 250, false)), 2);
}

TEST_F(Screen, EveryDotMarkerShows) {
  // Nine dot markers in a row and nothing else: nine separate marks across the window.
  const Image img = shot("a", [] {
    PLTVPT(0.0f, 10.0f, 0.0f, 10.0f);
    PLTWIN(0.0f, 10.0f, 0.0f, 10.0f);
    PLTSTY(1, 0, 1);
    PLTSYM(0, 0.1f);
    const std::vector<float> x{1, 2, 3, 4, 5, 6, 7, 8, 9}, y(9, 5.0f);
    PLTXY(x, y, 9, -1);
  });
  std::vector<int> inked;
  for (int x = 50; x < 890; ++x)
    for (int y = 50; y < 690; ++y)
      if (img.grey(x, y) < 160) {
        inked.push_back(x);
        break;
      }
  EXPECT_EQ(groups(inked), 9);
}

}  // namespace
