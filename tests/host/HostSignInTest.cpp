// The host's sign-in reaching the plug-in: the credential read from a file or
// standard input ends up, with the user, in the environment the plug-in's
// application-server connection reads, and never in the transcript.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sstream>

#include "HostOptions.h"
#include "HostSignIn.h"
#include "HostTestSupport.h"
#include "ProgramRunner.h"
#include "WorkCenterDirectory.h"

namespace kv::test {
namespace {

// The secret contains blanks, so a reader that stopped at whitespace would fail the comparison in
// the report program.
constexpr const char* kSecret = "pa55-w0rd with blanks";

class SignInTest : public HostEnvTest {
protected:
    void SetUp() override {
        // Both sign-in variables are removed first, so whatever the program later sees was put
        // there by SignInForPlugIns; log_ writes into transcript_, which the tests search.
        HostEnvTest::SetUp();
        SetEnv("KVN_APPSERVER_USER", std::nullopt);
        SetEnv("KVN_APPSERVER_CREDENTIAL", std::nullopt);
        log_.AddStream(transcript_);
    }
    HostOptions Options(const QStringList& extra) {
        // Prepends a program name as argv[0]; a parse failure is recorded as a test failure and
        // default options are returned, so the calling test still runs to its end.
        const auto options = ParseHostOptions(QStringList{QStringLiteral("kvhost")} + extra);
        EXPECT_TRUE(options);
        return options.value_or(HostOptions{});
    }
    // Runs the tests' report program in this process, as the host would after its sign-in.
    SessionOutcome RunProgram() {
        // The report program is given the expected credential through its own variable; its
        // signin-credential note then says whether the environment held it ("matches") or not
        // ("none").
        SetEnv("KVN_TEST_PROGRAM", QStringLiteral("signin=note;credential=") + QString::fromLatin1(kSecret));
        RunnerSettings settings;
        settings.SampleDatabase = Path("Data/FenmorSample.sqlite");
        settings.Unattended = true;
        const ProgramRunner runner(settings, log_);
        const WorkCenterDirectory directory = ReadWorkCenterDirectory(settings.SampleDatabase);
        // Runs unattended against the sample database below the test's root, with the identity
        // ChooseIdentity picks from that database's directory.
        return runner.Run(kTestProgram, ChooseIdentity(directory, {}), 0, SessionPlan{});
    }

