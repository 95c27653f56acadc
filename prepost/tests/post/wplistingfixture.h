// Engine output listings for tests, written with the edit lists of the engine's own listing
// sections (input echo, group headings, step results, joint tables, Gauss-point stresses,
// eigenvalue analysis) through the record-file formatter.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/files.h"
#include "unitio/editlist.h"
#include "unitio/fio.h"

namespace wplisting {

// Six values of a joint row (three translations in mm, three rotations).
using Row = std::array<double, 6>;
// Six stresses of a Gauss point as listed (MPa): xx, yy, zz, xy, then yz, xz.
using Point = std::array<double, 6>;

// Builds an engine listing in memory, block by block. The block methods hand a format and values
// to w(), which runs the formatter and lets Sink append each finished record to text_, while
// raw(), line() and the load case title bypass the formatter. Methods return *this, so a test
// chains them in the order the blocks should appear. Nothing checks that order or that the counts
// in the echo match the tables, so the caller must keep them consistent.
class Listing {
 public:
  // One write statement; every record becomes a line.
  template <class... A>
  Listing& w(std::string_view fmt, const A&... a) {
    // The items are built from references to the arguments and used up before w() returns, so
    // temporaries such as the result of pad() live long enough.
    unitio::detail::Items<A...> it{{unitio::detail::itemOf(a)...}};
    Sink sink(text_);
    unitio::formatWrite(unitio::editList(fmt), it.v, static_cast<int>(sizeof...(A)), sink);
    return *this;
  }
  // Text as it stands.
  Listing& raw(const std::string& s) {
    // No newline is added, so whatever comes next continues on the same line: raw("ab") followed
    // by line("c") gives the single line "abc".
    text_ += s;
    return *this;
  }
  // A line as it stands.
  Listing& line(const std::string& s) {
    text_ += s;
    text_ += '\n';
    return *this;
  }

