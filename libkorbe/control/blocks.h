// The engine's shared control blocks and the one process-wide engine state that holds them.
//
// One struct per block, fields in the block's storage order, initial values as member
// initialisers (0 unless given). Routines name the block and read or write its fields:
//
//   EngineState& E = engineState();
//   if (E.SOLCTL.ITOPT == 2) ...;  E.MODSIZ.IDOF(j);  E.POINTR.at(k);
//
// Integers are 4-byte words, reals 8-byte; a logical word is -1 (true) or 0 (false) and is
// tested on its lowest bit (isTrue). Texts are blank-padded fixed-length fields.
//
// Words written as SPn/RSPn carry no name of their own here: the restart file keeps their
// place in its block layout, and the routines that use them may give them their name.
//
// Some words have a second name in the solution phase and the equation system; that name is
// written beside the field ("also: ...").
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>

// A fixed array with 1-based access: IDOF(j), TIMES(i).
template <class T, int N>
struct FArray {
  T v[N]{};

  constexpr T& operator()(int i) {
    assert(i >= 1 && i <= N);
    return v[i - 1];
  }
  constexpr const T& operator()(int i) const {
    assert(i >= 1 && i <= N);
    return v[i - 1];
  }
  constexpr T* data() { return v; }
  constexpr const T* data() const { return v; }
  static constexpr int size() { return N; }
};

// A blank-padded text of N characters (a fixed-length character field).
template <int N>
struct FixedText {
  char c[N];

  constexpr FixedText() : FixedText(' ') {}
  constexpr explicit FixedText(char fill) : c() {
    for (int i = 0; i < N; ++i) c[i] = fill;
  }
  // Stores s, cut to N characters and blank-padded.
  constexpr void set(std::string_view s) {
    for (int i = 0; i < N; ++i) c[i] = i < static_cast<int>(s.size()) ? s[i] : ' ';
  }
  constexpr std::string_view view() const { return {c, static_cast<size_t>(N)}; }
  constexpr char* data() { return c; }
  constexpr const char* data() const { return c; }
  static constexpr int size() { return N; }
};

// A logical word is true when its lowest bit is set.
constexpr bool isTrue(int32_t w) { return (w & 1) != 0; }
inline constexpr int32_t kTrue = -1;
inline constexpr int32_t kFalse = 0;
// "No unit" in the unit tables and "no value" of the support library.
inline constexpr int32_t kNone = -16384;
// Words per real in the work array.
inline constexpr int32_t kNWDBL = 2;

// POINTR: start indices in A of the flexible arrays (laid out by the work-array partition),
// then MAM, MAXEL, MAMAX and twenty further starts. 84 words, all 1 initially but LINV.
struct PointrBlock {
  int32_t LPP = 1, LID = 1, LST = 1, LSP = 1, LDS = 1, LEB = 1, LEL = 1, LDP = 1, LDC = 1,
          LXY = 1, LCH = 1;
  // LNU and the 13 words after it are the element-group array starts (LNU .. LEE).
  int32_t LNU = 1, LMP = 1, LGP = 1, LGP2 = 1, LMS = 1, LCO = 1, LEX = 1, LLM = 1, LWA = 1,
          LES = 1, LEC = 1, LED = 1, LEI = 1, LEE = 1;
  int32_t LMA = 1, LNC = 1, LIC = 1, LIN = 1, LKE = 1, LLF = 1, LRH = 1, LTC = 1, LLV = 1,
          LRE = 1, LDL = 1, LDT = 1, LDI = 1, LWK1 = 1, LWK2 = 1, LVL = 1, LAC = 1, LPD = 1,
          LAA = 1, LBB = 1, LDK = 1, LER = 1, LEV = 1, LTT = 1, LWV = 1, LAR = 1, LBR = 1,
          LVE = 1, LDD = 1, LRT = 1, LRT2 = 1, LNL = 1, LNV = 1, LNN = 1, LRO = 1;
  int32_t LINV = 0;
  int32_t MAM = 1;    // last index used
  int32_t MAXEL = 1;  // largest element-group block length
  int32_t MAMAX = 1;  // number of words of A (also: MTOT)
  int32_t LBASE = 1, LADJ1 = 1, LADJ2 = 1, LIA = 1, LIAC = 1, LSPM = 1, LSV1 = 1, LSV2 = 1,
          LSV4 = 1, LSV3 = 1, LSV5 = 1, LSV6 = 1, LSV8 = 1, LSV9 = 1, LSV10 = 1, LSV12 = 1,
          LSV13 = 1, LSV14 = 1, LSV11 = 1, LSV7 = 1;

