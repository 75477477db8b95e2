// The RANDOM statement's set-up over a stand-in extension: loading and instantiating it, the
// method's settings, the random effects and their label, and the refused combinations.
#include "procs/limdep/model/random_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../kept_catalogue.h"
#include "model_test_support.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace {

using ldvtest::ModelRun;

// Drives ldvSetUpRandom with a table of callbacks whose outcome the tests choose through two
// switches. A run first parses a program over the affairs data, then hands the parsed set-up and
// the table to the call, and keeps the status, state and log for the test to compare. The
// callbacks find their switches and the release counter through the table's context pointer, so
// the object that made a table must stay in place for as long as the table is used.
struct StandInExtension {
  bool loads = true, creates = true;
  int released = 0;
  int extension = 0, instance = 0;
  limdep::RandomExtension table() {
    limdep::RandomExtension t;
    t.context = this;
    t.load = [](void* c) -> void* {
      auto* self = static_cast<StandInExtension*>(c);
      // The member's address serves only as a non-null handle; null is how the callback reports a
      // failed load.
      return self->loads ? &self->extension : nullptr;
    };
    t.create = [](void* c, void*) -> void* {
      auto* self = static_cast<StandInExtension*>(c);
      return self->creates ? &self->instance : nullptr;
    };
    // Counts calls and ignores both handles, so a release without an instance counts too.
    t.release = [](void* c, void*, void*) { ++static_cast<StandInExtension*>(c)->released; };
    return t;
  }
};

// The table points into this object's own extension member, so a copied RandomRun would still
// count releases in the original.
struct RandomRun {
  ModelRun run;
  StandInExtension extension;
  limdep::RandomExtension table;
  limdep::RandomParameterState state;
  int32_t status = 0;
  RandomRun(const std::string& program, bool loads = true, bool creates = true)
      : run("affairs", program) {
    // The callbacks read the switches when they are called, so these must be set before
    // ldvSetUpRandom runs.
    extension.loads = loads;
    extension.creates = creates;
    table = extension.table();
    // EXPECT and not ASSERT, because a constructor cannot hold GoogleTest's fatal assertions; the
    // set-up therefore runs even after a failed parse.
    EXPECT_EQ(run.status, 0) << program;
    try {
      status = limdep::ldvSetUpRandom(run.context(), &table, run.setup, state);
    } catch (const procs::ProcStepEnd& end) {
      // The set-up can end by returning a status or by throwing; both land in the same field, so
      // tests need not tell them apart.
      status = end.status;
    }
  }
  // Matches a whole log line exactly, for texts that are checked by wording and not by set and
  // number.
  bool logged(const std::string& text) const {
    for (const std::string& line : run.step.log.lines)
      if (line == text) return true;
    return false;
  }
};

class LdvRandomSetUpTest : public ::testing::Test {
  testing_output::KeptCatalogue catalogue_;
};

TEST_F(LdvRandomSetUpTest, MethodEffectsAndLabel) {
  {
    RandomRun r(
        "proc drav data=a; model affairs = age rating;"
        " random int age rating / subject=(occupation);");
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.state.active);
    // Without METHOD=: Halton draws, none given, starting at 11.
    EXPECT_EQ(r.state.method, limdep::kRandomHalton);
    EXPECT_EQ(r.state.draws, 0);
    EXPECT_EQ(r.state.start, 11);
    // INT counts as an effect: the intercept, age and rating make three, and the label lists them
    // in that order.
    EXPECT_EQ(r.state.effectCount(), 3);
    EXPECT_EQ(r.state.label, "Intercept age rating");
    EXPECT_EQ(r.state.subjectName, "occupation");
    EXPECT_NE(r.state.subject->flags & limdep::kNameSubject, 0u);
    // A successful set-up leaves the extension unreleased, since the active state follows it.
    EXPECT_EQ(r.extension.released, 0);
  }
  {
    // Simulation takes the PROC statement's NDRAW= and SEED= when its own are not given.
    RandomRun r(
        "proc drav data=a ndraw=40 seed=17; model affairs = age;"
        " random age / subject=(occupation) method=simulation;");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.state.method, limdep::kRandomSimulation);
    EXPECT_EQ(r.state.draws, 40);
    EXPECT_EQ(r.state.seed, 17);
  }
}

