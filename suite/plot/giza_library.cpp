// giza's C library loaded at the first screen plot (see giza_library.h).
#include "suite/plot/giza_library.h"

#include <cpgplot.h>  // the library's own declarations: the types of the calls, nothing is linked

#include <string>

#include "suite/runtime/platform.h"
#include "suite/runtime/runtime.h"

namespace tarq {

namespace {

// The library's calls, with the types its header gives them.
struct GizaCalls {
  // The leading :: picks the header's global function; plain cpgopen would find this namespace's
  // wrapper of the same name. decltype does not evaluate its operand, so the program needs no
  // symbol from the library at link time.
  decltype(&::cpgopen) open = nullptr;
  decltype(&::cpgscr) scr = nullptr;
  decltype(&::cpgslct) slct = nullptr;
  decltype(&::cpgeras) eras = nullptr;
  decltype(&::cpgask) ask = nullptr;
  decltype(&::cpgclos) clos = nullptr;
  decltype(&::cpgmove) move = nullptr;
  decltype(&::cpgdraw) draw = nullptr;
  decltype(&::cpgsls) sls = nullptr;
  decltype(&::cpgsci) sci = nullptr;
  decltype(&::cpgslw) slw = nullptr;
  decltype(&::cpgqwin) qwin = nullptr;
  decltype(&::cpgscf) scf = nullptr;
  decltype(&::cpgsch) sch = nullptr;
  decltype(&::cpgptxt) ptxt = nullptr;
  decltype(&::cpgqvsz) qvsz = nullptr;
  decltype(&::cpgvsiz) vsiz = nullptr;
  decltype(&::cpgwnad) wnad = nullptr;
  decltype(&::cpgcurs) curs = nullptr;
  decltype(&::cpgupdt) updt = nullptr;
  decltype(&::cpgqvp) qvp = nullptr;
  decltype(&::cpgrect) rect = nullptr;
};

// NotTried is left once, for Loaded or Failed, and neither is left again, so a failed load is not
// retried during the run.
enum class State { NotTried, Loaded, Failed };

struct Giza {
  State state = State::NotTried;
  GizaCalls calls;
};

// The one record shared by the loader and the wrappers, built at first use.
Giza& giza() {
  static Giza g;
  return g;
}

// Looks up one symbol and stores it in the field with that field's own pointer type, since F is
// deduced from call. missing keeps only the first name not found: if cpgask and cpgrect are both
// absent, it stays "cpgask".
template <class F>
bool bind(void* library, const char* name, F& call, std::string& missing) {
  call = reinterpret_cast<F>(platform::librarySymbol(library, name));
  if (!call && missing.empty()) missing = name;
  return call != nullptr;
}

// A call of the library; without the library (no device could have been opened) it does nothing.
template <class F, class... A>
auto call(F GizaCalls::*member, A... args) {
  using Result = decltype((giza().calls.*member)(args...));
  // Whichever wrapper runs first triggers the load; later calls only compare the state. Result()
  // also compiles for void, and for the int calls it gives 0.
  if (!gizaLoaded()) return Result();
  return (giza().calls.*member)(args...);
}

}  // namespace

bool gizaLoaded() {
  Giza& g = giza();
  if (g.state != State::NotTried) return g.state == State::Loaded;
  // Set before the attempt, so each way out except full success leaves Failed behind and the
  // message below is written only once.
  g.state = State::Failed;
  std::string error;
  // The handle is not kept or closed here, because the resolved pointers must stay valid for later
  // calls.
  void* library = platform::loadLibrary(TARQ_CPGPLOT_LIBRARY, error);
  if (library) {
    GizaCalls& c = g.calls;
    std::string missing;
    bool all = true;
    // &= does not short-circuit, so the remaining names are still looked up after a miss. A new
    // call needs a field, a line here and a wrapper; a field without its line would stay null
    // while the state says Loaded.
    all &= bind(library, "cpgopen", c.open, missing);
    all &= bind(library, "cpgscr", c.scr, missing);
    all &= bind(library, "cpgslct", c.slct, missing);
    all &= bind(library, "cpgeras", c.eras, missing);
    all &= bind(library, "cpgask", c.ask, missing);
    all &= bind(library, "cpgclos", c.clos, missing);
    all &= bind(library, "cpgmove", c.move, missing);
    all &= bind(library, "cpgdraw", c.draw, missing);
    all &= bind(library, "cpgsls", c.sls, missing);
    all &= bind(library, "cpgsci", c.sci, missing);
    all &= bind(library, "cpgslw", c.slw, missing);
    all &= bind(library, "cpgqwin", c.qwin, missing);
    all &= bind(library, "cpgscf", c.scf, missing);
    all &= bind(library, "cpgsch", c.sch, missing);
    all &= bind(library, "cpgptxt", c.ptxt, missing);
    all &= bind(library, "cpgqvsz", c.qvsz, missing);
    all &= bind(library, "cpgvsiz", c.vsiz, missing);
    all &= bind(library, "cpgwnad", c.wnad, missing);
    all &= bind(library, "cpgcurs", c.curs, missing);
    all &= bind(library, "cpgupdt", c.updt, missing);
    all &= bind(library, "cpgqvp", c.qvp, missing);
    all &= bind(library, "cpgrect", c.rect, missing);
    // One absent symbol rejects the whole library. Pointers already stored then stay unused,
    // because call() tests the state and not the pointer.
    if (all) {
      g.state = State::Loaded;
      return true;
    }
    error = "it has no " + missing;
  }
  writeLine(TERMOUT, std::string(" *** The plot library ") + TARQ_CPGPLOT_LIBRARY +
                         " cannot be used: " + error);
  return false;
}

int cpgopen(const char* device) { return call(&GizaCalls::open, device); }
void cpgscr(int ci, float cr, float cg, float cb) { call(&GizaCalls::scr, ci, cr, cg, cb); }
void cpgslct(int id) { call(&GizaCalls::slct, id); }
void cpgeras() { call(&GizaCalls::eras); }
void cpgask(int flag) { call(&GizaCalls::ask, flag); }
void cpgclos() { call(&GizaCalls::clos); }
void cpgmove(float x, float y) { call(&GizaCalls::move, x, y); }
void cpgdraw(float x, float y) { call(&GizaCalls::draw, x, y); }
void cpgsls(int ls) { call(&GizaCalls::sls, ls); }
void cpgsci(int ci) { call(&GizaCalls::sci, ci); }
void cpgslw(int lw) { call(&GizaCalls::slw, lw); }
// Without the library the four outputs keep the values the caller had in them.
void cpgqwin(float* x1, float* x2, float* y1, float* y2) { call(&GizaCalls::qwin, x1, x2, y1, y2); }
void cpgscf(int font) { call(&GizaCalls::scf, font); }
void cpgsch(float size) { call(&GizaCalls::sch, size); }
void cpgptxt(float x, float y, float angle, float fjust, const char* text) {
  call(&GizaCalls::ptxt, x, y, angle, fjust, text);
}
void cpgqvsz(int units, float* x1, float* x2, float* y1, float* y2) {
  call(&GizaCalls::qvsz, units, x1, x2, y1, y2);
}
void cpgvsiz(float xleft, float xright, float ybot, float ytop) {
  call(&GizaCalls::vsiz, xleft, xright, ybot, ytop);
}
void cpgwnad(float x1, float x2, float y1, float y2) { call(&GizaCalls::wnad, x1, x2, y1, y2); }
// Without the library the result is 0 and x, y and ch are left unchanged.
int cpgcurs(float* x, float* y, char* ch) { return call(&GizaCalls::curs, x, y, ch); }
void cpgupdt() { call(&GizaCalls::updt); }
void cpgqvp(int units, float* x1, float* x2, float* y1, float* y2) {
  call(&GizaCalls::qvp, units, x1, x2, y1, y2);
}
void cpgrect(float x1, float x2, float y1, float y2) { call(&GizaCalls::rect, x1, x2, y1, y2); }

}  // namespace tarq