  static constexpr int kWords = 84;
  // Word k (1..84) in storage order; LNU is word 12.
  int32_t& at(int k);
  const int32_t& at(int k) const;
};

// SOLCTL: nonlinear solution control.
struct SolctlBlock {
  double DLMAX = 1.0;    // factor defining the maximum step size
  double RTOL = 0.001;   // relative convergence tolerance
  double RLAST = 0.0;    // load level of the last completed step (also: rho)
  double RPREV = 0.0;    // load level of the step before (also: RHOPRV)
  double RHOMAX = 1.0;   // maximum permitted load factor
  double RSP1 = 0.0;
  int32_t NSTEP = 1;     // maximum number of load steps
  int32_t NPRIN = 1;     // steps between stress prints (stored negated by the control input)
  int32_t SP1 = 0;
  int32_t LIMEQN = 0;    // equation of the displacement-control freedom (also: IEQC)
  int32_t NIREF = 1;     // initial iteration strategy
  int32_t ITEMAX = 15;   // maximum number of iterations
  int32_t ITOPT = 1;     // 1 load control, 2 displacement control, 3 automatic, 4/5 arc length
  int32_t SP2 = 0, SP3 = 0;
  int32_t NITSUM = 0;    // equilibrium iterations of the run
  int32_t INCIS = 0;     // incremental initial strains option
  int32_t SP4 = 0;
  int32_t NLT = 0;       // 0 linear, 1 material, 2 geometric, 3 both (also: KINIT)
  int32_t LIMEQ1 = 0;    // node selected for displacement control
  int32_t LIMEQ2 = 0;    // direction selected for displacement control
  int32_t KSTEP = 0;     // restart load step
  int32_t NSAVWA = 0;    // storage flag of the element working arrays
  int32_t ITEMIN = 0;    // minimum number of iterations
  int32_t NPRV = 0;      // steps between velocity output
  int32_t NPRA = 0;      // steps between acceleration output
  int32_t NFAC = 0;      // number of load factors to read
  int32_t SP5 = 0, SP6 = 0;
};

// RUNOPT: run options from the environment.
struct RunoptBlock {
  int32_t IXTOUT = 2;  // extra-output level, later the result-output choice NRE
  int32_t ITMPFL = 0;  // -1 when ZKTMPDIR is set
};

// IOUNIT: the engine's unit table. Unit numbers are filled at the start of the run (5, 6, 8,
// 54, 51, 3, 56, 7, 9, 52, 50 and 21 for IUPF); record and index lengths by the layout, the
// input phase and the scratch-block manager. All 0 before.
struct IounitBlock {
  int32_t IUKEY = 0, IUSCR = 0, IUOUT = 0, IUSUM = 0, IUINP = 0, IUKE = 0, IUKF = 0, IUEL = 0,
          IUPO = 0, IURS = 0, IULO = 0;
  int32_t LRSKF = 0, LRSEL = 0, LRSPO = 0, LRSLO = 0, LRSKE = 0;
  int32_t IUPF = 0;
  int32_t LINDKF = 0, LINDKE = 0, LINDEL = 0, LINDPO = 0, LINDLO = 0;
  FArray<int32_t, 10> IDBG;  // debug flags; IDBG(4) is the storage-listing flag
};

