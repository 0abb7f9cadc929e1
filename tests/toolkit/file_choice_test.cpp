// The file dialogs' finish: the default extension and the overwrite question, as the scripted
// interaction runs them (the wx one runs the same code after GTK's dialog).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "toolkit/file_choice.h"
#include "toolkit/scripted_interaction.h"

namespace {

namespace fs = std::filesystem;
using toolkit::MessageAnswer;

// Gives each test an empty directory of its own and a scripted interaction. A test queues dialog
// answers in ui_.files and message box answers in ui_.answers. ChooseFile takes them in order, and
// ui_.messages keeps the questions asked.
class FileChoiceTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zv-file-choice-XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and dir_ can be set only after the call.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::u16string At(const char* name) const { return win::Utf8ToUtf16((dir_ / name).string()); }
    // The stream is a temporary, so the file is closed and on disk when the statement ends.
    void Touch(const char* name) const { std::ofstream(dir_ / name) << "x"; }
    static toolkit::FileRequest Save() {
        toolkit::FileRequest r;
        r.save = true;
        r.filter = u"ZV Setup Files (*.zvs)|*.zvs|All Files (*.*)|*.*||";
        r.defaultExtension = u"*.zvs";
        r.overwritePrompt = true;
        return r;
    }
    // The same filter and extension as Save, so the two kinds of request differ in their flags
    // alone.
    static toolkit::FileRequest Open() {
        toolkit::FileRequest r = Save();
        r.save = false;
        r.overwritePrompt = false;
        return r;
    }
    fs::path dir_;
    toolkit::ScriptedInteraction ui_;
};

TEST_F(FileChoiceTest, SaveAddsTheExtensionToABareName) {
    // "teams" gains .zvs, "teams.cfg" keeps the extension it has, and "teams.zvs" is not given a
    // second one. The directory is empty, so the overwrite prompt has nothing to ask about.
    ui_.files = {At("teams"), At("teams.cfg"), At("teams.zvs")};
    EXPECT_EQ(ui_.ChooseFile(Save()), At("teams.zvs"));
    EXPECT_EQ(ui_.ChooseFile(Save()), At("teams.cfg"));
    EXPECT_EQ(ui_.ChooseFile(Save()), At("teams.zvs"));
    EXPECT_TRUE(ui_.messages.empty());
}

// The question is about the file that would be replaced: the name with its extension added.
TEST_F(FileChoiceTest, SaveAsksBeforeReplacingAndNoShowsTheDialogAgain) {
    Touch("teams.zvs");
    // The first answer becomes teams.zvs, which exists. After No, the second showing takes
    // "other", and since other.zvs does not exist no second question follows.
    ui_.files = {At("teams"), At("other")};
    ui_.answers = {MessageAnswer::No};
    EXPECT_EQ(ui_.ChooseFile(Save()), At("other.zvs"));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, u"teams.zvs already exists.\nDo you want to replace it?");
    EXPECT_EQ(ui_.messages[0].icon, toolkit::MessageIcon::Warning);
    EXPECT_EQ(ui_.messages[0].buttons, toolkit::MessageButtons::YesNo);
    EXPECT_EQ(ui_.fileRequests.size(), 2u);

    ui_.files = {At("teams.zvs")};
    ui_.answers = {MessageAnswer::Yes};
    EXPECT_EQ(ui_.ChooseFile(Save()), At("teams.zvs"));

    // No, and then the dialog cancelled: nothing chosen.
    ui_.files = {At("teams")};
    // There is one file name for two showings of the dialog, so the second showing finds the queue
    // empty and counts as cancelled.
    ui_.answers = {MessageAnswer::No};
    EXPECT_EQ(ui_.ChooseFile(Save()), std::nullopt);
}

TEST_F(FileChoiceTest, SaveWithoutPromptReplacesSilently) {
    Touch("teams.zvs");
    toolkit::FileRequest request = Save();
    request.overwritePrompt = false;
    ui_.files = {At("teams")};
    EXPECT_EQ(ui_.ChooseFile(request), At("teams.zvs"));
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(FileChoiceTest, OpenFindsTheFileWithTheDefaultExtension) {
    Touch("teams.zvs");
    Touch("plain");
    // "teams" exists only with the extension, "plain" exists as typed and stays bare, and
    // "missing" exists neither way and comes back unchanged without a message. The nullopt is a
    // cancelled dialog.
    ui_.files = {At("teams"), At("plain"), At("missing"), std::nullopt};
    EXPECT_EQ(ui_.ChooseFile(Open()), At("teams.zvs"));
    EXPECT_EQ(ui_.ChooseFile(Open()), At("plain"));
    EXPECT_EQ(ui_.ChooseFile(Open()), At("missing"));
    EXPECT_EQ(ui_.ChooseFile(Open()), std::nullopt);
    EXPECT_TRUE(ui_.messages.empty());
}

TEST(DefaultExtension, StarAndDotAreDropped) {
    EXPECT_EQ(toolkit::DefaultExtensionOf(u"*.zvs"), u"zvs");
    EXPECT_EQ(toolkit::DefaultExtensionOf(u".zvs"), u"zvs");
    EXPECT_EQ(toolkit::DefaultExtensionOf(u"zvs"), u"zvs");
    EXPECT_EQ(toolkit::DefaultExtensionOf(u""), u"");
}

}  // namespace
