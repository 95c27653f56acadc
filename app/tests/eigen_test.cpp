// Full runs of the real executable on buckling and modal studies: the run ends with exit code
// 4, the engine's eigenvalue analysis is listed with its Sturm-sequence check, and the results
// database holds one mode-shape data set per mode (6270 buckling, 6540 vibration) with the
// mode's value; a study asking for more modes than the results keep gets the first 20 and a
// warning.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "program.h"
#include "rltbytes.h"

namespace {

const std::string kNotices = "TETSOLVE_JOB_NOTICE_FILE";

// The eigenvalue messages on the screen show the values of their records: the number of
// eigenvalues, and per mode its number with its eigenvalue (buckling) or its circular
// frequency, frequency and period (vibration).
void expectEigenvaluesShown(const std::string& screen, const std::vector<Record>& records) {
  const std::regex lowest(R"( The lowest (\S+) eigenvalues and their eigenvectors follow\.)");
  const std::regex lambda(R"( Eigenvalue (\S+) = (\S+)\.)");
  const std::regex mode(R"( Eigenvalue (\S+): (\S+) rad/s, (\S+) Hz, period (\S+) s\.)");
  std::vector<std::vector<double>> shown, expected;
  for (std::sregex_iterator it(screen.begin(), screen.end(), lowest), end; it != end; ++it)
    shown.push_back({std::stod((*it)[1])});
  for (const std::regex* row : {&lambda, &mode})
    for (std::sregex_iterator it(screen.begin(), screen.end(), *row), end; it != end; ++it) {
      std::vector<double> v;
      for (size_t k = 1; k < it->size(); ++k) v.push_back(std::stod((*it)[k]));
      shown.push_back(v);
    }
  for (int id : {200740, 200770, 200764})
    for (const Record& r : records)
      if (r.id == id) expected.push_back(r.values);
  ASSERT_EQ(shown.size(), expected.size()) << screen;
  ASSERT_GT(expected.size(), 1u);
  for (size_t i = 0; i < shown.size(); ++i) {
    ASSERT_EQ(shown[i].size(), expected[i].size()) << i;
    for (size_t k = 0; k < shown[i].size(); ++k) {
      // Six significant digits on the screen.
      EXPECT_NEAR(shown[i][k], expected[i][k], 1e-5 * std::fabs(expected[i][k])) << i << " " << k;
      EXPECT_NE(expected[i][k], 0.0) << i << " " << k;
    }
  }
}

TEST(EigenRun, BucklingAndModalStudies) {
  struct Case {
    const char* name;
    const char* args;
    int resultId;
    int modes;    // data sets expected
    bool capped;  // more modes asked for than the results keep
    const char* title;
  };
  const Case cases[] = {
      {"buckling", "--analysis 3 --param 684=3", 6270, 3, false,
       "B U C K L I N G   E I G E N V A L U E   A N A L Y S I S"},
      {"modal", "--analysis 4", 6540, 2, false,
       "V I B R A T I O N   F R E Q U E N C Y   A N A L Y S I S"},
      {"modal, 25 modes asked", "--analysis 4 --param 684=25", 6540, 20, true,
       "V I B R A T I O N   F R E Q U E N C Y   A N A L Y S I S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string args =
        std::string("--cells 2 2 4 --clamp zmin --force zmax 0 0 -10 ") + c.args;
    ASSERT_TRUE(generateStudy(dir, "part.udm", args));
    ProgramRun run =
        runProgram(dir, {"part.udm", "-tet4", "-keep"}, {{kNotices, dir.file("notices")}});
    ASSERT_EQ(run.status, 4) << run.out << run.err;
    const std::vector<int> ids = recordIds(parseRecords(dir.read("part.out")));
    EXPECT_EQ(hasId(ids, 201456), c.capped);
    EXPECT_TRUE(hasId(ids, 200660));  // the eigenvalue analysis started
    const std::string out = dir.read("part_k.out");
    EXPECT_NE(out.find(c.title), std::string::npos);
    // The check is made above the highest cluster asked for, which may hold one more.
    EXPECT_NE(out.find("WE FOUND THE LOWEST"), std::string::npos);
    EXPECT_EQ(out.find("EIGENVALUES MISSING"), std::string::npos);

    expectEigenvaluesShown(run.out, parseRecords(dir.read("part.out")));

    rltbytes::File f(rltbytes::load(dir.file("part.ow4")));
    ASSERT_TRUE(f.ok);
    std::vector<float> values;
    for (const rltbytes::Entry& e : f.entries) {
      if (e.kind != 2) continue;
      EXPECT_EQ(e.resultId, c.resultId);
      const rltbytes::MeshBlock b = f.meshBlock(e);
      ASSERT_EQ(b.indp.size(), 1u);
      values.push_back(b.indp[0]);
      ASSERT_EQ(b.values.size() % 3, 0u);
      double big = 0.0;
      for (double v : b.values) {
        EXPECT_TRUE(std::isfinite(v));
        big = std::max(big, std::fabs(v));
      }
      EXPECT_GT(big, 0.0);  // a mode shape, not a cleared block
    }
    ASSERT_EQ(static_cast<int>(values.size()), c.modes);
    // Ascending positive buckling factors or frequencies.
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_GT(values[i], 0.0f) << i;
      if (i > 0) {
        EXPECT_GE(values[i], values[i - 1] * (1.0f - 1e-5f)) << i;
      }
    }
  }
}

}  // namespace
