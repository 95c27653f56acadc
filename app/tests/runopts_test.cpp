// The program entry's own option scan.
#include "runopts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the option scan with argument lists written as string literals. Argv owns the texts and
// presents them as main() would get them, with the program name first; scan() returns the switches
// found, and parserView() passes the same switches on to parserArguments() to show what the next
// parser receives. The pointers in ptrs refer to the strings in text, so both are valid only while
// that Argv lives and text is left alone.
struct Argv {
  explicit Argv(std::vector<std::string> a) : text(std::move(a)) {
    // The name goes in before any pointer is taken: inserting at the front moves the strings, and
    // pointers collected earlier would dangle.
    text.insert(text.begin(), "tetsolve");
    for (auto& t : text) ptrs.push_back(t.data());
  }
  int argc() const { return static_cast<int>(text.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> text;
  std::vector<char*> ptrs;
};

RunSwitches scan(std::vector<std::string> args) {
  Argv a(std::move(args));
  return runOptionsScan(a.argc(), a.argv());
}

// Returns copies, since the entries may point into the local Argv, which ends with this function.
// The loop leaves out the program name at the front and the closing null.
std::vector<std::string> parserView(std::vector<std::string> args) {
  Argv a(std::move(args));
  RunSwitches sw = runOptionsScan(a.argc(), a.argv());
  std::vector<char*> p = parserArguments(a.argc(), a.argv(), sw);
  EXPECT_EQ(p.back(), nullptr);
  std::vector<std::string> out;
  for (size_t i = 1; i + 1 < p.size(); ++i) out.emplace_back(p[i]);
  return out;
}

// Each option changes its own switch and no other; a run without options changes none.
TEST(RunOptions, EachOptionChangesOnlyItsSwitch) {
  struct Switch {
    const char* option;  // with its value where it takes one
    const char* value;
    // True when the switch differs from its state in a run without options; hence the negation for
    // "-nocool", whose switch starts out true.
    bool (*changed)(const RunSwitches&);
  };
  const Switch switches[] = {
      {"-korbe", "job_k.inp", [](const RunSwitches& s) { return s.engineOnly; }},
      {"-mem", "10", [](const RunSwitches& s) { return s.memGiven; }},
      {"-msc", nullptr, [](const RunSwitches& s) { return s.msc; }},
      {"-keep", nullptr, [](const RunSwitches& s) { return s.keep; }},
      {"-tet4", nullptr, [](const RunSwitches& s) { return s.elementOrder == 1; }},
      {"-tet10", nullptr, [](const RunSwitches& s) { return s.elementOrder == 2; }},
      {"-uni", nullptr, [](const RunSwitches& s) { return s.uni; }},
      {"-nocool", nullptr, [](const RunSwitches& s) { return !s.cool; }},
      {"-noshi", nullptr, [](const RunSwitches& s) { return s.noshi; }},
      {"-debug", nullptr, [](const RunSwitches& s) { return s.debug; }},
      {"-mcheck", nullptr, [](const RunSwitches& s) { return s.mcheck; }},
      {"-step1", nullptr, [](const RunSwitches& s) { return s.step1; }},
      {"-step2", nullptr, [](const RunSwitches& s) { return s.step2; }},
      {"-residual", nullptr, [](const RunSwitches& s) { return s.residual; }},
      {"-tsflow2", nullptr, [](const RunSwitches& s) { return s.shotSelector == 2; }},
      {"-cos", "x", [](const RunSwitches& s) { return s.coarseMesh; }},
  };
  // Lists, in table order, each option whose switch has changed. Comparing the whole list with a
  // single name therefore checks both that the option worked and that no other switch moved.
  const auto changes = [&](const RunSwitches& sw) {
    std::vector<std::string> on;
    for (const Switch& s : switches)
      if (s.changed(sw)) on.push_back(s.option);
    return on;
  };
  // The baseline: if a predicate already held without options, the single-name comparisons below
  // would prove nothing.
  EXPECT_EQ(changes(scan({"study.udm"})), std::vector<std::string>{});
  EXPECT_TRUE(scan({"study.udm"}).badOption.empty());
  for (const Switch& s : switches) {
    std::vector<std::string> args{"study.udm", s.option};
    if (s.value) args.emplace_back(s.value);
    EXPECT_EQ(changes(scan(args)), std::vector<std::string>{s.option}) << s.option;
  }
}

TEST(RunOptions, WholeArgumentMatchOnly) {
  // Near misses on both sides, shorter ("-kee", "-tet") and longer ("-keeper", "-step22"). "-cos"
  // stands last so that no argument follows it as a value.
  RunSwitches sw = scan({"-kee", "-keeper", "-step", "-step22", "-tet", "-debugx", "-cos"});
  EXPECT_FALSE(sw.keep);
  EXPECT_FALSE(sw.step1 || sw.step2);
  EXPECT_FALSE(sw.debug);
  EXPECT_EQ(sw.elementOrder, 0);
  EXPECT_FALSE(sw.coarseMesh);  // "-cos" without a value
}

TEST(RunOptions, LastElementOrderWins) {
  EXPECT_EQ(scan({"-tet4"}).elementOrder, 1);
  EXPECT_EQ(scan({"-tet10"}).elementOrder, 2);
  // "-tetmix" actively sets the order back: 1 after "-tet4", then 0. In the next line the order
  // goes 0, 2, 1.
  EXPECT_EQ(scan({"-tet4", "study.udm", "-tetmix"}).elementOrder, 0);
  EXPECT_EQ(scan({"-tetmix", "-tet10", "-tet4"}).elementOrder, 1);
}

TEST(RunOptions, EngineOnlyRun) {
  RunSwitches sw = scan({"-korbe", "job_k.inp", "study.udm"});
  EXPECT_TRUE(sw.engineOnly);
  EXPECT_EQ(sw.engineInput, "job_k.inp");
  EXPECT_EQ(engineOutputName(sw.engineInput), "job_k.out");
  // The last four characters are replaced whatever they are, so a four-character name leaves only
  // the new ending.
  EXPECT_EQ(engineOutputName("abcd"), ".out");
  EXPECT_FALSE(scan({"-korbe"}).engineOnly);  // no value: ignored
}

TEST(RunOptions, RefusedValues) {
  struct Case {
    std::vector<std::string> args;
    const char* option;
    const char* value;
  };
  const Case cases[] = {
      {{"-mem", "0"}, "-mem", "0"},
      {{"-mem", "-5"}, "-mem", "-5"},
      {{"-mem", "abc"}, "-mem", "abc"},
      {{"-mem", "12x"}, "-mem", "12x"},
      {{"-mem", ""}, "-mem", ""},
      {{"-korbe", "a.i"}, "-korbe", "a.i"},
      {{"-mem", "0", "-korbe", "x"}, "-mem", "0"},  // the first refusal is reported
  };
  for (const Case& c : cases) {
    RunSwitches sw = scan(c.args);
    EXPECT_EQ(sw.badOption, c.option) << c.args[1];
    // An empty value is refused too, so badValue alone can't tell a refusal from none; badOption
    // does.
    EXPECT_EQ(sw.badValue, c.value) << c.args[1];
    EXPECT_FALSE(sw.memGiven);
  }
  EXPECT_FALSE(scan({"-korbe", "a_k.inp"}).engineInput.empty());
}

TEST(RunOptions, MemoryValue) {
  RunSwitches sw = scan({"-mem", "4000"});
  EXPECT_TRUE(sw.memGiven);
  EXPECT_EQ(sw.memWords, 1000000000);
  // 4000 gives 1000000000 words, 250000 per unit. 4001 does not give 1000250000 but falls to
  // 50000000.
  EXPECT_EQ(scan({"-mem", "4001"}).memWords, 50000000);
  EXPECT_FALSE(scan({"-mem"}).memGiven);
}

// The order of comparisons within a pass is part of the behaviour. In the last case "-cos" takes
// "-korbe" as its value after the "-korbe" comparison of that pass is over, so engineOnly stays
// false; reordering the comparisons would change such results.
TEST(RunOptions, ValueIsComparedByTheLaterOptions) {
  // "-korbe" takes "-keep" as its value, and the later comparisons of that pass still see it.
  RunSwitches sw = scan({"-korbe", "-keep"});
  EXPECT_TRUE(sw.engineOnly);
  EXPECT_EQ(sw.engineInput, "-keep");
  EXPECT_TRUE(sw.keep);
  // An option compared before the value-taking one does not see the value.
  EXPECT_FALSE(scan({"-cos", "-korbe", "x_k.inp"}).engineOnly);
}

TEST(RunOptions, ParserNeverSeesTheirValues) {
  using V = std::vector<std::string>;
  EXPECT_EQ(parserView({"-korbe", "job_k.inp", "study.udm"}), (V{"-korbe", "study.udm"}));
  EXPECT_EQ(parserView({"study.udm", "-korbe", "job_k.inp"}), (V{"study.udm", "-korbe"}));
  // The options themselves stay and only their values go: "10" and "c.udm" vanish, while "o"
  // remains because "-output" is not an option of this scan.
  EXPECT_EQ(parserView({"-mem", "10", "-cos", "c.udm", "s.udm", "-output", "o"}),
            (V{"-mem", "-cos", "s.udm", "-output", "o"}));
}

}  // namespace
