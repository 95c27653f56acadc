// The engine's file units and names.
#include "control/engfiles.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "control/blocks.h"
#include "control/fileopen.h"
#include "control/msgstop.h"
#include "control/textnum.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"

namespace {

// Hands out the engine's unit numbers, derives its file names from the input and output names
// passed in, and opens and closes the files. The first KFILES call builds the names and keeps them
// in ENGFIL; a nonblank OUTNAM makes later calls reuse them and append to the listing and summary.
// Derived names pass through completed and RDFNAM, which add the extension and check the length,
// and a name that does not fit stops the run. KFILES reads the summary unit, the
// temporary-directory settings and KEEPRS from the engine state, so these must be set before it is
// called.
constexpr int kMsgListingNotCreated = 200580;

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

// A name the engine cannot hold: written in full, then the limit, and the run stops.
[[noreturn]] void refuseName(std::string_view name) {
  WRTMSG(name);
  std::string line;
  unitio::WRITE(line, "('Name too long, number of characters including suffix max ',I3)", kMaxName);
  WRTMSG(line);
  STPRUN(" ABORT !");
}

// The name the caller passed: its first LEN characters without the blanks around them.
std::string_view passedName(std::string_view text, int len) {
  // The clamp keeps substr in range: a negative LEN gives an empty name, one beyond the field
  // gives the whole field.
  const int used = std::clamp(len, 0, static_cast<int>(text.size()));
  return trimmedText(text.substr(0, static_cast<size_t>(used)));
}

// STEM with extension EXT through RDFNAM: the final name and the extension lower-cased.
std::string completed(std::string_view stem, std::string_view ext, std::string_view prompt) {
  std::string name(stem);
  name += ext;
  // Only the extension is lowered here; RDFNAM then lowers the rest of the final name, so
  // "Run/Job" with ".RS7" ends as "Run/job.rs7".
  LOCASE(name.data() + stem.size(), static_cast<int>(ext.size()));
  if (static_cast<int>(name.size()) > kMaxName) refuseName(name);
  char buf[kMaxName];
  std::fill(buf, buf + kMaxName, ' ');
  std::copy(name.begin(), name.end(), buf);
  int len = static_cast<int>(name.size()), mismatch = 0;
  const int noPrompt = 0, noDefault = 0;
  RDFNAM(prompt, ext, noPrompt, mismatch, noDefault, buf, len);
  return std::string(trimmedText(std::string_view(buf, kMaxName)));
}

[[noreturn]] void abortWith(std::string_view line) {
  WRTMSG(line);
  STPRUN("STOP");
}

}  // namespace

void GETUNI(int& IUKEY, int& IUSCR, int& IUOUT, int& IUSUM, int& IUINP, int& IUKE, int& IUKF,
            int& IUEL, int& IUPO, int& IURS, int& IULO, int& IUPF) {
  const StduniBlock& N = engineState().STDUNI;
  IUKEY = N.at(1);
  IUSCR = N.at(2);
  IUOUT = N.at(8);
  IUSUM = N.at(5);
  IUINP = N.at(11);
  IUKE = N.at(3);
  IUKF = N.at(6);
  IUEL = N.at(7);
  IUPO = N.at(9);
  IURS = N.at(12);
  IULO = N.at(10);
  // Written as a literal: word 13 of the unit table holds the same 21, but a change there would
  // not reach this line.
  IUPF = 21;
}

void CLSFIL(const int& IUOUT, const int& IUINP, const int& IURS, const int& IFLAG) {
  CLSUNI(IUINP, " ", " ");
  CLSUNI(IUOUT, " ", " ");
  CLSUNI(IURS, " ", IFLAG < 4 ? "K" : "D");
}

