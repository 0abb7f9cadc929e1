/*
 * Writes small settings files into a temporary directory and checks what
 * machines::ConfiguredMachine makes of them: a machine name, no value, or a BadMachineSetting that
 * carries the file, the line and the reason. The last test needs no directory and checks the order
 * in ChooseKind, where an explicit option wins over ZV_MACHINE and ZV_MACHINE wins over the
 * fallback. It changes the environment of the whole process and so clears the variable again at
 * its end.
 */
#include "machines/default_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "machines/machines.h"

namespace fs = std::filesystem;

namespace {

class DefaultMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("zv-default-machine-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& text) {
        fs::path file = dir_ / "mivora-team.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller reads it. Opening truncates, so no text of an earlier row is
        // left.
        std::ofstream(file) << text;
        return file.string();
    }
    fs::path dir_;
};

TEST_F(DefaultMachineTest, TheFileNamesTheMachineOrLeavesTheChoiceToTheProgram) {
    struct Row {
        const char* quirk;
        const char* text;
        std::optional<std::string> machine;
    } rows[] = {
        {"as installed", "# the default machine\nmachine = kernel\n", "kernel"},
        {"no spaces, a comment after the value", "machine=sim # for the demo\n", "sim"},
        {"other keys are left to other readers", "colour = blue\n\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        EXPECT_EQ(machines::ConfiguredMachine(Write(row.text).c_str()), row.machine);
    }
    // A missing file and a null path both mean no setting, not an error.
    EXPECT_EQ(machines::ConfiguredMachine((dir_ / "missing.conf").c_str()), std::nullopt);
    EXPECT_EQ(machines::ConfiguredMachine(nullptr), std::nullopt);
}

TEST_F(DefaultMachineTest, AFileThatCannotBeUsedSaysWhereAndWhy) {
    struct Row {
        const char* quirk;
        const char* text;
        const char* says;
    } rows[] = {
        {"a machine that does not exist", "machine = vm\n", "mivora-team.conf:1: no machine is called \"vm\""},
        {"set twice", "machine = sim\nmachine = kernel\n", "mivora-team.conf:2: \"machine\" is set twice"},
        {"not key = value", "\nkernel\n", "mivora-team.conf:2: not \"key = value\""},
        {"no value", "machine =\n", "mivora-team.conf:1: no machine is called \"\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        try {
            machines::ConfiguredMachine(Write(row.text).c_str());
            ADD_FAILURE() << "accepted";
        } catch (const machines::BadMachineSetting& e) {
            // Looks for a part of the message, since the directory before the file name differs
            // from run to run.
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
    }
}

TEST(MachineChoiceTest, TheOptionAndTheEnvironmentComeBeforeTheSetting) {
    // This build reads no settings file: a build tree stays on the simulated machine.
    EXPECT_EQ(machines::MachineSettingsPath(), nullptr);
    // A value inherited from the shell would otherwise decide the first case.
    unsetenv("ZV_MACHINE");
    EXPECT_EQ(machines::ChooseKind(std::nullopt), machines::Kind::Sim);
    setenv("ZV_MACHINE", "kernel", 1);
    EXPECT_EQ(machines::ChooseKind(std::nullopt), machines::Kind::Kernel);
    EXPECT_EQ(machines::ChooseKind(std::string("sim")), machines::Kind::Sim);
    unsetenv("ZV_MACHINE");
}

}  // namespace