// STDUNI: the support library's standard units, words 1 to 29, then the record-length
// constants of the direct-access open. Words 1 to 13 are constants.
struct StduniBlock {
  int32_t KEYUNI = 5;   // 1 keyboard
  int32_t SCRUNI = 6;   // 2 screen
  int32_t IUN03 = 3, IUN04 = 53, IUN05 = 54, IUN06 = 56, IUN07 = 7, IUN08 = 8, IUN09 = 9,
          IUN10 = 50, IUN11 = 51, IUN12 = 52, IUN13 = 21;
  int32_t IUN14 = 0, IUN15 = 0, IUN16 = 0;
  int32_t JRNUNI = kNone;  // 17 journal
  int32_t LOGUNI = kNone;  // 18 log
  int32_t MSGUNI = 6;      // 19 screen messages
  int32_t QSTUNI = 5;      // 20 questions
  int32_t IUN21 = 0, IUN22 = 0, IUN23 = 0, IUN24 = 0, IUN25 = 0, IUN26 = 0, IUN27 = 0,
          IUN28 = 0;
  int32_t MSFUNI = 43;     // 29 message file
  int32_t NBITRL = 32, NBITBY = 8, NBITWD = 32;

  static constexpr int kWords = 29;
  // Unit word k (1..29).
  int32_t& at(int k);
  const int32_t& at(int k) const;
};

// EIGCTL: eigenvalue control (set by the control input).
struct EigctlBlock {
  double SHIFT0 = 0.0;  // initial shift
  double EPS = 0.0;     // convergence tolerance on eigenvalues
  int32_t NSEIG = 0;    // step of the eigenvalue analysis
  int32_t NROOT = 0;    // eigenvalues required
  int32_t NC = 0;       // iteration vectors
  int32_t NNC = 0;      // size of the Jacobi matrices, NC (NC + 1) / 2
  int32_t NITEM = 0;    // subspace iterations permitted
  int32_t IFSS = 0;     // Sturm sequence check flag
  int32_t IEIG = 0;     // type of eigenvalue analysis; 2 buckling
  int32_t NEIGSO = 0;   // eigenvalue solutions performed
  int32_t INEIG = 0;    // initialisation method
};

// GRPCTL: control data of the current element group, 29 words. Words 1 to 24 head every
// element-group block.
struct GrpctlBlock {
  FixedText<20> MODNAM;  // module name, words 1-5
  int32_t ITYPE = 0, ISTYP = 0, LINK = 0, NLOPT = 0, MTMOD = 0, NELE = 0, NMPS = 0, NGPS = 0,
          NMP = 0, NGQ = 0, NNM = 0, NEX = 0, NCO = 0, NNF = 0, NDF = 0, NWG = 0, NPT = 0,
          NWA = 0, NWS = 0;
  // Word 25: the current group number, listed last by the solution phase; the block's last
  // word is NELTOT.
  int32_t IGRP = 0;
  int32_t SP1 = 0, SP2 = 0, SP3 = 0;
  int32_t NELTOT = 0;  // word 29: total number of elements of the structure

  static constexpr int kWords = 29;
  // Words 1..n (n <= 29) to and from a word array (the module name as its raw bytes).
  void getWords(int32_t* w, int n) const;
  void setWords(const int32_t* w, int n);
};