// Completes NAME in place without asking the user; the prompt, MODE and IDEFLT have no effect.
// NLEN returns the length before the extension, not the full length: "Dir/Job" with ".OUT" becomes
// "Dir/job.out" and NLEN is 7.
void RDFNAM(std::string_view PRMPT, std::string_view DEFEXT, const int& MODE, int& MISMAT,
            const int& IDEFLT, std::span<char> NAME, int& NLEN) {
  (void)PRMPT;
  (void)MODE;
  (void)IDEFLT;
  if (DEFEXT.size() < 2 || DEFEXT[0] != '.' || DEFEXT[1] == ' ') STPRUN("GETFIL");
  // A zero or negative NLEN means the whole field is taken.
  const size_t used = NLEN > 0 ? std::min(static_cast<size_t>(NLEN), NAME.size()) : NAME.size();
  std::string name(trimmedText(std::string_view(NAME.data(), used)));
  // The final name (after the last separator) and its extension in lower case; the
  // directory keeps its case. Blanks are part of the name.
  const size_t sep = name.find_last_of("/\\");
  const size_t base = sep == std::string::npos ? 0 : sep + 1;
  LOCASE(name.data() + base, static_cast<int>(name.size() - base));
  std::string ext(DEFEXT.substr(0, 4));
  LOCASE(ext.data(), static_cast<int>(ext.size()));
  // The search starts after the last separator, so a dot in a directory does not count:
  // "run.1/job" still gets the default extension.
  const size_t dot = name.find('.', base);
  size_t stem = dot;
  if (dot == std::string::npos) {
    stem = name.size();
    name += ext;
    MISMAT = 0;
  } else {
    // Everything from the first dot is compared, so "job.v2.out" against ".out" gives -1. The name
    // is kept either way.
    MISMAT = ext.size() == 4 && std::string_view(name).substr(dot) == ext ? 0 : -1;
  }
  if (static_cast<int>(name.size()) > kMaxName || name.size() > NAME.size()) refuseName(name);
  std::fill(NAME.begin(), NAME.end(), ' ');
  std::copy(name.begin(), name.end(), NAME.begin());
  NLEN = static_cast<int>(stem);
}