TEST_F(LdvRandomSetUpTest, ExtensionAndSubject) {
  {
    RandomRun r("proc drav data=a; model affairs = age; random age / subject=(occupation);", false);
    // A failed load and a failed create both end with 1012; only the logged text tells them apart.
    EXPECT_EQ(r.status, 1012);
    EXPECT_TRUE(r.logged("Unable to load the VXVETCH VX Extension."));
  }
  {
    RandomRun r("proc drav data=a; model affairs = age; random age / subject=(occupation);", true,
                false);
    EXPECT_EQ(r.status, 1012);
    EXPECT_TRUE(r.logged("Unable to create an instance of the VXVETCH VX Extension."));
    // The load succeeded, so the extension is given back once although no instance exists.
    EXPECT_EQ(r.extension.released, 1);
  }
  {
    // Without SUBJECT= the model runs with fixed parameters.
    RandomRun r("proc drav data=a; model affairs = age; random age;");
    // Not an error: the message is logged, the status stays 0 and the extension, no longer needed,
    // is released.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.run.step.log.logged(limdep::kLdvMessageSet, 2287));
    EXPECT_FALSE(r.state.active);
    EXPECT_EQ(r.run.context().randomParameters, 0);
    EXPECT_EQ(r.extension.released, 1);
  }
}

TEST_F(LdvRandomSetUpTest, RefusedAndDroppedSettings) {
  struct Case {
    const char* program;
    int32_t status;
    int32_t message;
  };
  // Status 1 marks a refused statement, status 0 one that goes on without the setting. In the last
  // two cases there are two effects: (2 4) has the right length but 4 is 2 times 2, while (2 3 5)
  // holds three primes for two effects.
  const Case cases[] = {
      {"weight education; model affairs = age; random age / subject=(occupation);", 1, 2283},
      {"freq education; model affairs = age; random age / subject=(occupation);", 1, 2282},
      {"model affairs = age; hetero affairs ~ rating; random age / subject=(occupation);", 1, 2281},
      {"model affairs rating = age; random age / subject=(occupation);", 1, 2280},
      {"model affairs = age rating; random age rating / subject=(occupation) method=hermite;", 1,
       2291},
      {"model affairs = age; random rating / subject=(occupation);", 1, 2292},
      {"model affairs = age / selectvar; random age / subject=(occupation);", 1, 2290},
      // Primes: a number that is no prime, or a list of the wrong length, is dropped.
      {"model affairs = age rating; random age rating / subject=(occupation)"
       " method=halton(prime=(2 4));",
       0, 2288},
      {"model affairs = age rating; random age rating / subject=(occupation)"
       " method=halton(prime=(2 3 5));",
       0, 2293},
  };
  for (const Case& c : cases) {
    RandomRun r(std::string("proc drav data=a; ") + c.program);
    EXPECT_EQ(r.status, c.status) << c.program;
    EXPECT_TRUE(r.run.step.log.logged(limdep::kLdvMessageSet, c.message)) << c.program;
    // The whole list goes, not just the wrong entry: (2 4) does not leave the 2 behind.
    if (c.status == 0) {
      EXPECT_TRUE(r.state.primes.empty()) << c.program;
    }
  }
}

}  // namespace

namespace {

// The SUBJECT variable keeps the type, length, format and label the data set gives it; without
// a description (or for a variable the data set lacks) the defaults stay.
TEST_F(LdvRandomSetUpTest, SubjectVariableKeepsItsAttributes) {
  struct Described {
    ldvtest::CsvVariables* csv = nullptr;
    // Copies the data set's own source and replaces only describe, so everything else still
    // answers from the CSV variables.
    limdep::ModelVariableSource source() {
      limdep::ModelVariableSource s = csv->source();
      s.describe = [](void*, int32_t column, limdep::ModelVariableAttributes* out) {
        // Columns count from 0 here. Returning false leaves the output untouched, which is how
        // rating comes to keep its defaults.
        if (column != 7) return false;  // occupation, the 8th column of affairs
        out->type = 2;
        out->length = 12;
        out->format = "$12.";
        out->label = "Occupation group";
        return true;
      };
      return s;
    }
  };
  for (const char* subject : {"occupation", "rating"}) {
    ModelRun run("affairs", std::string("proc drav data=a; model affairs = age;"
                                        " random age / subject=(") +
                                subject + ");");
    ASSERT_EQ(run.status, 0);
    StandInExtension extension;
    const limdep::RandomExtension table = extension.table();
    Described described{&run.variables};
    const limdep::ModelVariableSource source = described.source();
    limdep::RandomParameterState state;
    // Called directly because RandomRun passes no variable source; a ProcStepEnd thrown here would
    // fail the test.
    ASSERT_EQ(limdep::ldvSetUpRandom(run.context(), &table, run.setup, state, &source), 0);
    const limdep::ModelVariableAttributes& a = state.subjectAttributes;
    if (std::string(subject) == "occupation") {
      EXPECT_EQ(a.type, 2);
      EXPECT_EQ(a.length, 12);
      EXPECT_EQ(a.format, "$12.");
      EXPECT_EQ(a.label, "Occupation group");
    } else {
      // The defaults are type 1, length 8 and empty format and label, unlike each value that
      // describe gives for occupation.
      EXPECT_EQ(a.type, 1);
      EXPECT_EQ(a.length, 8);
      EXPECT_EQ(a.format, "");
      EXPECT_EQ(a.label, "");
    }
    EXPECT_EQ(state.subjectName, subject);
  }
}

}  // namespace