// MODSIZ: model sizes and global switches.
struct ModsizBlock {
  double BM = 0.0;    // final mean semi-bandwidth
  double STOL = 0.0;  // tolerance defining an indefinite stiffness matrix
  double RSP1 = 0.0, RSP2 = 0.0;
  int32_t SP1 = 0;
  int32_t NEQ = 0;     // number of equations
  int32_t NMAXA = 0;   // length of the diagonal-address and row-start arrays (NEQ + 1)
  int32_t NBLOCK = 0;  // number of stiffness blocks
  int32_t MK = 0;      // largest column height
  int32_t NWK = 0;     // coefficients of the stiffness matrix
  int32_t NWM = 0;     // coefficients of the mass or geometric matrix
  int32_t ISTOR = 0;   // length of one stiffness block
  int32_t NFACT = 0;   // factorisations performed
  int32_t NREDS = 0;   // reductions performed
  int32_t KPOSD = 0;   // reduction of a non-positive-definite or indefinite matrix
  int32_t NSTPSW = 0;  // logical: restart step bounded by NSTEP
  int32_t SP2 = 0;
  int32_t MODEX = 0;   // execution mode
  int32_t NRE = 0;     // result output choice
  int32_t NSN = 0;     // number of nodes
  int32_t NROTN = 0;   // nodes with a support set (a rotation vector each when nonlinear)
  int32_t MPC = 0;     // multipoint constraint equations
  int32_t SP3 = 0;
  int32_t NEG = 0;     // element groups
  int32_t NBS = 0;     // support (spring) sets
  int32_t SP4 = 0;
  int32_t NLA = 0;     // local axes sets
  int32_t SP5 = 0;
  int32_t NSF = 0;     // freedoms per node: 7 for KMODEL up to 2, else 3
  FArray<int32_t, 7> IDOF;  // locations of the free freedoms (codes 1 to 7)
  int32_t KEEPRS = 1;  // keep restart files (0 with ZKKORBEDELETEFILES containing ON)
  int32_t NSOLVE = 0;  // 0 skyline, 1 PCG, 2 Jacobi PCG, 3 multigrid, 5 solver family
  int32_t NAW = 0;     // words left for the column indices of the sparse structure
  int32_t NPFAC = 0;   // entry capacity of the factorised preconditioner
  int32_t NNZ = 0;     // stored coefficients of the sparse structure
  int32_t SP6 = 0;
  int32_t IMPRUN = 0;  // two-run imperfection analysis: 0 none, 1 first run, 2 second run
  int32_t NSNMAX = 0;  // largest node number
  int32_t NELMAX = 0;  // largest element number
  int32_t IBUCKL = 0;  // logical: buckling with preload (also: KLGDEF)
  int32_t KMODEL = 0;  // up to 2 general structure, 3 solid, 4 and more large solid
  int32_t IRUNTH = 0;  // thread mode of the input
  int32_t NRTHRD = 0;  // requested thread count
  int32_t LSTSTP = 0;  // last load step whose results were listed (also: KLSTEP)
  int32_t NLTRST = 0;  // NLT of the run that wrote the restart file
  int32_t SP7 = 0;
  int32_t INPDON = 0;  // input phase completed (0 during, 1 after)
  int32_t RSTRT = 0;   // logical: restart run
  int32_t SP8 = 0, SP9 = 0, SP10 = 0, SP11 = 0, SP12 = 0, SP13 = 0;
};