  // The structure block of the input echo.
  Listing& structure(int nsn, int neltot, int neg, int nsnmax, int modex = 2) {
    // One format yields many records, because each slash ends a record and so becomes a newline in
    // the text. The three leading slashes therefore give three empty lines before the box.
    w("(///24X,31('*')/24X,'*',29X,'*'/24X,'* STRUCTURE CONTROL VARIABLES *'/24X,'*',29X,"
      "'*'/24X,31('*')//1X,A80/1X,79('-')//)",
      std::string("Warpage analysis using Tetrahedral elements"));
    const int nsf = 3;
    w("(14X,'EXECUTION MODE (0,1,2,3). . . . . .  MODEX = ',I10)", modex);
    w("(14X,'EQUATION SOLVER CHOICE  . . . . . . NSOLVE = ',I10)", 5);
    w("(14X,'FLAG TO KEEP RESTART FILES  . . . . KEEPRS = ',I10)", 0);
    w("(14X,'NUMBER OF NODES FOR STRUCTURE . . . .  NSN = ',I10)", nsn);
    w("(14X,'NUMBER OF ELEMENTS FOR STRUCTURE .. NELTOT = ',I10)", neltot);
    w("(14X,'NUMBER OF MULTIPOINT CONSTRAINT . . .  MPC = ',I10)", 0);
    w("(14X,'NUMBER OF ELEMENT GROUPS  . . . . . .  NEG = ',I10)", neg);
    w("(14X,'NUMBER OF SUPPORT SETS  . . . . . . .  NBS = ',I10)", 1);
    w("(14X,'NUMBER OF LOCAL AXES SETS . . . . . .  NLA = ',I10)", 0);
    w("(14X,'NUMBER OF LOAD CASES  . . . . . . . .  NLC = ',I10)", 1);
    w("(14X,'MAX. NUMBER OF NODAL D.O.F  . . . . .  NSF = ',I10)", nsf);
    w("(14X,'MAX NODE NUMBER FOR STRUCTURE . . . NSNMAX = ',I10)", nsnmax);
    // The element count also serves as the highest element number, so the echo describes elements
    // numbered without gaps. Nodes may have gaps, since nsnmax is passed separately from nsn.
    w("(14X,'MAX ELEM NUMBER FOR STRUCTURE . . . NELMAX = ',I10)", neltot);
    return *this;
  }
  // The eigenvalue block of the input echo.
  Listing& eigenControls(int ieig, int nroot) {
    w("(///24X,32('*')/24X,'*',30X,'*'/24X,'* EIGENVALUE CONTROL VARIABLES *'/24X,'*',30X,'*'/"
      "24X,32('*')//)");
    w("(14X,'TYPE OF EIGENVALUE ANALYSIS . . . . IEIG   = ',I10)", ieig);
    w("(14X,'DESIRED STEP FOR EIGEN. ANALYSIS .  NSEIG  = ',I10)", 1);
    w("(14X,'NUMBER OF EIGENVALUES REQUIRED  . . NROOT  = ',I10)", nroot);
    return *this;
  }
  // The nonlinear block of the input echo (its step lines are no load steps).
  Listing& nonlinearControls(int nstep) {
    w("(///24X,31('*')/24X,'*',29X,'*'/24X,'* NONLINEAR CONTROL VARIABLES *'/24X,'*',29X,'*'/"
      "24X,31('*')//)");
    w("(14X,'MAXIMUM NUMBER OF LOAD STEPS. . . . .NSTEP = ',I10)", nstep);
    // This line contains "KSTEP = " just as the block written by step() does, so a reader that
    // matched on that text alone would take it for load step 0.
    w("(14X,'RESTART LOAD STEP NUMBER. . . . . . .KSTEP = ',I10)", 0);
    return *this;
  }
  // The heading of element group g.
  Listing& group(int g, const std::string& module, int nele) {
    // The values after the module name fill ITYPE, ISTYP, LINK, NLOPT and MTMOD in that order and
    // are the same for every group; only g, the name and nele vary.
    w("('1'///28X,24('*')/28X,'*',22X,'*'/28X,'* CONTROL  INFORMATION *'/28X,"
      "'* FOR ELEMENT GROUP ',I4,' *'/28X,'* ',A20,' *'/28X,'*',22X,'*'/28X,24('*')//16X,"
      "'CODE NUMBER OF ELEMENT MODULE . . .ITYPE =  ',I7/16X,'ELEMENT SUBTYPE . . . . . . . . "
      ". .ISTYP =  ',I7/16X,'GLOBAL LINK FOR NODAL DOF . . . . .LINK  =  ',I7/16X,'NONLINEAR "
      "OPTION  . . . . . . . . .NLOPT =  ',I7/16X,'CODE FOR MATERIAL MODULE  . . . . .MTMOD =  "
      "',I7/16X,'NUMBER OF ELEMENTS FOR THIS GROUP  NELE  =  ',I7)",
      g, pad(module, 20), 10, 3, 111, 0, 1, nele);
    return *this;
  }

