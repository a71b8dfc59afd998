// Instrument parameter files: INSTSEL and OPNINST.
#include "suite/store/instfile.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "suite/dialogue/answers.h"
#include "suite/dialogue/dialogue.h"
#include "suite/dialogue/tokens.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/format.h"
#include "suite/runtime/platform.h"
#include "suite/runtime/runtime.h"
#include "suite/runtime/text.h"
#include "suite/store/compact.h"
#include "suite/store/expfile.h"
#include "suite/store/isam.h"

namespace tarq {

namespace {

const std::string kCountKey = "INST  NINSTS";

// The default file name of OPNINST, kept for the run.
std::string& defaultName() {
  static std::string name(INST_NAME_LENGTH, ' ');
  return name;
}

// A file that can be opened as an instrument file: it exists and is no directory.
bool fileExists(const std::string& name) {
  const platform::FileStatus st = platform::fileStatus(name);
  return st.exists && !st.directory;
}

// Something other than a folder or an ordinary file has the name: a device or a pipe, which may
// never end.
bool notAFile(const std::string& name) {
  const platform::FileStatus st = platform::fileStatus(name);
  return st.exists && !st.directory && !st.regular;
}

int readText(int unit, const std::string& key, std::string& text) {
  std::string k = key;
  text.assign(68, ' ');
  return READEXP(unit, k, text);
}

// An (I5) record: 0 when missing or blank; an unreadable one stops the run.
int readCount(int iexp, const std::string& key) {
  std::string text;
  int value = 0;
  if (readText(iexp, key, text) == 0 && fmtRead(text, "(I5)", {&value}) != 0) KEYERR(key);
  return value;
}

std::string upper(std::string_view s) { return upcase(s); }

void showHelp() {
  writeLine(TERMOUT, " This file must be in standard TARQ format");
  writeLine(TERMOUT, "  $    - to run system command");
  writeLine(TERMOUT, "  /    - for default (if any)");
  writeLine(TERMOUT, "  QUIT - to exit from program");
}

// Asks for a file name until one is accepted; answers it without trailing blanks.
std::string askFileName(int newf, std::string_view kind) {
  const std::string& deflt = defaultName();
  const bool haveDefault = !rtrim(deflt).empty();
  for (;;) {
    if (haveDefault) {
      writeLine(TERMOUT, " Default instrument file name:");
      writeLine(TERMOUT, " " + std::string(rtrim(deflt)));
    }
    const std::string prompt = "Enter " + std::string(kind) + " instrument parameter file name " +
                               (haveDefault ? "(<?>,$,/,QUIT)" : "(<?>,$,QUIT)") + "| `";
    std::string answer(255, ' ');
    GETSTR(prompt, 1, answer);
    const std::string name(rtrim(answer));
    if (name.empty() || name == "?") {
      showHelp();
    } else if (name == "$") {
      SYSCMD();
    } else if (upper(name.substr(0, 4)) == "QUIT") {
      stop(StopKind::UserEnd, "Program stopped in OPNINST");
    } else if (name == "/" && haveDefault) {
      return std::string(rtrim(deflt));
    } else if (upper(name).find(".EXP") != std::string::npos) {
      writeLine(
          TERMOUT,
          " ERROR - You cannot use an experiment file as an instrument parameter file - try again");
    } else if (name.size() > INST_NAME_LENGTH) {
      writeLine(TERMOUT, " ERROR - The file name is longer than 66 characters - try again");
    } else if (!newf && !fileExists(name)) {
      writeLine(TERMOUT, " The file was not found.");
    } else if (notAFile(name)) {
      writeLine(TERMOUT, " ERROR - " + name + " is not a file - try again");
    } else {
      return name;
    }
  }
}

// True when the file's bytes are text: no control character other than tab, line feed, form
// feed and carriage return, except one end-of-file mark (Ctrl-Z) as the last byte. Read in
// pieces, so that a large file costs no memory.
bool isTextFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return true;  // the open that follows reports it
  std::array<char, 65536> buf;
  bool pendingEof = false;  // a Ctrl-Z that is fine only when nothing follows it
  while (in) {
    in.read(buf.data(), buf.size());
    const std::streamsize got = in.gcount();
    for (std::streamsize i = 0; i < got; ++i) {
      const auto c = static_cast<unsigned char>(buf[static_cast<std::size_t>(i)]);
      if (pendingEof) return false;
      if (c == 0x1A) {
        pendingEof = true;
      } else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7F) {
        return false;
      }
    }
  }
  return true;
}

// An existing instrument file opened on unit that cannot serve: reported, closed. True when it
// was refused.
bool refuseInstrumentFile(int unit, const std::string& name) {
  std::string key(12, ' ');
  std::string text(68, ' ');
  if (READEXP(unit, key, text) == 0) {
    isamRewind(unit);
    return false;
  }
  CLOSEXP(unit, "KEEP");
  closeUnit(unit);
  writeLine(TERMOUT,
            " ERROR - The file " + name + " holds no instrument parameter record - try again");
  return true;
}

}  // namespace

std::string INSTKEY(int n) {
  if (n < 0 || n > 99) {
    writeLine(TERMOUT, " *** Instrument number " + std::to_string(n) + " does not fit a key");
    stop(StopKind::Failure, "Halt in key builder");
  }
  return fmtWrite("(A,I2)", {"INST", n});
}