// MPCPTR: integration orders, word size and constraint data, the run title and the
// load-case titles. The starts and counts of the constraint workspace belong here as well.
struct MpcptrBlock {
  int32_t NGR = 2, NGS = 2, NGT = 1;  // integration orders of the current element group
  int32_t NWDBL = kNWDBL;             // words per real in A; never changed
  double ETOL = 1.0e-6;               // preconditioner drop tolerance
  double CTOL = 1.0e-6;               // conjugate-gradient convergence tolerance
  double RELAX = 1.0;                 // relaxation factor
  // The constraint workspace (MPCMEM): starts of its slices in A, 1 until laid out.
  // Equation tables MSLNOD, MSLDOF, MPCCON (2 MPC reals), MNTERM, MMNOD, MMDOF, MCOEF:
  int32_t LMSLN = 1, LMSLD = 1, LMPCC = 1, LMNTR = 1, LMMND = 1, LMMDF = 1, LMCOF = 1;
  // SMN: full nodes, counts, masters; partial nodes, counts, masters; IREDN and ISLVX:
  int32_t LSMNF = 1, LSMCF = 1, LSMMF = 1, LSMNP = 1, LSMCP = 1, LSMMP = 1, LIRED = 1, LISLX = 1;
  // Constraint records: slaves, masters, offsets, points, factors:
  int32_t LRSLV = 1, LRMST = 1, LROFF = 1, LRPNT = 1, LRFAC = 1;
  // Slave-to-reduced, slave-to-slave and slave-to-neighbour-master tables (the node table is
  // POINTR LCH); node order list, inverse order, position-to-node map, renumbering work area,
  // the area where the element-group blocks are renumbered:
  int32_t LTSRD = 1, LTSSL = 1, LTSNM = 1, LNORD = 1, LINVO = 1, LPMAP = 1, LRWRK = 1, LGBLK = 1;
  // ISMZP, SM zone columns, scratch row, ISSZP, SS zone columns, column heights MHT, SM and SS
  // zone values, the work vectors of NMEQ, NSEQ and MPC reals:
  int32_t LISMP = 1, LSMZC = 1, LSROW = 1, LISSP = 1, LSSZC = 1, LMHTC = 1, LSMZV = 1,
          LSSZV = 1, LWVMQ = 1, LWVSQ = 1, LWVMP = 1;
  int32_t LMPEND = 1;  // current end of the workspace
  // Counts: full and partial slave nodes, reduced nodes, slave nodes, widths of the
  // slave-to-slave, slave-to-reduced and slave-to-neighbour-master tables, slave and free
  // equations, used lengths and capacities of the zones; the projection flag IOUTDR saved by
  // the first load case of version-4 input.
  int32_t NSLF = 0, NSLP = 0, NRED = 0, NSLV = 0, MWSS = 0, MWSM = 0, MWSX = 0, NSEQ = 0,
          NMEQ = 0, LSSZ = 0, LSMZ = 0, LSMZMX = 0, LSSZMX = 0, KMPSAV = 0;
  int32_t NEQCON = 0;  // equations of the condensed system (NMEQ of the constraint numbering)
  int32_t NEQMPC = 0;  // equations including constraint equations
  int32_t LMPN = 0;    // per-node constraint data of large solid models
  int32_t LNU0 = 0;    // start of the element-group area of the input phase
  int32_t IOUTDR = 0;  // 1 when the input gave a negative constraint count (also: KMPNEG)
  FixedText<36> TEXT36{'X'};
  FixedText<80> TITLE;                  // run title (title 0 of the load input)
  FArray<FixedText<80>, 10> LCTITL;     // load-case titles 1 to 10
};

// SOLOPT: solver options and the input line counter.
struct SoloptBlock {
  int32_t LINECT = 0;   // current line of the engine input file
  int32_t IAMGIN = -99; // multigrid information level, -99 none
  int32_t ISOLID = 0;   // solver-family code: -1 (multigrid forced), 33, 44 or 64
  int32_t IGPU = 0;     // GPU mode
  int32_t NTHRDS = 0;   // thread count in use
  int32_t NPROCS = 0;   // thread limit
};

// Load controls: load cases, the per-group record counts of the load input, time-curve
// points and the block index of the load file.
struct LodctlBlock {
  int32_t NLC = 0;
  int32_t NCLOAD = 0, NGTRAC = 0, NLTRAC = 0, NVLOAD = 0, NISTRS = 0, NISTRN = 0;
  int32_t NTCP = 0;
  FArray<int32_t, 40> INDLO;
};

// The input version and the restart file's own control words.
struct RstctlBlock {
  int32_t IFVERS = 0;          // input version (4, 5 or 6)
  int32_t NEED = 0;            // words of the packed restart buffer
  FArray<int32_t, 18> IPOS;    // block-position bookkeeping of the restart file
};

// Run date (three 4-character words) and time (two) of the run heading.
struct RundatBlock {
  FixedText<12> RDATE;
  FixedText<8> RTIME;
};

// Dynamic-analysis data: 19 reals from ADAMP on, then the integer controls.
struct DyndatBlock {
  double ADAMP = 0.0, BDAMP = 0.0, DELTA = 0.0, ALPHA = 0.0, THETA = 0.0;
  double C1 = 0.0, C2 = 0.0, C3 = 0.0;  // time-integration constants
  FArray<double, 3> OUTDIR;             // projection axis read in place of the damping
  double RSP1 = 0.0, RSP2 = 0.0, RSP3 = 0.0, RSP4 = 0.0, RSP5 = 0.0, RSP6 = 0.0;
  double TCUR = 0.0, TLAST = 0.0;
  int32_t IMASS = 0, IDAMP = 0, IDYN = 0, IMASSN = 0, IDAMPN = 0, IVELN = 0, IACCN = 0;
};

