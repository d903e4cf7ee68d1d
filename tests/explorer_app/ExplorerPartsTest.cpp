// The explorer's small parts on their own: reading the interval answer,
// finding the help page and starting programs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "dialogs/HelpPage.h"
#include "explorer_app/IntervalAnswer.h"
#include "explorer_app/SpawnProgramStarter.h"

namespace tagwell::test {
namespace {

// One row of the table: the typed text, the kind Parse must report for it, and the milliseconds it
// must carry, which is 0 for every refused row.
struct AnswerCase {
    const char* answer;
    IntervalAnswer::Kind kind;
    int milliseconds;
};

class IntervalAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(IntervalAnswers, AreReadAsWholeMillisecondsOfSixteenBits)
{
    const AnswerCase& c = GetParam();
    const IntervalAnswer answer = IntervalAnswer::Parse(c.answer);
    EXPECT_EQ(answer.kind(), c.kind);
    EXPECT_EQ(answer.milliseconds(), c.milliseconds);
}

// Blanks around the number are ignored, an exponent is read (1e3 gives 1000), and halves round to
// the even neighbour (2.5 gives 2, 3.5 gives 4). The limits apply after rounding: 32767.4 is kept,
// while 32767.5 would become 32768 and -32768.6 would become -32769, so both are out of range.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntervalAnswers,
    ::testing::Values(AnswerCase{"250", IntervalAnswer::Kind::Accepted, 250},
                      AnswerCase{"  75\t", IntervalAnswer::Kind::Accepted, 75},
                      AnswerCase{"1e3", IntervalAnswer::Kind::Accepted, 1000},
                      AnswerCase{"2.5", IntervalAnswer::Kind::Accepted, 2},
                      AnswerCase{"3.5", IntervalAnswer::Kind::Accepted, 4},
                      AnswerCase{"-32768", IntervalAnswer::Kind::Accepted, -32768},
                      AnswerCase{"32767.4", IntervalAnswer::Kind::Accepted, 32767},
                      AnswerCase{"32767.5", IntervalAnswer::Kind::OutOfRange, 0},
                      AnswerCase{"-32768.6", IntervalAnswer::Kind::OutOfRange, 0},
                      AnswerCase{"1e30", IntervalAnswer::Kind::OutOfRange, 0},
                      AnswerCase{"inf", IntervalAnswer::Kind::NotNumeric, 0},
                      AnswerCase{"nan", IntervalAnswer::Kind::NotNumeric, 0},
                      AnswerCase{"12ms", IntervalAnswer::Kind::NotNumeric, 0},
                      AnswerCase{"", IntervalAnswer::Kind::NotNumeric, 0},
                      AnswerCase{"   ", IntervalAnswer::Kind::NotNumeric, 0}));

class HelpPages : public ::testing::Test {
protected:
    // Creates any missing folders, writes a minimal page, and returns its absolute path so that it
    // compares equal to what PathFrom returns.
    QString makePage(const QString& folder, const QString& relative)
    {
        const QString path = QDir(folder).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
        return QFileInfo(path).absoluteFilePath();
    }

    // Given to PathFrom as the program's folder and the source folder; both are removed when the
    // fixture ends.
    QTemporaryDir program;
    QTemporaryDir source;
};

TEST_F(HelpPages, ComeFromBesideTheProgramFirst)
{
    // The page exists beside the program and in the source folder, and the copy beside the program
    // must win.
    const QString beside = makePage(program.path(), "help/XOPC.html");
    makePage(source.path(), "XOPC.html");

    EXPECT_EQ(HelpPage::PathFrom(program.path(), source.path()), beside);
}

TEST_F(HelpPages, ComeFromTheSharedDataFolderOfAnInstalledProgram)
{
    QTemporaryDir prefix;
    // The program runs from prefix/bin, and PathFrom must reach prefix/share/tagwell/help ahead of
    // the source copy.
    const QString installed = makePage(prefix.path(), "share/tagwell/help/XOPC.html");
    makePage(source.path(), "XOPC.html");
    const QString bin = QDir(prefix.path()).filePath("bin");
    QDir().mkpath(bin);

    EXPECT_EQ(HelpPage::PathFrom(bin, source.path()), installed);
}

TEST_F(HelpPages, FallBackToTheSourceTree)
{
    const QString fallback = makePage(source.path(), "XOPC.html");

    EXPECT_EQ(HelpPage::PathFrom(program.path(), source.path()), fallback);
}

TEST_F(HelpPages, AreEmptyWhenThereIsNone)
{
    EXPECT_TRUE(HelpPage::PathFrom(program.path(), source.path()).isEmpty());
    // Empty folder arguments give an empty path as well.
    EXPECT_TRUE(HelpPage::PathFrom({}, {}).isEmpty());
}

TEST(SpawnProgramStarter, FindsProgramsOnThePathOnly)
{
    SpawnProgramStarter starter;
    // A bare name is looked up on the PATH and an absolute path counts if the file is there; a
    // missing name, a missing absolute path and empty text are all unavailable.
    EXPECT_TRUE(starter.available("sh"));
    EXPECT_TRUE(starter.available("/bin/sh"));
    EXPECT_FALSE(starter.available("tagwell-no-such-program"));
    EXPECT_FALSE(starter.available("/nonexistent/sh"));
    EXPECT_FALSE(starter.available(""));
}

TEST(SpawnProgramStarter, StartsAProgramWithItsArgumentsUnchanged)
{
    QTemporaryDir folder;
    // The space and the semicolon would split the argument or end a command in a shell, so the
    // file appears under exactly this name only if touch got the argument as one piece.
    const QString marker = QDir(folder.path()).filePath("a b;c");
    SpawnProgramStarter starter;

    ASSERT_TRUE(starter.start("touch", {marker.toStdString()}));
    EXPECT_FALSE(starter.start("tagwell-no-such-program", {}));

    // touch runs on its own; give it the time it needs without sleeping blindly
    for (int attempt = 0; attempt < 500 && !QFile::exists(marker); ++attempt)
        QThread::msleep(10);
    // The loop above waits at most 500 rounds of 10 ms, about five seconds.
    EXPECT_TRUE(QFile::exists(marker));
}

}  // namespace
}  // namespace tagwell::test