void resetInstrumentDefault() { defaultName().assign(INST_NAME_LENGTH, ' '); }

void OPNINST(int& unit, int newf, std::string& name, std::string_view kind) {
  std::string chosen(rtrim(name));
  if (!chosen.empty()) {
    if (fileExists(chosen)) {
      writeLine(TERMOUT, " The current instrument parameter file is");
      writeLine(TERMOUT, " " + chosen);
      std::string answer(1, ' ');
      GETSTR("Do you wish to use it (<Y>/N)?", 1, answer);
      UPCASE(answer);
      if (answer == "N") chosen.clear();
    } else {
      writeLine(TERMOUT, " The file:");
      writeLine(TERMOUT, " " + chosen);
      writeLine(TERMOUT, "  was not found");
      chosen.clear();
    }
  }

  const int suggested = unit;
  int status = 0;
  for (;;) {
    if (chosen.empty()) chosen = askFileName(newf, kind);
    unit = suggested;
    FREUNT(unit);
    status = 0;
    if (!fileExists(chosen)) {
      if (newf != 0) {
        status = openUnit(unit, chosen, {OpenStatus::New, Access::Direct, true, ISAM_RECLEN});
      } else {
        writeLine(TERMOUT, " ERROR - File not found:");
        writeLine(TERMOUT, " " + chosen);
        status = 1;
      }
      break;
    }
    // An instrument file is a text file that holds records: anything else is refused and the
    // question comes again, before a byte of it is used.
    if (notAFile(chosen)) {
      writeLine(TERMOUT, " ERROR - " + chosen + " is not a file - try again");
      chosen.clear();
      continue;
    }
    if (!isTextFile(chosen)) {
      writeLine(TERMOUT, " ERROR - The file " + chosen + " is not a text file - try again");
      chosen.clear();
      continue;
    }
    OPNDAF(unit, chosen, status);
    if (status == 0 && refuseInstrumentFile(unit, chosen)) {
      chosen.clear();
      continue;
    }
    break;
  }
  name = pad(chosen, INST_NAME_LENGTH);
  defaultName() = name;
  if (status != 0) IOERR(status, unit, chosen);
}

InstrumentChoice selectInstrument(int iexp, int nhist, std::string_view mode) {
  InstrumentChoice c;
  std::string text;
  if (readText(iexp, kCountKey, text) == 0) {
    c.count = readCount(iexp, kCountKey);
  } else {
    for (int n = 1; n <= nhist; ++n)
      c.count = std::max(c.count, readCount(iexp, HSTKEY(n) + "  INST"));
    c.countMissing = true;
  }

  const bool replace = eqPadded(mode, "REPLACE ");
  int& inst = c.inst;
  const int count = c.count;
  inst = 1;
  if (count > 0) {
    for (;;) {
      writeFmt(TERMOUT, "(A,I3,A)", {" There are currently", count, " instruments defined"});
      for (int k = 1; k <= count; ++k) {
        readText(iexp, INSTKEY(k) + "  IFIL", text);
        writeLine(TERMOUT, fmtWrite("(I4)", {k}) + text);
        inst = k;
      }
      if (eqPadded(mode, "LOCATE  ")) {
        std::string answer(1, ' ');
        GETSTR("Use the last of these instrument parameter files? (<Y>,N)", 1, answer);
        UPCASE(answer);
        if (answer == "N")
          GETINT("Enter number of the instrument parameter file you wish to use", 1, inst);
      } else {
        GETINT("Enter number of the instrument parameter file you wish to replace", 1, inst);
      }
      if (inst > count) inst = count + 1;
      if (inst > MAXINST) {
        writeLine(TERMOUT,
                  " *** At most 9 instrument parameter files can be defined - choose one of these");
        continue;
      }
      if (inst > 0) break;
    }
  }
  if (!replace && inst <= count) return c;

  readText(iexp, INSTKEY(inst) + "  IFIL", text);
  c.name = text.substr(2, INST_NAME_LENGTH);
  c.unit = 11;
  OPNINST(c.unit, 0, c.name, "Single Crystal");
  return c;
}

void copyInstrument(int iexp, const InstrumentChoice& c) {
  if (c.countMissing) WRITEXP(iexp, kCountKey, fmtWrite("(I5)", {c.count}));
  if (c.unit == 0) return;
  const std::string prefix = INSTKEY(c.inst);
  WRITEXP(iexp, prefix + "  IFIL", "  " + c.name);
  // Every record of the instrument file, in key order, under the instrument's prefix and the last
  // six columns of its key.
  std::string text;
  for (;;) {
    std::string key(12, ' ');
    if (READEXP(c.unit, key, text) != 0) break;
    WRITEXP(iexp, prefix + key.substr(6, 6), text);
  }
  if (c.inst > c.count) WRITEXP(iexp, kCountKey, fmtWrite("(I5)", {c.inst}));
}

void INSTSEL(int iexp, int nhist, std::string_view mode, int& inst) {
  const InstrumentChoice c = selectInstrument(iexp, nhist, mode);
  copyInstrument(iexp, c);
  inst = c.inst;
}

}  // namespace tarq