// Renumbering and connection words.
struct RenctlBlock {
  int32_t IBW1 = 0;    // original maximum semi-bandwidth
  int32_t IPF1 = 0;    // original number of profile coefficients
  int32_t MCON = 0;    // largest number of nodes connected to one node
  int32_t NREN = 0;    // nodes of the renumbering (NSN, or the reduced nodes with constraints)
  int32_t IBW2 = 0;    // maximum semi-bandwidth after the renumbering, in nodes
  int32_t IPF2 = 0;    // profile after the renumbering, in nodes
  int32_t IDPTH = 0;   // levels of the level structure of the renumbering
  int32_t MAXCON = 0;  // connection limit
  int32_t NCNODE = 0;  // connected-node count given by the writer of the input
  int32_t IREDU = 0;   // bandwidth/profile option
};

// ENGFIL: the engine's file names (255 characters each, blank when not set).
struct EngfilBlock {
  FixedText<255> OUTNAM, INPNAM, KE7NAM, KF7NAM, EL7NAM, PO7NAM, RS7NAM, LO7NAM, JSUNAM, PFCNAM;
  FixedText<255> TMPDIR;
  int32_t INPLEN = 0;  // length of the input name without its extension
};

// LIBSTA: the support library's state words, set at the engine start.
struct LibstaBlock {
  int32_t IVERIF = 0;  // logical: echo lines read from the keyboard (ZKVERIFY)
  int32_t IDSPMD = 0;  // display mode: 0 console (the only mode the engine uses)
  int32_t LSTPRM = 0;  // last prompt
  int32_t LENDIR = 0;  // directory length
};

// KPSTAT: the element-pass state that the solution driver sets before each element pass.
struct KpstatBlock {
  int32_t NOMAT1 = 0;  // nonzero: no element matrices in passes 1 and 2 (factor reused)
  int32_t NOMAT3 = 0;  // nonzero: no element matrices in passes 3 to 5
  int32_t KPASS = 0;   // 1 step start, 2 equilibrium iteration, 3 state update, 4 geometric, 5 mass
  int32_t KNEWLD = 0;  // 1 while a load vector is new: in the mass pass, after a load case was
                       // read and when a step is repeated
};

// The time-integration constants of a dynamic analysis and the time step DTPREV they were
// computed for: A(k + 1) is the constant Ak, k = 0 .. 10. A3, A4 and A8 do not depend on the
// time step: they are C1, C2 and C3 of DYNDAT, copied in whenever the others are computed.
struct TintegBlock {
  double DTPREV = 0.0;
  FArray<double, 11> A;
};

// Every shared block of the engine. One instance per process (engineState()); a reset
// restores every initial value, so that one process can run the engine several times.
struct EngineState {
  PointrBlock POINTR;
  SolctlBlock SOLCTL;
  RunoptBlock RUNOPT;
  IounitBlock IOUNIT;
  StduniBlock STDUNI;
  EigctlBlock EIGCTL;
  GrpctlBlock GRPCTL;
  ModsizBlock MODSIZ;
  MpcptrBlock MPCPTR;
  SoloptBlock SOLOPT;
  LodctlBlock LODCTL;
  RstctlBlock RSTCTL;
  RundatBlock RUNDAT;
  FArray<double, 20> TIMES;  // accumulated processor times (also: CPUREC)
  DyndatBlock DYNDAT;
  RenctlBlock RENCTL;
  FArray<double, 3> IMPSCL;  // imperfection scale factors of modes 1 to 3
  EngfilBlock ENGFIL;
  LibstaBlock LIBSTA;
  KpstatBlock KPSTAT;
  TintegBlock TINTEG;
};

namespace korbe_detail {
extern constinit EngineState gEngineState;
}

// The process-wide engine state.
inline EngineState& engineState() { return korbe_detail::gEngineState; }
// Restores every block to its initial values.
void resetEngineState();
