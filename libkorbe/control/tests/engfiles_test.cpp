// The engine's file names and the opening of its listing, input, summary and restart files.
#include "control/engfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/engstop.h"
#include "control/envset.h"
#include "control/fileopen.h"
#include "control/tests/consolefix.h"
#include "testsupport/envguard.h"
#include "unitio/fio.h"

namespace {

using kortest::slurp;
using kortest::spit;

// Removes trailing blanks only, so that a name such as "my job" keeps its inner one. A text of
// blanks gives an empty string.
std::string trimmed(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

class Kfiles : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    // Several tests call SetUp again for each of their cases, so this also drops what the previous
    // case put in with setenv.
    for (const testsupport::EnvGuard& v : env_) v.unset();
  }
  // The variables of the engine's files, unset for each case and restored after the test.
  const testsupport::EnvGuard env_[2] = {testsupport::EnvGuard("ZKTMPDIR"),
                                         testsupport::EnvGuard("ZKKORBEDELETEFILES")};
  // The engine's start: environment, unit table, then KFILES with the two names as
  // 255-character texts of length 255. Returns the stop status, or 0.
  int start(const std::string& inp, const std::string& out) {
    EngineState& E = engineState();
    // The order matters: ENVSET puts the temporary directory and the file-keeping option into the
    // state before the names are derived, and GETUNI fills the unit numbers that KFILES is given.
    ENVSET();
    IounitBlock& U = E.IOUNIT;
    GETUNI(U.IUKEY, U.IUSCR, U.IUOUT, U.IUSUM, U.IUINP, U.IUKE, U.IUKF, U.IUEL, U.IUPO, U.IURS,
           U.IULO, U.IUPF);
    // The size test guards an unsigned subtraction: for a path of 260 characters, 255 - 260 would
    // wrap to a huge count. Longer names are passed on uncut so that KFILES can refuse them.
    const std::string finp = inp + std::string(inp.size() < 255 ? 255 - inp.size() : 0, ' ');
    const std::string fout = out + std::string(out.size() < 255 ? 255 - out.size() : 0, ' ');
    const int len = static_cast<int>(std::max<size_t>(255, std::max(inp.size(), out.size())));
    try {
      // 7 is a marker: DerivedNames expects 0 afterwards, which shows that KFILES sets the flag in
      // an ordinary run too.
      int rstrt = 7;
      KFILES(U.IUOUT, U.IUINP, U.IURS, finp, fout, len, len, rstrt);
      E.MODSIZ.RSTRT = rstrt;
    } catch (const EngineStop& s) {
      // Only the engine's own stop is turned into a status. Any other exception leaves start() and
      // fails the test. After a stop RSTRT is not stored.
      return s.status();
    }
    return 0;
  }
  std::string name(const FixedText<255>& t) { return trimmed(t.view()); }
  bool isOpen(int unit) {
    // Starts as closed, so an inquiry that leaves the variable alone does not count as an open
    // unit.
    int closed = 1;
    INQUNI(unit, " ", "O", " ", " ", &closed);
    return closed == 0;
  }
};