    HostLog log_;
    std::ostringstream transcript_;
};

TEST_F(SignInTest, ThePlugInSeesTheUserAndCredentialAndTheTranscriptNeverTheSecret) {
    const QString file = Path("secrets/U01.credential");
    // The file's first line ends in CRLF and a second line follows; only that first line, without
    // its line end, may become the credential.
    WriteFile(file, std::string(kSecret) + "\r\nsecond line, not part of it\n");
    struct Case {
        const char* what;
        QStringList arguments;
        std::string input;
        const char* source;
    } cases[] = {
        {"from a file", {"--user", "U01", "--credential-file", file}, "", "credential from "},
        {"from standard input",
         {"--user", "U01", "--credential-stdin"},
         std::string(kSecret) + "\n",
         "credential from standard input"},
    };
    for (const Case& c : cases) {
        // Variables and transcript are reset on each pass, so the second case cannot pass on what
        // the first one left.
        qunsetenv("KVN_APPSERVER_USER");
        qunsetenv("KVN_APPSERVER_CREDENTIAL");
        transcript_.str("");
        std::istringstream in(c.input);
        // The input stream matters only for --credential-stdin; in the file case it is empty.
        ASSERT_TRUE(SignInForPlugIns(Options(c.arguments), in, log_)) << c.what << ": " << transcript_.str();
        const std::string signedIn = transcript_.str();
        EXPECT_NE(signedIn.find("sign-in: U01 ("), std::string::npos) << c.what << ": " << signedIn;
        // The log must name the source: the file row only looks for "credential from ", since the
        // full path is checked by the process test.
        EXPECT_NE(signedIn.find(c.source), std::string::npos) << c.what << ": " << signedIn;

        const SessionOutcome outcome = RunProgram();
        EXPECT_EQ(outcome.ExitCode, host::kExitAccepted) << c.what << ": " << transcript_.str();
        EXPECT_EQ(Note(outcome.ResultData, "signin-user"), "U01") << c.what;
        EXPECT_EQ(Note(outcome.ResultData, "signin-credential"), "matches") << c.what;
        // Searched after RunProgram, so the secret must be absent from the program's lines as well
        // as the sign-in's.
        EXPECT_EQ(transcript_.str().find(kSecret), std::string::npos) << c.what << ": " << transcript_.str();
    }
}

// Without a credential option the host leaves the environment alone: a sign-in
// the caller set up reaches the plug-in unchanged.
TEST_F(SignInTest, WithoutACredentialTheEnvironmentIsLeftAsItWas) {
    // A user set by the caller beforehand; --user U01 without a credential option must neither log
    // anything nor overwrite it.
    SetEnv("KVN_APPSERVER_USER", QStringLiteral("E0103"));
    std::istringstream in(kSecret);
    ASSERT_TRUE(SignInForPlugIns(Options({"--user", "U01"}), in, log_));
    EXPECT_EQ(transcript_.str(), "");
    const SessionOutcome outcome = RunProgram();
    EXPECT_EQ(Note(outcome.ResultData, "signin-user"), "E0103");
    // The secret is waiting on standard input, yet the program sees no credential, since no
    // credential option was given.
    EXPECT_EQ(Note(outcome.ResultData, "signin-credential"), "none");
}

// A credential that cannot be had stops the host before any plug-in is loaded,
// with the reason and without a half-set environment.
TEST_F(SignInTest, ACredentialThatCannotBeReadIsRefused) {
    // "empty" holds only a line end, which counts as empty; "long" is one byte over
    // kMaxCredentialBytes, the same length used for standard input below.
    WriteFile(Path("empty"), "\n");
    WriteFile(Path("long"), std::string(host::kMaxCredentialBytes + 1, 'x'));
    struct Case {
        const char* what;
        QStringList arguments;
        std::string input;
        const char* reason;
    } cases[] = {
        {"an empty file", {"--credential-file", Path("empty")}, "", "is empty"},
        {"a missing file", {"--credential-file", Path("missing")}, "", "cannot be read"},
        {"a folder", {"--credential-file", Root()}, "", "cannot be read"},
        {"a line too long in a file", {"--credential-file", Path("long")}, "", "is too long"},
        {"nothing on standard input", {"--credential-stdin"}, "", "is empty"},
        {"a line too long on standard input",
         {"--credential-stdin"},
         std::string(host::kMaxCredentialBytes + 1, 'x'),
         "is too long"},
    };
    // Root() is a folder, so its row is refused as unreadable like a missing file.
    for (const Case& c : cases) {
        transcript_.str("");
        std::istringstream in(c.input);
        EXPECT_FALSE(SignInForPlugIns(Options(QStringList{"--user", "U01"} + c.arguments), in, log_)) << c.what;
        EXPECT_NE(transcript_.str().find(c.reason), std::string::npos) << c.what << ": " << transcript_.str();
        // After any refusal neither variable may be set; qEnvironmentVariableIsEmpty is also true
        // for an unset variable, so this catches a half-set sign-in.
        EXPECT_TRUE(qEnvironmentVariableIsEmpty("KVN_APPSERVER_USER")) << c.what;
        EXPECT_TRUE(qEnvironmentVariableIsEmpty("KVN_APPSERVER_CREDENTIAL")) << c.what;
    }
}

// A credential source without --user, and both sources at once, are refused by the parser itself.
TEST(HostOptions, ACredentialNeedsItsUserAndOneSource) {
    const QStringList refused[] = {
        {"kvhost", "--credential-stdin"},
        {"kvhost", "--credential-file", "x"},
        {"kvhost", "--user", "U01", "--credential-file", "x", "--credential-stdin"},
    };
    for (const QStringList& arguments : refused)
        EXPECT_FALSE(ParseHostOptions(arguments)) << arguments.join(' ').toStdString();
}

// The command line is read without printing or leaving the process, so --help
// and --version are answers like any other and a usage error carries its reason.
TEST(HostOptions, ReadingTheCommandLineGivesOneAnswerAndNeverExits) {
    // print and error are both nullptr for a command line that parses; --version expects the empty
    // fragment, which only requires that some text to print exists.
    struct Case {
        QStringList arguments;
        const char* print;  // in the text to print, or nullptr
        const char* error;  // in the reason, or nullptr
    } cases[] = {
        {{"kvhost", "--help"}, "--set <NAME=VALUE>", nullptr},
        {{"kvhost", "-h"}, "--wait-report", nullptr},
        {{"kvhost", "--version"}, "", nullptr},
        {{"kvhost", "--no-such-option"}, nullptr, "no-such-option"},
        {{"kvhost", "stray"}, nullptr, "unexpected argument stray"},
        {{"kvhost", "--mode", "x"}, nullptr, "--mode wants an integer"},
        {{"kvhost", "--mode", "5"}, nullptr, "is no request mode"},
        {{"kvhost", "--set", "a=1"}, nullptr, "--set needs the --mode"},
        {{"kvhost", "--mode", "1", "--set", "no-name=1"}, nullptr, "is no control name"},
        {{"kvhost", "--mode", "1", "--set", "a=1", "--request", "r.json"}, nullptr, "exclude each other"},
        {{"kvhost", "--wait-report", "-1"}, nullptr, "--wait-report wants seconds"},
        {{"kvhost", "--mode", "1", "--set", "sp03.BeginEdit=a=b"}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const HostCommandLine line = ReadHostCommandLine(c.arguments);
        // For every row exactly one of Options, Print and Error is filled.
        EXPECT_EQ(line.Options.has_value(), !c.print && !c.error);
        EXPECT_EQ(!line.Print.isEmpty(), c.print != nullptr);
        EXPECT_EQ(!line.Error.isEmpty(), c.error != nullptr);
        if (c.print) {
            EXPECT_TRUE(line.Print.contains(QLatin1String(c.print))) << line.Print.toStdString();
        }
        if (c.error) {
            EXPECT_TRUE(line.Error.contains(QLatin1String(c.error))) << line.Error.toStdString();
        }
    }
    const HostCommandLine version = ReadHostCommandLine({"kvhost", "--version"});
    // The version text begins with the application's name and a space.
    EXPECT_TRUE(version.Print.startsWith(QCoreApplication::applicationName() + QLatin1Char(' ')))
        << version.Print.toStdString();
    // Only the first '=' splits a setting: "sp03.BeginEdit=a=b" gives the path "sp03.BeginEdit"
    // and the value "a=b".
    const HostCommandLine set = ReadHostCommandLine({"kvhost", "--mode", "1", "--set", "sp03.BeginEdit=a=b"});
    ASSERT_TRUE(set.Options);
    ASSERT_EQ(set.Options->Settings.size(), 1);
    EXPECT_EQ(set.Options->Settings[0].Path, QStringLiteral("sp03.BeginEdit"));
    EXPECT_EQ(set.Options->Settings[0].Value, QStringLiteral("a=b"));
}

}  // namespace
}  // namespace kv::test