void KFILES(const int& IOUT, const int& IINP, const int& IRS, std::string_view FINP,
            std::string_view FOUT, const int& LINP, const int& LOUT, int& IRSTRT) {
  EngineState& E = engineState();
  EngfilBlock& F = E.ENGFIL;
  // resetEngineState blanks OUTNAM, so the next call after a reset builds the names again. A
  // repeated call leaves IRSTRT as the caller passed it.
  const bool repeated = LENTRM(F.OUTNAM.view()) > 0;
  bool restart = false;
  if (!repeated) {
    IRSTRT = 0;
    F.INPNAM.set("");
    F.OUTNAM.set("");
    const std::string_view inp = passedName(FINP, LINP);
    if (static_cast<int>(inp.size()) > kMaxName) refuseName(inp);
    if (inp.ends_with(".inp")) {
      F.INPNAM.set(inp);
      // Length without ".inp": "job.inp" gives 3.
      F.INPLEN = static_cast<int>(inp.size()) - 4;
    } else if (inp.ends_with(".out")) {
      // An earlier listing passed as the input name asks for a restart. The suffix tests are
      // case-sensitive, so "job.OUT" is refused.
      restart = true;
      IRSTRT = kTrue;
      const std::string_view out = passedName(FOUT, LOUT);
      if (!out.empty() && out != inp) {
        WRTMSG(" ");
        WRTMSG(" RESTART OUTPUT FILE NAME IS NOT VALID  !");
        WRTMSG(" OUTPUT FILE NAME MUST USE PREVIOUS ONE !");
        STPRUN(" ABORT !");
      }
      F.OUTNAM.set(inp);
    } else {
      WRTMSG(" ");
      WRTMSG(" KORBE INPUT FILE NAME IS NOT VALID !");
      STPRUN(" ABORT !");
    }
    if (!restart) {
      const std::string_view out = passedName(FOUT, LOUT);
      // Four characters or fewer cannot hold a stem and ".out", so such a name counts as not given
      // and the listing is named after the input.
      if (out.size() > 4) {
        if (!out.ends_with(".out")) {
          WRTMSG(" KORBE OUTPUT FILE NAME IS NOT VALID !");
          STPRUN(" ABORT !");
        }
        if (static_cast<int>(out.size()) > kMaxName) refuseName(out);
        F.OUTNAM.set(out);
      } else {
        const std::string_view inputBase = F.INPNAM.view().substr(0, static_cast<size_t>(F.INPLEN));
        F.OUTNAM.set(completed(inputBase, ".OUT", "KORBE OUTPUT"));
      }
    }

    // The output base, and the job's name that the restart, scratch and imperfection files
    // carry: the base without the engine's "_k".
    const std::string_view outName = trimmedText(F.OUTNAM.view());
    const std::string_view outBase =
        outName.substr(0, outName.size() - std::min<size_t>(4, outName.size()));
    std::string stem(outBase);
    // "job_k.out" gives "job.rs7" and so on, while the summary below is built from outBase and
    // stays "job_k.jsu".
    if (stem.ends_with("_k")) stem.resize(stem.size() - 2);
    // Only with both settings do the derived files move: "/d/job" with directory "/tmp" becomes
    // "/tmp/job". The listing and summary stay where they were.
    if (E.RUNOPT.ITMPFL == -1 && E.MODSIZ.KEEPRS == 0) {
      std::string dir(trimmedText(F.TMPDIR.view()));
      if (dir.empty() || !isSeparator(dir.back())) dir += '/';
      const size_t sep = stem.find_last_of("/\\");
      stem = dir + (sep == std::string::npos ? stem : stem.substr(sep + 1));
    }
    struct Derived {
      // A reference into ENGFIL, so setting it in the loop stores the name in the engine state.
      FixedText<kMaxName>& name;
      const char* ext;
      const char* prompt;
    };
    const Derived derived[] = {
        {F.RS7NAM, ".RS7", "KORBE RESTART"},   {F.LO7NAM, ".LO7", "KORBE LOAD"},
        {F.KF7NAM, ".KF7", "KORBE STIFFNESS"}, {F.EL7NAM, ".EL7", "KORBE ELEMENT"},
        {F.KE7NAM, ".KE7", "KORBE ELE.STIFF"}, {F.PO7NAM, ".PO7", "KORBE POST"},
        {F.PFCNAM, ".PFC", "KORBE IMPERFECT"}};
    // A name already present in ENGFIL is kept; only blank ones are derived.
    for (const Derived& d : derived)
      if (LENTRM(d.name.view()) == 0) d.name.set(completed(stem, d.ext, d.prompt));
    F.JSUNAM.set("");
    F.JSUNAM.set(completed(outBase, ".JSU", "KORBE SUMMARY "));
  }

  const std::string_view outName = trimmedText(F.OUTNAM.view());
  const std::string_view sumName = trimmedText(F.JSUNAM.view());
  const int isum = std::abs(E.IOUNIT.IUSUM);
  const int code = 0, sequential = 0;
  if (!repeated && !restart) {
    // The listing replaces an earlier one; a failed creation is tried five times.
    int ios = -1;
    for (int attempt = 1; attempt <= 5 && ios != 0; ++attempt) {
      int replace = 0;
      ios = OPNNEW(IOUT, outName, replace, code, sequential);
    }
    if (ios != 0) {
      int length = 0;
      const int oneString = 1, noValues = 0;
      MSGPUT(kMsgListingNotCreated, oneString, length, " ", noValues, nullptr);
      STPRUN("STOP");
    }
    if (OPNOLD(IINP, trimmedText(F.INPNAM.view()), code, sequential) != 0)
      abortWith("*** Error opening input file, aborting");
    // INQUNI reports yes as 0, so 0 here means the unit is still connected and must be closed
    // before the new summary is opened on it.
    int open = 1;
    if (INQUNI(isum, " ", "O", " ", " ", &open) != 0) abortWith("*** Error inquiring on LUN5 unit");
    if (open == 0) CLSUNI(isum, " ", "K");
    int replace = 0;
    if (OPNNEW(isum, sumName, replace, code, sequential) != 0)
      abortWith("*** Error - opening summary file, aborting");
  } else {
    // Restarts and repeated calls continue the existing listing and summary; the input file is not
    // opened on this path.
    const int create = 0;
    if (OPNAPN(IOUT, outName, code, sequential, create) != 0)
      abortWith("*** Error - opening output file, aborting");
    if (OPNAPN(isum, sumName, code, sequential, create) != 0)
      abortWith("*** Error - opening summary file, aborting");
  }

  // The restart file: opened as it is, or created.
  const std::string_view rs7 = trimmedText(F.RS7NAM.view());
  // As above 0 means yes: missing == 0 says the file exists, closed == 0 says the unit is open.
  int missing = 1, closed = 1;
  if (INQUNI(-1, rs7, "E", " ", " ", &missing) != 0)
    abortWith("*** Error inquiring on restart file");
  if (INQUNI(IRS, " ", "O", " ", " ", &closed) != 0)
    abortWith("*** Error inquiring on restart unit");
  // An open unit with its file present is left alone; if the file is gone, the unit is closed
  // first so that it can be opened afresh.
  if (closed == 0 && missing == 0) return;
  if (closed == 0) CLSUNI(IRS, " ", "K");
  // The first value follows the inquiry: 1 for an existing file, 2 for one to be created.
  const int values[3] = {missing == 0 ? 1 : 2, 1, 2};
  if (OPNMOD(IRS, rs7, values, "SAF", " ") != 0) abortWith("*** Error opening restart file");
}
