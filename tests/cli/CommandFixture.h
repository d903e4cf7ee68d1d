#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "automation/sim/SimulationBackend.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/StopRequest.h"
#include "cli/Watchdog.h"
#include "tests/cli/InZone.h"
#include "tests/cli/ManualEventLoop.h"

namespace tagwell::test {

// Runs commands in this process on the simulation server under a virtual
// clock, and keeps what they print.
//
//   EXPECT_EQ(run({"read", Demo, "Static.Long", "--json"}), cli::ExitStatus::Success);
//   EXPECT_EQ(lines(), ...);
class CommandFixture : public ::testing::Test {
protected:
    static constexpr const char* Demo = SimulationBackend::DemoProgId;

    void SetUp() override;
    void TearDown() override;

    // Parses and runs one command line (the words after "tagwell").
    cli::ExitStatus run(const std::vector<std::string>& arguments);

    SimServer& demo() { return SimulationBackend::shared()->server(Demo); }
    // What the command printed: data and messages, and the data line by line.
    std::string out() const { return m_out.str(); }
    std::string err() const { return m_err.str(); }
    std::vector<std::string> lines() const;
    void clearOutput();

    // The value a simulated tag holds now.
    Variant tagValue(const std::string& itemId);

    ManualEventLoop loop;
    // Records the phase instead of ending the process when it expires.
    std::vector<std::string> expiredPhases;

private:
    std::unique_ptr<InZone> m_zone;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

}  // namespace tagwell::test