TEST_F(Kfiles, DerivedNames) {
  // Names in the directory Work of the test directory; "T/" is the temporary directory.
  struct Case {
    const char* what;
    const char* out;
    const char* del;   // ZKKORBEDELETEFILES, with ZKTMPDIR set to Work/T
    const char* stem;  // of the restart, scratch and imperfection files
    const char* jsu;
  };
  // For job_k.out the stem loses both .out and _k, while the summary name keeps _k. In Job_K.out
  // the capital _K is not taken as the ending, so the stem is job_k. With OFF the temporary
  // directory is set but not used.
  const Case cases[] = {
      {"beside the output", "job_k.out", nullptr, "job", "job_k.jsu"},
      {"base lower-cased", "Job_K.out", nullptr, "job_k", "job_k.jsu"},
      {"blank in the name", "my job_k.out", nullptr, "my job", "my job_k.jsu"},
      {"dot in the name", "part.v2_k.out", nullptr, "part.v2", "part.v2_k.jsu"},
      {"no _k", "other.out", nullptr, "other", "other.jsu"},
      {"temporary directory", "job_k.out", "NONE", "T/job", "job_k.jsu"},
      {"temporary directory kept", "job_k.out", "OFF", "job", "job_k.jsu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh directory, state and screen. This TearDown matches the SetUp that
    // the framework ran, and the SetUp of the last case is matched by the framework's TearDown.
    TearDown();
    SetUp();
    // Must follow SetUp, which makes a new dir_. T has to exist because the restart file is opened
    // in it.
    std::filesystem::create_directories(dir_ / "Work" / "T");
    const std::string d = file("Work");
    if (c.del) {
      setenv("ZKTMPDIR", (d + "/T").c_str(), 1);
      setenv("ZKKORBEDELETEFILES", c.del, 1);
    }
    const std::string out = d + "/" + c.out, stem = d + "/" + c.stem, jsu = d + "/" + c.jsu;
    spit(d + "/job_k.inp", "input\n");
    ASSERT_EQ(start(d + "/job_k.inp", out), 0);
    const EngfilBlock& F = engineState().ENGFIL;
    EXPECT_EQ(name(F.INPNAM), d + "/job_k.inp");
    // The length leaves out the suffix: "/job_k" adds 6 characters to the directory.
    EXPECT_EQ(engineState().ENGFIL.INPLEN, static_cast<int>(d.size()) + 6);
    EXPECT_EQ(name(F.OUTNAM), out);  // the listing keeps its name
    EXPECT_EQ(name(F.RS7NAM), stem + ".rs7");
    EXPECT_EQ(name(F.LO7NAM), stem + ".lo7");
    EXPECT_EQ(name(F.KF7NAM), stem + ".kf7");
    EXPECT_EQ(name(F.EL7NAM), stem + ".el7");
    EXPECT_EQ(name(F.KE7NAM), stem + ".ke7");
    EXPECT_EQ(name(F.PO7NAM), stem + ".po7");
    EXPECT_EQ(name(F.PFCNAM), stem + ".pfc");
    EXPECT_EQ(name(F.JSUNAM), jsu);
    EXPECT_EQ(engineState().MODSIZ.RSTRT, 0);
    // Listing, input, summary and restart file are open.
    for (int u : {8, 51, 54, 52}) EXPECT_TRUE(isOpen(u)) << u;
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_TRUE(std::filesystem::exists(jsu));
    EXPECT_TRUE(std::filesystem::exists(stem + ".rs7"));
  }
}

TEST_F(Kfiles, OutputNameFromTheInput) {
  // The capital J checks that the output name derived from the input is lower-cased: Job_k.inp
  // gives job_k.out, while the input name itself is kept.
  spit(file("Job_k.inp"), "input\n");
  spit(file("job_k.out"), "an old listing\n");
  ASSERT_EQ(start(file("Job_k.inp"), "none"), 0);  // 4 characters or fewer: no output name
  EXPECT_EQ(name(engineState().ENGFIL.OUTNAM), file("job_k.out"));
  unitio::WRITE(8, "(A)", "new listing");
  // Closing the unit brings the written line into the file before it is read back.
  unitio::unitClose(8);
  EXPECT_EQ(slurp(file("job_k.out")), "new listing\n");  // replaced without a question
}

// An input name ending in .out asks for a restart. The output name may then be empty or the same
// file again, and the two rounds of the loop check both.
TEST_F(Kfiles, RestartRunAppends) {
  for (const char* out : {"", "job_k.out"}) {
    SCOPED_TRACE(out);
    TearDown();
    SetUp();
    spit(file("job_k.out"), "listing of the first run\n");
    spit(file("job_k.jsu"), "summary of the first run\n");
    spit(file("job.rs7"), "restart");
    // An empty name must be passed as empty, since file("") would give the path of the directory.
    ASSERT_EQ(start(file("job_k.out"), *out ? file(out) : std::string()), 0);
    EXPECT_EQ(engineState().MODSIZ.RSTRT, kTrue);
    EXPECT_EQ(name(engineState().ENGFIL.INPNAM), "");
    EXPECT_FALSE(isOpen(51));  // the input is not opened
    unitio::WRITE(8, "(A)", "restarted");
    unitio::unitClose(8);
    EXPECT_EQ(slurp(file("job_k.out")), "listing of the first run\nrestarted\n");
    unitio::WRITE(54, "(A)", "restarted");
    unitio::unitClose(54);
    EXPECT_EQ(slurp(file("job_k.jsu")), "summary of the first run\nrestarted\n");
    EXPECT_TRUE(isOpen(52));
    unitio::unitClose(52);
    // The old content has no line end and must come back byte for byte, which shows that opening
    // it neither cuts nor extends the file.
    EXPECT_EQ(slurp(file("job.rs7")), "restart");  // opened as it is
  }
}

TEST_F(Kfiles, RepeatedCallKeepsTheNames) {
  spit(file("job_k.inp"), "input\n");
  ASSERT_EQ(start(file("job_k.inp"), file("job_k.out")), 0);
  unitio::WRITE(8, "(A)", "first");
  unitio::WRITE(54, "(A)", "sum");
  IounitBlock& U = engineState().IOUNIT;
  // The units are closed first so that KFILES can connect them again. Code 3 keeps the restart
  // file. The summary unit is not among the three passed here, so CLSUNI closes it separately,
  // with "K" to keep the file.
  CLSFIL(U.IUOUT, U.IUINP, U.IURS, 3);
  CLSUNI(U.IUSUM, " ", "K");
  EXPECT_TRUE(exists("job.rs7"));
  int rstrt = 0;
  // Blank names in a second call mean the names already in the state. Listing and summary are
  // continued, and the input is not opened again.
  KFILES(U.IUOUT, U.IUINP, U.IURS, std::string(255, ' '), std::string(255, ' '), 255, 255, rstrt);
  unitio::WRITE(8, "(A)", "second");
  unitio::WRITE(54, "(A)", "more");
  EXPECT_FALSE(isOpen(51));
  CLSFIL(U.IUOUT, U.IUINP, U.IURS, 4);  // deletes the restart file
  CLSUNI(U.IUSUM, " ", "K");
  EXPECT_EQ(slurp(file("job_k.out")), "first\nsecond\n");
  EXPECT_EQ(slurp(file("job_k.jsu")), "sum\nmore\n");
  EXPECT_FALSE(exists("job.rs7"));
}

TEST_F(Kfiles, RefusedNames) {
  // 254 characters by itself; the directory that file() puts in front takes it over the limit of
  // 255.
  const std::string longName = std::string(250, 'n') + ".inp";
  const struct {
    std::string inp, out, screen;
  } cases[] = {
      {"job_k.INP", "job_k.out", " \n KORBE INPUT FILE NAME IS NOT VALID !\nSTOP  ABORT !\n"},
      {"job_k.inp", "job_k.txt", " KORBE OUTPUT FILE NAME IS NOT VALID !\nSTOP  ABORT !\n"},
      {"job_k.out", "other.out",
       " \n RESTART OUTPUT FILE NAME IS NOT VALID  !\n OUTPUT FILE NAME MUST USE PREVIOUS ONE !\n"
       "STOP  ABORT !\n"},
      {"missing_k.inp", "missing_k.out",
       " File not found\n*** Error opening input file, aborting\nSTOP STOP\n"},
      {longName, "x.out",
       "\nName too long, number of characters including suffix max 255\nSTOP  ABORT !\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inp);
    TearDown();
    SetUp();
    // The valid input and the old listing both exist, so that a refusal comes from the name under
    // test and not from some other absent file.
    spit(file("job_k.inp"), "input\n");
    spit(file("job_k.out"), "listing\n");
    EXPECT_EQ(start(file(c.inp), file(c.out)), 1);
    // The screen is compared as a whole, so extra output fails as well. For the name that is too
    // long, the message comes after the name itself.
    EXPECT_EQ(screen(), (c.inp == longName ? file(longName) : "") + c.screen);
  }
}

TEST_F(Kfiles, DerivedNameTooLong) {
  std::filesystem::create_directories(dir_ / std::string(200, 't'));
  setenv("ZKTMPDIR", file(std::string(200, 't')).c_str(), 1);
  setenv("ZKKORBEDELETEFILES", "ON", 1);
  // The output name itself fits, but the derived ones do not: 200 characters of directory, a
  // slash, 60 of stem and 4 of suffix make 265, even before the path of the test directory is
  // added.
  const std::string out = file(std::string(60, 'j') + "_k.out");
  spit(file("job_k.inp"), "input\n");
  EXPECT_EQ(start(file("job_k.inp"), out), 1);
  EXPECT_NE(screen().find("Name too long, number of characters including suffix max 255\n"),
            std::string::npos);
}

// The returned length leaves out the suffix: Dir/Sub/name has 12 characters. Only the last part of
// the path is lower-cased, and a dot in a directory, as in a.b/c, does not count as a suffix. A
// name that already has a different suffix keeps it and gives the mismatch -1.
TEST(Rdfnam, CompletesAndLowerCases) {
  const struct {
    const char* in;
    const char* ext;
    const char* out;
    int len, mismatch;
  } cases[] = {
      {"Job", ".OUT", "job.out", 3, 0},
      {"Job.OUT", ".OUT", "job.out", 3, 0},
      {"job.txt", ".out", "job.txt", 3, -1},
      {"Dir/Sub/Name", ".RS7", "Dir/Sub/name.rs7", 12, 0},
      {"  my job  ", ".jsu", "my job.jsu", 6, 0},  // a blank does not end the name
      {"My Dir/My Job", ".PO7", "My Dir/my job.po7", 13, 0},
      {"a.b/c", ".x7", "a.b/c.x7", 5, 0},
  };
  for (const auto& c : cases) {
    char name[255];
    // The name is a fixed text of 255 characters padded with blanks, not a null-terminated string.
    std::fill(name, name + 255, ' ');
    std::copy(c.in, c.in + std::strlen(c.in), name);
    int len = 0, mismatch = 9;
    RDFNAM("KORBE", c.ext, 0, mismatch, 0, name, len);
    EXPECT_EQ(trimmed(std::string_view(name, 255)), c.out) << c.in;
    EXPECT_EQ(len, c.len) << c.in;
    EXPECT_EQ(mismatch, c.mismatch) << c.in;
  }
}

TEST_F(Kfiles, RdfnamRefusals) {
  char name[255] = "job";
  int len = 3, mismatch = 0;
  // The suffix must begin with a dot, and the next call shows that a blank after the dot is
  // refused too.
  EXPECT_THROW(RDFNAM("KORBE", "out", 0, mismatch, 0, name, len), EngineStop);
  EXPECT_THROW(RDFNAM("KORBE", ". ab", 0, mismatch, 0, name, len), EngineStop);
  std::string big(253, 'x');
  // 253 characters and the 4 of ".rs7" make 257, above the limit of 255.
  len = 253;
  EXPECT_THROW(
      RDFNAM("KORBE", ".rs7", 0, mismatch, 0, std::span<char>(big.data(), big.size()), len),
      EngineStop);
  // The three refusals write to the same screen one after another, so this also checks their
  // order.
  EXPECT_EQ(screen(), "STOP GETFIL\nSTOP GETFIL\n" + std::string(253, 'x') +
                          ".rs7\nName too long, number of characters including suffix max 255\n"
                          "STOP  ABORT !\n");
}

}  // namespace