  // Step 1 of a linear static run: title, load case, step block.
  Listing& linearTitle() {
    return w("('1'////1X,79('X')//6X,'S O L U T I O N   O F   ','L I N E A R   S T A T I C   "
             "A N A L Y S I S'//1X,79('X')//)");
  }
  // Step 1 of a nonlinear static run; kinit 1 materially, 2 geometrically, 3 both.
  Listing& nonlinearTitle(int kinit) {
    w("('1'////1X,79('X')//13X,'S O L U T I O N   O F   ','S T A T I C   A N A L Y S I S'/)");
    // The general heading is already written, and kinit only selects the lines below it. With a
    // value outside 1 to 3 nothing is added, and the closing row of X is missing too.
    if (kinit == 1)
      w("(10X,'M A T E R I A L L Y   N O N L I N E A R   ','B E H A V I O U R'//1X,79('X')//)");
    if (kinit == 2)
      w("(7X,'G E O M E T R I C A L L Y   N O N L I N E A R   ','B E H A V I O U R'//1X,"
        "79('X')//)");
    if (kinit == 3)
      w("(1X,'M A T E R I A L   A N D   G E O M E T R I C A L   ','N O N L I N E A R I T I E "
        "S'//1X,79('X')//)");
    return *this;
  }
  // The '1' in the first column is the Fortran carriage control for a new page. It stays in the
  // text as a line of its own, followed by three empty lines.
  Listing& pageMark() { return w("('1'///)"); }
  Listing& loadCase(const std::string& title) {
    // The title is joined as plain text and not placed in a format, so quotes or parentheses in it
    // need no escaping.
    line(" LOAD CASE: " + title);
    return w("(1X,79('=')//)");
  }
  // Only the step number, load factor and time vary. The strategy, reformation and iteration
  // counts and the determinant are fixed fillers (2, 1, 3 and 1.5).
  Listing& step(int kstep, double rho, double time = 0.0) {
    return w("(' LOAD STEP  . . . . . . . . . . . KSTEP = ',I4/' ITERATION STRATEGY . . . . . "
             ". . KSTRA = ',I4/' NUMBER OF REFORMATIONS . . . . .  NREF = ',I4/' NUMBER OF "
             "ITERATIONS . . . . . .  NITE = ',I4/' DET [K] AT START OF STEP . . . .  DETK = ',"
             "E12.5/' CURRENT LOAD FACTOR. . . . . . .  RFAC = ',E12.5/' CURRENT SOLUTION "
             "TIME. . . . . .  TIME = ',E12.5//)",
             kstep, 2, 1, 3, 1.5, rho, time);
  }
  // The joint table: wide under the summary condition (eight-digit mantissas).
  Listing& joints(const std::vector<int>& labels, const std::vector<Row>& rows, bool wide = true) {
    if (wide) {
      w("(///28X,23('*')/28X,'*',21X,'*'/28X,'* JOINT DISPLACEMENTS *'/28X,'*',21X,'*'/28X,"
        "23('*')///1X,'JOINT',5X,'X-DISP',10X,'Y-DISP',10X,'Z-DISP',10X,'X-ROTA',10X,'Y-ROTA',"
        "10X,'Z-ROTA',10X,'WARP'/1X,117('-')//)");
    } else {
      w("(///28X,23('*')/28X,'*',21X,'*'/28X,'* JOINT DISPLACEMENTS *'/28X,'*',21X,'*'/28X,"
        "23('*')///1X,'JOINT',5X,'X-DISP',6X,'Y-DISP',6X,'Z-DISP',6X,'X-ROTA',6X,'Y-ROTA',6X,"
        "'Z-ROTA',7X,'WARP'/1X,90('-')//)");
    }
    // The labels set the number of lines, so rows must hold at least as many entries; this is not
    // checked.
    for (size_t i = 0; i < labels.size(); ++i) {
      const Row& v = rows[i];
      // The format has room for seven values but six are passed. Output stops when the list runs
      // out, so the WARP column stays empty, whereas eigenvector() writes an explicit 0.
      w(wide ? "(I10,2X,7E18.8)" : "(I10,2X,7E18.4)", labels[i], v[0], v[1], v[2], v[3], v[4],
        v[5]);
    }
    return *this;
  }
  // The Gauss-point stresses of a solid group: per element its label and four points.
  Listing& solidStresses(int g, const std::vector<int>& labels,
                         const std::vector<std::array<Point, 4>>& points) {
    w("('1'///28X,24('*')/28X,'*',22X,'*'/28X,'* GAUSS POINT STRESSES *'/28X,'* FOR ELEMENT "
      "GROUP',I3,' *'/28X,'* ',A20,' *'/28X,'*',22X,'*'/28X,24('*')//)",
      g, pad("CURVED 3-D SOLID", 20));
    w("(' ELE. GPT.  SIGMA-X     SIGMA-Y     SIGMA-Z ','    TAU-XY      TAU-XZ      TAU-YZ  '/"
      "1X,79('-')//)");
    for (size_t e = 0; e < labels.size(); ++e) {
      w("(1X,I10)", labels[e]);
      // Points are numbered from 1 in the listing but indexed from 0 in the array, so points[e][0]
      // appears as GPT 1. The element label stands on its own line above its four points.
      for (int j = 0; j < 4; ++j) {
        const Point& p = points[e][j];
        w("(4X,I4,6E12.4)", j + 1, p[0], p[1], p[2], p[3], p[4], p[5]);
      }
    }
    return *this;
  }

