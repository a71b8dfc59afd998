// The PGPLOT calls of giza's C library, loaded from the shared library at the first open of a
// screen device rather than when the program starts: a run that never plots on the screen (screen
// option Z included) neither loads nor resolves the library and what it depends on (cairo, X11,
// fontconfig). The giza screen includes this header in place of <cpgplot.h>; the calls keep
// PGPLOT's names and arguments.
#pragma once

namespace tarq {

// Loads the library when that has not been done yet: true when it is there with every call below.
// When it cannot be loaded, a line saying why is written on the terminal (once) and false returned.
bool gizaLoaded();

// cpgopen loads the library first and answers 0 (no device) when it cannot be loaded; without the
// library every other call does nothing (it needs a device, which cpgopen could not open).
int cpgopen(const char* device);
void cpgscr(int ci, float cr, float cg, float cb);
void cpgslct(int id);
void cpgeras();
void cpgask(int flag);
void cpgclos();
void cpgmove(float x, float y);
void cpgdraw(float x, float y);
void cpgsls(int ls);
void cpgsci(int ci);
void cpgslw(int lw);
void cpgqwin(float* x1, float* x2, float* y1, float* y2);
void cpgscf(int font);
void cpgsch(float size);
void cpgptxt(float x, float y, float angle, float fjust, const char* text);
void cpgqvsz(int units, float* x1, float* x2, float* y1, float* y2);
void cpgvsiz(float xleft, float xright, float ybot, float ytop);
void cpgwnad(float x1, float x2, float y1, float y2);
int cpgcurs(float* x, float* y, char* ch);
void cpgupdt();
void cpgqvp(int units, float* x1, float* x2, float* y1, float* y2);
void cpgrect(float x1, float x2, float y1, float y2);

}  // namespace tarq