  // Eigenvalue analysis: ieig 2 buckling, 3 vibration.
  Listing& eigenTitle(int ieig, int nroot) {
    // Any ieig other than 2 gets the vibration heading, not just 3.
    if (ieig == 2)
      w("('1'////1X,79('X')//12X,'B U C K L I N G','   E I G E N V A L U E   A N A L Y S I S'//)");
    else
      w("('1'////1X,79('X')//12X,'V I B R A T I O N','   F R E Q U E N C Y   A N A L Y S I S'//)");
    // The number of iteration vectors is derived as nroot + 8, so 5 roots list NC = 13. The D9.3
    // fields use a D exponent: the tolerance 1e-5 appears as 0.100D-04, which fills all nine
    // columns.
    return w("(14X,'STEP NUMBER FOR EIGENVALUE ANALYSIS . . NSEIG = ',I3//14X,'NUMBER OF "
             "EIGENVALUES REQUIRED. . . . . NROOT = ',I3//14X,'NUMBER OF ITERATION VECTORS USED. "
             ". . . .  NC = ',I3//14X,'NO. OF SUBSPACE ITERATIONS PERMITTED. . NITEM = ',I3//14X,"
             "'FLAG FOR STURM SEQUENCE CHECK . . . . .  IFSS = ',I3//14X,'CONVERGENCE TOLERANCE "
             "ON EIGENVALUES. . . EPS = ',D9.3//14X,'INITIAL SHIFT TO BE APPLIED. . . . . . "
             "SHIFT0 = ',D9.3///1X,79('X')///)",
             1, nroot, nroot + 8, 16, 0, 1e-5, 0.0);
  }
  Listing& bucklingMode(int i, double lambda) {
    w("(///)");
    w("(20X,'EIGENVALUE LAMBDA',I4,' = ',E18.10)", i, lambda);
    return w("(20X,42('-')/)");
  }
  // Frequency and period are printed as given and not derived from omega, so the caller must pass
  // values that agree. The column heading is repeated for every mode.
  Listing& vibrationMode(int i, double omega, double hz, double period) {
    w("(/)");
    w("(//7X,'ROOT NO.',15X,'FREQ (rad/sec)  FREQ (Hz)',6X,'PERIOD (sec)'/7X,68('-')/)");
    // The 1P scale factor puts one digit before the decimal point: 12.5 is listed as
    // 1.25000000E+01, where a plain E16.8 would give 0.12500000E+02.
    return w("(1X,'EIGENVALUE LAMBDA',I5,' = ',3(1P,E16.8))", i, omega, hz, period);
  }
  // One eigenvector table (seven components per node, the warping one 0).
  Listing& eigenvector(const std::vector<int>& labels, const std::vector<Row>& rows) {
    w("(//34X,'EIGENVECTOR'/34X,11('-')///1X,'JOINT',5X,'X-DISP',6X,'Y-DISP',6X,'Z-DISP',6X,"
      "'X-ROTA',6X,'Y-ROTA',6X,'Z-ROTA',7X,'WARP'/1X,90('-')//)");
    for (size_t i = 0; i < labels.size(); ++i) {
      const Row& v = rows[i];
      // The label field is five wide here, against ten in joints(), so it holds labels up to
      // 99999.
      w("(I5,3X,7E18.4)", labels[i], v[0], v[1], v[2], v[3], v[4], v[5], 0.0);
    }
    return *this;
  }
  Listing& end() { return w("('@')"); }

  const std::string& text() const { return text_; }
  // The text is kept after saving, so a test can append more blocks and save the longer listing
  // again.
  void save(const std::string& path) const { testsupport::writeFile(path, text_); }

 private:
  // Turns formatter records into lines of the listing. It holds a reference to the target string,
  // so it must not outlive it; w() creates one per call.
  class Sink final : public unitio::RecordSink {
   public:
    explicit Sink(std::string& s) : s_(s) {}
    // The flag is ignored: every call closes its line, so no record can be continued by the next
    // one.
    int put(std::string_view rec, bool) override {
      s_.append(rec.data(), rec.size());
      s_ += '\n';
      return 0;
    }

   private:
    std::string& s_;
  };
  // Fills with blanks on the right so that a short name stands at the left of its A20 field, since
  // Fortran output would otherwise right-justify it. "CURVED 3-D SOLID" has 16 characters and
  // gains four blanks; a name longer than n is cut.
  static std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  }
  std::string text_;
};

}  // namespace wplisting
